// The backdrop branch with its sampling taps worked out ahead, per column and per row, for frames
// whose picture position splits that way, and the taps shared with the plain projections' form.
// Both give draw_backdrop_pixel's bytes.
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

#include "render/backdrops/texel_lanes.h"
#include "render/environment/backdrop_branch.h"
#include "render/environment/backdrop_taps.h"

namespace zorvane::render {

namespace {

using SplitTaps = SplitBackdrop::Taps;
using backdrop_branch::Coverage;
using backdrop_branch::decide_coverage;
using backdrop_branch::kForegroundClass;
using backdrop_taps::BackdropFinish;
using backdrop_taps::column_place;
using backdrop_taps::column_taps;
using backdrop_taps::open_sky;
using backdrop_taps::row_taps;
using backdrop_taps::taps_sample;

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

// sample_region's bilinear blend from a column's and a row's taps, across the seam in its
// columns.
__m128 taps_region(const BackdropImage& image, const SplitTaps& column, const SplitTaps& row) {
  if (!column.finite || !row.finite) return _mm_setzero_ps();
  const __m128 first = texel_lanes::bilinear(image, column.near, column.far, row.near, row.far,
                                             column.fraction, row.fraction);
  if (!column.seam) return first;
  const __m128 second = texel_lanes::bilinear(image, column.seam_near, column.seam_far, row.near,
                                              row.far, column.seam_fraction, row.fraction);
  return texel_lanes::lerp(second, first, _mm_set1_ps(column.blend));
}

}  // namespace

bool backdrop_taps::open_sky(const EnvironmentEffects& e, int code) {
  const auto present = [](const BackdropShape& q) { return q[2] > 0 && q[3] > 0; };
  return (code == 1 || code == 2) && !present(e.shapes[0]) && !present(e.shapes[1]);
}

std::pair<float, float> backdrop_taps::column_place(const EnvironmentEffects& e, uint32_t x,
                                                    uint32_t width, uint32_t scale) {
  const float lx = logical_pixel(x, 0, width, scale).x;
  return {lx + e.backdrop_x_offset, horizon_line(e, lx)};
}

SplitTaps backdrop_taps::column_taps(const BackdropImage& image, int code, float u) {
  return code == 3 ? flat_taps(image.width, u) : region_columns(image, u);
}

SplitBackdrop::Row backdrop_taps::row_taps(const BackdropImage& image, int code, float y, float v) {
  SplitBackdrop::Row r;
  r.y = y;
  r.v = v;
  if (code == 3) {
    r.first = flat_taps(image.height, v);
  } else if (code != 2 || !std::isfinite(v) || image.height < 2) {
    r.first = region_rows(image.height, v);
  } else {
    // BackdropImage::sample's vertical wrap: the row at the wrapped v and, within the seam, the
    // row across the wrap.
    const uint32_t seam = image.height < 32 ? 1 : image.height / 32;
    const auto span = static_cast<float>(image.height - seam);
    const auto last = static_cast<float>(image.height - 1);
    const float row = (v - std::floor(v)) * span;
    r.first = region_rows(image.height, row / last);
    r.wrap_seam = row < static_cast<float>(seam);
    if (r.wrap_seam) {
      r.second = region_rows(image.height, (span + row) / last);
      r.wrap_blend = smoothstep(row / static_cast<float>(seam));
    }
  }
  return r;
}

__m128 backdrop_taps::taps_sample(const BackdropImage& image, const SplitTaps& column,
                                  const SplitBackdrop::Row& r) {
  const __m128 first = taps_region(image, column, r.first);
  if (!r.wrap_seam) return first;
  return texel_lanes::lerp(taps_region(image, column, r.second), first, _mm_set1_ps(r.wrap_blend));
}

std::optional<SplitBackdrop> SplitBackdrop::make(const EnvironmentEffects& e, uint32_t width,
                                                 uint32_t height, uint32_t scale) {
  const int code = backdrop_branch::projection_code(e.descriptor[3]);
  if (e.backdrop == nullptr || !e.backdrop->usable() || e.style == 0 || e.motion != 0 ||
      e.horizon_slope != 0 || code < 0 || code > 3 || !std::isfinite(e.horizon_offset)) {
    return std::nullopt;
  }
  const BackdropImage& image = *e.backdrop;
  SplitBackdrop split(e, code);
  split.open_sky_ = open_sky(e, code);
  // With a slope of 0 the projection's along term is the column's u and its below term the
  // row's y less the offset, whatever the other is: both are worked out with the sampler's own
  // formula at the frame's first row and first column.
  const float first_y = logical_pixel(0, 0, width, scale).y;
  const float first_u = logical_pixel(0, 0, width, scale).x + e.backdrop_x_offset;
  split.columns_.resize(width);
  for (uint32_t x = 0; x < width; ++x) {
    Column& c = split.columns_[x];
    std::tie(c.u, c.line) = column_place(e, x, width, scale);
    c.at = BackdropImage::coordinates(c.u, first_y, e.horizon_offset, e.horizon_slope, e.scroll,
                                      e.descriptor, e.shapes)
               .u;
    c.taps = column_taps(image, code, c.at);
  }
  split.rows_.resize(height);
  for (uint32_t y = 0; y < height; ++y) {
    const float ly = logical_pixel(0, y, width, scale).y;
    split.rows_[y] =
        row_taps(image, code, ly,
                 BackdropImage::coordinates(first_u, ly, e.horizon_offset, e.horizon_slope,
                                            e.scroll, e.descriptor, e.shapes)
                     .v);
  }
  return split;
}

bool SplitBackdrop::draw(uint32_t x, uint32_t y, int32_t cls, uint8_t* rgb) const {
  if (cls == kForegroundClass) return false;
  const Column& c = columns_[x];
  const Row& r = rows_[y];
  // Codes 1 and 2 without shapes cover every pixel but the foreground's, by the general test.
  const Coverage coverage =
      open_sky_ ? Coverage{true, true} : decide_coverage(*e_, c.u, r.y, c.line, cls, code_);
  if (!coverage.drawn) return false;
  const BackdropFinish finish(*e_);
  finish({c.at, r.v}, 0, c.u, r.y, coverage.general, taps_sample(*e_->backdrop, c.taps, r), rgb);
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
        texel_lanes::lerp_bytes(texel_lanes::word(texels[t.near]), texel_lanes::word(texels[t.far]),
                                _mm_set1_ps(t.fraction));
    if (t.seam) {
      entry.seam[x].v = texel_lanes::lerp_bytes(texel_lanes::word(texels[t.seam_near]),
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

void SplitBackdrop::draw_row(uint32_t y, const uint8_t* layer_two, const int32_t* classes,
                             uint8_t* rgba, uint8_t* drawn, RowCache& cache) const {
  const Row& r = rows_[y];
  const size_t width = columns_.size();
  cache.general_.resize(width);
  cache.colours_.resize(width);
  if (open_sky_) {
    // A pixel not drawn never reads its general flag.
    backdrop_taps::open_sky_drawn(layer_two, classes, width, drawn);
    std::memset(cache.general_.data(), 1, width);
  } else {
    for (size_t x = 0; x < width; ++x) {
      const int32_t cls = classes[x];
      drawn[x] = 0;
      if (layer_two[x] == 0 || cls == kForegroundClass) continue;
      const Column& c = columns_[x];
      const Coverage coverage = decide_coverage(*e_, c.u, r.y, c.line, cls, code_);
      drawn[x] = coverage.drawn ? 1 : 0;
      cache.general_[x] = coverage.general ? 1 : 0;
    }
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
  const BackdropFinish finish(*e_);
  size_t x = 0;
  // Whole groups of four a group at a time; the pixels past the last whole group one by one.
  for (; x + 4 <= width; x += 4) {
    BackdropFinish::Quad quad;
    quad.drawn = backdrop_taps::flag_bits4(drawn + x);
    if (quad.drawn == 0) continue;
    quad.general = backdrop_taps::flag_bits4(cache.general_.data() + x);
    const Column* c = columns_.data() + x;
    quad.colour =
        texel_lanes::quad_of(colours[x].v, colours[x + 1].v, colours[x + 2].v, colours[x + 3].v);
    quad.at_u = _mm_setr_ps(c[0].at, c[1].at, c[2].at, c[3].at);
    quad.at_v = _mm_set1_ps(r.v);
    quad.u = _mm_setr_ps(c[0].u, c[1].u, c[2].u, c[3].u);
    finish.four(quad, 0, r.y, rgba + x * 4);
  }
  for (; x < width; ++x) {
    if (drawn[x] == 0) continue;
    const Column& c = columns_[x];
    finish({c.at, r.v}, 0, c.u, r.y, cache.general_[x] != 0, colours[x].v, rgba + x * 4);
  }
}

}  // namespace zorvane::render
