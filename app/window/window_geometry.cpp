/*
 * Computes canvas, window and render-target sizes with integer arithmetic, apart from one rounded
 * division in floating point. Products are formed at 64 bits and narrowed only on return.
 * console_shape decides in two places whether a width follows from the height at 4:3 or from the
 * canvas itself.
 */
#include "app/window/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace zorvane::app {

PixelSize logical_presentation_size(uint32_t width, uint32_t height) {
  if (!console_shape(width, height)) return {width, height};
  // Adding 1 before dividing by 3 rounds to the nearest: 224 gives 897 / 3 = 299, and 448 gives
  // 1793 / 3 = 597.
  return {static_cast<uint32_t>((uint64_t{height} * 4 + 1) / 3), height};
}

PresentationFit presentation_fit(bool integer_scaling, bool fit_to_window) {
  if (integer_scaling) return PresentationFit::kIntegerScale;
  return fit_to_window ? PresentationFit::kStretch : PresentationFit::kLetterbox;
}

PixelSize scaled_window_size(uint32_t width, uint32_t height, uint32_t frame_scale,
                             uint32_t window_scale) {
  // A scale of 0 counts as 1, which keeps the divisions below defined.
  const uint32_t scale = std::max(frame_scale, 1u);
  const uint64_t logical_width = width / scale;
  const uint64_t logical_height = height / scale;
  uint64_t factor = window_scale;
  if (factor == 0) factor = logical_width <= 256 ? 4 : (logical_width <= 400 ? 3 : 2);
  const uint64_t window_height = logical_height * factor;
  // The 4:3 width comes from the already enlarged height, so it is rounded once: 512 by 448 at
  // frame scale 2 is 256 by 224, times 4 is 896 high and 3585 / 3 = 1195 wide.
  const uint64_t window_width =
      console_shape(width, height) ? (window_height * 4 + 1) / 3 : logical_width * factor;
  return {static_cast<uint32_t>(window_width), static_cast<uint32_t>(window_height)};
}

uint32_t display_mode_canvas_width(simulation::DisplayMode mode) {
  switch (mode) {
    case simulation::DisplayMode::kStandard4By3:
      return 256;
    case simulation::DisplayMode::kWide16By9:
      return 400;
    case simulation::DisplayMode::kWide16By10:
      return 360;
    case simulation::DisplayMode::kUltra21By9:
      return 520;
    case simulation::DisplayMode::kSuper32By9:
      return 800;
    case simulation::DisplayMode::kFitToScreen:
      break;
  }
  return 256;
}

uint32_t fit_to_screen_canvas_width(int pixel_width, int pixel_height) {
  if (pixel_width <= 0 || pixel_height <= 0) return 400;
  // Half the divisor is added to round: 1920 by 1080 gives 430620 / 1080 = 398.
  const int64_t width = (int64_t{pixel_width} * 224 + pixel_height / 2) / pixel_height;
  return static_cast<uint32_t>(std::clamp<int64_t>(width, 256, 800));
}

uint32_t model_layer_target_width(uint32_t width, uint32_t height) {
  if (height == 0) return 0;
  return static_cast<uint32_t>(std::lround(double{1.0} * width * 1440.0 / height));
}

}  // namespace zorvane::app
