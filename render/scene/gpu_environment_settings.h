// The frame's environment request as the effects chain's environment block: the classes, modes,
// horizon, motion, the backdrop's projection, shapes, tints and ramp, the ground gradient, the
// background layer's sub-pixel scroll and the backdrop picture. Both the native road and the
// chain's tests describe an environment through this one mapping.
#pragma once

#include "render/backdrops/backdrop_image.h"
#include "render/environment/environment_effects.h"
#include "render/scene/gpu_effect_settings.h"

namespace zorvane::render {

// Fills the environment block of `s` from `e` (everything but the picture itself).
void fill_environment_settings(const EnvironmentEffects& e, GpuEffectSettings& s);

// Whether the request's water is traced against the frame's ray scene (its grid of traced samples
// and their caustics): the chain has no input for either, so such a request needs the CPU pass.
// A ray scene counts only when the request can colour a pixel as water at all.
bool environment_needs_traced_water(const EnvironmentEffects& e);

// The backdrop picture as the chain takes it. The copy is kept and made again only when another
// picture comes (by its seal; an unsealed picture is copied every time and compared by pixels).
class EnhancedBackdropUpload {
 public:
  // The picture for the chain, or null without one.
  const EnhancedBackdropImage* picture(const BackdropImage* image);
  // Forgets the copy (the renderer went away).
  void release() { held_ = {}; }

 private:
  EnhancedBackdropImage held_{};
};

}  // namespace zorvane::render
