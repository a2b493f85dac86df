// The backdrop branch of the plain projections (codes 0 to 3) with any slope and sky motion: the
// terms of each column and each row once a frame, then per pixel (draw, the same bytes as
// draw_backdrop_pixel) or per row with the moved positions and the aurora's waves four columns
// at a time (draw_row, within 1 of it), their sines per pixel or built by angle addition from
// sines of each column and each row.
#include <cmath>
#include <cstring>
#include <tuple>

#include "render/backdrops/sine_lanes.h"
#include "render/environment/backdrop_branch.h"
#include "render/environment/backdrop_taps.h"
#include "render/styles/fx_lanes.h"

namespace zorvane::render {

namespace {

using backdrop_branch::Coverage;
using backdrop_branch::decide_coverage;
using backdrop_branch::kForegroundClass;
using backdrop_taps::BackdropFinish;

// The swirl's value + amount x wave(angle) of backdrop_branch::sky_motion, lane by lane. Where it
// returns the value itself in every lane (no amount, a value that is no zero, a finite angle),
// the wave is not worked out.
template <typename Wave>
__m128 plain_swirl4(__m128 value, __m128 amount, __m128 angle, Wave wave) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(angle, angle), zero);
  const __m128 kept =
      _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(amount, zero), _mm_cmpneq_ps(value, zero)), finite);
  if (_mm_movemask_ps(kept) == 0xF) return value;
  return _mm_add_ps(value, _mm_mul_ps(amount, wave(angle)));
}

// backdrop_branch::sky_motion of four positions, with the operations of the scalar form and
// the sines of sine_lanes.
void plain_sky_motion4(const EnvironmentEffects& e, __m128& u, __m128& v) {
  if (e.motion != 1 && e.motion != 2) return;
  const __m128 k =
      texel_lanes::clamp(_mm_div_ps(_mm_sub_ps(_mm_set1_ps(0.72F), v), _mm_set1_ps(0.2F)),
                         _mm_setzero_ps(), _mm_set1_ps(1));
  if (e.motion == 1) {
    u = _mm_add_ps(u, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.006F), k), _mm_set1_ps(e.phase)));
    return;
  }
  const __m128 before_u = u;
  const __m128 before_v = v;
  u = plain_swirl4(before_u, _mm_mul_ps(_mm_set1_ps(0.012F), k),
                   _mm_add_ps(_mm_mul_ps(_mm_set1_ps(6), before_v), _mm_set1_ps(0.15F * e.phase)),
                   sine_lanes::sin4);
  v = plain_swirl4(before_v, _mm_mul_ps(_mm_set1_ps(0.008F), k),
                   _mm_add_ps(_mm_mul_ps(_mm_set1_ps(9), before_u), _mm_set1_ps(0.1F * e.phase)),
                   sine_lanes::cos4);
}

// The column taps of four picture positions u: backdrop_taps::column_taps, with the wrapping
// projections' operations (codes 0 to 2) in lanes where every u is finite and outside the wrap
// seam (into `lanes`, returning true), the scalar form for the other groups and where lanes are
// not `wanted` (into `out`).
bool plain_region_columns4(const BackdropImage& image, int code, const float* u, bool wanted,
                           SplitBackdrop::Taps* out, QuadColumnTaps& lanes) {
  const __m128 at = _mm_loadu_ps(u);
  const uint32_t seam = image.width < 32 ? 1 : image.width / 32;
  const uint32_t period = image.width == 1 ? 1 : image.width - seam;
  const __m128 column =
      _mm_mul_ps(_mm_sub_ps(at, fx_lanes::floor4(at)), _mm_set1_ps(static_cast<float>(period)));
  const __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(at, at), _mm_setzero_ps());
  const __m128 outside = _mm_cmpnlt_ps(column, _mm_set1_ps(static_cast<float>(seam)));
  if (!wanted || code == 3 || _mm_movemask_ps(_mm_and_ps(finite, outside)) != 0xF) {
    for (int k = 0; k < 4; ++k) out[k] = backdrop_taps::column_taps(image, code, u[k]);
    return false;
  }
  // min(width - 1, trunc(column)) is trunc(min(column, width - 1)) for a whole width - 1.
  const __m128i last = _mm_set1_epi32(static_cast<int>(image.width - 1));
  const __m128i near =
      _mm_cvttps_epi32(_mm_min_ps(column, _mm_set1_ps(static_cast<float>(image.width - 1))));
  const __m128i next = _mm_add_epi32(near, _mm_set1_epi32(1));
  const __m128i beyond = _mm_cmpgt_epi32(next, last);
  lanes.near = near;
  lanes.far = _mm_or_si128(_mm_and_si128(beyond, last), _mm_andnot_si128(beyond, next));
  lanes.fraction = _mm_sub_ps(column, fx_lanes::floor4(column));
  return true;
}

