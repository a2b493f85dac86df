/*
 * Enlarges rows of an ARGB plane, either by recolouring the corners of each pixel's block or by a
 * soft blend of four samples. Every scaler first passes valid_rows and returns without writing if
 * it fails. The soft forms share soft_tap for positions and fractions; the plain one mixes each
 * pixel in soft_pixel, while the SSE2 one blends source rows along x, keeps two of them, mixes
 * those down y and hands doubtful pixels back to soft_pixel. A change to the blend or the CRT
 * formula therefore has to be made in both.
 */
#include "render/filters/row_scalers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "render/filters/argb.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvane::render {

namespace {

constexpr uint32_t kMinFactor = 2;
constexpr uint32_t kMaxFactor = 10;
constexpr uint8_t kCrtFilter = 4;

// The contract every row scaler shares; also keeps every index inside the planes.
bool valid_rows(uint32_t factor, std::span<const uint32_t> source, std::span<uint32_t> target,
                uint32_t width, uint32_t height) {
  const uint64_t pixels = uint64_t{width} * height;
  // The factor range is tested first, so the divisor can't be zero, and dividing the target size
  // avoids a product that could wrap. At factor 3, ten pixels need 90 entries: 89 / 9 is 9 and
  // fails.
  return factor >= kMinFactor && factor <= kMaxFactor && pixels != 0 && source.size() >= pixels &&
         target.size() / (uint64_t{factor} * factor) >= pixels;
}

// Which corner triangle of a factor x factor block each sub-pixel lies in: 1 top-left, 2
// top-right, 3 bottom-left, 4 bottom-right, 0 none. With u = (i + 0.5) / f across and
// v = (j + 0.5) / f down, the top-left triangle is u + v <= 0.5; compared in integers so the
// diagonal's own sub-pixels are never lost to rounding.
uint8_t corner_code(uint32_t i, uint32_t j, uint32_t f) {
  // Doubling clears the halves: u + v <= 0.5 becomes 2i + 2j + 2 <= f. The values are signed
  // because a - b can be negative. At factor 4 the rows read 1 1 2 2, 1 0 0 2, 3 0 0 4 and 3 3 4
  // 4; at factor 3 only the four corner sub-pixels have a code.
  const int64_t a = 2 * int64_t{i}, b = 2 * int64_t{j}, n = f;
  if (a + b + 2 <= n) return 1;
  if (a - b >= n) return 2;
  if (b - a >= n) return 3;
  if (a + b + 2 >= 3 * n) return 4;
  return 0;
}

// One axis of the soft scalers: the two source positions and the sharpened fraction between
// them, as the plain form works them out.
struct SoftTap {
  uint32_t near, far;
  double fraction;
};

SoftTap soft_tap(uint32_t t, uint32_t size, uint32_t factor) {
  const double s = (t + 0.5) / factor - 0.5;
  const double s0 = std::floor(s);
  // The slope of 1.5 about the midpoint narrows the blend: at factor 4, targets 2 to 5 lie 0.125,
  // 0.375, 0.625 and 0.875 of the way from source 0 to 1, and their fractions become 0, 0.3125,
  // 0.6875 and 1.
  const double f = std::clamp((s - s0 - 0.5) * 1.5 + 0.5, 0.0, 1.0);
  const auto clamp = [&](double v) {
    return static_cast<uint32_t>(std::clamp(v, 0.0, static_cast<double>(size - 1)));
  };
  // Outside the first or last source centre both positions clamp to the same pixel, so the
  // fraction has no effect there.
  return SoftTap{clamp(s0), clamp(s0 + 1), f};
}

// Target rows up to 256 logical pixels at factor 10.
constexpr uint32_t kSoftWidest = 2560;

#if defined(__SSE2__)
using F = __m128;
using I = __m128i;

// A source row blended along x for every target column, alpha-weighted: the weights' sum and the
// weighted red, green and blue, each a row of floats.
struct BlendedRow {
  // ~0U marks a slot with no row yet; its arrays hold nothing usable until blend_row fills them.
  uint32_t source_row = ~0U;
  alignas(16) float weight[kSoftWidest];
  alignas(16) float red[kSoftWidest];
  alignas(16) float green[kSoftWidest];
  alignas(16) float blue[kSoftWidest];
};

struct SoftColumns {
  alignas(16) int32_t near[kSoftWidest];
  alignas(16) int32_t far[kSoftWidest];
  alignas(16) float near_weight[kSoftWidest];  // 1 - fraction
  alignas(16) float far_weight[kSoftWidest];
};

void blend_row(const uint32_t* row, const SoftColumns& columns, uint32_t out_width,
               BlendedRow& out) {
  const I byte = _mm_set1_epi32(0xFF);
  // Works in whole groups of four, so the taps must be filled up to the next multiple of four, and
  // the output is written that far.
  for (uint32_t tx = 0; tx < out_width; tx += 4) {
    const auto gather = [&](const int32_t* at) {
      return _mm_setr_epi32(static_cast<int>(row[at[0]]), static_cast<int>(row[at[1]]),
                            static_cast<int>(row[at[2]]), static_cast<int>(row[at[3]]));
    };
    const I n = gather(columns.near + tx), f = gather(columns.far + tx);
    const F wn = _mm_load_ps(columns.near_weight + tx), wf = _mm_load_ps(columns.far_weight + tx);
    // Alpha goes into the weight before the colours do, which keeps an empty pixel's colour out of
    // the blend. The sums stay undivided until scale_soft has mixed two rows.
    const F an = _mm_mul_ps(wn, _mm_cvtepi32_ps(_mm_srli_epi32(n, 24)));
    const F af = _mm_mul_ps(wf, _mm_cvtepi32_ps(_mm_srli_epi32(f, 24)));
    _mm_store_ps(out.weight + tx, _mm_add_ps(an, af));
    const auto channel = [&](int shift) {
      const F cn = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(n, shift), byte));
      const F cf = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(f, shift), byte));
      return _mm_add_ps(_mm_mul_ps(an, cn), _mm_mul_ps(af, cf));
    };
    _mm_store_ps(out.red + tx, channel(16));
    _mm_store_ps(out.green + tx, channel(8));
    _mm_store_ps(out.blue + tx, channel(0));
  }
}
#endif

