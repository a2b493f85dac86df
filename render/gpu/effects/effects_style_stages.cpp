// The frame style stage of the effects kernel (shaders/effects/portable/style_stage.glsl): every
// look of stage 4 is built, so no style setting refuses a frame.
#include "render/gpu/effects/effects_checks.h"

namespace zorvane::render {

const char* style_stage_request(const GpuEffectSettings&, const EffectsFrameShape&) {
  return nullptr;
}

}  // namespace zorvane::render
