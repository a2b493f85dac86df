#include "render/enhance/scene_enhancements.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "render/enhance/enhancement_colours.h"

namespace zorvane::render {
namespace {

// Item types of the scene-effect frame.
constexpr float kRing = 0;
constexpr float kLight = 1;
constexpr float kRain = 4;
constexpr float kDebris = 7;
constexpr float kHeat = 8;

constexpr float kBehindSurface = 8;  // view units an item may lie behind a surface and show
constexpr float kRainStretch = 5;    // rain streaks reach this much further vertically

int item_count(float field) {
  if (!(field > 0)) return 0;
  return static_cast<int>(std::min(field, static_cast<float>(SceneFxFrame::kMaxItems)));
}

struct PixelSurface {
  float depth = 0;
  std::array<float, 3> normal{0, 0, 1};
};

// An item's terms that every pixel would work out alike, worked out once a frame with the same
// operations. `quiet` is set when a zero weight is sure to leave the pixel as it is (finite
// strength and colour), so a pixel outside the item's shape skips its sample.
struct SceneItemTerms {
  float x, y, radius, e, type, z, age;
  float reach, vertical_reach;
  float rain_divisor;  // 25 for rain, else 1
  float ring_width;    // rings: max(0.08 radius, 2 s)
  float fade_radius;   // max(0.5, radius)
  float wave_radius;   // heat: max(radius, 1)
  float debris_cos, debris_sin, debris_edge;
  SceneFxFrame::Row extra;
  Lanes colour;  // the extra row's colour
  Lanes light_colour;
  bool quiet;

  SceneItemTerms(const SceneFxFrame& scene, int i, float s) {
    const auto& [position, kind, row] = scene.items[static_cast<size_t>(i)];
    x = position[0];
    y = position[1];
    radius = position[2];
    e = position[3];
    type = kind[0];
    z = kind[1];
    age = kind[2];
    reach = 4 * s + radius;
    vertical_reach = reach * (type == kRain ? kRainStretch : 1);
    rain_divisor = type == kRain ? 25.0F : 1.0F;
    ring_width = std::max(0.08F * radius, 2 * s);
    fade_radius = std::max(0.5F, radius);
    wave_radius = std::max(radius, 1.0F);
    debris_cos = std::cos(11 * age);
    debris_sin = std::sin(11 * age);
    debris_edge = std::max(s / 2, 0.5F);
    extra = row;
    colour = _mm_setr_ps(row[0], row[1], row[2], 0);
    light_colour = to_lanes(age > 0 ? kExplosionLightColour : kShotLightColour);
    quiet =
        std::isfinite(e) && std::isfinite(row[0]) && std::isfinite(row[1]) && std::isfinite(row[2]);
  }
};

// The light a light item throws on a pixel whose surface lies at depth d > 0, before its colour.
float light_value(const SceneFxFrame& scene, const SceneItemTerms& item, float x, float y,
                  const PixelSurface& surface) {
  const float d = surface.depth;
  const SceneFxFrame::Row& extra = item.extra;
  const float focal = scene.camera[2];
  const float lx = extra[0] - (x - scene.camera[0]) * d / focal;
  const float ly = extra[1] - (y - scene.camera[1]) * d / focal;
  const float lz = item.z - d;
  const float r = std::sqrt(lx * lx + ly * ly + lz * lz);
  const float falloff = std::max(1 - r / extra[3], 0.0F);
  const float facing = (lx * surface.normal[0] + ly * surface.normal[1] + lz * surface.normal[2]) /
                       std::max(r, 1.0F);
  return (0.8F * std::max(facing, 0.0F) + 0.2F) * item.e * falloff * falloff;
}

// light_value of four pixels of row y side by side (lane k at column x + k), with the same
// operations in the same order; std::max(v, c) is _mm_max_ps(c, v), which keeps a NaN v too.
Lanes light_values(const SceneFxFrame& scene, const SceneItemTerms& item, Lanes x, float y, Lanes d,
                   const Lanes normal[3]) {
  const SceneFxFrame::Row& extra = item.extra;
  const Lanes focal = splat(scene.camera[2]), zero = _mm_setzero_ps(), one = splat(1.0F);
  const Lanes lx = _mm_sub_ps(
      splat(extra[0]), _mm_div_ps(_mm_mul_ps(_mm_sub_ps(x, splat(scene.camera[0])), d), focal));
  const Lanes ly =
      _mm_sub_ps(splat(extra[1]), _mm_div_ps(_mm_mul_ps(splat(y - scene.camera[1]), d), focal));
  const Lanes lz = _mm_sub_ps(splat(item.z), d);
  const Lanes r = _mm_sqrt_ps(
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(lx, lx), _mm_mul_ps(ly, ly)), _mm_mul_ps(lz, lz)));
  const Lanes falloff = _mm_max_ps(zero, _mm_sub_ps(one, _mm_div_ps(r, splat(extra[3]))));
  const Lanes facing =
      _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(lx, normal[0]), _mm_mul_ps(ly, normal[1])),
                            _mm_mul_ps(lz, normal[2])),
                 _mm_max_ps(one, r));
  const Lanes lit = _mm_mul_ps(
      _mm_add_ps(_mm_mul_ps(splat(0.8F), _mm_max_ps(zero, facing)), splat(0.2F)), splat(item.e));
  return _mm_mul_ps(_mm_mul_ps(lit, falloff), falloff);
}

