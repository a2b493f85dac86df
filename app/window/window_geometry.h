// The arithmetic of the window's sizes: how a canvas is shown (the console's 256:224 shape at
// 4:3), how large the window is made for it, and how wide the canvas of each display mode is.
// Pure functions, so each rule can be checked without a window.
#pragma once

#include <cstdint>

#include "simulation/game/game_settings.h"

namespace zorvane::app {

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// How the logical presentation fills the window.
enum class PresentationFit : uint8_t { kLetterbox, kStretch, kIntegerScale };

// True for the console's 256 by 224 picture and its integer multiples (w x 224 = h x 256).
constexpr bool console_shape(uint32_t width, uint32_t height) {
  return uint64_t{width} * 224 == uint64_t{height} * 256;
}

// The width shown for a canvas: a console-shaped canvas is widened to 4:3 ((h x 4 + 1) / 3), so
// 256 by 224 shows as 299 by 224; any other canvas keeps its size.
PixelSize logical_presentation_size(uint32_t width, uint32_t height);

// INTEGER SCALING wins over FIT TO SCREEN; neither letterboxes.
PresentationFit presentation_fit(bool integer_scaling, bool fit_to_window);

// The window size for a canvas of `width` by `height` physical pixels drawn at `frame_scale`:
// the logical canvas times `window_scale`, or, when that is 0, times 4 up to 256 logical pixels
// wide, 3 up to 400 and 2 above; a console-shaped canvas gets the 4:3 width.
PixelSize scaled_window_size(uint32_t width, uint32_t height, uint32_t frame_scale,
                             uint32_t window_scale);

// The canvas width of a display mode's table entry (FIT TO SCREEN and unknown modes read 256).
uint32_t display_mode_canvas_width(simulation::DisplayMode mode);

// FIT TO SCREEN: the canvas width that gives a 224-line canvas the window's shape, rounded to
// the nearest and clamped to 256-800; 400 when the window has no usable size.
uint32_t fit_to_screen_canvas_width(int pixel_width, int pixel_height);

// Width of the 1440-line model-layer target for a canvas: w x 1440 / h, halves away from zero.
uint32_t model_layer_target_width(uint32_t width, uint32_t height);

}  // namespace zorvane::app
