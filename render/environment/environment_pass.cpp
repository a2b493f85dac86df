#include "render/environment/environment_pass.h"

#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

#include "render/environment/environment_colour.h"
#include "render/environment/environment_pixels.h"
#include "render/environment/layer_shift.h"
#include "render/surfaces/water_caustics.h"
#include "render/workers/row_split.h"

namespace zorvane::render {

namespace {

constexpr uint8_t kLayerTwo = static_cast<uint8_t>(PixelLayer::Background);
constexpr uint8_t kHud = static_cast<uint8_t>(PixelLayer::Overlay);
constexpr int32_t kWaterClass = 5;

using WaterGrid = std::vector<std::optional<LinearRgb>>;

struct FrameView {
  const Framebuffer& frame;
  uint32_t width;
  uint32_t height;
  uint32_t scale;

  size_t at(uint32_t x, uint32_t y) const { return size_t{y} * width + x; }
  bool layer_two(size_t i) const { return frame.layer_tags[i] == kLayerTwo; }
  LogicalPixel logical(uint32_t x, uint32_t y) const { return logical_pixel(x, y, width, scale); }
};

bool ready(const EnvironmentEffects& e, const Framebuffer& frame,
           const std::vector<uint8_t>& rgba) {
  if (e.kind == 0 && e.style == 0 && e.layer_shift[0] == 0 && e.layer_shift[1] == 0) return false;
  const size_t pixels = size_t{frame.width} * frame.height;
  return pixels != 0 && frame.tags_enabled && frame.layer_tags.size() == pixels &&
         frame.pixels.size() == pixels && rgba.size() == pixels * 4;
}

template <typename RowJob>
void run_pixel_rows(const FrameView& view, RowWorkers* workers, const RowJob& job) {
  const bool parallel = size_t{view.width} * view.height >= kEnvironmentParallelPixels;
  run_rows_scattered(parallel ? workers : nullptr, view.height, job);
}

// Clamped bilinear taps around a position; `weights` in the order (x0, y0) (x1, y0) (x0, y1)
// (x1, y1).
struct Taps {
  std::array<size_t, 4> index;
  std::array<float, 4> weight;
};

Taps bilinear_taps(const FrameView& view, float sx, float sy) {
  sx = std::clamp(sx, 0.0F, static_cast<float>(view.width - 1));
  sy = std::clamp(sy, 0.0F, static_cast<float>(view.height - 1));
  const auto x0 = static_cast<uint32_t>(sx);
  const auto y0 = static_cast<uint32_t>(sy);
  const uint32_t x1 = std::min(x0 + 1, view.width - 1);
  const uint32_t y1 = std::min(y0 + 1, view.height - 1);
  const float fx = sx - static_cast<float>(x0);
  const float fy = sy - static_cast<float>(y0);
  return {{view.at(x0, y0), view.at(x1, y0), view.at(x0, y1), view.at(x1, y1)},
          {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy}};
}

bool mirror_wanted(const EnvironmentEffects& e) {
  if (!e.water_reflections || e.water_disabled) return false;
  if (e.kind >= 6 && e.kind <= 8) return true;
  return e.kind == 1 &&
         std::find(e.regions.begin(), e.regions.end(), kWaterClass) != e.regions.end();
}

struct Grid {
  uint32_t cell = 0;
  uint32_t columns = 0;
  WaterGrid entries;
};

Grid water_grid(const EnvironmentEffects& e, const FrameView& view, RowWorkers* workers) {
  Grid grid;
  grid.cell = water_grid_cell(e.caustics.mode, view.scale);
  grid.columns = (view.width + grid.cell - 1) / grid.cell + 1;
  const uint32_t rows = (view.height + grid.cell - 1) / grid.cell + 1;
  grid.entries.resize(size_t{grid.columns} * rows);
  const WaterCausticVisibility visibility(*e.scene, e.caustics);
  const auto cell = static_cast<float>(grid.cell);
  run_rows(workers, static_cast<uint32_t>(grid.entries.size()), [&](uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end; ++i) {
      grid.entries[i] = water_surface_sample(
          *e.scene, e.caustics, e.palette, cell * static_cast<float>(i % grid.columns),
          cell * static_cast<float>(i / grid.columns), cell, visibility);
    }
  });
  return grid;
}

// The grid's colour at a pixel: the present corners of its cell, weighted bilinearly among
// themselves; none when no corner with weight is present.
std::optional<LinearRgb> grid_colour(const Grid& grid, uint32_t x, uint32_t y) {
  const uint32_t gx = x / grid.cell;
  const uint32_t gy = y / grid.cell;
  const float fx = static_cast<float>(x % grid.cell) / static_cast<float>(grid.cell);
  const float fy = static_cast<float>(y % grid.cell) / static_cast<float>(grid.cell);
  const size_t base = size_t{gy} * grid.columns + gx;
  const std::array<size_t, 4> corners{base, base + 1, base + grid.columns, base + grid.columns + 1};
  const std::array<float, 4> weights{(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  LinearRgb sum{};
  float total = 0;
  for (size_t k = 0; k < 4; ++k) {
    const std::optional<LinearRgb>& entry = grid.entries[corners[k]];
    if (!entry) continue;
    for (size_t c = 0; c < 3; ++c) sum[c] += weights[k] * (*entry)[c];
    total += weights[k];
  }
  if (total <= 0) return std::nullopt;
  for (float& c : sum) c /= total;
  return sum;
}

bool gradient_level(uint32_t kind) {
  return (kind >= 1 && kind <= 5) || kind == 9;
}

// The class a pixel is coloured as; 0 leaves it alone.
int32_t environment_level(const EnvironmentEffects& e, int32_t cls, bool below) {
  if (cls != 0 && cls != kSkyPixelClass) return cls;
  const auto ground = static_cast<int32_t>(e.ground_class);
  int32_t level = cls == kSkyPixelClass ? kSkyPixelClass : 0;
  if (cls == 0 && gradient_level(e.kind) && ground >= 1 && ground <= 4 && below) level = ground;
  if (e.kind == 10 && ground >= 1 && ground <= 5 && below) level = ground;
  return level;
}

bool near_gradient(const EnvironmentEffects& e, const uint8_t* rgb) {
  for (size_t c = 0; c < 3; ++c) {
    const float lo = std::min(e.horizon_colour_top[c], e.horizon_colour_bottom[c]) - 20;
    const float hi = std::max(e.horizon_colour_top[c], e.horizon_colour_bottom[c]) + 20;
    if (rgb[c] < lo || rgb[c] > hi) return false;
  }
  return true;
}

void colour_environment_pixel(const EnvironmentEffects& e, const FrameView& view, const Grid* grid,
                              uint32_t x, uint32_t y, int32_t cls, uint8_t* rgb) {
  const LogicalPixel p = view.logical(x, y);
  const float line = horizon_line(e, p.x);
  const bool below = p.y >= line;
  const int32_t level = environment_level(e, cls, below);
  if (level == 0) return;
  Rgb colour{static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2])};
  // Below the horizon the ground gradient decides an unclassified pixel: one whose colour is near
  // the gradient's takes it, any other is no ground and stays as it is.
  const bool gradient = gradient_level(e.kind) && e.horizon_blend > 0 && below;
  if (gradient && cls == 0 && !near_gradient(e, rgb)) return;
  if (gradient && (cls == 0 || cls == static_cast<int32_t>(e.horizon_class))) {
    const float depth = static_cast<float>(view.height) / static_cast<float>(view.scale) - line;
    const float t = clamp_unit((p.y - line) / std::max(depth, 1.0F));
    for (size_t c = 0; c < 3; ++c)
      colour[c] = interpolate(e.horizon_colour_top[c], e.horizon_colour_bottom[c], t);
  }
  const bool water = (e.kind == 6 && level < 6) || (e.kind == 1 && level == kWaterClass);
  std::optional<LinearRgb> surface;
  if (grid != nullptr && water) surface = grid_colour(*grid, x, y);
  if (surface) {
    for (size_t c = 0; c < 3; ++c) colour[c] = e.gain * 255 * std::sqrt(clamp_unit((*surface)[c]));
  } else {
    colour = environment_colour(colour, level, p.x, p.y, e);
  }
  // Held to the byte range like the backdrop: a gain above 1 must not wrap.
  for (size_t c = 0; c < 3; ++c) rgb[c] = round_channel(colour[c]);
}

// What a row job of a backdrop's row form keeps from row to row.
template <typename Backdrop>
struct BackdropRowState {
  typename Backdrop::RowCache cache;
  std::vector<uint8_t> layer_two;
  std::vector<int32_t> classes;
  std::vector<uint8_t> drawn;
};

// Rows drawn one after another in a band share the picture rows the split form blends.
constexpr uint32_t kBackdropBandRows = 8;

// The backdrop's row form over every row, then the environment colours of the background pixels
// it leaves.
template <typename Backdrop>
void paint_backdrop_rows(const EnvironmentEffects& e, const FrameView& view, const Grid* grid,
                         const Backdrop& backdrop, std::vector<uint8_t>& rgba,
                         RowWorkers* workers) {
  const bool parallel = size_t{view.width} * view.height >= kEnvironmentParallelPixels;
  run_bands_scattered<BackdropRowState<Backdrop>>(
      parallel ? workers : nullptr, view.height, kBackdropBandRows,
      [&](BackdropRowState<Backdrop>& state, uint32_t y) {
        state.layer_two.resize(view.width);
        state.classes.resize(view.width);
        state.drawn.resize(view.width);
        const size_t row = view.at(0, y);
        for (uint32_t x = 0; x < view.width; ++x) {
          state.layer_two[x] = view.layer_two(row + x) ? 1 : 0;
          state.classes[x] = e.regions[view.frame.pixels[row + x]];
        }
        uint8_t* out = rgba.data() + row * 4;
        backdrop.draw_row(y, state.layer_two.data(), state.classes.data(), out, state.drawn.data(),
                          state.cache);
        for (uint32_t x = 0; x < view.width; ++x) {
          if (state.layer_two[x] != 0 && state.drawn[x] == 0)
            colour_environment_pixel(e, view, grid, x, y, state.classes[x], out + x * 4);
        }
      });
}

void paint_pixels(const EnvironmentEffects& e, const FrameView& view, const Grid* grid,
                  std::vector<uint8_t>& rgba, RowWorkers* workers) {
  const bool backdrop = e.backdrop != nullptr && e.style != 0;
  if (backdrop) {
    if (const auto split = SplitBackdrop::make(e, view.width, view.height, view.scale)) {
      paint_backdrop_rows(e, view, grid, *split, rgba, workers);
      return;
    }
    if (const auto plain = PlainBackdrop::make(e, view.width, view.height, view.scale)) {
      paint_backdrop_rows(e, view, grid, *plain, rgba, workers);
      return;
    }
  }
  run_pixel_rows(view, workers, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      for (uint32_t x = 0; x < view.width; ++x) {
        const size_t i = view.at(x, y);
        if (!view.layer_two(i)) continue;
        const int32_t cls = e.regions[view.frame.pixels[i]];
        uint8_t* rgb = rgba.data() + i * 4;
        if (backdrop && draw_backdrop_pixel(e, view.logical(x, y), cls, rgb)) continue;
        colour_environment_pixel(e, view, grid, x, y, cls, rgb);
      }
    }
  });
}

