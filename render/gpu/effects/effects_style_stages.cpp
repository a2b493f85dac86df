// The frame style stage of the effects kernel (shaders/effects/portable/style_stage.glsl). Until
// it is built the chain refuses frames that ask for it.
#include "render/gpu/effects/effects_checks.h"

namespace zorvane::render {

const char* style_stage_request(const GpuEffectSettings& s, const EffectsFrameShape&) {
  const bool styled =
      effects_material_effect(s.material_effect) || s.model_effect != 0 || s.world_effect != 0 ||
      s.distortion_world_effect != 0 ||
      (effects_distortion_effect(s.distortion_effect) && s.distortion_intensity != 0) ||
      s.extra_model_effect != 0 || s.extra_world_effect != 0;
  return styled ? "frame styles" : nullptr;
}

}  // namespace zorvane::render
