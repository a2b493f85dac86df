// The bilinear sampler of the whole-frame lens effects' row forms (one pixel and four at a time)
// over the pass's float plane, the thresholds below which a cell adds nothing, and the store of a
// pixel's bytes.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "render/enhance/global_lens_plan.h"

namespace zorvane::render::lens {

// The largest channel byte whose cells may be skipped for each threshold: a cell whose channels
// are all at most b / 255, 0.001 below the threshold, blends to less than it whatever the
// weights, and above() gives exactly zero.
constexpr uint8_t dark_limit(float threshold) {
  return static_cast<uint8_t>((threshold - 0.001F) * 255.0F);
}
constexpr uint8_t kHalationLimit = dark_limit(0.65F);
constexpr uint8_t kFlareLimit = dark_limit(0.78F);
constexpr uint8_t kShaftLimit = dark_limit(0.72F);
constexpr uint8_t kGhostLimit = dark_limit(0.8F);

// One bilinear cell: the two rows' pixels, the columns, the fractions and the block index.
struct LensCell {
  const float* row0;
  const float* row1;
  uint32_t x0, x1;
  float fx, fy;
  bool hud;
  size_t block;
};

// Four cells side by side, cell k in place k: the plane offsets (in floats) of each one's four
// pixels, its weights across and down, its row and its block index. The offsets hold the whole
// plane: it has fewer than 2^32 floats.
struct LensQuadCells {
  alignas(16) uint32_t top_left[4];
  alignas(16) uint32_t top_right[4];
  alignas(16) uint32_t bottom_left[4];
  alignas(16) uint32_t bottom_right[4];
  alignas(16) uint32_t row[4];
  alignas(16) uint32_t block[4];
  alignas(16) float wx0[4];
  alignas(16) float wx1[4];
  alignas(16) float wy0[4];
  alignas(16) float wy1[4];
};

class LensSampler {
 public:
  LensSampler(const EnhancementImage& image, const LensBlocks& blocks)
      : plane_(image.plane),
        pitch_(image.plane_pitch),
        block_max_(blocks.block_max),
        hud_rows_(blocks.hud_rows),
        width_(image.width),
        height_(image.height),
        max_x_(static_cast<float>(image.width - 1)),
        max_y_(static_cast<float>(image.height - 1)) {}

  LensCell cell(float px, float py) const {
    const float cx = std::clamp(px, 0.0F, max_x_);
    const float cy = std::clamp(py, 0.0F, max_y_);
    const auto x0 = static_cast<uint32_t>(cx);
    const auto y0 = static_cast<uint32_t>(cy);
    const uint32_t x1 = x0 + (x0 + 1 < width_ ? 1 : 0);
    const uint32_t y1 = y0 + (y0 + 1 < height_ ? 1 : 0);
    LensCell cell;
    cell.row0 = plane_ + y0 * pitch_;
    cell.row1 = plane_ + y1 * pitch_;
    cell.x0 = x0;
    cell.x1 = x1;
    cell.fx = cx - static_cast<float>(x0);
    cell.fy = cy - static_cast<float>(y0);
    cell.hud = hud_rows_[y0] != 0;
    cell.block = size_t{y0} * width_ + x0;
    return cell;
  }

  // The cells of four positions, position k's in place k, worked out as cell() does: the clamp
  // keeps a NaN, whose column or row is then 0 as in the scalar conversion.
  void cells(Lanes px, Lanes py, LensQuadCells& out) const {
    const Lanes cx = clamp_lanes(px, max_x_);
    const Lanes cy = clamp_lanes(py, max_y_);
    const __m128i x0 = truncate_lanes(cx);
    const __m128i y0 = truncate_lanes(cy);
    const __m128i row0 = times_lanes(y0, static_cast<uint32_t>(pitch_));
    const __m128i row1 = _mm_add_epi32(
        row0, _mm_and_si128(inside_lanes(y0, height_), _mm_set1_epi32(static_cast<int>(pitch_))));
    const __m128i column0 = _mm_slli_epi32(x0, 2);
    const __m128i column1 =
        _mm_add_epi32(column0, _mm_and_si128(inside_lanes(x0, width_), _mm_set1_epi32(4)));
    const auto put = [](uint32_t* to, __m128i v) {
      _mm_store_si128(reinterpret_cast<__m128i*>(to), v);
    };
    put(out.top_left, _mm_add_epi32(row0, column0));
    put(out.top_right, _mm_add_epi32(row0, column1));
    put(out.bottom_left, _mm_add_epi32(row1, column0));
    put(out.bottom_right, _mm_add_epi32(row1, column1));
    put(out.row, y0);
    put(out.block, _mm_add_epi32(times_lanes(y0, width_), x0));
    const Lanes fx = _mm_sub_ps(cx, _mm_cvtepi32_ps(x0));
    const Lanes fy = _mm_sub_ps(cy, _mm_cvtepi32_ps(y0));
    _mm_store_ps(out.wx0, _mm_sub_ps(splat(1), fx));
    _mm_store_ps(out.wx1, fx);
    _mm_store_ps(out.wy0, _mm_sub_ps(splat(1), fy));
    _mm_store_ps(out.wy1, fy);
  }

