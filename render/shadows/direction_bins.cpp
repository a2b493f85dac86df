#include "render/shadows/direction_bins.h"

#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "render/shadows/ray_tests.h"

namespace zorvane::render::shadows {

namespace {

// Margins for rounding, many times the worst the ray-triangle test's arithmetic can stray.
constexpr double kDirectionSlack = DirectionBins::kSlack;
constexpr double kFarSlack = 0x1p-40;

}  // namespace

bool DirectionBins::Projection::span(double y0, double y1, double& x0, double& x1) const {
  // The triangle clipped to the band widened by the reach: its corners inside, and where its
  // edges cross the band's sides.
  const double low = y0 - reach, high = y1 + reach;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double first = kInf, last = -kInf;
  for (uint32_t a = 0; a < 3; ++a) {
    if (y[a] >= low && y[a] <= high) first = std::min(first, x[a]), last = std::max(last, x[a]);
    const uint32_t b = (a + 1) % 3;
    const double left = std::min(x[a], x[b]), right = std::max(x[a], x[b]);
    for (const double side : {low, high}) {
      if (!((y[a] < side && side < y[b]) || (y[b] < side && side < y[a]))) continue;
      const double rise = y[b] - y[a];
      // An edge too flat for the crossing's rounding to stay small gives its whole stretch.
      if (std::abs(rise) <= 0x1p-20 * (std::abs(y[a]) + std::abs(y[b]) + std::abs(side) + 1)) {
        first = std::min(first, left), last = std::max(last, right);
        continue;
      }
      const double at = std::clamp(x[a] + (side - y[a]) * (x[b] - x[a]) / rise, left, right);
      first = std::min(first, at), last = std::max(last, at);
    }
  }
  if (!(first <= last)) return false;
  x0 = first - reach;
  x1 = last + reach;
  return true;
}

DirectionBins::DirectionBins(const HierarchyWalker& walker, const Scene::DirectionQuery& query,
                             double reach, double far, const DirectionBinDensity& density)
    : walker_(walker), query_(query), reach_(reach), far_(far) {
  const Scene& scene = walker.scene();
  length_ = length(query.direction);
  usable_ = walker.usable() && query.scene == &scene && query.generation == scene.generation &&
            query.entries.size() == scene.prepared.size() && finite(query.direction) &&
            std::isfinite(length_) && length_ > 0 && reach >= 0 && reach < 1e280 &&
            std::isfinite(far) && far >= 0;
  if (!usable_) return;
  unit_ = query.direction * (1 / length_);
  // Origins within reach keep the fast box test's bounds: one ray record serves them all.
  ray_ = HierarchyWalker::make_ray({}, query.direction);
  const Vec3 reference = std::abs(unit_.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
  across_ = unit_or_zero(cross(unit_, reference));
  up_ = cross(unit_, across_);

  const double origin_reach = reach * std::sqrt(3.0);
  std::vector<TriangleGrid::Footprint> footprints;
  footprints.reserve(scene.prepared.size());
  std::vector<Projection> shapes;  // beside the footprints, for trimmed cells
  if (density.trimmed) shapes.reserve(scene.prepared.size());
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
  for (uint32_t i = 0; i < scene.prepared.size(); ++i) {
    const Scene::PreparedDirection& entry = query.entries[i];
    if (!entry.valid) continue;  // never hit along this direction
    const Scene::PreparedTriangle& p = scene.prepared[i];
    const Vec3 corners[3] = {p.origin, p.origin + p.edge1, p.origin + p.edge2};
    const double e1 = length(p.edge1), e2 = length(p.edge2);
    const double det = dot(p.edge1, entry.pvec);
    const double span = origin_reach + length(p.origin);
    const double margin =
        kDirectionSlack *
            (span * length_ * (e1 + e2) * std::max(e1, e2) / std::abs(det) + span + e1 + e2 + 1) +
        kFarSlack * far * length_;
    TriangleGrid::Footprint f{kInf, kInf, -kInf, -kInf, -kInf, i};
    Projection projected{{}, {}, margin};
    for (uint32_t k = 0; k < 3; ++k) {
      const Vec3& c = corners[k];
      const double x = dot(c, across_), y = dot(c, up_);
      projected.x[k] = x;
      projected.y[k] = y;
      f.x0 = std::min(f.x0, x);
      f.x1 = std::max(f.x1, x);
      f.y0 = std::min(f.y0, y);
      f.y1 = std::max(f.y1, y);
      f.key = std::max(f.key, dot(c, unit_));
    }
    x0 = std::min(x0, f.x0);
    x1 = std::max(x1, f.x1);
    y0 = std::min(y0, f.y0);
    y1 = std::max(y1, f.y1);
    f.x0 -= margin;
    f.x1 += margin;
    f.y0 -= margin;
    f.y1 += margin;
    f.key += margin;
    footprints.push_back(f);
    if (density.trimmed) shapes.push_back(projected);
  }
  // Footprints whose margin outgrows the whole picture (or is not finite) are not worth binning.
  const double size = std::max(x1 - x0, y1 - y0);
  low_x_ = kInf, low_y_ = kInf, high_x_ = -kInf, high_y_ = -kInf;
  size_t kept = 0;
  // Far above the rounding of the clipping, for coordinates within the window.
  const double rounding =
      0x1p-30 * (std::max(std::abs(x0), std::abs(x1)) + std::max(std::abs(y0), std::abs(y1)) + 1);
  for (size_t k = 0; k < footprints.size(); ++k) {
    const TriangleGrid::Footprint f = footprints[k];
    if (!std::isfinite(f.x0 + f.x1 + f.y0 + f.y1 + f.key) ||
        std::max(f.x1 - f.x0, f.y1 - f.y0) > 2 * size) {
      wide_.push_back(f.triangle);
      continue;
    }
    low_x_ = std::min(low_x_, f.x0);
    low_y_ = std::min(low_y_, f.y0);
    high_x_ = std::max(high_x_, f.x1);
    high_y_ = std::max(high_y_, f.y1);
    top_key_ = std::max(top_key_, f.key);
    if (density.trimmed) {
      shapes[kept] = shapes[k];
      shapes[kept].reach += rounding;
    }
    footprints[kept++] = f;
  }
  footprints.resize(kept);
  if (density.trimmed) shapes.resize(kept);

  // Records in the order of a curve through the cells (bits of the two coordinates
  // interleaved), the wide ones after them.
  const auto place = [&](const TriangleGrid::Footprint& f) {
    const auto quantise = [](double v, double low, double high) {
      const double at = (v - low) / std::max(high - low, 1e-300) * 65535;
      return static_cast<uint32_t>(std::clamp(at, 0.0, 65535.0));
    };
    const uint32_t qx = quantise((f.x0 + f.x1) / 2, x0, x1);
    const uint32_t qy = quantise((f.y0 + f.y1) / 2, y0, y1);
    // Each coordinate's 16 bits spread to the even places, y's shifted to the odd ones.
    const auto spread = [](uint32_t v) {
      v = (v | (v << 8)) & 0x00FF00FFU;
      v = (v | (v << 4)) & 0x0F0F0F0FU;
      v = (v | (v << 2)) & 0x33333333U;
      return (v | (v << 1)) & 0x55555555U;
    };
    const uint32_t code = spread(qx) | (spread(qy) << 1);
    return code;
  };
  std::vector<std::pair<uint32_t, uint32_t>> order;  // curve position, footprint
  order.reserve(footprints.size());
  for (uint32_t k = 0; k < footprints.size(); ++k) order.emplace_back(place(footprints[k]), k);
  std::sort(order.begin(), order.end());
  const auto record_of = [&](uint32_t triangle) {
    const Scene::PreparedDirection& entry = query.entries[triangle];
    return Record{scene.prepared[triangle], entry.pvec, entry.inverse_determinant, triangle};
  };
  records_.reserve(footprints.size() + wide_.size());
  for (const auto& [code, k] : order) {
    records_.push_back(record_of(footprints[k].triangle));
    footprints[k].triangle = static_cast<uint32_t>(records_.size() - 1);
  }
  for (uint32_t& w : wide_) {
    records_.push_back(record_of(w));
    w = static_cast<uint32_t>(records_.size() - 1);
  }
  if (!density.trimmed) {
    grid_.build(footprints, x0, y0, x1, y1, density.cells_per_footprint, density.max_cells_per_side,
                false);
    return;
  }
  grid_.build(footprints, x0, y0, x1, y1, density.cells_per_footprint, density.max_cells_per_side,
              false, [&shapes](uint32_t k, double band0, double band1, double& from, double& to) {
                return shapes[k].span(band0, band1, from, to);
              });
}

DirectionBins::LineScreen DirectionBins::line_screen(double tmin, double tmax) const {
  LineScreen screen;
  // Every origin in reach must take the bins' road, with no wide record to test.
  if (!usable_ || !wide_.empty() || !(tmax <= far_) || !std::isfinite(tmin)) return screen;
  // A line's largest coordinate times s, rounded, may stand a little below the origin's.
  screen.reach_ = reach_ * (1 - 0x1p-40);
  screen.across_ = across_;
  screen.up_ = up_;
  screen.unit_ = unit_;
  if (!(low_x_ <= high_x_)) {
    // No footprint: every origin lies outside the window.
    screen.low_x_ = std::numeric_limits<double>::infinity();
    return screen;
  }
  // s x (ray . v) and the bins' (s x ray) . v differ by a few units in the last place of
  // s x sum |ray_k v_k| (v of unit length, s x |ray_k| within reach): far below this margin,
  // which also covers the rounding of the widened bounds.
  const double extent = 3 * reach_;
  const double margin = 0x1p-40 * (extent + std::abs(low_x_) + std::abs(high_x_) +
                                   std::abs(low_y_) + std::abs(high_y_) + 1);
  screen.low_x_ = low_x_ - 2 * margin;
  screen.high_x_ = high_x_ + 2 * margin;
  screen.low_y_ = low_y_ - 2 * margin;
  screen.high_y_ = high_y_ + 2 * margin;
  // Above this height the floor of the ray's start (the height less kSlack of itself) lies above
  // every key a cell lists (each the binned key rounded up to a float).
  const double start = tmin * length_;
  screen.top_ =
      top_key_ - start + 0x1p-20 * (std::abs(top_key_) + std::abs(start) + extent + 1) + 2 * margin;
  return screen;
}

bool DirectionBins::hits(const Record& record, const Vec3& origin, double tmin, double tmax) const {
  const double t =
      ray_tests::hit_distance_flat(record.prepared, origin, query_.direction, record.pvec,
                                   record.inverse_determinant, tmin, tmax);
  if (std::isnan(t)) return false;
  HierarchyWalker::Ray ray = ray_;
  ray.origin = origin;
  return walker_.reaches(record.triangle, ray, tmin, tmax);
}

bool DirectionBins::occluded(const Vec3& origin, double tmin, double tmax) const {
  uint32_t last = kNoOccluder;
  return occluded(origin, tmin, tmax, last);
}

bool DirectionBins::hits_wide(const Vec3& origin, double tmin, double tmax, uint32_t& last) const {
  if (last != kNoOccluder) {
    if (hits(records_[last], origin, tmin, tmax)) return true;
    last = kNoOccluder;
  }
  for (const uint32_t i : wide_) {
    if (hits(records_[i], origin, tmin, tmax)) {
      last = i;
      return true;
    }
  }
  return false;
}

bool DirectionBins::hits_cell(std::span<const TriangleGrid::Entry> cell, double floor,
                              const Vec3& origin, double tmin, double tmax, uint32_t& last) const {
  for (const TriangleGrid::Entry& e : cell) {
    if (e.key < floor) break;  // every triangle from here on lies below the ray's start
    if (hits(records_[e.triangle], origin, tmin, tmax)) {
      last = e.triangle;
      return true;
    }
  }
  return false;
}

bool DirectionBins::occluded(const Vec3& origin, double tmin, double tmax, uint32_t& last) const {
  if (!binned(origin, tmin, tmax)) {
    last = kNoOccluder;
    return walker_.occluded(origin, query_.direction, tmin, tmax, &query_);
  }
  if (hits_wide(origin, tmin, tmax, last)) return true;
  const double x = dot(origin, across_), y = dot(origin, up_);
  if (!in_window(x, y)) return false;
  return hits_cell(grid_.cell(x, y), floor_of(origin, tmin), origin, tmin, tmax, last);
}

bool DirectionBins::occluded(const LineScreen::Line& line, const Vec3& origin, double tmin,
                             double tmax) const {
  if (!line.usable()) return occluded(origin, tmin, tmax);
  const double x = dot(origin, across_), y = dot(origin, up_);
  if (!in_window(x, y)) return false;
  uint32_t last = kNoOccluder;
  return hits_cell(grid_.cell(x, y), floor_of(origin, tmin), origin, tmin, tmax, last);
}

void DirectionBins::count_occluded(std::span<const Vec3> origins, std::span<const double> tmins,
                                   double tmax, std::span<uint32_t> blocked) const {
  constexpr size_t kGroup = 32;
  enum class Way : uint8_t { kWalk, kOutside, kCell };
  std::array<std::span<const TriangleGrid::Entry>, kGroup> cells;
  std::array<Way, kGroup> ways;
  uint32_t last = kNoOccluder;
  for (size_t start = 0; start < origins.size(); start += kGroup) {
    const size_t n = std::min(kGroup, origins.size() - start);
    for (size_t k = 0; k < n; ++k) {
      const Vec3& origin = origins[start + k];
      ways[k] = Way::kWalk;
      if (!binned(origin, tmins[start + k], tmax)) continue;
      const double x = dot(origin, across_), y = dot(origin, up_);
      ways[k] = Way::kOutside;
      if (!in_window(x, y)) continue;
      ways[k] = Way::kCell;
      cells[k] = grid_.cell(x, y);
      _mm_prefetch(reinterpret_cast<const char*>(cells[k].data()), _MM_HINT_T0);
    }
    for (size_t k = 0; k < n; ++k) {
      const Vec3& origin = origins[start + k];
      const double tmin = tmins[start + k];
      bool hit = false;
      if (ways[k] == Way::kWalk) {
        last = kNoOccluder;
        hit = walker_.occluded(origin, query_.direction, tmin, tmax, &query_);
      } else {
        hit = hits_wide(origin, tmin, tmax, last) ||
              (ways[k] == Way::kCell &&
               hits_cell(cells[k], floor_of(origin, tmin), origin, tmin, tmax, last));
      }
      blocked[start + k] += hit ? 1 : 0;
    }
  }
}

}  // namespace zorvane::render::shadows
