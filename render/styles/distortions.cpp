#include "render/styles/distortions.h"

#include <cstdlib>

#include "render/effects/effect_catalogue.h"

namespace zorvane::render {
namespace {

using std::abs;

// A triangle wave of period 64 shaped into a smooth bump: 0 at the ends, 256 in the middle.
int64_t ripple_wave(int64_t v) {
  const int64_t m = v % 64;
  const int64_t t = m <= 32 ? m - 32 : 32 - m;
  return t < -15 ? (t + 48) * (t + 16) : 256 - t * t;
}

SourcePixel kaleidoscope(const StyleFrame& f, int64_t x, int64_t y) {
  return {abs(2 * x + 1 - f.width), abs(2 * y + 1 - f.height)};
}

SourcePixel shatter(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t t = 16 * f.scale;
  const int64_t bx = x / t, by = y / t;
  switch ((3 * bx + 5 * by) % 4) {
    case 0:
      return {bx * t + y % t, (by + 1) * t - 1 - x % t};
    case 1:
      return {(bx + 1) * t - 1 - x % t, (by + 1) * t - 1 - y % t};
    case 2:
      return {(bx + 1) * t - 1 - y % t, by * t + x % t};
    default:
      return {x, y};
  }
}

SourcePixel melt(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t q = x / (3 * f.scale);
  const int64_t n = ((13 * q) ^ (q >> 1)) & 31;
  const int64_t d = f.height < 3 ? 1 : f.height - 1;
  return {x, y - (y * f.scale * n) / d};
}

SourcePixel ripple_warp(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t s = f.scale;
  return {x + s * (ripple_wave(y / s) / 16), y + (s * (ripple_wave(x / s) / 16)) / 4};
}

SourcePixel barrel_warp(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t hw = f.width / 2, hh = f.height / 2;
  const int64_t w = f.width < 2 ? 1 : f.width, h = f.height < 2 ? 1 : f.height;
  const int64_t tx = ((x - hw) * 128) / w, ty = ((y - hh) * 128) / h;
  const int64_t r = ((tx * tx + ty * ty) >> 6) + 192;
  return {hw + ((x - hw) * r) / 256, hh + ((y - hh) * r) / 256};
}

SourcePixel venetian(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t s = f.scale, h = 12 * s;
  const int64_t slat = y / h;
  return {slat % 2 != 0 ? x + 6 * s : x - 6 * s, (y % h) / 2 + 3 * s + h * slat};
}

SourcePixel checker_fold(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t c = 24 * f.scale;
  if ((x / c + y / c) % 2 != 0) return {(x / c + 1) * c - x % c - 1, y};
  return {x, (y / c + 1) * c - y % c - 1};
}

SourcePixel twist(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t dx = x - f.width / 2, dy = y - f.height / 2;
  const int64_t d = (abs(dx) + abs(dy)) / f.scale;
  const int64_t a = d <= 96 ? 96 - d : 0;
  return {x - (dy * a) / 128, y + (dx * a) / 128};
}

SourcePixel ring_ripple(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t s = f.scale;
  const int64_t dx = x - f.width / 2, dy = y - f.height / 2;
  const int64_t ax = abs(dx), ay = abs(dy);
  const int64_t u = std::max(ax, ay) + 3 * std::min(ax, ay) / 8;
  const int64_t m = (u / s) % 64;
  const int64_t w = s * ((m <= 32 ? m - 32 : 32 - m) + 16);
  const int64_t divisor = std::max(u, s);
  return {x + (dx * w) / divisor, y + (dy * w) / divisor};
}

SourcePixel shard_split(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t t = 32 * f.scale;
  const int64_t g = x % t + y % t < t ? f.scale : -f.scale;
  return {x + 12 * g, y - 8 * g};
}

// The row is cut into runs of eight logical cells; each run shows its cells sorted by luma
// (stable, so equal lumas keep their order).
SourcePixel pixel_sort(const StyleFrame& f, int64_t x, int64_t y, PixelClass own) {
  const int64_t s = f.scale;
  const int64_t run = x / (8 * s) * (8 * s);
  const uint32_t own_luma = luma(f.at(x, y));
  uint32_t keys[8];
  for (int64_t i = 0; i < 8; ++i) {
    const int64_t sx = f.clamp_x(run + i * s);
    keys[i] = f.same_class(sx, y, own) ? luma(f.at(sx, y)) : own_luma;
  }
  // Insertion sort of the indices: stable, and quick for eight entries.
  int64_t order[8];
  for (int64_t i = 0; i < 8; ++i) {
    int64_t j = i;
    while (j > 0 && keys[order[j - 1]] > keys[i]) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = i;
  }
  return {s * order[(x / s) % 8] + run + x % s, y};
}

}  // namespace

std::array<SourcePixel, 3> distortion_sources(uint8_t effect, const StyleFrame& frame, int64_t x,
                                              int64_t y, PixelClass own) {
  const auto same = [](SourcePixel p) { return std::array<SourcePixel, 3>{p, p, p}; };
  switch (static_cast<Effect>(effect)) {
    case Effect::kKaleidoscope:
      return same(kaleidoscope(frame, x, y));
    case Effect::kPrismSplit: {
      const int64_t shift = 6 * frame.scale;
      return {SourcePixel{x - shift, y}, SourcePixel{x, y}, SourcePixel{x + shift, y}};
    }
    case Effect::kPixelSort:
      return same(pixel_sort(frame, x, y, own));
    case Effect::kShatter:
      return same(shatter(frame, x, y));
    case Effect::kMelt:
      return same(melt(frame, x, y));
    case Effect::kRippleWarp:
      return same(ripple_warp(frame, x, y));
    case Effect::kBarrelWarp:
      return same(barrel_warp(frame, x, y));
    case Effect::kVenetian:
      return same(venetian(frame, x, y));
    case Effect::kCheckerFold:
      return same(checker_fold(frame, x, y));
    case Effect::kTwist:
      return same(twist(frame, x, y));
    case Effect::kRingRipple:
      return same(ring_ripple(frame, x, y));
    case Effect::kShardSplit:
      return same(shard_split(frame, x, y));
    default:
      return same({x, y});
  }
}

void distort_pixel(uint8_t effect, const StyleFrame& frame, int64_t x, int64_t y, PixelClass own,
                   int p, uint8_t* out) {
  const std::array<SourcePixel, 3> sources = distortion_sources(effect, frame, x, y, own);
  const uint8_t* self = frame.at(x, y);
  for (int k = 0; k < 3; ++k) {
    const uint8_t* source = frame.sample(sources[k].x, sources[k].y, x, y, own);
    out[k] = blend_strength(self[k], source[k], p);
  }
}

}  // namespace zorvane::render
