// The environment, reflection, shadow and fog stages of the effects kernel (shaders/effects/
// portable/environment_stages.glsl). Until they are built the chain refuses frames that ask for
// them.
#include "render/gpu/effects/effects_checks.h"

namespace zorvane::render {

const char* environment_stage_request(const GpuEffectSettings& s, const EffectsFrameShape&) {
  if (s.shadow_mask != nullptr || s.resident_shadow.buffer != nullptr) return "shadows";
  if (s.resident_reflection.buffer != nullptr) return "reflection";
  if (effects_environment_active(s)) return "environment";
  if (s.volumetric.buffer != nullptr) return "fog";
  return nullptr;
}

}  // namespace zorvane::render
