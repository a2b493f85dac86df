#include "render/environment/environment_pass.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>

#include "render/environment/backdrop_branch.h"
#include "render/environment/backdrop_taps.h"
#include "render/environment/environment_colour.h"
#include "render/environment/environment_mirror.h"
#include "render/environment/environment_pixels.h"
#include "render/environment/layer_shift.h"
#include "render/surfaces/water_caustics.h"
#include "render/workers/row_split.h"

namespace zorvane::render {

namespace {

using WaterGrid = std::vector<std::optional<LinearRgb>>;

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
                              uint32_t x, uint32_t y, LogicalPixel p, float line, int32_t cls,
                              uint8_t* rgb) {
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
  const bool water = (e.kind == 6 && level < 6) || (e.kind == 1 && level == kWaterPixelClass);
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

// How environment_colour treats a pixel coloured as `level`.
enum class ColourDependence : uint8_t {
  kNone,    // it keeps the pixel's colour
  kColour,  // it depends on the pixel's colour alone, not on where the pixel lies
  kPlace,   // it depends on the place too
};

// The sky without a style and the classes it leaves alone keep the colour; the surfaces without
// waves, noise or lava only weigh a detail of 0 by their place.
ColourDependence level_dependence(const EnvironmentEffects& e, int32_t level, bool finite_horizon) {
  if (level == kSkyPixelClass)
    return e.style == 0 ? ColourDependence::kNone : ColourDependence::kPlace;
  if (level < 0 || level > 5 || e.kind == 0) return ColourDependence::kNone;
  const uint32_t code = e.kind == 1 ? static_cast<uint32_t>(level) : e.kind - 1;
  if (code > 9) return ColourDependence::kNone;
  // A horizon that is not finite can make the depth NaN, which reaches the colour.
  const bool placed = code == 5 || code == 8 || code == 9 || e.variant == 3 || !finite_horizon;
  return placed ? ColourDependence::kPlace : ColourDependence::kColour;
}

// colour_environment_pixel over the background pixels of a row, with what depends on the column
// alone (the logical x, the horizon line) worked out once a frame. Pixels whose colour the pass
// keeps are skipped; where a pixel's new colour depends only on its colour, its class and its
// side of the horizon, the pixel next to it with the same three takes the colour it got: at
// scales above 1 the console's pixels come in runs.
class PixelColours {
 public:
  PixelColours(const EnvironmentEffects& e, const FrameView& view, const Grid* grid)
      : e_(e), view_(view), grid_(grid), columns_x_(view.width), columns_line_(view.width) {
    for (uint32_t x = 0; x < view.width; ++x) {
      columns_x_[x] = view.logical(x, 0).x;
      columns_line_[x] = horizon_line(e, columns_x_[x]);
    }
    const bool finite_horizon = std::isfinite(e.horizon_offset) && std::isfinite(e.horizon_slope);
    const bool gradient = gradient_level(e.kind) && e.horizon_blend > 0;
    for (size_t side = 0; side < 2; ++side) {
      for (size_t cls = 0; cls < kClasses; ++cls) {
        const int32_t level = environment_level(e, static_cast<int32_t>(cls), side != 0);
        const bool water = (e.kind == 6 && level < 6) || (e.kind == 1 && level == kWaterPixelClass);
        ColourDependence& road = roads_[side][cls];
        if (level == 0) {
          road = ColourDependence::kNone;
        } else if ((gradient && side != 0) || (grid != nullptr && water)) {
          road = ColourDependence::kPlace;
        } else {
          road = level_dependence(e, level, finite_horizon);
        }
      }
    }
  }

  // The pixels x of row y with `wanted(x)`, of class `class_of(x)`, in the four-byte pixels of
  // `row_rgba`.
  template <typename Wanted, typename ClassOf>
  void row(uint32_t y, uint8_t* row_rgba, Wanted wanted, ClassOf class_of) const {
    const float logical_y = view_.logical(0, y).y;
    uint64_t last_key = UINT64_MAX;
    uint32_t last_colour = 0;
    for (uint32_t x = 0; x < view_.width; ++x) {
      if (!wanted(x)) continue;
      const int32_t cls = class_of(x);
      uint8_t* rgb = row_rgba + size_t{x} * 4;
      const bool below = logical_y >= columns_line_[x];
      const ColourDependence road = static_cast<uint32_t>(cls) < kClasses
                                        ? roads_[below ? 1 : 0][static_cast<size_t>(cls)]
                                        : ColourDependence::kPlace;
      if (road == ColourDependence::kNone) continue;
      if (road == ColourDependence::kPlace) {
        colour_environment_pixel(e_, view_, grid_, x, y, {columns_x_[x], logical_y},
                                 columns_line_[x], cls, rgb);
        continue;
      }
      const uint32_t in = uint32_t{rgb[0]} | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]} << 16;
      const uint64_t key = uint64_t{in} | uint64_t{below ? 1U : 0U} << 24 |
                           uint64_t{static_cast<uint32_t>(cls)} << 32;
      if (key != last_key) {
        colour_environment_pixel(e_, view_, grid_, x, y, {columns_x_[x], logical_y},
                                 columns_line_[x], cls, rgb);
        last_key = key;
        last_colour = uint32_t{rgb[0]} | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]} << 16;
        continue;
      }
      rgb[0] = static_cast<uint8_t>(last_colour);
      rgb[1] = static_cast<uint8_t>(last_colour >> 8);
      rgb[2] = static_cast<uint8_t>(last_colour >> 16);
    }
  }

  const std::vector<float>& columns_x() const { return columns_x_; }

  // Whether every pixel of class `cls` keeps its colour, on either side of the horizon.
  bool keeps(int32_t cls) const {
    return static_cast<uint32_t>(cls) < kClasses &&
           roads_[0][static_cast<size_t>(cls)] == ColourDependence::kNone &&
           roads_[1][static_cast<size_t>(cls)] == ColourDependence::kNone;
  }

 private:
  // The classes the table answers; others take the pixel's own road.
  static constexpr size_t kClasses = 16;

  const EnvironmentEffects& e_;
  const FrameView& view_;
  const Grid* grid_;
  std::vector<float> columns_x_;
  std::vector<float> columns_line_;
  std::array<std::array<ColourDependence, kClasses>, 2> roads_{};
};

