// What the whole-frame lens effects share between their lane-wise form (kept as the reference of
// the tests) and the row forms (a pixel at a time, and four at a time as the frame runs): the
// levels, the frame's constants and the small helpers every form computes with, so all do the
// same operations in the same order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "render/enhance/enhancement_colours.h"
#include "render/enhance/enhancement_pass.h"

namespace zorvane::render::lens {

// Bit positions of the two-bit levels.
constexpr unsigned kLightShafts = 0;
constexpr unsigned kAnamorphicFlare = 2;
constexpr unsigned kHalation = 4;
constexpr unsigned kRadialBlur = 8;
constexpr unsigned kHeatHaze = 10;
constexpr unsigned kSharpen = 12;
constexpr unsigned kVignette = 14;
constexpr unsigned kFilmGrain = 16;
constexpr unsigned kScanlines = 18;
constexpr unsigned kCurvature = 22;
constexpr unsigned kLensGhosts = 24;

constexpr float kDiagonal = 0.7071F;

inline float level(uint32_t flags, unsigned shift) {
  return static_cast<float>((flags >> shift) & 3) / 3.0F;
}

// The part of each channel above `threshold`.
inline Lanes above(Lanes c, float threshold) {
  // std::max(c - t, 0): the difference unless it is below zero.
  const Lanes d = _mm_sub_ps(c, splat(threshold));
  return _mm_andnot_ps(_mm_cmplt_ps(d, _mm_setzero_ps()), d);
}

// to += c x weight
inline Lanes add(Lanes to, Lanes c, float weight) {
  return _mm_add_ps(to, _mm_mul_ps(c, splat(weight)));
}

// The film grain's noise, -0.5 to 0.5, the same for the three channels; it holds for one
// 24th of a second on a cell of scale x scale pixels. grain_mix takes the cell's sum.
inline float grain_mix(uint32_t h) {
  h ^= h >> 13;
  h *= 1274126177U;
  h ^= h >> 16;
  return static_cast<float>(h & 1023) / 1023.0F - 0.5F;
}
inline float grain_noise(uint32_t x, uint32_t y, uint32_t scale, uint32_t tick) {
  return grain_mix(1973U * (x / scale) + 9277U * (y / scale) + 26699U * tick);
}

inline uint32_t grain_tick(float time) {
  return static_cast<uint32_t>(static_cast<int64_t>(std::floor(24 * time)));
}

// The frame's constants: the levels, the colour lanes and the offsets of the fixed sample rings.
struct GlobalPlan {
  float curvature, haze, sharpen, halation, radial, flare, shafts, ghosts, vignette, grain,
      scanlines;
  Lanes halation_colour, flare_colour, ghost_colour;
  float ring_offsets[2][8][2];
  uint32_t tick;

  GlobalPlan(uint32_t flags, float s, float time)
      : curvature(level(flags, kCurvature)),
        haze(level(flags, kHeatHaze)),
        sharpen(level(flags, kSharpen)),
        halation(level(flags, kHalation)),
        radial(level(flags, kRadialBlur)),
        flare(level(flags, kAnamorphicFlare)),
        shafts(level(flags, kLightShafts)),
        ghosts(level(flags, kLensGhosts)),
        vignette(level(flags, kVignette)),
        grain(level(flags, kFilmGrain)),
        scanlines(level(flags, kScanlines)),
        halation_colour(constant_lanes(kHalationColour)),
        flare_colour(constant_lanes(kAnamorphicFlareColour)),
        ghost_colour(constant_lanes(kLensGhostColour)),
        ring_offsets{},
        tick(grain_tick(time)) {
    const float j = (1.5F * halation + 1.5F) * s;
    const float distances[2] = {j, 2 * j};
    for (int r = 0; r < 2; ++r) {
      const float a = distances[r];
      const float b = kDiagonal * distances[r];
      const float offsets[8][2] = {{a, 0}, {-a, 0}, {0, a},  {0, -a},
                                   {b, b}, {-b, b}, {b, -b}, {-b, -b}};
      for (int k = 0; k < 8; ++k) {
        ring_offsets[r][k][0] = offsets[k][0];
        ring_offsets[r][k][1] = offsets[k][1];
      }
    }
  }
};

// Per-frame planes of the row form, carved from the pass's scratch bytes. `block_max[y * width +
// x]` is the largest channel byte of the bilinear cell whose top left pixel is (x, y) (the pixel,
// its right and lower neighbours and the one diagonal to it, clamped to the frame), 255 when one
// of them is HUD: a sample in a cell with nothing near a threshold gives exactly zero above it,
// and is skipped. `ring_max` is the largest block_max within the halation rings' reach of a cell
// (a square) and `flare_max` within the flare's reach (along the row): where they are dark, the
// whole effect adds zero (the maxima are filled only when one of the thresholded effects is on).
// `hud_rows[y]` is 1 when row y or the row below holds a HUD pixel.
// `work` and `row_hud` are working space.
struct LensBlocks {
  uint8_t* block_max = nullptr;
  uint8_t* ring_max = nullptr;
  uint8_t* flare_max = nullptr;
  uint8_t* work = nullptr;
  uint8_t* ring_work = nullptr;
  uint8_t* row_hud = nullptr;
  uint8_t* hud_rows = nullptr;

  static size_t bytes(uint32_t width, uint32_t height) {
    return 5 * size_t{width} * height + 2 * size_t{height};
  }
  LensBlocks(uint8_t* base, uint32_t width, uint32_t height) {
    const size_t plane = size_t{width} * height;
    block_max = base;
    ring_max = block_max + plane;
    flare_max = ring_max + plane;
    work = flare_max + plane;
    ring_work = work + plane;
    row_hud = ring_work + plane;
    hud_rows = row_hud + height;
  }
};

// How far the halation rings and the flare reach from a sample's cell, in cells (with a cell
// of margin for the rounding of the positions).
uint32_t halation_reach(const GlobalPlan& plan, float scale);
uint32_t flare_reach(float scale);

// Fills `blocks` from the pass's copy.
void fill_lens_blocks(const EnhancementImage& image, const GlobalPlan& plan,
                      const LensBlocks& blocks, RowWorkers* workers);

// Writes rows [first, end) of the pass into `out` (the frame's bytes) a pixel at a time: the
// same bytes as the lane-wise form, with the per-row terms computed once a row and the dark cells
// of the thresholded samples skipped. The reference of the four-pixel form.
void write_lens_rows(const GlobalPlan& plan, const EnhancementImage& image,
                     const LensBlocks& blocks, float time, uint8_t* out, uint32_t first,
                     uint32_t end);

// The same rows four pixels at a time, with the same bytes; the form the frame runs.
void write_lens_quads(const GlobalPlan& plan, const EnhancementImage& image,
                      const LensBlocks& blocks, float time, uint8_t* out, uint32_t first,
                      uint32_t end);

}  // namespace zorvane::render::lens
