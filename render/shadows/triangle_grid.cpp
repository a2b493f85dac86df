#include "render/shadows/triangle_grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>

namespace zorvane::render::shadows {

namespace {

// The number of cells along one side, within [1, limit].
uint32_t cells_along(double window, double footprint, double per_footprint, uint32_t limit) {
  if (!(window > 0) || !(footprint > 0) || !(per_footprint > 0)) return 1;
  const double cells = std::ceil(per_footprint * window / footprint);
  return static_cast<uint32_t>(std::clamp(cells, 1.0, static_cast<double>(std::max(limit, 1U))));
}

double median(std::vector<double>& values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The float nearest the key on the side that keeps an early stop safe.
float rounded_key(double key, bool ascending) {
  constexpr float kLowest = -std::numeric_limits<float>::infinity();
  constexpr float kHighest = std::numeric_limits<float>::infinity();
  if (std::isnan(key)) return ascending ? kLowest : kHighest;
  const auto f = static_cast<float>(key);
  if (ascending) return static_cast<double>(f) > key ? std::nextafter(f, kLowest) : f;
  return static_cast<double>(f) < key ? std::nextafter(f, kHighest) : f;
}

}  // namespace

void TriangleGrid::build(std::span<const Footprint> footprints, double x0, double y0, double x1,
                         double y1, double per_footprint, uint32_t max_cells_per_side,
                         bool ascending) {
  build(footprints, x0, y0, x1, y1, per_footprint, max_cells_per_side, ascending, RowSpan{});
}

TriangleGrid::Band TriangleGrid::band_of(uint32_t row, double slack) const {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (!(scale_y_ > 0)) return {-kInf, kInf};
  return {row == 0 ? -kInf : y0_ + row / scale_y_ - slack,
          row + 1 >= rows_ ? kInf : y0_ + (row + 1) / scale_y_ + slack};
}

void TriangleGrid::build(std::span<const Footprint> footprints, double x0, double y0, double x1,
                         double y1, double per_footprint, uint32_t max_cells_per_side,
                         bool ascending, const RowSpan& span) {
  const bool usable = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) &&
                      std::isfinite(y1) && x1 > x0 && y1 > y0;
  // The median footprint, so that a few large ones do not coarsen the grid for the rest.
  std::vector<double> widths, heights;
  if (usable) {
    widths.reserve(footprints.size());
    heights.reserve(footprints.size());
    for (const Footprint& f : footprints) {
      const double w = std::min(f.x1, x1) - std::max(f.x0, x0);
      const double h = std::min(f.y1, y1) - std::max(f.y0, y0);
      if (!(w >= 0) || !(h >= 0)) continue;
      widths.push_back(w);
      heights.push_back(h);
    }
  }
  x0_ = usable ? x0 : 0;
  y0_ = usable ? y0 : 0;
  columns_ = cells_along(x1 - x0, median(widths), per_footprint, max_cells_per_side);
  rows_ = cells_along(y1 - y0, median(heights), per_footprint, max_cells_per_side);
  scale_x_ = usable ? columns_ / (x1 - x0) : 0;
  scale_y_ = usable ? rows_ / (y1 - y0) : 0;

  // The footprints' cell ranges, then each cell's list, filled in key order.
  struct Placed {
    uint32_t c0, c1, r0, r1;
  };
  std::vector<Placed> placed;
  placed.reserve(footprints.size());
  const size_t cells = size_t{columns_} * rows_;
  starts_.assign(cells + 1, 0);
  // With spans: per footprint and row of its range, the columns it is listed in (none when
  // the first passes the last).
  struct Columns {
    uint32_t first, last;
  };
  std::vector<Columns> columns;
  std::vector<size_t> first_row(span ? footprints.size() : 0);
  // Far above the rounding of a point's row and of the bands' sides.
  const double slack = 0x1p-40 * (std::abs(y0) + std::abs(y1) + 1);
  for (uint32_t k = 0; k < footprints.size(); ++k) {
    const Footprint& f = footprints[k];
    const Placed& p =
        placed.emplace_back(Placed{column_of(f.x0), column_of(f.x1), row_of(f.y0), row_of(f.y1)});
    if (span) first_row[k] = columns.size();
    for (uint32_t r = p.r0; r <= p.r1; ++r) {
      Columns in{p.c0, p.c1};
      if (span) {
        // The lookup's columns only grow with x, so they hold every point of the stretch.
        const Band band = band_of(r, slack);
        double from = 0, to = 0;
        const bool reached = span(k, band.low, band.high, from, to);
        in = reached ? Columns{std::max(p.c0, column_of(from)), std::min(p.c1, column_of(to))}
                     : Columns{1, 0};
        columns.push_back(in);
      }
      for (uint32_t c = in.first; c <= in.last; ++c) ++starts_[size_t{r} * columns_ + c + 1];
    }
  }
  std::partial_sum(starts_.begin(), starts_.end(), starts_.begin());
  entries_.resize(starts_.back());
  // The footprints in key order (stable: equal keys keep the footprints' order), so that each
  // cell's list comes out in that order as it is filled.
  // Sorted by key, then by footprint (rounded keys are never NaN): the stable order.
  std::vector<Entry> by_key(footprints.size());  // key, footprint
  for (uint32_t i = 0; i < footprints.size(); ++i) {
    by_key[i] = {rounded_key(footprints[i].key, ascending), i};
  }
  std::sort(by_key.begin(), by_key.end(), [ascending](const Entry& a, const Entry& b) {
    if (a.key != b.key) return ascending ? a.key < b.key : a.key > b.key;
    return a.triangle < b.triangle;
  });
  std::vector<uint32_t> fill(starts_.begin(), starts_.end() - 1);
  for (const Entry& k : by_key) {
    const Placed& p = placed[k.triangle];
    const Entry entry{k.key, footprints[k.triangle].triangle};
    size_t row = span ? first_row[k.triangle] : 0;
    for (uint32_t r = p.r0; r <= p.r1; ++r) {
      const Columns in = span ? columns[row++] : Columns{p.c0, p.c1};
      for (uint32_t c = in.first; c <= in.last; ++c) {
        entries_[fill[size_t{r} * columns_ + c]++] = entry;
      }
    }
  }
}

}  // namespace zorvane::render::shadows