bool mirrors(const EnvironmentEffects& e, int32_t cls) {
  if (cls < 1 || cls > 5) return false;
  if (e.kind < 6) return cls == kWaterClass;
  return cls == kWaterClass || e.kind < 9;
}

// The first row with a pixel that mirror_pixels may write (its depth below the horizon line not
// at most 0). The depth is monotonic in the column, so the end columns decide.
uint32_t first_row_below(const EnvironmentEffects& e, const FrameView& view) {
  for (uint32_t y = 0; y < view.height; ++y) {
    for (const uint32_t x : {0U, view.width - 1}) {
      const LogicalPixel p = view.logical(x, y);
      if (!(p.y - e.horizon_offset - p.x * e.horizon_slope <= 0)) return y;
    }
  }
  return view.height;
}

// The mirror's work on one frame: the pixels it reads (a copy from the first row it writes) and
// the frame's constants.
struct MirrorRows {
  const EnvironmentEffects& e;
  const FrameView& view;
  std::vector<uint8_t>& rgba;
  const uint8_t* kept;
  size_t kept_from;
  std::vector<float> column_x;  // each column's logical x
  float s;
  float slope;
  bool calm;
  bool strong;
  float spread;

  const uint8_t* source_pixel(size_t i) const {
    return i * 4 >= kept_from ? kept + (i * 4 - kept_from) : rgba.data() + i * 4;
  }

