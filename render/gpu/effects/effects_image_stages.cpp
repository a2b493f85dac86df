// The image stages of the effects kernel (shaders/effects/portable/image_stages.glsl): tone,
// chromatic aberration, model smoothing, anti-aliasing, model lighting, bloom, the 2D filter and
// the layer splits. Until they are built the chain refuses frames that ask for them.
#include "render/gpu/effects/effects_checks.h"

namespace zorvane::render {

const char* image_stage_request(const GpuEffectSettings& s, const EffectsFrameShape& shape) {
  if (s.hdr != 0) return "tone";
  if (s.chromatic != 0) return "chromatic aberration";
  if (s.smoothing != 0 && !effects_dedicated_dedither(s, shape)) return "model smoothing";
  if (s.aa >= 1 && s.aa <= 15) return "anti-aliasing";
  const bool surfaces = shape.resident != nullptr || effects_surfaces_usable(s.model_surfaces);
  if (s.lighting != 0 && surfaces) return "model lighting";
  if (effects_bloom_on(s)) return "bloom";
  if (s.filter != 0) return "2D filter";
  if (s.bloom_layer_output != nullptr) return "bloom layer split";
  if (s.model_layer_output != nullptr) return "model layer split";
  return nullptr;
}

}  // namespace zorvane::render
