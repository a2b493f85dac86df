/*
 * Derives one eye's effects from the frame's: it copies the whole request, then replaces the
 * values that depend on the eye. The projection comes first because the backdrop, crosshair, star
 * and depth values are computed from it. A non-empty failure ends the work at once, and the
 * effects are then at most partly converted.
 */
#include "app/window/stereo_eye_effects.h"

namespace zorvane::app {
namespace {

// Any shadow of the frame means each eye needs its own: a CPU mask or a resident one.
bool eye_shadows_wanted(const PresentationEffects& frame) {
  return frame.shadow_owner.has_value() || frame.shadow_mask != nullptr ||
         frame.eye_shadow_masks[0] != nullptr || frame.eye_shadow_masks[1] != nullptr ||
         frame.eye_shadow_owners[0].has_value() || frame.eye_shadow_owners[1].has_value();
}

}  // namespace

StereoEyeEffects stereo_eye_effects(const PresentationEffects& frame, uint32_t eye,
                                    const StereoEyeValues& values) {
  StereoEyeEffects out{.failure = {}, .projection = {}, .effects = frame};
  out.projection =
      stereo_eye_projection(eye, values.separation, values.convergence, values.focal_length);
  if (!out.projection.failure.empty()) {
    out.failure = out.projection.failure;
    return out;
  }
  PresentationEffects& copy = out.effects;
  copy.background_value = out.projection.background_value;
  copy.environment.backdrop_x_offset = out.projection.background_value;

  const StereoCrosshairShift crosshair =
      stereo_crosshair_shift(out.projection, values.convergence, values.focal_length,
                             values.reticle_depth, frame.parallax_shift);
  if (!crosshair.failure.empty()) {
    out.failure = crosshair.failure;
    return out;
  }
  copy.parallax_shift = crosshair.parallax_shift;

  // Shifted by one because 0 means mono: eye 0 becomes 1 and eye 1 becomes 2, which also selects
  // that eye's exposure and phosphor histories.
  copy.stereo_eye = eye + 1;
  copy.margin_star_parameter = out.projection.margin_star_parameter;
  copy.scene_fx.eye(static_cast<float>(out.projection.offset),
                    static_cast<float>(values.convergence));
  copy.depth_enhancements =
      eye_depth_enhancements(frame.depth_enhancements, out.projection, values.convergence);

  if (eye_shadows_wanted(frame)) {
    const size_t index = eye == 0 ? 0 : 1;
    // A frame with only a mono mask fails here, because that mask does not fit either eye's
    // viewpoint.
    if (frame.eye_shadow_masks[index] == nullptr && !frame.eye_shadow_owners[index]) {
      out.failure = "missing eye shadow mask";
      return out;
    }
    // Both fields are replaced even when one is empty, so no mono shadow remains in the eye's
    // copy.
    copy.shadow_mask = frame.eye_shadow_masks[index];
    copy.shadow_owner = frame.eye_shadow_owners[index];
  }
  return out;
}

}  // namespace zorvane::app