  bool wanted(size_t i) const {
    return view.layer_two(i) && mirrors(e, e.regions[view.frame.pixels[i]]);
  }

  void row(uint32_t y) const {
    // The ripple depends on the row alone.
    const float py = view.logical(0, y).y;
    const float ripple = calm ? 2 * s * std::sin(0.12F * py + e.phase) : 0.0F;
    uint32_t x = 0;
    for (; x + 4 <= view.width; x += 4) {
      if (!four(x, y, py, ripple)) {
        for (uint32_t k = x; k < x + 4; ++k) one(k, y, ripple);
      }
    }
    for (; x < view.width; ++x) one(x, y, ripple);
  }

  void one(uint32_t x, uint32_t y, float ripple) const {
    const size_t i = view.at(x, y);
    if (!wanted(i)) return;
    const LogicalPixel p = view.logical(x, y);
    const float depth = p.y - e.horizon_offset - p.x * slope;
    if (depth <= 0) return;
    const float offset = (strong ? 2.0F : 1.55F) * depth / spread;
    const Taps taps = bilinear_taps(view, slope * offset * s + static_cast<float>(x) + ripple,
                                    (p.y - offset) * s - 0.5F);
    std::array<float, 3> sum{};
    float used = 0;
    for (size_t t = 0; t < 4; ++t) {
      if (view.frame.layer_tags[taps.index[t]] == kHud) continue;
      const uint8_t* tap = source_pixel(taps.index[t]);
      for (size_t c = 0; c < 3; ++c) sum[c] += taps.weight[t] * tap[c];
      used += taps.weight[t];
    }
    if (used <= 0) return;
    if (e.kind == 8) {
      sum[1] *= 0.875F;
      sum[2] *= 0.58F;
    }
    const float g = strong ? 0.8F : 0.15F + 0.2F * clamp_unit(1 - depth / 200);
    const uint8_t* pixel = source_pixel(i);
    for (size_t c = 0; c < 3; ++c) {
      const float own = pixel[c];
      rgba[i * 4 + c] = round_channel(own * (1 - g * used) + g * sum[c]);
    }
  }

