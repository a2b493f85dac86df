// The scene, depth and temporal stages of the effects kernel (shaders/effects/portable/
// scene_stages.glsl): persistence and phosphor, the whole-frame enhancements, scene items, depth
// effects, adaptive exposure and the camera response. Until they are built the chain refuses
// frames that ask for them.
#include "render/gpu/effects/effects_checks.h"

namespace zorvane::render {

const char* scene_stage_request(const GpuEffectSettings& s, const EffectsFrameShape&) {
  if (effects_persistence_active(s)) return "persistence";
  if (effects_phosphor_active(s)) return "phosphor";
  if (effects_exposure_active(s)) return "adaptive exposure";
  if (s.global_enhancements != 0) return "whole-frame enhancements";
  if (s.scene.camera[3] > 0.0F) return "scene items";
  if ((s.depth_modes & 15) != 0) return "depth effects";
  if (s.camera_response) return "camera response";
  return nullptr;
}

}  // namespace zorvane::render