// One target pixel of the soft scalers from its two taps, in doubles: the plain form.
uint32_t soft_pixel(const uint32_t* source, uint32_t width, const SoftTap& rx, const SoftTap& ry,
                    bool crt, double scanline) {
  const uint32_t samples[4] = {
      source[size_t{ry.near} * width + rx.near], source[size_t{ry.near} * width + rx.far],
      source[size_t{ry.far} * width + rx.near], source[size_t{ry.far} * width + rx.far]};
  const double weights[4] = {(1 - rx.fraction) * (1 - ry.fraction), rx.fraction * (1 - ry.fraction),
                             (1 - rx.fraction) * ry.fraction, rx.fraction * ry.fraction};
  // The four weights add up to 1, so q ends as the blended alpha, 0 to 255.
  double q = 0, red = 0, green = 0, blue = 0;
  for (int k = 0; k < 4; ++k) {
    const double w = weights[k] * argb_alpha(samples[k]);
    q += w;
    red += argb_red(samples[k]) * w;
    green += argb_green(samples[k]) * w;
    blue += argb_blue(samples[k]) * w;
  }
  if (q <= 0.5) return 0;
  const auto channel = [&](double sum) {
    // An opaque red sample sharing equally with an empty one gives q = 127.5 and red 255 * 127.5 /
    // 127.5 = 255: the alpha falls to 128 but the colour doesn't darken.
    const double c = sum / q;
    // At c = 200 the lift gives 200 + 72 * 0.08 = 205.76, and a dimmed row brings that down to
    // 156.
    const double v = crt ? (c + std::max(c - 128.0, 0.0) * 0.08) * scanline : c;
    return static_cast<uint32_t>(std::clamp(v + 0.5, 0.0, 255.0));
  };
  return argb(static_cast<uint32_t>(q + 0.5), channel(red), channel(green), channel(blue));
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
    // Past the border the edge pixel stands in for the missing neighbour.
    x = std::clamp<int64_t>(x, 0, int64_t{width} - 1);
    y = std::clamp<int64_t>(y, 0, int64_t{height} - 1);
    return source[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
  };
  for (uint32_t y = first_row; y < std::min(end_row, height); ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = at(x, y);
      const uint32_t above = at(x, int64_t{y} - 1), below = at(x, int64_t{y} + 1);
      const uint32_t left = at(int64_t{x} - 1, y), right = at(int64_t{x} + 1, y);
      // Indexed by corner_code. A corner changes only when its two neighbours match and differ
      // from both of the others, so three equal neighbours change nothing. With above and left
      // red, and right and below equal to p, only the top-left triangle turns red.
      uint32_t choice[5] = {
          p,
          above == left && above != right && left != below ? above : p,
          above == right && above != left && right != below ? right : p,
          below == left && above != left && right != below ? left : p,
          right == below && right != left && above != below ? below : p,
      };
      // A filled pixel never takes a corner from an empty neighbour.
      if (argb_alpha(p) != 0) {
        // Empty pixels skip this, so two matching filled neighbours can still fill a corner of
        // them.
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

void scale_soft_reference(uint8_t filter, uint32_t factor, std::span<const uint32_t> source,
                          std::span<uint32_t> target, uint32_t width, uint32_t height,
                          uint32_t first_row, uint32_t end_row) {
  if (!valid_rows(factor, source, target, width, height)) return;
  const bool crt = filter == kCrtFilter;
  const size_t out_width = size_t{width} * factor;
  std::vector<SoftTap> columns(out_width);
  for (uint32_t tx = 0; tx < out_width; ++tx) columns[tx] = soft_tap(tx, width, factor);
  for (uint32_t ty = first_row * factor; ty < std::min(end_row, height) * factor; ++ty) {
    const SoftTap ry = soft_tap(ty, height, factor);
    // The first (factor + 1) / 2 target rows of each source row stay bright: at factor 3, two at
    // 1.0 and one at 0.76.
    const double scanline = !crt || ty % factor < (factor + 1) / 2 ? 1.0 : 0.76;
    for (uint32_t tx = 0; tx < out_width; ++tx) {
      target[size_t{ty} * out_width + tx] =
          soft_pixel(source.data(), width, columns[tx], ry, crt, scanline);
    }
  }
}

void scale_soft(uint8_t filter, uint32_t factor, std::span<const uint32_t> source,
                std::span<uint32_t> target, uint32_t width, uint32_t height, uint32_t first_row,
                uint32_t end_row) {
#if defined(__SSE2__)
  if (!valid_rows(factor, source, target, width, height)) return;
  const uint32_t out_width = width * factor;
  // The stack buffers hold no more columns than this; wider rows are worked out in doubles
  // instead.
  if (out_width > kSoftWidest) {
    scale_soft_reference(filter, factor, source, target, width, height, first_row, end_row);
    return;
  }
  const bool crt = filter == kCrtFilter;
  // The column taps; the last group of four repeats the last column.
  SoftColumns columns_on_stack;
  SoftColumns* columns = &columns_on_stack;
  // With 9 target columns, 12 entries are filled, so blend_row doesn't gather from an unset index.
  // kSoftWidest is a multiple of four, which leaves room for the padding.
  for (uint32_t tx = 0; tx < (out_width + 3) / 4 * 4; ++tx) {
    const SoftTap t = soft_tap(std::min(tx, out_width - 1), width, factor);
    columns->near[tx] = static_cast<int32_t>(t.near);
    columns->far[tx] = static_cast<int32_t>(t.far);
    columns->near_weight[tx] = static_cast<float>(1 - t.fraction);
    columns->far_weight[tx] = static_cast<float>(t.fraction);
  }
  // The two source rows a target row reads, blended along x once each.
  BlendedRow blended[2];
  // Relies on target rows rising and on far being near or the row after it. When near 3 and far 4
  // give way to 4 and 5, row 3 is replaced, so the reference held for near stays valid while far
  // is fetched.
  const auto row_blend = [&](uint32_t source_row) -> const BlendedRow& {
    for (int k = 0; k < 2; ++k) {
      if (blended[k].source_row == source_row) return blended[k];
    }
    // Replace the row the target rows have passed (the lower-numbered one).
    BlendedRow& slot =
        blended[0].source_row == ~0U ||
                (blended[1].source_row != ~0U && blended[0].source_row < blended[1].source_row)
            ? blended[0]
            : blended[1];
    blend_row(source.data() + size_t{source_row} * width, *columns, out_width, slot);
    slot.source_row = source_row;
    return slot;
  };
  const F half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
  const F lift = _mm_set1_ps(0.08f), bright = _mm_set1_ps(128.0f);
  for (uint32_t ty = first_row * factor; ty < std::min(end_row, height) * factor; ++ty) {
    const SoftTap ry = soft_tap(ty, height, factor);
    const BlendedRow& near = row_blend(ry.near);
    const BlendedRow& far = row_blend(ry.far);
    const F wn = _mm_set1_ps(static_cast<float>(1 - ry.fraction));
    const F wf = _mm_set1_ps(static_cast<float>(ry.fraction));
    const F scanline = _mm_set1_ps(!crt || ty % factor < (factor + 1) / 2 ? 1.0f : 0.76f);
    uint32_t* out = target.data() + size_t{ty} * out_width;
    const auto mixed = [&](const float* a, const float* b, uint32_t tx) {
      return _mm_add_ps(_mm_mul_ps(wn, _mm_load_ps(a + tx)), _mm_mul_ps(wf, _mm_load_ps(b + tx)));
    };
    for (uint32_t tx = 0; tx < out_width; tx += 4) {
      const F q = mixed(near.weight, far.weight, tx);
      // A lane with q = 0 gives a meaningless colour here; the q <= 0.5 mask below clears it.
      const F inverse = _mm_div_ps(_mm_set1_ps(1.0f), q);
      const auto channel = [&](const float* a, const float* b) {
        const F c = _mm_mul_ps(mixed(a, b, tx), inverse);
        F v = c;
        if (crt) {
          v = _mm_mul_ps(_mm_add_ps(c, _mm_mul_ps(_mm_max_ps(_mm_sub_ps(c, bright), zero), lift)),
                         scanline);
        }
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(v, half), zero), top));
      };
      const I alpha = _mm_cvttps_epi32(_mm_add_ps(q, half));
      I pixel = _mm_or_si128(
          _mm_or_si128(_mm_slli_epi32(alpha, 24), _mm_slli_epi32(channel(near.red, far.red), 16)),
          _mm_or_si128(_mm_slli_epi32(channel(near.green, far.green), 8),
                       channel(near.blue, far.blue)));
      // Empty where the weights sum to 0.5 or less.
      pixel = _mm_andnot_si128(_mm_castps_si128(_mm_cmple_ps(q, half)), pixel);
      // Where the sum lies near 0.5 the single floats could fall on the other side of it: those
      // pixels take the plain form's doubles.
      const F close = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(q, half)),
                                   _mm_set1_ps(1.0f / 1024.0f));
      // One bit per lane. The side matters: at 0.5 the pixel is 0, while just above it alpha is 1
      // and the colours are at full strength, so a wrong side would change far more than one step
      // per channel.
      const int near_half = _mm_movemask_ps(close);
      // A direct store needs four pixels left in the row; otherwise it would run into the next
      // target row, which another worker may own, or past the plane.
      if (near_half == 0 && tx + 4 <= out_width) {
        _mm_storeu_si128(reinterpret_cast<I*>(out + tx), pixel);
        continue;
      }
      alignas(16) uint32_t four[4];
      _mm_store_si128(reinterpret_cast<I*>(four), pixel);
      for (uint32_t k = 0; k < 4 && tx + k < out_width; ++k) {
        // Lanes in doubt hold 0 only until the loop below overwrites them.
        out[tx + k] = (near_half >> k) & 1 ? 0 : four[k];
      }
      if (near_half != 0) {
        for (uint32_t k = 0; k < 4 && tx + k < out_width; ++k) {
          if (((near_half >> k) & 1) == 0) continue;
          const double line = !crt || ty % factor < (factor + 1) / 2 ? 1.0 : 0.76;
          // The column tap is worked out afresh because the stored weights are already single
          // floats.
          out[tx + k] =
              soft_pixel(source.data(), width, soft_tap(tx + k, width, factor), ry, crt, line);
        }
      }
    }
  }
#else
  scale_soft_reference(filter, factor, source, target, width, height, first_row, end_row);
#endif
}

}  // namespace zorvane::render
