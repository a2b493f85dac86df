// The image stages of the effects kernel (shaders/effects/portable/image_stages.glsl): tone,
// chromatic aberration, model smoothing, anti-aliasing, model lighting, bloom, the 2D filter and
// the layer splits. The kernel has no XBRZ scaler: frames that ask for it go back to the CPU.
#include "render/gpu/effects/effects_checks.h"

namespace zorvane::render {

const char* image_stage_request(const GpuEffectSettings& s, const EffectsFrameShape&) {
  constexpr uint32_t kXbrzFilter = 2;
  if (s.filter == kXbrzFilter) return "2D filter XBRZ";
  return nullptr;
}

}  // namespace zorvane::render
