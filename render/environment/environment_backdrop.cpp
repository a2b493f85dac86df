// The backdrop branch of the environment pass: whether the backdrop covers a background pixel,
// where it samples, the light style and colour ramp, the haze and ground fade of the ground
// codes, the sky tints and the brightness gain.
#include <cmath>

#include "render/backdrops/backdrop_regions.h"
#include "render/backdrops/backdrop_styles.h"
#include "render/backdrops/texel_lanes.h"
#include "render/environment/environment_colour.h"
#include "render/environment/environment_pixels.h"

namespace zorvane::render {

namespace {

constexpr int32_t kForegroundClass = 7;

int code_of(float p3) {
  return p3 == std::floor(p3) && p3 >= 0 && p3 <= 10 ? static_cast<int>(p3) : -1;
}

bool is_ground_code(int code) {
  return code == 6 || code == 7 || code == 8 || code == 10;
}

bool in_city_moon(float x, float y) {
  for (const MoonDisc& moon : kCityMoons) {
    const float nx = (x - moon.x) / moon.radius;
    const float ny = (y - moon.y) / moon.radius;
    if (nx * nx + ny * ny <= 1) return true;
  }
  return false;
}

struct Coverage {
  bool drawn = false;
  bool general = false;  // reached through the plain coverage test of the other codes
};

Coverage decide_coverage(const EnvironmentEffects& e, float u, float y, float line, int cls,
                         int code) {
  const float a = e.horizon_offset;
  const float b = e.horizon_slope;
  const BackdropDescriptor& p = e.descriptor;
  const BackdropShapes& q = e.shapes;
  if (code == 8 && in_city_moon(u + q[1][0], y + q[1][1])) {
    return {cls == kSkyPixelClass || BackdropImage::covers(u, y, a, b, p, q), false};
  }
  if (cls == kForegroundClass) return {};
  if ((code == 0 || code == 6 || code == 8) && cls != kSkyPixelClass) {
    // Only unclassified pixels above the horizon may show the panorama.
    return {cls == 0 && line > y && BackdropImage::covers(u, y, a, b, p, q), false};
  }
  if (code == 6 || code == 8) return {true, false};
  if (code == 0) {
    BackdropDescriptor panorama = p;
    panorama[3] = 1;
    return {BackdropImage::covers(u, y, a, b, panorama, q), false};
  }
  return {BackdropImage::covers(u, y, a, b, p, q), true};
}

struct Styled {
  BackdropPosition at;
  Rgb colour;
};

// value + amount * wave(angle). Below the swirl band the amount is zero, and the wave of a
// finite angle is finite, so the sum is the value itself unless the value is a zero (whose sign
// the wave's sign would decide): the wave is then not worked out.
template <typename Wave>
float swirl(float value, float amount, float angle, Wave wave) {
  if (amount == 0 && value != 0 && std::isfinite(angle)) return value;
  return value + amount * wave(angle);
}

// Coordinates with the sky motion, the projected sample and the light style.
Styled styled_sample(const EnvironmentEffects& e, float u, float y, const BackdropDescriptor& p,
                     const BackdropShapes& q) {
  BackdropPosition at =
      BackdropImage::coordinates(u, y, e.horizon_offset, e.horizon_slope, e.scroll, p, q);
  const float k = clamp_unit((0.72F - at.v) / 0.2F);
  if (e.motion == 2) {
    const BackdropPosition before = at;
    at.u = swirl(before.u, 0.012F * k, 6 * before.v + 0.15F * e.phase,
                 [](float a) { return std::sin(a); });
    at.v = swirl(before.v, 0.008F * k, 9 * before.u + 0.1F * e.phase,
                 [](float a) { return std::cos(a); });
  } else if (e.motion == 1) {
    at.u += 0.006F * k * e.phase;
  }
  const std::array<float, 3> params{e.scroll * p[0], p[1] == 0 ? 1 : p[0] / p[1], p[2]};
  const Rgb colour = e.backdrop->sample_projected(at.u, at.v, p[3], params);
  return {at, backdrop_style(colour, at, e.style, e.motion == 0 ? 0.0F : e.phase)};
}

}  // namespace

bool draw_backdrop_pixel(const EnvironmentEffects& e, LogicalPixel pixel, int32_t cls,
                         uint8_t* rgb) {
  const int code = code_of(e.descriptor[3]);
  if (cls == kForegroundClass && code != 8) return false;
  const float u = pixel.x + e.backdrop_x_offset;
  const float y = pixel.y;
  const Coverage coverage = decide_coverage(e, u, y, horizon_line(e, pixel.x), cls, code);
  if (!coverage.drawn) return false;

  const BackdropShapes& q = e.shapes;
  const Styled first = styled_sample(e, u, y, e.descriptor, q);
  const float cv = first.at.v;
  Rgb colour = backdrop_ramp_colour(first.colour, e.ramp);
  const bool limb = code == 9 && cv >= 0.625F;
  if (limb) colour = BackdropImage::limb_colour(colour, e.ramp);

  const bool ground = is_ground_code(code) && cv >= 2;
  const bool hazy = ground && code != 8 && q[1][2] < 0;
  if (ground) {
    if (hazy) {
      const float h = smoothstep(clamp_unit((cv - 2) / std::max(q[1][1], 0.0001F)));
      for (float& c : colour) c = (1 - 0.65F * h) * (0.32F * (1 - h) * (255 - c) + c);
    }
    colour = BackdropImage::moon_colour(colour, first.at, e.ramp);
  }

  std::array<float, 4> tint{0, 0, 0, 1};
  if (!limb && (cv < 2 || !is_ground_code(code))) {
    const bool below = y >= horizon_line(e, u);
    tint = below && coverage.general ? e.tints[1] : e.tints[0];
  }

  float fade = 1;
  Rgb sky{0, 0, 0};
  if (hazy) {
    fade = 1 - smoothstep(clamp_unit(((cv - 2) - q[1][0]) / std::max(q[1][1] - q[1][0], 0.0001F)));
    if (fade < 1) {
      // The far ground dissolves into the plain sky panorama.
      BackdropDescriptor plain = e.descriptor;
      plain[3] = code == 10 ? 10 : 6;
      const Styled second = styled_sample(e, u, y, plain, BackdropShapes{});
      for (size_t i = 0; i < 3; ++i)
        sky[i] = e.tints[0][3] * second.colour[i] + 255 * e.tints[0][i];
    }
  }

  for (size_t i = 0; i < 3; ++i) {
    const float c = colour[i] * tint[3] + 255 * tint[i];
    rgb[i] = round_channel(interpolate(sky[i], c, fade) * e.gain);
  }
  return true;
}

namespace {

using SplitTaps = SplitBackdrop::Taps;

// The neighbouring texels of a position along one axis of `count` texels, as fetch() takes them:
// the lower one truncated and clamped, the next one clamped, the fraction from `fraction`.
void neighbours(float at, uint32_t count, float fraction, uint32_t& near, uint32_t& far, float& f) {
  near = std::min(count - 1, static_cast<uint32_t>(at));
  far = std::min(count - 1, near + 1);
  f = fraction;
}

// sample_region's taps across the picture for u: the wrapped column, and within the seam the
// column a period on with the cross-fade weight.
SplitTaps region_columns(const BackdropImage& image, float u) {
  SplitTaps taps;
  taps.finite = std::isfinite(u);
  if (!taps.finite) return taps;
  const uint32_t seam = image.width < 32 ? 1 : image.width / 32;
  const uint32_t period = image.width == 1 ? 1 : image.width - seam;
  const float column = (u - std::floor(u)) * static_cast<float>(period);
  neighbours(column, image.width, column - std::floor(column), taps.near, taps.far, taps.fraction);
  taps.seam = column < static_cast<float>(seam);
  if (taps.seam) {
    const float other = static_cast<float>(period) + column;
    neighbours(other, image.width, other - std::floor(other), taps.seam_near, taps.seam_far,
               taps.seam_fraction);
    taps.blend = smoothstep(column / static_cast<float>(seam));
  }
  return taps;
}

// sample_region's taps down a band of `rows` rows from the top for v.
SplitTaps region_rows(uint32_t rows, float v) {
  SplitTaps taps;
  taps.finite = std::isfinite(v);
  if (!taps.finite) return taps;
  const float row = static_cast<float>(rows - 1) * std::clamp(v, 0.0F, 1.0F);
  taps.near = std::min(rows - 1, static_cast<uint32_t>(row));
  taps.far = std::min(rows - 1, taps.near + 1);
  taps.fraction = row - static_cast<float>(taps.near);
  return taps;
}

// flat_lookup's taps along one axis of `count` texels.
SplitTaps flat_taps(uint32_t count, float at) {
  SplitTaps taps;
  taps.finite = std::isfinite(at);
  if (!taps.finite) return taps;
  const float position = std::clamp(at, 0.0F, 1.0F) * static_cast<float>(count - 1);
  neighbours(position, count, position - std::floor(position), taps.near, taps.far, taps.fraction);
  return taps;
}

}  // namespace

std::optional<SplitBackdrop> SplitBackdrop::make(const EnvironmentEffects& e, uint32_t width,
                                                 uint32_t height, uint32_t scale) {
  const int code = code_of(e.descriptor[3]);
  if (e.backdrop == nullptr || !e.backdrop->usable() || e.style == 0 || e.motion != 0 ||
      e.horizon_slope != 0 || code < 0 || code > 3 || !std::isfinite(e.horizon_offset)) {
    return std::nullopt;
  }
  const BackdropImage& image = *e.backdrop;
  SplitBackdrop split(e, code);
  const auto present = [](const BackdropShape& q) { return q[2] > 0 && q[3] > 0; };
  split.open_sky_ = (code == 1 || code == 2) && !present(e.shapes[0]) && !present(e.shapes[1]);
  // With a slope of 0 the projection's along term is the column's u and its below term the
  // row's y less the offset, whatever the other is: both are worked out with the sampler's own
  // formula at the frame's first row and first column.
  const float first_y = logical_pixel(0, 0, width, scale).y;
  const float first_u = logical_pixel(0, 0, width, scale).x + e.backdrop_x_offset;
  split.columns_.resize(width);
  for (uint32_t x = 0; x < width; ++x) {
    Column& c = split.columns_[x];
    const float lx = logical_pixel(x, 0, width, scale).x;
    c.u = lx + e.backdrop_x_offset;
    c.line = horizon_line(e, lx);
    c.at = BackdropImage::coordinates(c.u, first_y, e.horizon_offset, e.horizon_slope, e.scroll,
                                      e.descriptor, e.shapes)
               .u;
    c.taps = code == 3 ? flat_taps(image.width, c.at) : region_columns(image, c.at);
  }
  split.rows_.resize(height);
  for (uint32_t y = 0; y < height; ++y) {
    Row& r = split.rows_[y];
    r.y = logical_pixel(0, y, width, scale).y;
    r.v = BackdropImage::coordinates(first_u, r.y, e.horizon_offset, e.horizon_slope, e.scroll,
                                     e.descriptor, e.shapes)
              .v;
    if (code == 3) {
      r.first = flat_taps(image.height, r.v);
    } else if (code != 2 || !std::isfinite(r.v) || image.height < 2) {
      r.first = region_rows(image.height, r.v);
    } else {
      // BackdropImage::sample's vertical wrap: the row at the wrapped v and, within the seam,
      // the row across the wrap.
      const uint32_t seam = image.height < 32 ? 1 : image.height / 32;
      const auto span = static_cast<float>(image.height - seam);
      const auto last = static_cast<float>(image.height - 1);
      const float row = (r.v - std::floor(r.v)) * span;
      r.first = region_rows(image.height, row / last);
      r.wrap_seam = row < static_cast<float>(seam);
      if (r.wrap_seam) {
        r.second = region_rows(image.height, (span + row) / last);
        r.wrap_blend = smoothstep(row / static_cast<float>(seam));
      }
    }
  }
  return split;
}

__m128 SplitBackdrop::region(const Column& c, const SplitTaps& row) const {
  if (!c.taps.finite || !row.finite) return _mm_setzero_ps();
  const BackdropImage& image = *e_->backdrop;
  const __m128 first = texel_lanes::bilinear(image, c.taps.near, c.taps.far, row.near, row.far,
                                             c.taps.fraction, row.fraction);
  if (!c.taps.seam) return first;
  const __m128 second = texel_lanes::bilinear(image, c.taps.seam_near, c.taps.seam_far, row.near,
                                              row.far, c.taps.seam_fraction, row.fraction);
  return texel_lanes::lerp(second, first, _mm_set1_ps(c.taps.blend));
}

__m128 SplitBackdrop::sample(const Column& c, const Row& r) const {
  const __m128 first = region(c, r.first);
  if (!r.wrap_seam) return first;
  return texel_lanes::lerp(region(c, r.second), first, _mm_set1_ps(r.wrap_blend));
}

bool SplitBackdrop::draw(uint32_t x, uint32_t y, int32_t cls, uint8_t* rgb) const {
  if (cls == kForegroundClass) return false;
  const Column& c = columns_[x];
  const Row& r = rows_[y];
  // Codes 1 and 2 without shapes cover every pixel but the foreground's, by the general test.
  const Coverage coverage =
      open_sky_ ? Coverage{true, true} : decide_coverage(*e_, c.u, r.y, c.line, cls, code_);
  if (!coverage.drawn) return false;
  finish(c, r, coverage.general, sample(c, r), rgb);
  return true;
}

const SplitBackdrop::RowCache::Entry& SplitBackdrop::blended(RowCache& cache, uint32_t row) const {
  // Rows next to each other never share a slot, so a bilinear's two rows stay together.
  RowCache::Entry& entry = cache.entries_[row % cache.entries_.size()];
  if (entry.row == row) return entry;
  const BackdropImage& image = *e_->backdrop;
  entry.first.resize(columns_.size());
  entry.seam.resize(columns_.size());
  const uint32_t* texels = image.pixels.data() + size_t{row} * image.width;
  for (size_t x = 0; x < columns_.size(); ++x) {
    const SplitTaps& t = columns_[x].taps;
    if (!t.finite) continue;
    entry.first[x].v =
        texel_lanes::lerp_unsigned(texel_lanes::word(texels[t.near]),
                                   texel_lanes::word(texels[t.far]), _mm_set1_ps(t.fraction));
    if (t.seam) {
      entry.seam[x].v = texel_lanes::lerp_unsigned(texel_lanes::word(texels[t.seam_near]),
                                                   texel_lanes::word(texels[t.seam_far]),
                                                   _mm_set1_ps(t.seam_fraction));
    }
  }
  entry.row = row;
  return entry;
}

void SplitBackdrop::region_row(const SplitTaps& row, const uint8_t* wanted, RowCache::Lanes* out,
                               RowCache& cache) const {
  const size_t width = columns_.size();
  if (!row.finite) {
    for (size_t x = 0; x < width; ++x) out[x].v = _mm_setzero_ps();
    return;
  }
  const RowCache::Entry& upper = blended(cache, row.near);
  const RowCache::Entry& lower = blended(cache, row.far);
  const __m128 down = _mm_set1_ps(row.fraction);
  for (size_t x = 0; x < width; ++x) {
    if (wanted[x] == 0) continue;
    const SplitTaps& t = columns_[x].taps;
    if (!t.finite) {
      out[x].v = _mm_setzero_ps();
      continue;
    }
    const __m128 first = texel_lanes::lerp_unsigned(upper.first[x].v, lower.first[x].v, down);
    if (!t.seam) {
      out[x].v = first;
      continue;
    }
    const __m128 second = texel_lanes::lerp_unsigned(upper.seam[x].v, lower.seam[x].v, down);
    out[x].v = texel_lanes::lerp(second, first, _mm_set1_ps(t.blend));
  }
}

void SplitBackdrop::draw_row(uint32_t y, const int32_t* classes, uint8_t* rgba, uint8_t* drawn,
                             RowCache& cache) const {
  const Row& r = rows_[y];
  const size_t width = columns_.size();
  cache.general_.resize(width);
  cache.colours_.resize(width);
  for (size_t x = 0; x < width; ++x) {
    const int32_t cls = classes[x];
    drawn[x] = 0;
    if (cls == kNoClass || cls == kForegroundClass) continue;
    const Column& c = columns_[x];
    const Coverage coverage =
        open_sky_ ? Coverage{true, true} : decide_coverage(*e_, c.u, r.y, c.line, cls, code_);
    drawn[x] = coverage.drawn ? 1 : 0;
    cache.general_[x] = coverage.general ? 1 : 0;
  }
  RowCache::Lanes* colours = cache.colours_.data();
  region_row(r.first, drawn, colours, cache);
  if (r.wrap_seam) {
    cache.seconds_.resize(width);
    region_row(r.second, drawn, cache.seconds_.data(), cache);
    const __m128 blend = _mm_set1_ps(r.wrap_blend);
    for (size_t x = 0; x < width; ++x) {
      if (drawn[x] != 0) colours[x].v = texel_lanes::lerp(cache.seconds_[x].v, colours[x].v, blend);
    }
  }
  for (size_t x = 0; x < width; ++x) {
    if (drawn[x] != 0) finish(columns_[x], r, cache.general_[x] != 0, colours[x].v, rgba + x * 4);
  }
}

void SplitBackdrop::finish(const Column& c, const Row& r, bool general, __m128 colour,
                           uint8_t* rgb) const {
  const EnvironmentEffects& e = *e_;
  if (e.style <= 1) {
    // Styles 0 and 1 only hold the colour to the byte range: (c < 0) ? 0 : (255 < c) ? 255 : c.
    colour = _mm_andnot_ps(_mm_cmplt_ps(colour, _mm_setzero_ps()), colour);
    const __m128 high = _mm_cmplt_ps(_mm_set1_ps(255), colour);
    colour = _mm_or_ps(_mm_and_ps(high, _mm_set1_ps(255)), _mm_andnot_ps(high, colour));
  } else {
    colour =
        texel_lanes::from_rgb(backdrop_style(texel_lanes::to_rgb(colour), {c.at, r.v}, e.style, 0));
  }
  if (e.ramp[0] != 0) {
    colour = texel_lanes::from_rgb(backdrop_ramp_colour(texel_lanes::to_rgb(colour), e.ramp));
  }
  const bool below = r.y >= horizon_line(e, c.u);
  const std::array<float, 4>& tint = below && general ? e.tints[1] : e.tints[0];
  // Each channel: colour x weight + 255 x tint (blended from black at 1, which is that value),
  // times the gain, then round_channel's clamp and rounding.
  const __m128 tinted =
      _mm_add_ps(_mm_mul_ps(colour, _mm_set1_ps(tint[3])),
                 _mm_mul_ps(_mm_set1_ps(255), _mm_setr_ps(tint[0], tint[1], tint[2], 0)));
  __m128 out = _mm_mul_ps(tinted, _mm_set1_ps(e.gain));
  out = _mm_min_ps(_mm_max_ps(out, _mm_setzero_ps()), _mm_set1_ps(255));
  const __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(out, _mm_set1_ps(0.5F)));
  alignas(16) int32_t channels[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(channels), bytes);
  for (size_t i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(channels[i]);
}

}  // namespace zorvane::render
