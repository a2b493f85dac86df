// The environment, reflection, shadow and fog stages of the effects kernel (shaders/effects/
// portable/environment_stages.glsl). Everything runs but the enhanced backdrop of the
// environment pass: the chain still refuses frames that show one.
#include "render/gpu/effects/effects_checks.h"

namespace zorvane::render {

const char* environment_stage_request(const GpuEffectSettings& s, const EffectsFrameShape&) {
  if (s.environment_modes[2] != 0 && s.enhanced_backdrop != nullptr) return "enhanced backdrop";
  return nullptr;
}

}  // namespace zorvane::render
