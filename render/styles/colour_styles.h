// The colour styles: every style that is neither a distortion nor a special effect recolours a
// pixel from its own channels, an edge flag, its logical cell, or a 3 x 3 neighbourhood of
// logical pixels. Integer arithmetic on 8-bit channels throughout.
#pragma once

#include <array>
#include <cstdint>

#include "render/styles/style_frame.h"

namespace zorvane::render {

// What the styles derive from the pixel before the per-channel formulas.
struct ColourQuantities {
  std::array<int, 3> rgb{};
  int sum = 0;   // S = 77 R + 150 G + 29 B
  int luma = 0;  // L = S >> 8
  bool edge = false;
  int cell_x = 0;  // logical pixel
  int cell_y = 0;
  std::array<int, 3> area{};  // the neighbourhood's colour (WATERCOLOUR, MOSAIC, OIL PAINT)
  std::array<int, 3> glow{};  // BLOOM's summed light
  int emboss_luma = 0;        // EMBOSS: luma one logical pixel to the left
};

// The quantities of pixel (x, y) of class `own` for `effect` (edge flag and neighbourhood only
// where the style reads them).
ColourQuantities colour_quantities(uint8_t effect, const StyleFrame& frame, int64_t x, int64_t y,
                                   PixelClass own);

// The styled channels c' of a colour style, clamped to 0-255; ids that are not colour styles
// give the pixel's own colour.
std::array<int, 3> colour_style_channels(uint8_t effect, const ColourQuantities& q);

// The run function of a colour style, and its styled colour of one pixel.
StyleRun colour_style_run(uint8_t effect);
StyledPixel colour_styled_pixel(uint8_t effect);

}  // namespace zorvane::render