Lanes add_light(const SceneItemTerms& item, float light, Lanes m) {
  return _mm_add_ps(m, _mm_mul_ps(_mm_mul_ps(splat(light), item.light_colour), splat(1.2F)));
}

// The pixel's channels after the items listed in `items` (indices into `terms`, in order),
// each of which reaches the pixel's row; `sample` is the pixel's valid surface or null.
// light_of(slot, item, surface) gives the light_value of the items' slot-th light item.
template <typename Items, typename LightOf>
Lanes scene_lanes(const SceneItemTerms* terms, const EnhancementImage& image,
                  const SurfaceView& surfaces, uint32_t x, uint32_t y, const Items& items,
                  const SurfaceSample* sample, const LightOf& light_of) {
  PixelSurface surface;
  if (sample != nullptr) {
    surface = {sample->attributes[3],
               {sample->attributes[0], sample->attributes[1], sample->attributes[2]}};
  }
  const float d = surface.depth;
  const float s = static_cast<float>(image.scale);
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  const Lanes current = image.pixel_lanes(x, y);
  // The sampler at the pixel's own position weighs its neighbours by zero: the pixel itself.
  Lanes m = current;

  int lights = 0;
  for (const int i : items) {
    const SceneItemTerms& item = terms[i];
    const int light_slot = item.type == kLight ? lights++ : 0;
    const float c = fx - item.x;
    const float dy = fy - item.y;
    const float radius = item.radius;
    const float e = item.e;
    const float type = item.type;
    if (std::abs(c) > item.reach || std::abs(dy) > item.vertical_reach) continue;
    if (type == kLight) {
      if (d > 0) m = add_light(item, light_of(light_slot, item, surface), m);
      continue;
    }
    if (d > 0 && item.z > d + kBehindSurface) continue;
    const float g = std::sqrt(c * c + dy * dy / item.rain_divisor);
    if (type == kRing) {
      const float ring = std::max(1 - std::abs(g - radius) / item.ring_width, 0.0F);
      // Off the ring the pixel keeps its value (times 1, plus zeros).
      if (ring == 0 && item.quiet) continue;
      const float w = e * ring;
      const float k2 = 3 * w * s / std::max(g, 1.0F);
      const Lanes p = image.sample(fx + c * k2, fy + dy * k2, current);
      m = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m, splat(1 - ring / 2)),
                                _mm_div_ps(_mm_mul_ps(p, splat(ring)), splat(2))),
                     splat(0.1F * w));
    } else if (type == kHeat) {
      // A surface at the player's own depth (the ship) is not hazed.
      const SceneFxFrame::Row& extra = item.extra;
      if (d > 0 && extra[1] > std::abs(d - extra[0])) continue;
      const float g2 = std::max(1 - g / item.fade_radius, 0.0F);
      if (g2 == 0 && item.quiet) continue;
      const float w = e * g2;
      const float u = c / item.wave_radius;
      const float v = dy / item.wave_radius;
      const float z = item.z;
      const auto shielded = [&](uint32_t mx, uint32_t my) {
        const SurfaceSample* mixed = surfaces.valid(image, mx, my);
        if (mixed == nullptr) return false;
        const float depth = mixed->attributes[3];
        return depth < z - kBehindSurface || std::abs(depth - extra[0]) < extra[1];
      };
      const Lanes p =
          image.sample(fx + 6 * s * std::sin(4 * u + 3 * v - 8 * item.age),
                       fy + 4 * s * std::cos(4 * v - 2 * u - 6 * item.age), current, shielded);
      m = _mm_add_ps(_mm_mul_ps(m, splat(1 - w)), _mm_mul_ps(p, splat(w)));
    } else if (type == kDebris) {
      const float cs = item.debris_cos;
      const float sn = item.debris_sin;
      const float h = std::max(std::abs(c * cs - dy * sn), std::abs(c * sn + dy * cs));
      const float w = e * std::clamp((radius - h) / item.debris_edge, 0.0F, 1.0F);
      m = _mm_add_ps(_mm_mul_ps(m, splat(1 - w)), _mm_mul_ps(splat(w), item.colour));
    } else {
      const float g2 = std::max(1 - g / item.fade_radius, 0.0F);
      if (g2 == 0 && item.quiet) continue;
      m = _mm_add_ps(m, _mm_mul_ps(splat(e * g2 * g2), item.colour));
    }
  }
  // std::clamp(m, 0, 1) per channel.
  m = _mm_andnot_ps(_mm_cmplt_ps(m, _mm_setzero_ps()), m);
  const Lanes high = _mm_cmplt_ps(splat(1), m);
  return _mm_or_ps(_mm_and_ps(high, splat(1)), _mm_andnot_ps(high, m));
}

