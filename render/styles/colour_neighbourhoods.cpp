// The inputs of the colour styles beyond the pixel itself: the two edge flags and the 3 x 3
// neighbourhoods of logical pixels.
#include <cstdlib>

#include "render/effects/effect_catalogue.h"
#include "render/styles/colour_styles.h"

namespace zorvane::render {
namespace {

// Styles that outline a luma step of more than 28 to the right or below, whatever the tags.
bool uses_luma_edge(uint8_t id) {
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
      return (id >= 54 && id <= 57) || (id >= 61 && id <= 63) || (id >= 74 && id <= 83);
  }
}

bool luma_edge(const StyleFrame& f, int64_t x, int64_t y, int own_luma) {
  const int right = static_cast<int>(luma(f.at(std::min(x + f.scale, f.width - 1), y)));
  const int below = static_cast<int>(luma(f.at(x, std::min(y + f.scale, f.height - 1))));
  return std::abs(right - own_luma) > 28 || std::abs(below - own_luma) > 28;
}

// CEL-DRAWN and COMIC draw an outline where a non-HUD neighbour one logical pixel away is much
// darker.
bool dark_outline(const StyleFrame& f, int64_t x, int64_t y, int own_luma) {
  const int64_t s = f.scale;
  const int64_t around[4][2] = {{x - s, y}, {x + s, y}, {x, y - s}, {x, y + s}};
  for (const auto& [nx, ny] : around) {
    const int64_t cx = f.clamp_x(nx), cy = f.clamp_y(ny);
    if (is_hud_tag(f.tag(cx, cy))) continue;
    if (static_cast<int>(luma(f.at(cx, cy))) < own_luma - 40) return true;
  }
  return false;
}

// Calls visit(sample) for the nine pixels at offsets -s, 0, +s that may lend their colour,
// centre included, in row order; `centre` is true for the pixel itself.
template <typename Visit>
void visit_around(const StyleFrame& f, int64_t x, int64_t y, PixelClass own, Visit visit) {
  const int64_t s = f.scale;
  for (int64_t j = -1; j <= 1; ++j) {
    for (int64_t i = -1; i <= 1; ++i) {
      const int64_t sx = f.clamp_x(x + i * s), sy = f.clamp_y(y + j * s);
      if (f.same_class(sx, sy, own)) visit(f.at(sx, sy), i == 0 && j == 0);
    }
  }
}

std::array<int, 3> bloom_glow(const StyleFrame& f, int64_t x, int64_t y, PixelClass own) {
  std::array<int, 3> sum{};
  visit_around(f, x, y, own, [&sum](const uint8_t* p, bool) {
    const int m = std::max({p[0], p[1], p[2]});
    if (m <= 160) return;
    for (int k = 0; k < 3; ++k) sum[k] += p[k] * (m - 160) / 95;
  });
  return sum;
}

// Neighbours of similar luma, the centre weighing four.
std::array<int, 3> watercolour_area(const StyleFrame& f, int64_t x, int64_t y, PixelClass own,
                                    int own_luma) {
  std::array<int, 3> sum{};
  int count = 0;
  visit_around(f, x, y, own, [&](const uint8_t* p, bool centre) {
    if (std::abs(static_cast<int>(luma(p)) - own_luma) > 32) return;
    const int weight = centre ? 4 : 1;
    for (int k = 0; k < 3; ++k) sum[k] += weight * p[k];
    count += weight;
  });
  for (int& c : sum) c /= count;
  return sum;
}

// The first pixel of each cell of the pixel's aligned block of 3 x 3 logical pixels.
std::array<int, 3> mosaic_area(const StyleFrame& f, int64_t x, int64_t y, PixelClass own) {
  const int64_t s = f.scale, block = 3 * s;
  const int64_t left = x / block * block, top = y / block * block;
  std::array<int, 3> sum{};
  int count = 0;
  for (int64_t j = 0; j < 3; ++j) {
    for (int64_t i = 0; i < 3; ++i) {
      const int64_t sx = f.clamp_x(left + i * s), sy = f.clamp_y(top + j * s);
      if (!f.same_class(sx, sy, own)) continue;
      const uint8_t* p = f.at(sx, sy);
      for (int k = 0; k < 3; ++k) sum[k] += p[k];
      ++count;
    }
  }
  const uint8_t* self = f.at(x, y);
  if (count == 0) return {self[0], self[1], self[2]};
  for (int& c : sum) c /= count;
  return sum;
}

// The mean colour of the most common of four luma bands around the pixel (ties to the darker).
std::array<int, 3> oil_paint_area(const StyleFrame& f, int64_t x, int64_t y, PixelClass own) {
  std::array<std::array<int, 3>, 4> sums{};
  std::array<int, 4> counts{};
  visit_around(f, x, y, own, [&](const uint8_t* p, bool) {
    const uint32_t band = luma_sum(p) >> 14;
    for (int k = 0; k < 3; ++k) sums[band][k] += p[k];
    ++counts[band];
  });
  size_t best = 0;
  for (size_t b = 1; b < 4; ++b) {
    if (counts[b] > counts[best]) best = b;
  }
  const uint8_t* self = f.at(x, y);
  if (counts[best] == 0) return {self[0], self[1], self[2]};
  std::array<int, 3> area = sums[best];
  for (int& c : area) c /= counts[best];
  return area;
}

}  // namespace

ColourQuantities colour_quantities(uint8_t effect, const StyleFrame& frame, int64_t x, int64_t y,
                                   PixelClass own) {
  ColourQuantities q;
  const uint8_t* p = frame.at(x, y);
  q.rgb = {p[0], p[1], p[2]};
  q.sum = static_cast<int>(luma_sum(p));
  q.luma = q.sum >> 8;
  q.cell_x = static_cast<int>(x / frame.scale);
  q.cell_y = static_cast<int>(y / frame.scale);
  if (uses_luma_edge(effect)) {
    q.edge = luma_edge(frame, x, y, q.luma);
  } else if (effect == effect_id(Effect::kCelDrawn) || effect == effect_id(Effect::kComic)) {
    q.edge = dark_outline(frame, x, y, q.luma);
  }
  switch (static_cast<Effect>(effect)) {
    case Effect::kBloom:
      q.glow = bloom_glow(frame, x, y, own);
      break;
    case Effect::kWatercolour:
      q.area = watercolour_area(frame, x, y, own, q.luma);
      break;
    case Effect::kMosaic:
      q.area = mosaic_area(frame, x, y, own);
      break;
    case Effect::kOilPaint:
      q.area = oil_paint_area(frame, x, y, own);
      break;
    case Effect::kEmboss: {
      const int64_t left = std::max<int64_t>(x - frame.scale, 0);
      q.emboss_luma =
          is_hud_tag(frame.tag(left, y)) ? q.luma : static_cast<int>(luma(frame.at(left, y)));
      break;
    }
    default:
      break;
  }
  return q;
}

}  // namespace zorvane::render
