#include "render/enhance/scene_enhancements.h"

#include <algorithm>
#include <cmath>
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

Lanes add_light(const SceneFxFrame& scene, const SceneFxFrame::Row& kind,
                const SceneFxFrame::Row& extra, float strength, float x, float y,
                const PixelSurface& surface, Lanes m) {
  const float d = surface.depth;
  if (!(d > 0)) return m;
  const float focal = scene.camera[2];
  const float lx = extra[0] - (x - scene.camera[0]) * d / focal;
  const float ly = extra[1] - (y - scene.camera[1]) * d / focal;
  const float lz = kind[1] - d;
  const float r = std::sqrt(lx * lx + ly * ly + lz * lz);
  const float falloff = std::max(1 - r / extra[3], 0.0F);
  const float facing = (lx * surface.normal[0] + ly * surface.normal[1] + lz * surface.normal[2]) /
                       std::max(r, 1.0F);
  const float light = (0.8F * std::max(facing, 0.0F) + 0.2F) * strength * falloff * falloff;
  const Lanes colour = to_lanes(kind[2] > 0 ? kExplosionLightColour : kShotLightColour);
  return _mm_add_ps(m, _mm_mul_ps(_mm_mul_ps(splat(light), colour), splat(1.2F)));
}

// Whether an item reaches a row: the item cull's vertical half, which depends on the row alone.
bool reaches_row(const SceneFxFrame& scene, int i, float s, float fy) {
  const auto& [position, kind, extra] = scene.items[i];
  const float reach = 4 * s + position[2];
  return !(std::abs(fy - position[1]) > reach * (kind[0] == kRain ? kRainStretch : 1));
}

// The pixel's channels after the items listed in `items` (indices in order), each of which
// reaches the pixel's row.
template <typename Items>
Lanes scene_lanes(const SceneFxFrame& scene, const EnhancementImage& image,
                  const SurfaceView& surfaces, uint32_t x, uint32_t y, const Items& items) {
  PixelSurface surface;
  if (const SurfaceSample* sample = surfaces.valid(image, x, y)) {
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

  for (const int i : items) {
    const auto& [position, kind, extra] = scene.items[i];
    const float c = fx - position[0];
    const float dy = fy - position[1];
    const float radius = position[2];
    const float e = position[3];
    const float type = kind[0];
    const float z = kind[1];
    const float age = kind[2];
    const float reach = 4 * s + radius;
    if (std::abs(c) > reach || std::abs(dy) > reach * (type == kRain ? kRainStretch : 1)) {
      continue;
    }
    if (type == kLight) {
      m = add_light(scene, kind, extra, e, fx, fy, surface, m);
      continue;
    }
    if (d > 0 && z > d + kBehindSurface) continue;
    const float g = std::sqrt(c * c + dy * dy / (type == kRain ? 25.0F : 1.0F));
    if (type == kRing) {
      const float ring = std::max(1 - std::abs(g - radius) / std::max(0.08F * radius, 2 * s), 0.0F);
      const float w = e * ring;
      const float k2 = 3 * w * s / std::max(g, 1.0F);
      const Lanes p = image.sample(fx + c * k2, fy + dy * k2, current);
      m = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m, splat(1 - ring / 2)),
                                _mm_div_ps(_mm_mul_ps(p, splat(ring)), splat(2))),
                     splat(0.1F * w));
    } else if (type == kHeat) {
      // A surface at the player's own depth (the ship) is not hazed.
      if (d > 0 && extra[1] > std::abs(d - extra[0])) continue;
      const float g2 = std::max(1 - g / std::max(0.5F, radius), 0.0F);
      const float w = e * g2;
      const float b = std::max(radius, 1.0F);
      const float u = c / b;
      const float v = dy / b;
      const auto shielded = [&](uint32_t mx, uint32_t my) {
        const SurfaceSample* mixed = surfaces.valid(image, mx, my);
        if (mixed == nullptr) return false;
        const float depth = mixed->attributes[3];
        return depth < z - kBehindSurface || std::abs(depth - extra[0]) < extra[1];
      };
      const Lanes p =
          image.sample(fx + 6 * s * std::sin(4 * u + 3 * v - 8 * age),
                       fy + 4 * s * std::cos(4 * v - 2 * u - 6 * age), current, shielded);
      m = _mm_add_ps(_mm_mul_ps(m, splat(1 - w)), _mm_mul_ps(p, splat(w)));
    } else if (type == kDebris) {
      const float angle = 11 * age;
      const float cs = std::cos(angle);
      const float sn = std::sin(angle);
      const float h = std::max(std::abs(c * cs - dy * sn), std::abs(c * sn + dy * cs));
      const float w = e * std::clamp((radius - h) / std::max(s / 2, 0.5F), 0.0F, 1.0F);
      m = _mm_add_ps(_mm_mul_ps(m, splat(1 - w)),
                     _mm_mul_ps(splat(w), _mm_setr_ps(extra[0], extra[1], extra[2], 0)));
    } else {
      const float g2 = std::max(1 - g / std::max(0.5F, radius), 0.0F);
      m = _mm_add_ps(m,
                     _mm_mul_ps(splat(e * g2 * g2), _mm_setr_ps(extra[0], extra[1], extra[2], 0)));
    }
  }
  // std::clamp(m, 0, 1) per channel.
  m = _mm_andnot_ps(_mm_cmplt_ps(m, _mm_setzero_ps()), m);
  const Lanes high = _mm_cmplt_ps(splat(1), m);
  return _mm_or_ps(_mm_and_ps(high, splat(1)), _mm_andnot_ps(high, m));
}