// Every item's terms, by index.
std::vector<SceneItemTerms> scene_item_terms(const SceneFxFrame& scene, float s) {
  std::vector<SceneItemTerms> terms;
  const int count = item_count(scene.camera[3]);
  terms.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) terms.emplace_back(scene, i, s);
  return terms;
}

// The items of a row that reach it, in order, split by runs of columns: a run lists the items
// that may change its columns (each pixel still tests its items), and a run that lists none is
// left as it is (its pixels would be written back unchanged). One object serves row after row
// on one worker, keeping its storage.
class RowItems {
 public:
  void build(const std::vector<SceneItemTerms>& terms, uint32_t y, uint32_t width) {
    runs_.clear();
    items_.clear();
    row_.clear();
    spans_.clear();
    bounds_.assign({0, width});
    const auto fy = static_cast<float>(y);
    for (size_t i = 0; i < terms.size(); ++i) {
      const SceneItemTerms& item = terms[i];
      // The item cull's vertical half, which depends on the row alone.
      if (std::abs(fy - item.y) > item.vertical_reach) continue;
      ColumnSpan reached[2];
      const int count = columns_reached(item, fy, width, reached);
      for (int k = 0; k < count; ++k) {
        if (reached[k].first >= reached[k].second) continue;
        row_.push_back(static_cast<int>(i));
        spans_.push_back(reached[k]);
        bounds_.push_back(reached[k].first);
        bounds_.push_back(reached[k].second);
      }
    }
    std::sort(bounds_.begin(), bounds_.end());
    bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
    for (size_t b = 0; b + 1 < bounds_.size(); ++b) {
      RunEntry run{bounds_[b + 1], static_cast<uint32_t>(items_.size()), 0, true};
      for (size_t k = 0; k < row_.size(); ++k) {
        if (spans_[k].first <= bounds_[b] && bounds_[b + 1] <= spans_[k].second) {
          items_.push_back(row_[k]);
          run.lights_only = run.lights_only && terms[static_cast<size_t>(row_[k])].type == kLight;
        }
      }
      run.last = static_cast<uint32_t>(items_.size());
      runs_.push_back(run);
    }
  }

  // Calls run(first, end, items, lights_only) for each run of the row built that lists items:
  // columns [first, end), the items that may reach them, in order, and whether they are all
  // lights.
  template <typename Run>
  void for_each_run(const Run& run) const {
    uint32_t first = 0;
    for (const RunEntry& entry : runs_) {
      if (entry.first != entry.last) {
        run(first, entry.end,
            std::span<const int>(items_.data() + entry.first, items_.data() + entry.last),
            entry.lights_only);
      }
      first = entry.end;
    }
  }

 private:
  struct RunEntry {
    uint32_t end;    // one past the run's last column
    uint32_t first;  // its items in items_
    uint32_t last;
    bool lights_only;
  };

  using ColumnSpan = std::pair<uint32_t, uint32_t>;