  // Pixels x .. x + 3, a lane each, in one()'s operations; the taps' words are fetched lane by
  // lane. Returns false, writing nothing, where a depth or a position is NaN (one() decides).
  bool four(uint32_t x, uint32_t y, float py, float ripple) const {
    const size_t first = view.at(x, y);
    int want = 0;
    for (int k = 0; k < 4; ++k) want |= wanted(first + static_cast<size_t>(k)) ? 1 << k : 0;
    if (want == 0) return true;
    const __m128 zero = _mm_setzero_ps();
    const __m128 one_lane = _mm_set1_ps(1);
    const __m128 depth =
        _mm_sub_ps(_mm_set1_ps(py - e.horizon_offset),
                   _mm_mul_ps(_mm_loadu_ps(column_x.data() + x), _mm_set1_ps(slope)));
    if (_mm_movemask_ps(_mm_cmpunord_ps(depth, depth)) != 0) return false;
    want &= _mm_movemask_ps(_mm_cmpgt_ps(depth, zero));
    if (want == 0) return true;
    const __m128 offset =
        _mm_div_ps(_mm_mul_ps(_mm_set1_ps(strong ? 2.0F : 1.55F), depth), _mm_set1_ps(spread));
    const __m128 columns = _mm_cvtepi32_ps(
        _mm_add_epi32(_mm_set1_epi32(static_cast<int>(x)), _mm_setr_epi32(0, 1, 2, 3)));
    __m128 sx = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(slope), offset), _mm_set1_ps(s)), columns),
        _mm_set1_ps(ripple));
    __m128 sy = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(py), offset), _mm_set1_ps(s)),
                           _mm_set1_ps(0.5F));
    if (_mm_movemask_ps(_mm_cmpunord_ps(sx, sy)) != 0) return false;
    // bilinear_taps' clamps (a -0 becomes +0, which adds the same +0 to every sum below).
    sx = _mm_min_ps(_mm_max_ps(sx, zero), _mm_set1_ps(static_cast<float>(view.width - 1)));
    sy = _mm_min_ps(_mm_max_ps(sy, zero), _mm_set1_ps(static_cast<float>(view.height - 1)));
    const __m128i x0 = _mm_cvttps_epi32(sx);
    const __m128i y0 = _mm_cvttps_epi32(sy);
    const __m128 fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(x0));
    const __m128 fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(y0));
    const __m128 gx = _mm_sub_ps(one_lane, fx);
    const __m128 gy = _mm_sub_ps(one_lane, fy);
    const __m128 weights[4] = {_mm_mul_ps(gx, gy), _mm_mul_ps(fx, gy), _mm_mul_ps(gx, fy),
                               _mm_mul_ps(fx, fy)};
    alignas(16) int32_t near_x[4];
    alignas(16) int32_t near_y[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(near_x), x0);
    _mm_store_si128(reinterpret_cast<__m128i*>(near_y), y0);
    __m128 sum[3] = {zero, zero, zero};
    __m128 used = zero;
    const __m128i byte = _mm_set1_epi32(0xFF);
    for (int t = 0; t < 4; ++t) {
      alignas(16) uint32_t words[4];
      alignas(16) int32_t counted[4];
      for (int k = 0; k < 4; ++k) {
        const auto tx = static_cast<uint32_t>(near_x[k]);
        const auto ty = static_cast<uint32_t>(near_y[k]);
        const uint32_t column = (t & 1) != 0 ? std::min(tx + 1, view.width - 1) : tx;
        const uint32_t line = (t & 2) != 0 ? std::min(ty + 1, view.height - 1) : ty;
        const size_t index = view.at(column, line);
        counted[k] = view.frame.layer_tags[index] == kHud ? 0 : -1;
        std::memcpy(&words[k], source_pixel(index), sizeof words[k]);
      }
      const __m128 keep = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<__m128i*>(counted)));
      const __m128i word = _mm_load_si128(reinterpret_cast<const __m128i*>(words));
      for (int c = 0; c < 3; ++c) {
        const __m128 channel = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(word, 8 * c), byte));
        sum[c] = _mm_add_ps(sum[c], _mm_and_ps(keep, _mm_mul_ps(weights[t], channel)));
      }
      used = _mm_add_ps(used, _mm_and_ps(keep, weights[t]));
    }
    want &= _mm_movemask_ps(_mm_cmpgt_ps(used, zero));
    if (want == 0) return true;
    if (e.kind == 8) {
      sum[1] = _mm_mul_ps(sum[1], _mm_set1_ps(0.875F));
      sum[2] = _mm_mul_ps(sum[2], _mm_set1_ps(0.58F));
    }
    const __m128 g =
        strong
            ? _mm_set1_ps(0.8F)
            : _mm_add_ps(
                  _mm_set1_ps(0.15F),
                  _mm_mul_ps(_mm_set1_ps(0.2F),
                             _mm_min_ps(_mm_max_ps(_mm_sub_ps(one_lane,
                                                              _mm_div_ps(depth, _mm_set1_ps(200))),
                                                   zero),
                                        one_lane)));
    const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source_pixel(first)));
    const __m128 kept_share = _mm_sub_ps(one_lane, _mm_mul_ps(g, used));
    uint8_t* out = rgba.data() + first * 4;
    __m128i result = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    const __m128i lanes =
        _mm_setr_epi32(want & 1 ? -1 : 0, want & 2 ? -1 : 0, want & 4 ? -1 : 0, want & 8 ? -1 : 0);
    for (int c = 0; c < 3; ++c) {
      const __m128 mine = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(own, 8 * c), byte));
      const __m128 v = _mm_add_ps(_mm_mul_ps(mine, kept_share), _mm_mul_ps(g, sum[c]));
      // round_channel: NaN and below zero give 0.
      const __m128i rounded = _mm_and_si128(
          _mm_castps_si128(_mm_cmpgt_ps(v, zero)),
          _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(v, _mm_set1_ps(255)), _mm_set1_ps(0.5F))));
      const __m128i place = _mm_and_si128(lanes, _mm_set1_epi32(0xFF << (8 * c)));
      result = _mm_or_si128(_mm_andnot_si128(place, result),
                            _mm_and_si128(place, _mm_slli_epi32(rounded, 8 * c)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    return true;
  }
};

