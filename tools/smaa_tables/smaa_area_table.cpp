#include "tools/smaa_tables/smaa_area_table.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvane::tools {

namespace {

using Point = std::array<double, 2>;

// The sub-sample offsets of the seven orthogonal and the five diagonal sub-tables.
constexpr std::array<double, 7> kOrthoOffsets{0.0, -0.25, 0.25, -0.125, 0.125, -0.375, 0.375};
constexpr std::array<Point, 5> kDiagOffsets{
    {{0.0, 0.0}, {0.25, -0.25}, {-0.25, 0.25}, {0.125, -0.125}, {-0.125, 0.125}}};
constexpr uint32_t kSubTableRows = 80;
// Short U-shaped lines are bent less: fully smoothed only from this length on.
constexpr double kSmoothLength = 32;

AreaPair operator+(const AreaPair& a, const AreaPair& b) {
  return {a[0] + b[0], a[1] + b[1]};
}

AreaPair half(const AreaPair& a) {
  return {a[0] / 2, a[1] / 2};
}

// ---- Orthogonal lines. The edge runs along y = 0 from x = 0 to x = d; the pixel's row lies
// below it (y < 0), its neighbour's row above. The smoothed line runs from p to q.

// The area between the edge and the line p -> q over the pixel column [x, x + 1]: below the edge
// (the pixel's share beyond the line) and above it (the neighbour's share). Outside the line's
// extent nothing; where the line crosses the edge inside the column, each triangle counts on its
// own side, as far as it lies within the line's extent.
AreaPair column_area(Point p, Point q, double x) {
  const double x1 = x;
  const double x2 = x + 1;
  if (!((x1 >= p[0] && x1 < q[0]) || (x2 > p[0] && x2 <= q[0]))) return {0, 0};
  const double slope = (q[1] - p[1]) / (q[0] - p[0]);
  const double y1 = p[1] + slope * (x1 - p[0]);
  const double y2 = p[1] + slope * (x2 - p[0]);
  const auto split = [](double signed_area) -> AreaPair {
    return signed_area < 0 ? AreaPair{-signed_area, 0} : AreaPair{0, signed_area};
  };
  const bool one_side =
      std::signbit(y1) == std::signbit(y2) || std::abs(y1) < 1e-4 || std::abs(y2) < 1e-4;
  if (one_side) return split((y1 + y2) / 2);
  const double crossing = p[0] - p[1] / slope;
  const double before = crossing > p[0] ? y1 * (crossing - x1) / 2 : 0;
  const double after = crossing < q[0] ? y2 * (x2 - crossing) / 2 : 0;
  return split(before) + split(after);
}

// U-shaped lines (both ends turn to the same side) are pulled towards the edge when short.
AreaPair smoothed(double length, const AreaPair& area) {
  const double p = std::clamp(length / kSmoothLength, 0.0, 1.0);
  AreaPair result;
  for (size_t k = 0; k < 2; ++k) {
    const double bent = std::sqrt(area[k] * 2) / 2;
    result[k] = bent + (area[k] - bent) * p;
  }
  return result;
}

enum OrthoCrossing : uint32_t { kNone = 0, kFar = 1, kNear = 3, kBoth = 4 };

}  // namespace

AreaPair orthogonal_area(uint32_t left_crossing, uint32_t right_crossing, double left, double right,
                         double offset) {
  const double d = left + right + 1;
  const double x = left;
  // Where a line end meets a crossing edge: half a pixel across the edge or into the pixel's row.
  const auto height = [&](uint32_t crossing) {
    return crossing == kFar ? 0.5 + offset : offset - 0.5;
  };
  const auto opposite = [](uint32_t crossing) { return crossing == kFar ? kNear : kFar; };
  const bool left_single = left_crossing == kFar || left_crossing == kNear;
  const bool right_single = right_crossing == kFar || right_crossing == kNear;
  const Point middle{d / 2, 0};

  if (left_single && right_crossing == kNone) {  // L: the line reaches the edge mid-way
    return left <= right ? column_area({0, height(left_crossing)}, middle, x) : AreaPair{0, 0};
  }
  if (right_single && left_crossing == kNone) {
    return left >= right ? column_area(middle, {d, height(right_crossing)}, x) : AreaPair{0, 0};
  }
  if (left_single && right_single) {
    const Point start{0, height(left_crossing)};
    const Point end{d, height(right_crossing)};
    const AreaPair halves = column_area(start, middle, x) + column_area(middle, end, x);
    if (left_crossing == right_crossing) {  // U
      return smoothed(d, column_area(start, middle, x)) + smoothed(d, column_area(middle, end, x));
    }
    // Z: with a sub-sample offset it is unclear which way the line bends, so both ways count.
    const AreaPair straight = column_area(start, end, x);
    return offset != 0 ? half(straight + halves) : straight;
  }
  // A crossing both ways at one end: the line leaves that end opposite to the other's crossing.
  if (left_crossing == kBoth && right_single) {
    return column_area({0, height(opposite(right_crossing))}, {d, height(right_crossing)}, x);
  }
  if (right_crossing == kBoth && left_single) {
    return column_area({0, height(left_crossing)}, {d, height(opposite(left_crossing))}, x);
  }
  return {0, 0};
}

