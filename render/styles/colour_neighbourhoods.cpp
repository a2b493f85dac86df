#include <algorithm>
#include <cstdlib>

#include "catalogue/effect_catalogue.h"
#include "render/styles/colour_neighbourhoods.h"

namespace zorvane::render {
namespace {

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

}  // namespace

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

int emboss_luma(const StyleFrame& f, int64_t x, int64_t y, int own_luma) {
  const int64_t left = std::max<int64_t>(x - f.scale, 0);
  return is_hud_tag(f.tag(left, y)) ? own_luma : static_cast<int>(luma(f.at(left, y)));
}

}  // namespace zorvane::render
