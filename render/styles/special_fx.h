// The animated special effects: per logical position and time, a displacement of the picture and
// a glow added over it. Single-precision floats throughout, so a GPU version can share the
// formulas; the integer hash behind the noise wraps as unsigned 32-bit arithmetic.
#pragma once

#include <cstdint>

#include "render/styles/style_frame.h"

namespace zorvane::render {

struct SpecialFxSample {
  float offset_x = 0.0f;  // logical pixels
  float offset_y = 0.0f;
  float glow_red = 0.0f;  // 0-1
  float glow_green = 0.0f;
  float glow_blue = 0.0f;
  float glow_amount = 0.0f;
  float base_gain = 1.0f;
};

// Ids drawn through special_fx_sample.
constexpr bool is_sampled_special_effect(uint8_t id) {
  return id >= 84 && id <= 91;
}

float fx_fract(float v);
// A hash of the two integer cells floor(a), floor(b), as a value in [0, 1].
float fx_noise(float a, float b);

// x, y and the centre in logical pixels, time in seconds, edge 0 or 1. Ids without a formula
// give the default sample (no displacement, no glow, gain 1).
SpecialFxSample special_fx_sample(uint32_t effect, float x, float y, float centre_x, float centre_y,
                                  float time, float edge);

// The run function of a sampled special effect (84-91), and its styled colour of one pixel;
// other ids draw the default sample.
StyleRun special_fx_run(uint8_t effect);
StyledPixel special_fx_styled_pixel(uint8_t effect);

}  // namespace zorvane::render
