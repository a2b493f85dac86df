// One eye's copy of a stereo frame's presentation request: the frame's request with the eye's
// parallax for the background, the backdrop and the margin stars, the crosshair layers set at
// their depth, the scene effects and depth enhancements seen from the eye, and the eye's own
// shadow mask. The fog is the eye fog's (stereo_eye_fog.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "app/window/presentation_effects.h"
#include "app/window/stereo_eye_projection.h"

namespace zorvane::app {

struct StereoEyeValues {
  double separation = 0;
  double convergence = 0;
  double focal_length = 256;
  uint32_t reticle_depth = 0;  // 0 keeps the frame's own crosshair shift
};

struct StereoEyeEffects {
  // The stereo failure's text ("background projection", "crosshair projection", "missing eye
  // shadow mask"); empty when the copy is usable.
  std::string_view failure;
  StereoEyeProjection projection;
  PresentationEffects effects;
};

// The request of eye 0 (left) or 1 (right) of a frame whose request is `frame`.
StereoEyeEffects stereo_eye_effects(const PresentationEffects& frame, uint32_t eye,
                                    const StereoEyeValues& values);

}  // namespace zorvane::app