// The scene above the horizon mirrored in water and lava, rippled for the calmer kinds.
void mirror_pixels(const EnvironmentEffects& e, const FrameView& view, std::vector<uint8_t>& rgba,
                   RowWorkers* workers) {
  // Rows above the first one with a pixel below the horizon line are never written: only the
  // rows from there down are read from a copy, made on the workers.
  const uint32_t kept_first = first_row_below(e, view);
  const size_t kept_from = size_t{kept_first} * view.width * 4;
  std::vector<uint8_t> kept(rgba.size() - kept_from);
  run_rows(workers, view.height - kept_first, [&](uint32_t first, uint32_t end) {
    const size_t stride = size_t{view.width} * 4;
    if (end > first)
      std::memcpy(kept.data() + first * stride, rgba.data() + kept_from + first * stride,
                  (end - first) * stride);
  });
  const float slope = e.horizon_slope;
  MirrorRows rows{e,
                  view,
                  rgba,
                  kept.data(),
                  kept_from,
                  {},
                  static_cast<float>(view.scale),
                  slope,
                  e.kind <= 6,
                  e.kind > 6,
                  slope * slope + 1};
  rows.column_x.resize(view.width);
  for (uint32_t x = 0; x < view.width; ++x) rows.column_x[x] = view.logical(x, 0).x;
  run_pixel_rows(view, workers, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) rows.row(y);
  });
}

}  // namespace

uint32_t water_grid_cell(uint32_t caustics_mode, uint32_t scale) {
  const uint32_t base = caustics_mode <= 1 ? 8 : caustics_mode == 2 ? 6 : 4;
  return base * std::max(scale, 1U);
}

void apply_environment(const EnvironmentEffects& effects, const Framebuffer& frame,
                       std::vector<uint8_t>& rgba, RowWorkers* workers, double* water_ms) {
  if (!ready(effects, frame, rgba)) return;
  const FrameView view{frame, frame.width, frame.height, std::max(frame.scale, 1U)};
  if (effects.layer_shift[0] != 0 || effects.layer_shift[1] != 0)
    shift_background_layer(effects.layer_shift, frame, view.scale, rgba, workers);
  const bool mirror = mirror_wanted(effects);

  std::optional<Grid> grid;
  if (environment_has_water(effects)) {
    const auto start = std::chrono::steady_clock::now();
    grid = water_grid(effects, view, workers);
    if (water_ms != nullptr) {
      *water_ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
    }
  }
  paint_pixels(effects, view, grid ? &*grid : nullptr, rgba, workers);
  if (mirror) mirror_pixels(effects, view, rgba, workers);
}

}  // namespace zorvane::render
