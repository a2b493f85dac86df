// The inputs of the colour styles beyond the pixel itself: the two edge flags and the 3 x 3
// neighbourhoods of logical pixels. Only samples that may lend their colour (same class, not
// HUD) take part in a neighbourhood, unless a function says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

#include "catalogue/effect_catalogue.h"
#include "render/styles/style_frame.h"

namespace zorvane::render {

// Styles that outline a luma step of more than 28 to the right or below.
constexpr bool uses_luma_edge(uint8_t id) {
  switch (id) {
    case 2:
    case 3:
    case 6:
    case 13:
    case 34:
    case 37:
    case 39:
    case 41:
    case 66:
    case 67:
    case 68:
      return true;
    default:
      return is_model_material(id);
  }
}

// The two neighbours one logical pixel right and below are read whatever their tags.
inline bool luma_edge(const StyleFrame& f, int64_t x, int64_t y, int own_luma) {
  const int right = static_cast<int>(luma(f.at(std::min(x + f.scale, f.width - 1), y)));
  const int below = static_cast<int>(luma(f.at(x, std::min(y + f.scale, f.height - 1))));
  return std::abs(right - own_luma) > 28 || std::abs(below - own_luma) > 28;
}

// CEL-DRAWN and COMIC: a neighbour one logical pixel away, of either class but not HUD, that is
// more than 40 darker.
bool dark_outline(const StyleFrame& f, int64_t x, int64_t y, int own_luma);

// BLOOM: the light of bright samples around the pixel, per channel (before its divisor 12).
std::array<int, 3> bloom_glow(const StyleFrame& f, int64_t x, int64_t y, PixelClass own);
// WATERCOLOUR: the mean of samples of similar luma, the centre weighing four.
std::array<int, 3> watercolour_area(const StyleFrame& f, int64_t x, int64_t y, PixelClass own,
                                    int own_luma);
// MOSAIC: the mean of the first pixels of the cells of the pixel's block of 3 x 3 cells.
std::array<int, 3> mosaic_area(const StyleFrame& f, int64_t x, int64_t y, PixelClass own);
// OIL PAINT: the mean colour of the most common luma band around the pixel.
std::array<int, 3> oil_paint_area(const StyleFrame& f, int64_t x, int64_t y, PixelClass own);
// EMBOSS: the luma one logical pixel to the left (the pixel's own when that one is HUD).
int emboss_luma(const StyleFrame& f, int64_t x, int64_t y, int own_luma);

}  // namespace zorvane::render