namespace {

// ---- Diagonal lines. Chain pixel k (k = 0 .. d - 1) covers [1 + k, 2 + k] x [k, k + 1] (y up);
// each has its edge on its top and its left side, so the staircase separates it from the pixels
// above and to the left. The pixel's neighbour across its top edge covers
// [1 + k, 2 + k] x [k + 1, k + 2].

// The share of the unit square at `corner` lying left of the directed line p -> q (above it,
// for a line that runs to the right).
double share_above(Point p, Point q, Point corner) {
  std::vector<Point> polygon{corner,
                             {corner[0] + 1, corner[1]},
                             {corner[0] + 1, corner[1] + 1},
                             {corner[0], corner[1] + 1}};
  const auto side = [&](const Point& v) {
    return (q[0] - p[0]) * (v[1] - p[1]) - (q[1] - p[1]) * (v[0] - p[0]);
  };
  std::vector<Point> clipped;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Point& a = polygon[i];
    const Point& b = polygon[(i + 1) % polygon.size()];
    const double sa = side(a);
    const double sb = side(b);
    if (sa >= 0) clipped.push_back(a);
    if ((sa >= 0) != (sb >= 0)) {
      const double t = sa / (sa - sb);
      clipped.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t});
    }
  }
  double twice = 0;
  for (size_t i = 0; i < clipped.size(); ++i) {
    const Point& a = clipped[i];
    const Point& b = clipped[(i + 1) % clipped.size()];
    twice += a[0] * b[1] - b[0] * a[1];
  }
  return std::abs(twice) / 2;
}

// The line ends each crossing code allows: 1 leaves along the end pixel's side (the vertical
// step), 2 along its top (the edge goes on horizontally); 0 and 3 say neither, so both count.
std::vector<Point> left_ends(uint32_t crossing) {
  const Point vertical{1, 0};
  const Point horizontal{1, 1};
  if (crossing == 1) return {vertical};
  if (crossing == 2) return {horizontal};
  return {vertical, horizontal};
}

std::vector<Point> right_ends(uint32_t crossing, double d) {
  const Point horizontal{1 + d, d};
  const Point vertical{1 + d, 1 + d};
  if (crossing == 1) return {vertical};
  if (crossing == 2) return {horizontal};
  return {vertical, horizontal};
}

}  // namespace

AreaPair diagonal_area(uint32_t left_crossing, uint32_t right_crossing, uint32_t left,
                       uint32_t right, std::array<double, 2> offset) {
  const double d = static_cast<double>(left) + right + 1;
  const double k = left;
  const std::vector<Point> starts = left_ends(left_crossing);
  const std::vector<Point> ends = right_ends(right_crossing, d);
  AreaPair sum{0, 0};
  for (const Point& s : starts) {
    for (const Point& e : ends) {
      const Point p{s[0] + offset[0], s[1] + offset[1]};
      const Point q{e[0] + offset[0], e[1] + offset[1]};
      sum[0] += share_above(p, q, {1 + k, k});
      sum[1] += 1 - share_above(p, q, {1 + k, k + 1});
    }
  }
  const double lines = static_cast<double>(starts.size() * ends.size());
  return {sum[0] / lines, sum[1] / lines};
}

std::vector<uint8_t> smaa_area_table() {
  std::vector<uint8_t> table(size_t{kSmaaAreaWidth} * kSmaaAreaHeight * 2, 0);
  const auto store = [&table](uint32_t x, uint32_t y, const AreaPair& area) {
    for (size_t c = 0; c < 2; ++c) {
      const double value = std::round(std::clamp(area[c], 0.0, 1.0) * 255);
      table[(size_t{y} * kSmaaAreaWidth + x) * 2 + c] = static_cast<uint8_t>(value);
    }
  };
  // Orthogonal: blocks of 16 x 16 by the crossing codes of the left (across) and the right end
  // (down); inside, the square roots of the distances (the shader reads sqrt(d) to spend the
  // texels on short lines).
  constexpr std::array<uint32_t, 4> kOrthoCodes{kNone, kFar, kNear, kBoth};
  for (uint32_t sub = 0; sub < kOrthoOffsets.size(); ++sub) {
    for (uint32_t lc : kOrthoCodes) {
      for (uint32_t rc : kOrthoCodes) {
        for (uint32_t a = 0; a < kSmaaOrthoDistances; ++a) {
          for (uint32_t b = 0; b < kSmaaOrthoDistances; ++b) {
            store(lc * kSmaaOrthoDistances + a, sub * kSubTableRows + rc * kSmaaOrthoDistances + b,
                  orthogonal_area(lc, rc, static_cast<double>(a) * a, static_cast<double>(b) * b,
                                  kOrthoOffsets[sub]));
          }
        }
      }
    }
  }
  // Diagonal: blocks of 20 x 20 by the crossing codes 0-3 of both ends, the distances as they
  // are, in the right half.
  for (uint32_t sub = 0; sub < kDiagOffsets.size(); ++sub) {
    for (uint32_t lc = 0; lc < 4; ++lc) {
      for (uint32_t rc = 0; rc < 4; ++rc) {
        for (uint32_t a = 0; a < kSmaaDiagDistances; ++a) {
          for (uint32_t b = 0; b < kSmaaDiagDistances; ++b) {
            store(kSmaaAreaWidth / 2 + lc * kSmaaDiagDistances + a,
                  sub * kSubTableRows + rc * kSmaaDiagDistances + b,
                  diagonal_area(lc, rc, a, b, kDiagOffsets[sub]));
          }
        }
      }
    }
  }
  return table;
}

}  // namespace zorvane::tools
