// The image stages of the effects kernel (shaders/effects/portable/image_stages.glsl): tone,
// chromatic aberration, model smoothing, anti-aliasing, model lighting, bloom, the 2D filter and
// the layer splits. The kernel runs every one of them.
#include "render/gpu/effects/effects_checks.h"

namespace zorvane::render {

const char* image_stage_request(const GpuEffectSettings&, const EffectsFrameShape&) {
  return nullptr;
}

}  // namespace zorvane::render