// sin(column + row) of four columns by angle addition, from the columns' sines and cosines at
// `at` and the row's (sine, cosine).
__m128 plain_sin_of_sum4(const std::vector<float>& sines, const std::vector<float>& cosines,
                         size_t at, const std::array<float, 2>& row) {
  return _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(sines.data() + at), _mm_set1_ps(row[1])),
                    _mm_mul_ps(_mm_loadu_ps(cosines.data() + at), _mm_set1_ps(row[0])));
}

// cos(column + row) the same way.
__m128 plain_cos_of_sum4(const std::vector<float>& sines, const std::vector<float>& cosines,
                         size_t at, const std::array<float, 2>& row) {
  return _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(cosines.data() + at), _mm_set1_ps(row[1])),
                    _mm_mul_ps(_mm_loadu_ps(sines.data() + at), _mm_set1_ps(row[0])));
}

// sin and cos of the row part `angle` as floats, worked out in double.
std::array<float, 2> plain_row_wave(double angle) {
  return {static_cast<float>(std::sin(angle)), static_cast<float>(std::cos(angle))};
}

}  // namespace

std::optional<PlainBackdrop> PlainBackdrop::make(const EnvironmentEffects& e, uint32_t width,
                                                 uint32_t height, uint32_t scale,
                                                 bool waves_by_parts) {
  const int code = backdrop_branch::projection_code(e.descriptor[3]);
  if (e.backdrop == nullptr || !e.backdrop->usable() || e.style == 0 || code < 0 || code > 3 ||
      width == 0) {
    return std::nullopt;
  }
  PlainBackdrop plain(e, code);
  plain.open_sky_ = backdrop_taps::open_sky(e, code);
  const float a = e.horizon_offset;
  const float b = e.horizon_slope;
  plain.k_ = 1 / std::sqrt(b * b + 1);
  plain.width_ = width;
  const size_t padded = (size_t{width} + 3) / 4 * 4;
  plain.column_u_.resize(padded);
  plain.column_line_.resize(padded);
  plain.column_slope_u_.resize(padded);
  for (size_t x = 0; x < padded; ++x) {
    const auto column = static_cast<uint32_t>(std::min<size_t>(x, width - 1));
    std::tie(plain.column_u_[x], plain.column_line_[x]) =
        backdrop_taps::column_place(e, column, width, scale);
    plain.column_slope_u_[x] = b * plain.column_u_[x];
  }
  plain.rows_.resize(height);
  for (uint32_t y = 0; y < height; ++y) {
    Row& r = plain.rows_[y];
    r.y = logical_pixel(0, y, width, scale).y;
    r.above = r.y - a;
    r.slope_y = b * r.y;
  }
  if (waves_by_parts && (e.motion == 2 || e.style == 3)) plain.build_wave_parts();
  return plain;
}

void PlainBackdrop::build_wave_parts() {
  // The moved position before the swirl is u = k p0 column_u + p0 (k slope_y + scroll) and
  // v = -k p1 slope_u + (k p1 above + p2): each wave angle splits into a column part and a row
  // part.
  const EnvironmentEffects& e = *e_;
  const BackdropDescriptor& p = e.descriptor;
  const double k = k_;
  const double time = e.motion == 0 ? 0.0 : e.phase;
  const size_t padded = column_u_.size();
  bool finite = true;
  const auto fill = [&](WaveColumns& wave, auto column_part) {
    wave.sin.resize(padded);
    wave.cos.resize(padded);
    for (size_t x = 0; x < padded; ++x) {
      const double angle = column_part(x);
      finite = finite && std::isfinite(angle);
      wave.sin[x] = static_cast<float>(std::sin(angle));
      wave.cos[x] = static_cast<float>(std::cos(angle));
    }
  };
  fill(swirl_u_, [&](size_t x) { return -6 * k * p[1] * double{column_slope_u_[x]}; });
  fill(swirl_v_, [&](size_t x) { return 9 * k * p[0] * double{column_u_[x]}; });
  fill(aurora_, [&](size_t x) { return -9 * k * p[1] * double{column_slope_u_[x]}; });
  for (Row& r : rows_) {
    const double v_part = k * p[1] * r.above + p[2];
    const double u_part = p[0] * (k * r.slope_y + e.scroll);
    const double angles[3] = {6 * v_part + 0.15 * e.phase, 9 * u_part + 0.1 * e.phase,
                              9 * v_part + 0.08 * time};
    for (const double angle : angles) finite = finite && std::isfinite(angle);
    r.swirl_u = plain_row_wave(angles[0]);
    r.swirl_v = plain_row_wave(angles[1]);
    r.aurora = plain_row_wave(angles[2]);
  }
  // Non-finite parts keep the per-pixel sines, whose NaNs and infinities the other forms share.
  waves_by_parts_ = finite;
}

