// The per-pixel pieces of the environment pass, shared by its row jobs.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/environment/environment_effects.h"
#include "render/software/framebuffer.h"

namespace zorvane::render {

// A frame pixel in the console's logical space: x from the picture centre, y from the top.
struct LogicalPixel {
  float x;
  float y;
};

inline LogicalPixel logical_pixel(uint32_t x, uint32_t y, uint32_t width, uint32_t scale) {
  const auto s = static_cast<float>(scale);
  return {(static_cast<float>(x) + 0.5F) / s - static_cast<float>(width) / s * 0.5F,
          (static_cast<float>(y) + 0.5F) / s};
}

// The frame the pass works on, with its scale held to at least 1.
struct FrameView {
  const Framebuffer& frame;
  uint32_t width;
  uint32_t height;
  uint32_t scale;

  size_t at(uint32_t x, uint32_t y) const { return size_t{y} * width + x; }
  bool layer_two(size_t i) const {
    return frame.layer_tags[i] == static_cast<uint8_t>(PixelLayer::Background);
  }
  LogicalPixel logical(uint32_t x, uint32_t y) const { return logical_pixel(x, y, width, scale); }
};

inline float horizon_line(const EnvironmentEffects& e, float x) {
  return e.horizon_offset + e.horizon_slope * x;
}

// Rounded to nearest and held to the byte range (NaN gives 0).
inline uint8_t round_channel(float value) {
  if (!(value > 0)) return 0;
  return static_cast<uint8_t>(std::clamp(value, 0.0F, 255.0F) + 0.5F);
}

// The backdrop branch for one background pixel of class `cls`: writes R, G and B and returns
// true when the backdrop draws the pixel, else leaves them and returns false.
bool draw_backdrop_pixel(const EnvironmentEffects& e, LogicalPixel p, int32_t cls, uint8_t* rgb);

// The backdrop branch with the same answers, for frames where the picture position splits into
// a part per column and a part per row: a level horizon (slope 0), no sky motion and a plain
// projection (codes 0 to 3). The sampling taps of each column and each row are worked out once
// per frame; a pixel then only decides its coverage and blends its texels.
class SplitBackdrop {
 public:
  // None when the request does not split this way (or has no usable picture).
  static std::optional<SplitBackdrop> make(const EnvironmentEffects& e, uint32_t width,
                                           uint32_t height, uint32_t scale);

  // draw_backdrop_pixel(e, logical_pixel(x, y, width, scale), cls, rgb).
  bool draw(uint32_t x, uint32_t y, int32_t cls, uint8_t* rgb) const;

  // A row job's horizontal blends of picture rows along the frame's columns: a frame row mostly
  // reads the picture rows the row above it read, so rows drawn in order blend each picture row
  // about once.
  class RowCache {
   private:
    friend class SplitBackdrop;
    struct Lanes {
      __m128 v;
    };
    struct Entry {
      uint32_t row = UINT32_MAX;
      std::vector<Lanes> first;  // the column's taps
      std::vector<Lanes> seam;   // the taps across the wrap seam, in seam columns
    };
    std::array<Entry, 4> entries_;
    std::vector<uint8_t> general_;  // the pixel's coverage came through the general test
    std::vector<Lanes> colours_;
    std::vector<Lanes> seconds_;  // the colours across the vertical wrap, near it
  };

  // draw() for each pixel x of row y that is on the background layer (`layer_two[x]` not 0),
  // of class `classes[x]`: RGB of the four-byte pixels of `rgba` where it draws, and drawn[x]
  // set to 1 there (else 0).
  void draw_row(uint32_t y, const uint8_t* layer_two, const int32_t* classes, uint8_t* rgba,
                uint8_t* drawn, RowCache& cache) const;

  // The sampler's taps along one axis: the neighbouring texels and the fraction between them,
  // and along a row the second pair across the wrap seam with its blend.
  struct Taps {
    bool finite = false;
    uint32_t near = 0;
    uint32_t far = 0;
    float fraction = 0;
    bool seam = false;
    uint32_t seam_near = 0;
    uint32_t seam_far = 0;
    float seam_fraction = 0;
    float blend = 0;
  };
  struct Column {
    float u = 0;     // logical x plus the backdrop offset
    float line = 0;  // the horizon line at the logical x
    float at = 0;    // the picture's u
    Taps taps;
  };
  struct Row {
    float y = 0;
    float v = 0;  // the picture's v
    Taps first;   // code 2: the wrapped row and, near the wrap, the row across it
    bool wrap_seam = false;
    Taps second;
    float wrap_blend = 0;
  };