// flags[x] = 1 where tags[x] is background layer 2, else 0, for x < count: sixteen at a time.
void mark_layer_two(const uint8_t* tags, uint32_t count, uint8_t* flags) {
  const __m128i layer = _mm_set1_epi8(static_cast<char>(PixelLayer::Background));
  const __m128i one = _mm_set1_epi8(1);
  uint32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(flags + x),
                     _mm_and_si128(_mm_cmpeq_epi8(sixteen, layer), one));
  }
  for (; x < count; ++x) flags[x] = tags[x] == static_cast<uint8_t>(PixelLayer::Background) ? 1 : 0;
}

// Whether the backdrop's row forms draw every background pixel but the foreground's, wherever
// it lies: a usable picture of a plain projection over an open sky.
bool open_sky_backdrop(const EnvironmentEffects& e) {
  const int code = backdrop_branch::projection_code(e.descriptor[3]);
  return e.backdrop != nullptr && e.backdrop->usable() && e.style != 0 && code >= 0 && code <= 3 &&
         backdrop_taps::open_sky(e, code);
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
// it leaves (none to give when it leaves only the foreground's and they keep their colour).
template <typename Backdrop>
void paint_backdrop_rows(const PixelColours& colours, const EnvironmentEffects& e,
                         const FrameView& view, const Backdrop& backdrop,
                         std::vector<uint8_t>& rgba, RowWorkers* workers) {
  const bool leftovers_kept =
      open_sky_backdrop(e) && colours.keeps(backdrop_branch::kForegroundClass);
  const bool parallel = size_t{view.width} * view.height >= kEnvironmentParallelPixels;
  run_bands_claimed_with_state<BackdropRowState<Backdrop>>(
      parallel ? workers : nullptr, view.height, kBackdropBandRows,
      [&](BackdropRowState<Backdrop>& state, uint32_t y) {
        state.layer_two.resize(view.width);
        state.classes.resize(view.width);
        state.drawn.resize(view.width);
        const size_t row = view.at(0, y);
        mark_layer_two(view.frame.layer_tags.data() + row, view.width, state.layer_two.data());
        for (uint32_t x = 0; x < view.width; ++x)
          state.classes[x] = e.regions[view.frame.pixels[row + x]];
        uint8_t* out = rgba.data() + row * 4;
        backdrop.draw_row(y, state.layer_two.data(), state.classes.data(), out, state.drawn.data(),
                          state.cache);
        if (leftovers_kept) return;
        colours.row(
            y, out, [&](uint32_t x) { return state.layer_two[x] != 0 && state.drawn[x] == 0; },
            [&](uint32_t x) { return state.classes[x]; });
      });
}

void paint_pixels(const EnvironmentEffects& e, const FrameView& view, const Grid* grid,
                  std::vector<uint8_t>& rgba, RowWorkers* workers, bool waves_by_parts) {
  const PixelColours colours(e, view, grid);
  const bool backdrop = e.backdrop != nullptr && e.style != 0;
  if (backdrop) {
    if (const auto split = SplitBackdrop::make(e, view.width, view.height, view.scale)) {
      paint_backdrop_rows(colours, e, view, *split, rgba, workers);
      return;
    }
    if (const auto plain =
            PlainBackdrop::make(e, view.width, view.height, view.scale, waves_by_parts)) {
      paint_backdrop_rows(colours, e, view, *plain, rgba, workers);
      return;
    }
  }
  const std::vector<float>& columns_x = colours.columns_x();
  run_pixel_rows(view, workers, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      const size_t row = view.at(0, y);
      uint8_t* out = rgba.data() + row * 4;
      const auto class_of = [&](uint32_t x) { return e.regions[view.frame.pixels[row + x]]; };
      if (!backdrop) {
        colours.row(
            y, out, [&](uint32_t x) { return view.layer_two(row + x); }, class_of);
        continue;
      }
      // A pixel the backdrop draws is done; the others of the layer take their colours.
      const float logical_y = view.logical(0, y).y;
      colours.row(
          y, out,
          [&](uint32_t x) {
            return view.layer_two(row + x) &&
                   !draw_backdrop_pixel(e, {columns_x[x], logical_y}, class_of(x), out + x * 4);
          },
          class_of);
    }
  });
}