bool PlainBackdrop::draw(uint32_t x, uint32_t y, int32_t cls, uint8_t* rgb) const {
  const EnvironmentEffects& e = *e_;
  if (cls == kForegroundClass) return false;
  const float u = column_u_[x];
  const Row& r = rows_[y];
  const Coverage coverage =
      open_sky_ ? Coverage{true, true} : decide_coverage(e, u, r.y, column_line_[x], cls, code_);
  if (!coverage.drawn) return false;
  // BackdropImage::coordinates of a plain projection: (y - a - b u) k down, (u + b y) k along.
  const BackdropDescriptor& p = e.descriptor;
  const float below = (r.above - column_slope_u_[x]) * k_;
  const float along = (u + r.slope_y) * k_;
  const BackdropPosition at =
      backdrop_branch::sky_motion(e, {(along + e.scroll) * p[0], below * p[1] + p[2]});
  const BackdropImage& image = *e.backdrop;
  const __m128 colour =
      backdrop_taps::taps_sample(image, backdrop_taps::column_taps(image, code_, at.u),
                                 backdrop_taps::row_taps(image, code_, r.y, at.v));
  const BackdropFinish finish(e);
  finish(at, e.motion == 0 ? 0.0F : e.phase, u, r.y, coverage.general, colour, rgb);
  return true;
}

void PlainBackdrop::draw_row(uint32_t y, const uint8_t* layer_two, const int32_t* classes,
                             uint8_t* rgba, uint8_t* drawn, RowCache& cache) const {
  const EnvironmentEffects& e = *e_;
  const Row& r = rows_[y];
  const size_t padded = column_u_.size();
  cache.general_.resize(width_);
  // Padding columns are never drawn.
  cache.u_.resize(padded);
  cache.v_.resize(padded);
  cache.wave_.resize(padded);
  cache.columns_.resize(padded);
  cache.quads_.resize(padded / 4);
  cache.in_lanes_.resize(padded / 4);
  std::vector<uint8_t>& general = cache.general_;
  if (open_sky_) {
    // Every pixel of the layer but the foreground's, through the general test; a pixel not
    // drawn never reads its general flag.
    backdrop_taps::open_sky_drawn(layer_two, classes, width_, drawn);
    std::memset(general.data(), 1, width_);
  } else {
    for (size_t x = 0; x < width_; ++x) {
      drawn[x] = 0;
      const int32_t cls = classes[x];
      if (layer_two[x] == 0 || cls == kForegroundClass) continue;
      const Coverage coverage = decide_coverage(e, column_u_[x], r.y, column_line_[x], cls, code_);
      drawn[x] = coverage.drawn ? 1 : 0;
      general[x] = coverage.general ? 1 : 0;
    }
  }
  // The moved positions (and the aurora's waves) of the four-column groups with a drawn pixel.
  const BackdropDescriptor& p = e.descriptor;
  const float time = e.motion == 0 ? 0.0F : e.phase;
  const bool aurora = e.style == 3;
  const __m128 k = _mm_set1_ps(k_);
  for (size_t x = 0; x < width_; x += 4) {
    uint32_t group = 0;
    // A whole group as one word: a copy of a variable length would be made byte by byte into a
    // word read straight after, which waits for those stores.
    if (x + 4 <= width_) {
      std::memcpy(&group, drawn + x, 4);
    } else {
      for (size_t k = x; k < width_; ++k) group |= drawn[k];
    }
    if (group == 0) continue;
    const __m128 column_u = _mm_loadu_ps(column_u_.data() + x);
    const __m128 below =
        _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(r.above), _mm_loadu_ps(column_slope_u_.data() + x)), k);
    const __m128 along = _mm_mul_ps(_mm_add_ps(column_u, _mm_set1_ps(r.slope_y)), k);
    __m128 u = _mm_mul_ps(_mm_add_ps(along, _mm_set1_ps(e.scroll)), _mm_set1_ps(p[0]));
    __m128 v = _mm_add_ps(_mm_mul_ps(below, _mm_set1_ps(p[1])), _mm_set1_ps(p[2]));
    if (waves_by_parts_) {
      waves_by_parts4(r, x, u, v, aurora ? cache.wave_.data() + x : nullptr);
    } else {
      plain_sky_motion4(e, u, v);
      if (aurora) _mm_storeu_ps(cache.wave_.data() + x, aurora_wave4(u, v, time));
    }
    _mm_storeu_ps(cache.u_.data() + x, u);
    _mm_storeu_ps(cache.v_.data() + x, v);
    // The pixels past the last whole group take their taps one by one.
    cache.in_lanes_[x / 4] =
        plain_region_columns4(*e.backdrop, code_, cache.u_.data() + x, x + 4 <= width_,
                              cache.columns_.data() + x, cache.quads_[x / 4])
            ? 1
            : 0;
  }
  const BackdropImage& image = *e.backdrop;
  const BackdropFinish finish(e);
  size_t x = 0;
  // Whole groups of four a group at a time; the pixels past the last whole group one by one.
  for (; x + 4 <= width_; x += 4) {
    const int wanted = backdrop_taps::flag_bits4(drawn + x);
    if (wanted == 0) continue;
    const __m128 v = _mm_loadu_ps(cache.v_.data() + x);
    BackdropFinish::Quad quad{
        .colour =
            cache.in_lanes_[x / 4] != 0
                ? backdrop_taps::taps_sample_quad(image, code_, cache.quads_[x / 4], r.y, v, wanted)
                : backdrop_taps::taps_sample_quad(image, code_, cache.columns_.data() + x, r.y, v,
                                                  wanted),
        .at_u = _mm_loadu_ps(cache.u_.data() + x),
        .at_v = v,
        .u = _mm_loadu_ps(column_u_.data() + x),
        .drawn = wanted,
        .general = backdrop_taps::flag_bits4(general.data() + x),
        .wave = aurora ? cache.wave_.data() + x : nullptr};
    finish.four(quad, time, r.y, rgba + x * 4);
  }
  for (; x < width_; ++x) {
    if (drawn[x] == 0) continue;
    const BackdropPosition at{cache.u_[x], cache.v_[x]};
    const __m128 colour = backdrop_taps::taps_sample(
        image, cache.columns_[x], backdrop_taps::row_taps(image, code_, r.y, at.v));
    finish(at, time, column_u_[x], r.y, general[x] != 0, colour, rgba + x * 4,
           aurora ? &cache.wave_[x] : nullptr);
  }
}

