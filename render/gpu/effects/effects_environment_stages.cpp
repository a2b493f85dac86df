// The environment, reflection, shadow and fog stages of the effects kernel (shaders/effects/
// portable/environment_stages.glsl). Shadows, the environment pass, its surface reflection and
// the fog run; the chain still refuses frames that ask for the stages not built yet.
#include "render/gpu/effects/effects_checks.h"

namespace zorvane::render {

const char* environment_stage_request(const GpuEffectSettings& s, const EffectsFrameShape&) {
  if (s.resident_reflection.buffer != nullptr) return "reflection";
  if (s.environment_modes[2] != 0 && s.enhanced_backdrop != nullptr) return "enhanced backdrop";
  return nullptr;
}

}  // namespace zorvane::render