// The items of each row that reach it, in order, split by runs of columns: a run lists the
// items whose horizontal reach may cover its columns (each pixel still tests its items), and a
// run that lists none is left as it is (its pixels would be written back unchanged).
class RowItems {
 public:
  RowItems(const SceneFxFrame& scene, uint32_t width, uint32_t height, float s) {
    const int count = item_count(scene.camera[3]);
    row_starts_.assign(size_t{height} + 1, 0);
    std::vector<int> row;
    std::vector<std::pair<uint32_t, uint32_t>> spans;  // per item of the row: columns [lo, hi)
    std::vector<uint32_t> bounds;
    for (uint32_t y = 0; y < height; ++y) {
      row.clear();
      spans.clear();
      bounds.assign({0, width});
      for (int i = 0; i < count; ++i) {
        if (!reaches_row(scene, i, s, static_cast<float>(y))) continue;
        const std::pair<uint32_t, uint32_t> span = columns_reached(scene, i, s, width);
        if (span.first >= span.second) continue;
        row.push_back(i);
        spans.push_back(span);
        bounds.push_back(span.first);
        bounds.push_back(span.second);
      }
      std::sort(bounds.begin(), bounds.end());
      bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
      for (size_t b = 0; b + 1 < bounds.size(); ++b) {
        Run run{bounds[b + 1], static_cast<uint32_t>(items_.size()), 0};
        for (size_t k = 0; k < row.size(); ++k) {
          if (spans[k].first <= bounds[b] && bounds[b + 1] <= spans[k].second) {
            items_.push_back(row[k]);
          }
        }
        run.last = static_cast<uint32_t>(items_.size());
        runs_.push_back(run);
      }
      row_starts_[y + 1] = static_cast<uint32_t>(runs_.size());
    }
  }

  // The items that may reach pixel (x, y), in order.
  std::span<const int> at(uint32_t x, uint32_t y) const {
    const auto first = runs_.begin() + row_starts_[y];
    const auto end = runs_.begin() + row_starts_[y + 1];
    const auto run =
        std::upper_bound(first, end, x, [](uint32_t v, const Run& r) { return v < r.end; });
    if (run == end) return {};
    return {items_.data() + run->first, items_.data() + run->last};
  }

 private:
  struct Run {
    uint32_t end;    // one past the run's last column
    uint32_t first;  // its items in items_
    uint32_t last;
  };

  // The columns an item's horizontal cull may pass, a column wider on each side than its reach
  // (so float rounding never drops one); the whole row for a position or reach not finite.
  static std::pair<uint32_t, uint32_t> columns_reached(const SceneFxFrame& scene, int i, float s,
                                                       uint32_t width) {
    const auto& position = scene.items[i][0];
    const float reach = 4 * s + position[2];
    const double lo = std::floor(double{position[0]} - reach) - 1;
    const double hi = std::ceil(double{position[0]} + reach) + 2;
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {0, width};
    const double w = width;
    return {static_cast<uint32_t>(std::clamp(lo, 0.0, w)),
            static_cast<uint32_t>(std::clamp(hi, 0.0, w))};
  }

  std::vector<uint32_t> row_starts_;  // per row, its first run; then one past the last
  std::vector<Run> runs_;
  std::vector<int> items_;
};

}  // namespace

Rgb scene_channel(const SceneFxFrame& scene, const EnhancementImage& image,
                  const SurfaceView& surfaces, uint32_t x, uint32_t y) {
  std::array<int, SceneFxFrame::kMaxItems> all{};
  const int count = item_count(scene.camera[3]);
  for (int i = 0; i < count; ++i) all[static_cast<size_t>(i)] = i;
  return to_rgb(scene_lanes(scene, image, surfaces, x, y,
                            std::span<const int>(all.data(), static_cast<size_t>(count))));
}

void apply_scene_enhancements(const SceneFxFrame& scene, const Framebuffer& frame,
                              std::vector<uint8_t>& rgba, std::vector<uint8_t>& scratch,
                              const SurfaceBuffer* surfaces, int32_t ox, int32_t oy,
                              RowWorkers* workers) {
  if (item_count(scene.camera[3]) == 0) return;
  const SurfaceView view{surfaces, ox, oy};
  const RowItems rows(scene, frame.width, frame.height,
                      static_cast<float>(std::max(frame.scale, 1U)));
  run_enhancement(frame, rgba, scratch, workers,
                  [&](const EnhancementImage& image, uint32_t x, uint32_t y) -> std::optional<Rgb> {
                    const std::span<const int> items = rows.at(x, y);
                    if (items.empty()) return std::nullopt;
                    return to_rgb(scene_lanes(scene, image, view, x, y, items));
                  });
}

}  // namespace zorvane::render