  // The columns of row y where an item may change a pixel, into `out` (one or two spans): the
  // columns its horizontal cull may pass, a column wider on each side (so float rounding never
  // drops one), or the whole row for a position or reach not finite. Where a weight of zero
  // leaves a pixel as it is (`quiet`), only the columns near the item's shape: a ring's band,
  // the disc of a round item, the disc around a debris square; lights reach in view space and
  // keep the whole box.
  static int columns_reached(const SceneItemTerms& item, float y, uint32_t width,
                             ColumnSpan out[2]) {
    const double x = item.x;
    const double lo = std::floor(x - item.reach) - 1;
    const double hi = std::ceil(x + item.reach) + 2;
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
      out[0] = {0, width};
      return 1;
    }
    const auto columns = [&](double first, double end) {
      const double w = width;
      return ColumnSpan{static_cast<uint32_t>(std::clamp(std::max(first, lo), 0.0, w)),
                        static_cast<uint32_t>(std::clamp(std::min(end, hi), 0.0, w))};
    };
    out[0] = columns(lo, hi);
    double outer = 0;
    double inner = 0;
    if (item.type == kRing) {
      outer = double{item.radius} + item.ring_width;
      inner = double{item.radius} - item.ring_width;
    } else if (item.type == kDebris) {
      outer = double{item.radius} * std::numbers::sqrt2;
    } else if (item.type != kLight) {
      outer = item.fade_radius;
    }
    const double dy = double{y} - item.y;
    const double across = dy * dy / item.rain_divisor;
    if (!item.quiet || !(item.radius >= 0) || !std::isfinite(outer) || !std::isfinite(across) ||
        outer <= 0) {
      return 1;
    }
    // A relative and a whole-pixel margin over the float rounding of the pixel's distance.
    outer = outer * (1 + 1e-4) + 1;
    if (outer * outer <= across) return 0;
    const double b = std::sqrt(outer * outer - across);
    inner = inner * (1 - 1e-4) - 1;
    if (inner <= 0 || inner * inner <= across) {
      out[0] = columns(std::floor(x - b) - 1, std::ceil(x + b) + 2);
      return 1;
    }
    const double a = std::sqrt(inner * inner - across);
    out[0] = columns(std::floor(x - b) - 1, std::ceil(x - a) + 2);
    out[1] = columns(std::floor(x + a) - 1, std::ceil(x + b) + 2);
    if (out[1].first <= out[0].second) {
      out[0].second = out[1].second;
      return 1;
    }
    return 2;
  }

  std::vector<RunEntry> runs_;
  std::vector<int> items_;
  std::vector<int> row_;           // the items reaching the row, an entry per span
  std::vector<ColumnSpan> spans_;  // per entry of row_: columns [first, second)
  std::vector<uint32_t> bounds_;
};

// Pixels of row y worked a block at a time: each pixel's surface looked up once, and the light
// of each light item worked out four pixels at a time before the pixels take their items.
constexpr uint32_t kSceneBlock = 128;