[[gnu::always_inline]] inline void PlainBackdrop::waves_by_parts4(const Row& r, size_t x, __m128& u,
                                                                  __m128& v, float* wave) const {
  const EnvironmentEffects& e = *e_;
  const __m128 before_v = v;
  if (e.motion == 1) {
    plain_sky_motion4(e, u, v);
  } else if (e.motion == 2) {
    // backdrop_branch::sky_motion's swirl: value + amount x wave, the waves by angle addition.
    const __m128 k =
        texel_lanes::clamp(_mm_div_ps(_mm_sub_ps(_mm_set1_ps(0.72F), v), _mm_set1_ps(0.2F)),
                           _mm_setzero_ps(), _mm_set1_ps(1));
    const __m128 wave_u = plain_sin_of_sum4(swirl_u_.sin, swirl_u_.cos, x, r.swirl_u);
    const __m128 wave_v = plain_cos_of_sum4(swirl_v_.sin, swirl_v_.cos, x, r.swirl_v);
    u = _mm_add_ps(u, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.012F), k), wave_u));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.008F), k), wave_v));
  }
  if (wave == nullptr) return;
  // sin(9 v + 0.08 time) with v the position before the swirl plus its move d: the sine of the
  // unmoved angle by parts, then turned by 9 d (at most 0.072) with short series.
  __m128 first = plain_sin_of_sum4(aurora_.sin, aurora_.cos, x, r.aurora);
  if (e.motion == 2) {
    const __m128 turn = _mm_mul_ps(_mm_set1_ps(9), _mm_sub_ps(v, before_v));
    const __m128 t2 = _mm_mul_ps(turn, turn);
    // sin t = t (1 - t^2/6 (1 - t^2/20)), cos t = 1 - t^2/2 (1 - t^2/12): below 2e-9 here.
    const __m128 sin_turn = _mm_mul_ps(
        turn,
        _mm_sub_ps(_mm_set1_ps(1),
                   _mm_mul_ps(_mm_mul_ps(t2, _mm_set1_ps(1.0F / 6)),
                              _mm_sub_ps(_mm_set1_ps(1), _mm_mul_ps(t2, _mm_set1_ps(1.0F / 20))))));
    const __m128 cos_turn =
        _mm_sub_ps(_mm_set1_ps(1),
                   _mm_mul_ps(_mm_mul_ps(t2, _mm_set1_ps(0.5F)),
                              _mm_sub_ps(_mm_set1_ps(1), _mm_mul_ps(t2, _mm_set1_ps(1.0F / 12)))));
    const __m128 unmoved_cos = plain_cos_of_sum4(aurora_.sin, aurora_.cos, x, r.aurora);
    first = _mm_add_ps(_mm_mul_ps(first, cos_turn), _mm_mul_ps(unmoved_cos, sin_turn));
  }
  _mm_storeu_ps(wave, aurora_wave_of_first4(first, u));
}

}  // namespace zorvane::render
