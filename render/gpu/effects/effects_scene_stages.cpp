// The scene, depth and temporal stages of the effects kernel (shaders/effects/portable/
// scene_stages.glsl): persistence and phosphor, the whole-frame enhancements, scene items, depth
// effects, adaptive exposure and the camera response. The kernel runs every one of them.
#include "render/gpu/effects/effects_checks.h"

namespace zorvane::render {

const char* scene_stage_request(const GpuEffectSettings&, const EffectsFrameShape&) {
  return nullptr;
}

}  // namespace zorvane::render
