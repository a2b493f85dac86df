// The numbers that place one eye of a stereo frame: its horizontal offset, the parallax of the
// background layers and the backdrop, and the shift that sets the screen-fixed crosshair layers at
// their depth. Each is checked before any eye is drawn; a value that is not a positive finite
// number fails the stereo frame, which is then shown in mono.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "render/enhance/depth_enhancements.h"
#include "render/raylight/volumetric_fog.h"
#include "render/scene/draw_records.h"

namespace zorvane::app {

// The focal length of the scene's first model draw, or 256 when it has none.
double stereo_focal_length(std::span<const render::GpuDrawRecord> draws);

struct StereoEyeProjection {
  // "background projection" when the inputs or the parallax are not usable; empty on success.
  std::string_view failure;
  double offset = 0;           // the eye's offset: half the separation, left negative
  float background_value = 0;  // minus the background parallax, for the layers and the backdrop
  float margin_star_parameter = 0;  // the offset in single precision
};

// The projection of eye 0 (left) or 1 (right) for a separation, a convergence distance and a
// focal length, each of which must be positive and finite.
StereoEyeProjection stereo_eye_projection(uint32_t eye, double separation, double convergence,
                                          double focal_length);

// The crosshair depth: the STEREO_CROSSHAIR_DEPTH setting, or, when the test variable is set
// (`test_value` not null), its decimal value limited to 16-65535 (below 16, negative or not a
// number gives 16).
uint32_t stereo_reticle_depth(uint32_t setting, const char* test_value);

struct StereoCrosshairShift {
  std::string_view failure;  // "crosshair projection" when not finite; empty on success
  double parallax_shift = 0;
};

// The horizontal shift of the screen-fixed layers, which puts them at `depth` instead of at the
// convergence distance; a depth of 0 keeps the frame's own shift.
StereoCrosshairShift stereo_crosshair_shift(const StereoEyeProjection& eye, double convergence,
                                            double focal_length, uint32_t depth, double mono_shift);

// The depth enhancements of one eye: the projection centre moves by focal x x offset /
// convergence, in single precision.
render::DepthEnhancements eye_depth_enhancements(render::DepthEnhancements depth,
                                                 const StereoEyeProjection& eye,
                                                 double convergence);

// The fog projection of one eye: the vanishing point moves by focal x x f / convergence, f being
// the offset in single precision.
render::VolumetricProjection eye_fog_projection(render::VolumetricProjection projection,
                                                const StereoEyeProjection& eye, double convergence);

}  // namespace zorvane::app