  bool dark(const LensQuadCells& cells, int k, uint8_t limit) const {
    return block_max_[cells.block[k]] <= limit;
  }

  // blend() of cell k of four.
  Lanes blend(const LensQuadCells& cells, int k, Lanes current) const {
    Lanes a = _mm_loadu_ps(plane_ + cells.top_left[k]);
    Lanes b = _mm_loadu_ps(plane_ + cells.top_right[k]);
    Lanes c = _mm_loadu_ps(plane_ + cells.bottom_left[k]);
    Lanes d = _mm_loadu_ps(plane_ + cells.bottom_right[k]);
    if (hud_rows_[cells.row[k]] != 0) {
      a = replace_hud(a, current);
      b = replace_hud(b, current);
      c = replace_hud(c, current);
      d = replace_hud(d, current);
    }
    return mix(a, b, c, d, _mm_set1_ps(cells.wx0[k]), _mm_set1_ps(cells.wx1[k]),
               _mm_set1_ps(cells.wy0[k]), _mm_set1_ps(cells.wy1[k]));
  }

  bool dark(const LensCell& cell, uint8_t limit) const { return block_max_[cell.block] <= limit; }

  // The sampler of EnhancementImage: on a pixel's own position the full blend gives that pixel
  // exactly (the neighbours weigh +0 and every colour is finite and not negative), so it needs
  // no branch for it.
  Lanes blend(const LensCell& cell, Lanes current) const {
    Lanes a = _mm_loadu_ps(cell.row0 + 4 * cell.x0);
    Lanes b = _mm_loadu_ps(cell.row0 + 4 * cell.x1);
    Lanes c = _mm_loadu_ps(cell.row1 + 4 * cell.x0);
    Lanes d = _mm_loadu_ps(cell.row1 + 4 * cell.x1);
    if (cell.hud) {
      a = replace_hud(a, current);
      b = replace_hud(b, current);
      c = replace_hud(c, current);
      d = replace_hud(d, current);
    }
    return mix(a, b, c, d, splat(1 - cell.fx), splat(cell.fx), splat(1 - cell.fy), splat(cell.fy));
  }

  Lanes at(float px, float py, Lanes current) const { return blend(cell(px, py), current); }

  // sum + above(at(px, py), threshold) x weight, without the sample where it adds exactly zero.
  Lanes add_above(Lanes sum, float px, float py, Lanes current, float threshold, uint8_t limit,
                  float weight) const {
    const LensCell c = cell(px, py);
    if (dark(c, limit)) return sum;
    return add(sum, above(blend(c, current), threshold), weight);
  }

 private:
  // The bilinear blend of a cell's four pixels.
  static Lanes mix(Lanes a, Lanes b, Lanes c, Lanes d, Lanes wx0, Lanes wx1, Lanes wy0, Lanes wy1) {
    return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, wx0), _mm_mul_ps(b, wx1)), wy0),
                      _mm_mul_ps(_mm_add_ps(_mm_mul_ps(c, wx0), _mm_mul_ps(d, wx1)), wy1));
  }
  // The low 32 bits of each lane times `factor`.
  static __m128i times_lanes(__m128i v, uint32_t factor) {
    const __m128i f = _mm_set1_epi32(static_cast<int>(factor));
    const __m128i even = _mm_mul_epu32(v, f);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), f);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  // std::clamp(v, 0, high) lane by lane: (v < 0) ? 0 : (high < v) ? high : v, the inner choice
  // being exactly what minps does with its operands in this order (a NaN v stays).
  static Lanes clamp_lanes(Lanes v, float high) {
    return _mm_andnot_ps(_mm_cmplt_ps(v, _mm_setzero_ps()), _mm_min_ps(splat(high), v));
  }
  // The whole part of clamped lanes; 0 for a NaN.
  static __m128i truncate_lanes(Lanes v) {
    return _mm_and_si128(_mm_cvttps_epi32(v), _mm_castps_si128(_mm_cmpord_ps(v, v)));
  }
  // All ones in the lanes where i + 1 is below `count` (a cell with a right or lower neighbour).
  static __m128i inside_lanes(__m128i i, uint32_t count) {
    return _mm_cmplt_epi32(_mm_add_epi32(i, _mm_set1_epi32(1)),
                           _mm_set1_epi32(static_cast<int>(count)));
  }

  static Lanes replace_hud(Lanes p, Lanes current) {
    const Lanes is_hud =
        _mm_cmplt_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)), _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(is_hud, current), _mm_andnot_ps(is_hud, p));
  }

  const float* plane_;
  size_t pitch_;
  const uint8_t* block_max_;
  const uint8_t* hud_rows_;
  uint32_t width_;
  uint32_t height_;
  float max_x_;
  float max_y_;
};

}  // namespace zorvane::render::lens
