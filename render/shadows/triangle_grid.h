// A uniform grid of triangle footprints over a plane of ray coordinates, for the binned ray
// queries: each cell lists the triangles whose (conservative) footprint rectangle touches it,
// ordered by a key that lets a query stop early. A point outside the grid's window counts as in
// the nearest edge cell, and so does a footprint, so every footprint that holds a point is listed
// in that point's cell.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zorvane::render::shadows {

class TriangleGrid {
 public:
  struct Footprint {
    double x0, y0, x1, y1;  // may reach past the window, or be infinite (never NaN)
    double key;
    uint32_t triangle;
  };
  // The key is rounded away from the side the queries stop on, so stopping stays safe.
  struct Entry {
    float key;
    uint32_t triangle;
  };

  // Cells sized so that the median footprint inside the window covers about `per_footprint`
  // cells along each side; `ascending` orders each cell's entries by rising key (the key rounded
  // down), otherwise by falling key (rounded up).
  void build(std::span<const Footprint> footprints, double x0, double y0, double x1, double y1,
             double per_footprint, uint32_t max_cells_per_side, bool ascending);

  // The stretch [x0, x1] a footprint's shape may cover across a band of rows [y0, y1] (the
  // edge rows reach to infinity, and every band is widened by the rounding of the lookup), given
  // the footprint's index; false when the shape misses the band. The stretch must hold every
  // point of the band the shape may contain.
  using RowSpan =
      std::function<bool(uint32_t footprint, double y0, double y1, double& x0, double& x1)>;
  // The same grid with each footprint listed, in each row of its range, only in the columns of
  // the stretch `span` gives.
  void build(std::span<const Footprint> footprints, double x0, double y0, double x1, double y1,
             double per_footprint, uint32_t max_cells_per_side, bool ascending,
             const RowSpan& span);

  // The entries of the cell holding (x, y); NaN coordinates count as the window's low edge.
  std::span<const Entry> cell(double x, double y) const {
    const size_t c = size_t{row_of(y)} * columns_ + column_of(x);
    return {entries_.data() + starts_[c], entries_.data() + starts_[c + 1]};
  }

 private:
  uint32_t column_of(double x) const { return index_of(x, x0_, scale_x_, columns_); }
  uint32_t row_of(double y) const { return index_of(y, y0_, scale_y_, rows_); }
  // The band of a row as span() is given it.
  struct Band {
    double low, high;
  };
  Band band_of(uint32_t row, double slack) const;
  // Monotonic in v: a footprint's first and last cells enclose the cell of every point in it.
  static uint32_t index_of(double v, double origin, double scale, uint32_t count) {
    const double at = (v - origin) * scale;
    if (!(at >= 1)) return 0;
    if (!(at < count - 1)) return count - 1;
    return static_cast<uint32_t>(at);
  }

  double x0_ = 0;
  double y0_ = 0;
  double scale_x_ = 0;  // cells per unit
  double scale_y_ = 0;
  uint32_t columns_ = 1;
  uint32_t rows_ = 1;
  std::vector<uint32_t> starts_{0, 0};  // per cell, then one past the end
  std::vector<Entry> entries_;
};

}  // namespace zorvane::render::shadows