// The palette indices of the background pixels an open sky's backdrop draws over wherever they
// lie (every class but the foreground's); none when the backdrop is not drawn that way.
std::optional<ShiftCovered> open_sky_covered(const EnvironmentEffects& e) {
  if (!open_sky_backdrop(e)) return std::nullopt;
  ShiftCovered covered{};
  for (size_t i = 0; i < covered.size(); ++i)
    covered[i] = e.regions[i] != backdrop_branch::kForegroundClass;
  return covered;
}

void run_environment(const EnvironmentEffects& effects, const Framebuffer& frame,
                     std::vector<uint8_t>& rgba, RowWorkers* workers, double* water_ms,
                     bool waves_by_parts) {
  if (!ready(effects, frame, rgba)) return;
  const FrameView view{frame, frame.width, frame.height, std::max(frame.scale, 1U)};
  if (effects.layer_shift[0] != 0 || effects.layer_shift[1] != 0) {
    if (const auto covered = open_sky_covered(effects)) {
      shift_background_layer_except(effects.layer_shift, frame, view.scale, *covered, rgba,
                                    workers);
    } else {
      shift_background_layer(effects.layer_shift, frame, view.scale, rgba, workers);
    }
  }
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
  paint_pixels(effects, view, grid ? &*grid : nullptr, rgba, workers, waves_by_parts);
  if (mirror) mirror_below_horizon(effects, frame, view.scale, rgba, workers);
}

}  // namespace

uint32_t water_grid_cell(uint32_t caustics_mode, uint32_t scale) {
  const uint32_t base = caustics_mode <= 1 ? 8 : caustics_mode == 2 ? 6 : 4;
  return base * std::max(scale, 1U);
}

void apply_environment(const EnvironmentEffects& effects, const Framebuffer& frame,
                       std::vector<uint8_t>& rgba, RowWorkers* workers, double* water_ms) {
  run_environment(effects, frame, rgba, workers, water_ms, true);
}

void apply_environment_reference(const EnvironmentEffects& effects, const Framebuffer& frame,
                                 std::vector<uint8_t>& rgba, RowWorkers* workers) {
  run_environment(effects, frame, rgba, workers, nullptr, false);
}

}  // namespace zorvane::render