 private:
  SplitBackdrop(const EnvironmentEffects& e, int code) : e_(&e), code_(code) {}
  // The cached blends of picture row `row` (one of the row taps' rows).
  const RowCache::Entry& blended(RowCache& cache, uint32_t row) const;
  // region() over a row's columns from the cached blends of the row taps' rows.
  void region_row(const Taps& row, const uint8_t* wanted, RowCache::Lanes* out,
                  RowCache& cache) const;

  const EnvironmentEffects* e_;
  int code_;
  bool open_sky_ = false;  // every pixel but the foreground's is covered
  std::vector<Column> columns_;
  std::vector<Row> rows_;
};

// The column taps of four pixels side by side, a lane each, where every position is finite and
// none lies in the wrap seam: SplitBackdrop::Taps' near, far and fraction.
struct QuadColumnTaps {
  __m128i near;
  __m128i far;
  __m128 fraction;
};

// The backdrop branch with the same answers for the other frames with a plain projection (codes
// 0 to 3): any horizon slope, any sky motion. What depends on the column or the row alone (the
// logical position, the horizon line, the projection's terms with the slope) is worked out once
// per frame; a pixel then moves its position, takes its taps and blends its texels.
class PlainBackdrop {
 public:
  // None for other projections (or without a usable picture). With `waves_by_parts` the row
  // form builds the swirl's and the aurora's first sines from per-column and per-row sines by
  // angle addition (within 1 of the lane sines per channel); without it each pixel works them
  // out.
  static std::optional<PlainBackdrop> make(const EnvironmentEffects& e, uint32_t width,
                                           uint32_t height, uint32_t scale,
                                           bool waves_by_parts = false);

  // draw_backdrop_pixel(e, logical_pixel(x, y, width, scale), cls, rgb).
  bool draw(uint32_t x, uint32_t y, int32_t cls, uint8_t* rgb) const;

  // What a row job of draw_row keeps from row to row: the row's moved picture positions and
  // wave factors, four columns at a time.
  class RowCache {
   private:
    friend class PlainBackdrop;
    std::vector<float> u_;
    std::vector<float> v_;
    std::vector<float> wave_;
    std::vector<SplitBackdrop::Taps> columns_;  // the picture's column taps at each position
    std::vector<QuadColumnTaps> quads_;         // a group's column taps in lanes, where it has them
    std::vector<uint8_t> in_lanes_;  // per group: the taps are in quads_, not in columns_
    std::vector<uint8_t> general_;   // the pixel's coverage came through the general test
  };

  // draw() for each pixel x of row y that is on the background layer (`layer_two[x]` not 0), of
  // class `classes[x]`: RGB of the four-byte pixels of `rgba` where it draws, and drawn[x] set
  // to 1 there (else 0). The sky motion's positions and the aurora's wave factor are worked out
  // four columns at a time with the sines of sine_lanes (or by parts, see make()), so a channel
  // may differ from draw()'s by 1.
  void draw_row(uint32_t y, const uint8_t* layer_two, const int32_t* classes, uint8_t* rgba,
                uint8_t* drawn, RowCache& cache) const;

 private:
  struct Row {
    float y = 0;
    float above = 0;    // y less the horizon offset
    float slope_y = 0;  // slope x y
    // The row's parts of the wave angles, as sine and cosine: the swirl's u wave (from v), its v
    // wave (from u) and the aurora's first wave (from v).
    std::array<float, 2> swirl_u{};
    std::array<float, 2> swirl_v{};
    std::array<float, 2> aurora{};
  };

  // The sine and cosine tables of a wave angle's column part.
  struct WaveColumns {
    std::vector<float> sin;
    std::vector<float> cos;
  };

  void build_wave_parts();
  // The sky motion of four columns from x on and, where `wave` is given, their aurora wave
  // factors, with the waves by parts. Inline, defined where draw_row calls it for every group.
  inline void waves_by_parts4(const Row& r, size_t x, __m128& u, __m128& v, float* wave) const;

  PlainBackdrop(const EnvironmentEffects& e, int code) : e_(&e), code_(code) {}

  const EnvironmentEffects* e_;
  int code_;
  bool open_sky_ = false;  // every pixel but the foreground's is covered
  float k_ = 1;            // the projection's 1 / sqrt(slope^2 + 1)
  uint32_t width_ = 0;
  // Per column, padded with copies of the last to a whole number of four-column groups.
  std::vector<float> column_u_;        // logical x plus the backdrop offset
  std::vector<float> column_line_;     // the horizon line at the logical x
  std::vector<float> column_slope_u_;  // slope x u
  std::vector<Row> rows_;
  bool waves_by_parts_ = false;
  WaveColumns swirl_u_;
  WaveColumns swirl_v_;
  WaveColumns aurora_;
};

}  // namespace zorvane::render