void scene_block(const SceneFxFrame& scene, const SceneItemTerms* terms,
                 const EnhancementImage& image, const SurfaceView& view, uint32_t y, uint32_t first,
                 uint32_t end, std::span<const int> items, bool lights_only, uint8_t* out) {
  const uint8_t* tags = image.tags + image.at(0, y);
  const uint32_t count = end - first;
  const uint32_t padded = (count + 3) & ~3U;
  // The block's surface samples lie side by side in a buffer far larger than the caches: their
  // lines are asked for at once, so that the misses overlap rather than follow one another.
  if (view.buffer != nullptr) {
    const int64_t sy = int64_t{y} - view.oy;
    const int64_t sx0 = std::max<int64_t>(int64_t{first} - view.ox, 0);
    const int64_t sx1 = std::min<int64_t>(int64_t{end} - view.ox, view.buffer->width);
    if (sy >= 0 && sy < view.buffer->height && sx0 < sx1) {
      const auto* line = reinterpret_cast<const char*>(
          view.buffer->samples.data() + static_cast<size_t>(sy) * view.buffer->width);
      const char* last = line + static_cast<size_t>(sx1) * sizeof(SurfaceSample);
      for (const char* at = line + static_cast<size_t>(sx0) * sizeof(SurfaceSample); at < last;
           at += 64) {
        _mm_prefetch(at, _MM_HINT_T0);
      }
    }
  }
  const SurfaceSample* samples[kSceneBlock];
  alignas(16) float depths[kSceneBlock];
  alignas(16) float normals[3][kSceneBlock];
  for (uint32_t j = 0; j < padded; ++j) {
    const uint32_t x = first + j;
    const SurfaceSample* sample =
        j < count && tags[x] != kHudTag ? view.valid(image, x, y) : nullptr;
    samples[j] = sample;
    depths[j] = sample != nullptr ? sample->attributes[3] : 0.0F;
    for (int k = 0; k < 3; ++k) normals[k][j] = sample != nullptr ? sample->attributes[k] : 0.0F;
  }
  alignas(16) float lights[SceneFxFrame::kMaxItems][kSceneBlock];
  int light_count = 0;
  const auto fy = static_cast<float>(y);
  for (const int i : items) {
    const SceneItemTerms& item = terms[i];
    if (item.type != kLight) continue;
    float* light = lights[light_count++];
    for (uint32_t j = 0; j < padded; j += 4) {
      const Lanes d = _mm_load_ps(depths + j);
      // Pixels without a surface take no light (their values go unread).
      if (_mm_movemask_ps(_mm_cmpgt_ps(d, _mm_setzero_ps())) == 0) continue;
      const Lanes x = _mm_add_ps(splat(static_cast<float>(first + j)), _mm_setr_ps(0, 1, 2, 3));
      const Lanes normal[3] = {_mm_load_ps(normals[0] + j), _mm_load_ps(normals[1] + j),
                               _mm_load_ps(normals[2] + j)};
      _mm_store_ps(light + j, light_values(scene, item, x, fy, d, normal));
    }
  }
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t x = first + j;
    if (tags[x] == kHudTag) continue;
    const SurfaceSample* sample = samples[j];
    // Lights fall on surfaces only: a pixel without one keeps its bytes.
    if (sample == nullptr && lights_only) continue;
    store_enhancement_pixel(scene_lanes(terms, image, view, x, y, items, sample,
                                        [&](int slot, const SceneItemTerms&, const PixelSurface&) {
                                          return lights[slot][j];
                                        }),
                            out + 4 * image.at(x, y));
  }
}

}  // namespace

Rgb scene_channel(const SceneFxFrame& scene, const EnhancementImage& image,
                  const SurfaceView& surfaces, uint32_t x, uint32_t y) {
  std::array<int, SceneFxFrame::kMaxItems> all{};
  const int count = item_count(scene.camera[3]);
  for (int i = 0; i < count; ++i) all[static_cast<size_t>(i)] = i;
  const std::vector<SceneItemTerms> terms =
      scene_item_terms(scene, static_cast<float>(image.scale));
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  return to_rgb(scene_lanes(terms.data(), image, surfaces, x, y,
                            std::span<const int>(all.data(), static_cast<size_t>(count)),
                            surfaces.valid(image, x, y),
                            [&](int, const SceneItemTerms& item, const PixelSurface& surface) {
                              return light_value(scene, item, fx, fy, surface);
                            }));
}

void apply_scene_enhancements(const SceneFxFrame& scene, const Framebuffer& frame,
                              std::vector<uint8_t>& rgba, std::vector<uint8_t>& scratch,
                              const SurfaceBuffer* surfaces, int32_t ox, int32_t oy,
                              RowWorkers* workers) {
  if (item_count(scene.camera[3]) == 0) return;
  // The items sample the picture at a few places only: the byte copy serves without the float
  // plane.
  EnhancementCopy copy;
  if (!prepare_enhancement(frame, rgba, scratch, workers, copy, 0, EnhancementPlane::kNone)) {
    return;
  }
  const EnhancementImage& image = copy.image;
  const SurfaceView view{surfaces, ox, oy};
  const auto s = static_cast<float>(image.scale);
  const std::vector<SceneItemTerms> terms = scene_item_terms(scene, s);
  uint8_t* out = rgba.data();
  // The items gather where the action is: rows scattered over the workers share it out; each
  // worker lists a row's items as it comes to it.
  run_bands_scattered<RowItems>(workers, image.height, 1, [&](RowItems& row, uint32_t y) {
    row.build(terms, y, image.width);
    row.for_each_run(
        [&](uint32_t first, uint32_t end, std::span<const int> items, bool lights_only) {
          for (uint32_t block = first; block < end; block += kSceneBlock) {
            scene_block(scene, terms.data(), image, view, y, block,
                        std::min(end, block + kSceneBlock), items, lights_only, out);
          }
        });
  });
}

}  // namespace zorvane::render
