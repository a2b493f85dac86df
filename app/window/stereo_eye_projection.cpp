/*
 * Turns an eye index, a separation, a convergence distance and a focal length into the offset and
 * shifts that place one eye. stereo_eye_projection validates the inputs and makes the offset; the
 * crosshair, depth and fog functions take its result and divide by the convergence without testing
 * it. They therefore need a projection whose failure is empty and the same convergence.
 */
#include "app/window/stereo_eye_projection.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <variant>

namespace zorvane::app {
namespace {

constexpr uint32_t kReticleDepthMin = 16;
constexpr uint32_t kReticleDepthMax = 65535;

bool eye_positive_finite(double value) {
  return std::isfinite(value) && value > 0;
}

}  // namespace

// Records of other kinds are skipped. The value found is returned unchecked, and
// stereo_eye_projection rejects it if it is not positive and finite.
double stereo_focal_length(std::span<const render::GpuDrawRecord> draws) {
  for (const render::GpuDrawRecord& draw : draws) {
    if (const auto* model = std::get_if<render::GpuModelDraw>(&draw)) {
      return model->settings.focal_length;
    }
  }
  return 256.0;
}

StereoEyeProjection stereo_eye_projection(uint32_t eye, double separation, double convergence,
                                          double focal_length) {
  StereoEyeProjection out;
  if (!eye_positive_finite(separation) || !eye_positive_finite(convergence) ||
      !eye_positive_finite(focal_length)) {
    out.failure = "background projection";
    return out;
  }
  out.offset = (eye == 0 ? -separation : separation) * 0.5;
  // With separation 4, convergence 128 and focal length 256, the left eye has offset -2 and
  // parallax -4, so background_value is 4; the right eye gets the opposite signs.
  const double parallax = focal_length * out.offset * (1.0 / convergence);
  // Positive finite inputs can still overflow here, for example when a tiny convergence makes the
  // reciprocal infinite.
  if (!std::isfinite(parallax)) {
    out.failure = "background projection";
    return out;
  }
  out.background_value = static_cast<float>(-parallax);
  out.margin_star_parameter = static_cast<float>(out.offset);
  return out;
}

// Without a test value the setting passes through unlimited, including 0. The text "0" gives 16,
// so a test value cannot select the frame's own crosshair shift.
uint32_t stereo_reticle_depth(uint32_t setting, const char* test_value) {
  if (test_value == nullptr) return setting;
  const char* end = test_value + std::strlen(test_value);
  int64_t value = 0;
  const auto [stop, error] = std::from_chars(test_value, end, value);
  // from_chars leaves `value` untouched on overflow, so the first character decides which limit
  // applies.
  if (error == std::errc::result_out_of_range) {
    return *test_value == '-' ? kReticleDepthMin : kReticleDepthMax;
  }
  // The whole text has to be consumed, so "40px" gives 16 and not 40.
  if (error != std::errc{} || stop != end || value < kReticleDepthMin) return kReticleDepthMin;
  return value > kReticleDepthMax ? kReticleDepthMax : static_cast<uint32_t>(value);
}

StereoCrosshairShift stereo_crosshair_shift(const StereoEyeProjection& eye, double convergence,
                                            double focal_length, uint32_t depth,
                                            double mono_shift) {
  StereoCrosshairShift out;
  if (depth == 0) {
    out.parallax_shift = mono_shift;
    return out;
  }
  // A depth equal to the convergence gives no shift. With focal length 256, offset -2 and
  // convergence 128, depth 64 gives 4 and depth 256 gives -2. Depth 0 has returned above, before
  // this division.
  out.parallax_shift = focal_length * eye.offset * (1.0 / convergence - 1.0 / depth);
  if (!std::isfinite(out.parallax_shift)) out.failure = "crosshair projection";
  return out;
}

render::DepthEnhancements eye_depth_enhancements(render::DepthEnhancements depth,
                                                 const StereoEyeProjection& eye,
                                                 double convergence) {
  depth.centre_x +=
      depth.focal_x * static_cast<float>(eye.offset) / static_cast<float>(convergence);
  return depth;
}

render::VolumetricProjection eye_fog_projection(render::VolumetricProjection projection,
                                                const StereoEyeProjection& eye,
                                                double convergence) {
  const double f = static_cast<float>(eye.offset);
  // The offset is rounded first but the convergence stays in double precision, unlike in
  // eye_depth_enhancements, which rounds both.
  projection.center_x += projection.focal_x * f / convergence;
  return projection;
}

}  // namespace zorvane::app
