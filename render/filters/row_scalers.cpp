#include "render/filters/row_scalers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "render/filters/argb.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kMinFactor = 2;
constexpr uint32_t kMaxFactor = 10;
constexpr uint8_t kCrtFilter = 4;

// The contract every row scaler shares; also keeps every index inside the planes.
bool valid_rows(uint32_t factor, std::span<const uint32_t> source, std::span<uint32_t> target,
                uint32_t width, uint32_t height) {
  const uint64_t pixels = uint64_t{width} * height;
  return factor >= kMinFactor && factor <= kMaxFactor && pixels != 0 && source.size() >= pixels &&
         target.size() / (uint64_t{factor} * factor) >= pixels;
}

// Which corner triangle of a factor x factor block each sub-pixel lies in: 1 top-left, 2
// top-right, 3 bottom-left, 4 bottom-right, 0 none. With u = (i + 0.5) / f across and
// v = (j + 0.5) / f down, the top-left triangle is u + v <= 0.5; compared in integers so the
// diagonal's own sub-pixels are never lost to rounding.
uint8_t corner_code(uint32_t i, uint32_t j, uint32_t f) {
  const int64_t a = 2 * int64_t{i}, b = 2 * int64_t{j}, n = f;
  if (a + b + 2 <= n) return 1;
  if (a - b >= n) return 2;
  if (b - a >= n) return 3;
  if (a + b + 2 >= 3 * n) return 4;
  return 0;
}

}  // namespace

void scale_edge(uint32_t factor, std::span<const uint32_t> source, std::span<uint32_t> target,
                uint32_t width, uint32_t height, uint32_t first_row, uint32_t end_row) {
  if (!valid_rows(factor, source, target, width, height)) return;
  std::array<uint8_t, kMaxFactor * kMaxFactor> codes{};
  for (uint32_t j = 0; j < factor; ++j) {
    for (uint32_t i = 0; i < factor; ++i) codes[j * factor + i] = corner_code(i, j, factor);
  }
  const size_t out_width = size_t{width} * factor;
  const auto at = [&](int64_t x, int64_t y) {
    x = std::clamp<int64_t>(x, 0, int64_t{width} - 1);
    y = std::clamp<int64_t>(y, 0, int64_t{height} - 1);
    return source[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
  };
  for (uint32_t y = first_row; y < std::min(end_row, height); ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = at(x, y);
      const uint32_t above = at(x, int64_t{y} - 1), below = at(x, int64_t{y} + 1);
      const uint32_t left = at(int64_t{x} - 1, y), right = at(int64_t{x} + 1, y);
      uint32_t choice[5] = {
          p,
          above == left && above != right && left != below ? above : p,
          above == right && above != left && right != below ? right : p,
          below == left && above != left && right != below ? left : p,
          right == below && right != left && above != below ? below : p,
      };
      // A filled pixel never takes a corner from an empty neighbour.
      if (argb_alpha(p) != 0) {
        for (uint32_t& c : choice) {
          if (argb_alpha(c) == 0) c = p;
        }
      }
      for (uint32_t j = 0; j < factor; ++j) {
        uint32_t* out = &target[(size_t{y} * factor + j) * out_width + size_t{x} * factor];
        for (uint32_t i = 0; i < factor; ++i) out[i] = choice[codes[j * factor + i]];
      }
    }
  }
}

void scale_soft(uint8_t filter, uint32_t factor, std::span<const uint32_t> source,
                std::span<uint32_t> target, uint32_t width, uint32_t height, uint32_t first_row,
                uint32_t end_row) {
  if (!valid_rows(factor, source, target, width, height)) return;
  const bool crt = filter == kCrtFilter;
  const size_t out_width = size_t{width} * factor;
  // One axis: the two source positions and the sharpened fraction between them.
  struct Tap {
    uint32_t near, far;
    double fraction;
  };
  const auto tap = [&](uint32_t t, uint32_t size) {
    const double s = (t + 0.5) / factor - 0.5;
    const double s0 = std::floor(s);
    const double f = std::clamp((s - s0 - 0.5) * 1.5 + 0.5, 0.0, 1.0);
    const auto clamp = [&](double v) {
      return static_cast<uint32_t>(std::clamp(v, 0.0, static_cast<double>(size - 1)));
    };
    return Tap{clamp(s0), clamp(s0 + 1), f};
  };
  std::vector<Tap> columns(out_width);
  for (uint32_t tx = 0; tx < out_width; ++tx) columns[tx] = tap(tx, width);
  for (uint32_t ty = first_row * factor; ty < std::min(end_row, height) * factor; ++ty) {
    const Tap ry = tap(ty, height);
    const double scanline = !crt || ty % factor < (factor + 1) / 2 ? 1.0 : 0.76;
    for (uint32_t tx = 0; tx < out_width; ++tx) {
      const Tap& rx = columns[tx];
      const uint32_t samples[4] = {
          source[size_t{ry.near} * width + rx.near], source[size_t{ry.near} * width + rx.far],
          source[size_t{ry.far} * width + rx.near], source[size_t{ry.far} * width + rx.far]};
      const double weights[4] = {(1 - rx.fraction) * (1 - ry.fraction),
                                 rx.fraction * (1 - ry.fraction), (1 - rx.fraction) * ry.fraction,
                                 rx.fraction * ry.fraction};
      double q = 0, red = 0, green = 0, blue = 0;
      for (int k = 0; k < 4; ++k) {
        const double w = weights[k] * argb_alpha(samples[k]);
        q += w;
        red += argb_red(samples[k]) * w;
        green += argb_green(samples[k]) * w;
        blue += argb_blue(samples[k]) * w;
      }
      uint32_t& out = target[size_t{ty} * out_width + tx];
      if (q <= 0.5) {
        out = 0;
        continue;
      }
      const auto channel = [&](double sum) {
        const double c = sum / q;
        const double v = crt ? (c + std::max(c - 128.0, 0.0) * 0.08) * scanline : c;
        return static_cast<uint32_t>(std::clamp(v + 0.5, 0.0, 255.0));
      };
      out = argb(static_cast<uint32_t>(q + 0.5), channel(red), channel(green), channel(blue));
    }
  }
}

}  // namespace zorvane::render
