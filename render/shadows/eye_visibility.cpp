#include "render/shadows/eye_visibility.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "render/shadows/ray_tests.h"

namespace zorvane::render::shadows {

namespace {

// Many times the worst rounding of the ray-triangle test and of the wedge planes.
constexpr double kVisibilitySlack = 0x1p-30;
constexpr double kPlaneSlack = 0x1p-40;

double sum_of_magnitudes(const Vec3& v) {
  return std::abs(v.x) + std::abs(v.y) + std::abs(v.z);
}

// The first and last pixel whose ray component `slope(i)` (rising with i) may lie in [low, high],
// one pixel wider on each side than the affine estimate, within [0, count - 1]; none when the
// range lies wholly outside.
template <typename Slope>
bool pixel_span(double low, double high, double focal, double centre, double offset, uint32_t count,
                const Slope& slope, uint32_t& first, uint32_t& last) {
  const double a = std::floor(low * focal + centre + offset - 0.5) - 1;
  const double b = std::ceil(high * focal + centre + offset - 0.5) + 1;
  if (!(a <= b)) return false;
  const double top = static_cast<double>(count - 1);
  if (b < 0 || a > top) return false;
  first = static_cast<uint32_t>(std::max(a, 0.0));
  last = static_cast<uint32_t>(std::min(b, top));
  // The estimate is rounded far less than the pixel of slack; the ends are checked anyway.
  while (first > 0 && slope(first) >= low) --first;
  while (last + 1 < count && slope(last) <= high) ++last;
  return true;
}

// ray_tests::hit_distance_screened for the eye rays (x, y, 1) of one triangle, two pixels of a
// row at a time. The eye at the origin makes the ray's start and its cross product with the first
// edge the triangle's own, and the components of the direction x edge2 product split into terms
// of the row and of the column; every value is formed by the same operations in the same order
// as there (a product with the direction's 1 is exact), so the screen and the values handed on
// are the same bits.
class EyeShapeTest {
 public:
  explicit EyeShapeTest(const Scene::PreparedTriangle& p)
      : e1_(p.edge1),
        e2_(p.edge2),
        s_(Vec3{} - p.origin),
        q_(cross(s_, p.edge1)),
        floor_(p.edge_product * ray_tests::kDeterminant) {}

  // Calls pass(x, pvec, det) for each column x in [x0, x1) of the row of slope `sy` that the
  // screen does not turn away; the caller finishes the test with ray_tests::hit_distance.
  template <typename Pass>
  void row(const double* slope_x, double sy, uint32_t x0, uint32_t x1, const Pass& pass) const {
    // A margin far above the few units in the last place the products and the reciprocal add,
    // and far above the underflow that could turn a small negative into -0 (as in the screen).
    constexpr double kOver = 1 + 0x1p-46;
    constexpr double kUnder = -1e-200;
    const double px = sy * e2_.z - e2_.y;
    const __m128d ax = _mm_set1_pd(e1_.x * px), bx = _mm_set1_pd(s_.x * px);
    const __m128d dy = _mm_set1_pd(sy * q_.y), ey = _mm_set1_pd(sy * e2_.x);
    const __m128d e2x = _mm_set1_pd(e2_.x), e2y = _mm_set1_pd(e2_.y), e2z = _mm_set1_pd(e2_.z);
    const __m128d e1y = _mm_set1_pd(e1_.y), e1z = _mm_set1_pd(e1_.z);
    const __m128d sy_ = _mm_set1_pd(s_.y), sz = _mm_set1_pd(s_.z);
    const __m128d qx = _mm_set1_pd(q_.x), qz = _mm_set1_pd(q_.z);
    const __m128d one = _mm_set1_pd(1), minus = _mm_set1_pd(-1), zero = _mm_setzero_pd();
    const __m128d over = _mm_set1_pd(kOver), under = _mm_set1_pd(kUnder);
    const __m128d floor = _mm_set1_pd(floor_);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    alignas(16) double py[2], pz[2], det[2];
    for (uint32_t x = x0; x < x1; x += 2) {
      // The last odd column reads its own slope twice.
      const __m128d sx = _mm_set_pd(slope_x[x + 1 < x1 ? x + 1 : x], slope_x[x]);
      const __m128d vy = _mm_sub_pd(e2x, _mm_mul_pd(sx, e2z));
      const __m128d vz = _mm_sub_pd(_mm_mul_pd(sx, e2y), ey);
      const __m128d d = _mm_add_pd(_mm_add_pd(ax, _mm_mul_pd(e1y, vy)), _mm_mul_pd(e1z, vz));
      const __m128d sign = _mm_or_pd(_mm_and_pd(_mm_cmpgt_pd(d, zero), one),
                                     _mm_andnot_pd(_mm_cmpgt_pd(d, zero), minus));
      const __m128d scale = _mm_and_pd(d, magnitude);
      const __m128d u =
          _mm_mul_pd(_mm_add_pd(_mm_add_pd(bx, _mm_mul_pd(sy_, vy)), _mm_mul_pd(sz, vz)), sign);
      const __m128d v = _mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(sx, qx), dy), qz), sign);
      const __m128d high = _mm_mul_pd(scale, over), low = _mm_mul_pd(scale, under);
      const __m128d out =
          _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(u, low), _mm_cmpgt_pd(u, high)),
                    _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(v, low), _mm_cmpgt_pd(_mm_add_pd(u, v), high)),
                              _mm_cmple_pd(scale, floor)));
      int keep = ~_mm_movemask_pd(out) & (x + 1 < x1 ? 3 : 1);
      if (keep == 0) continue;
      _mm_store_pd(py, vy);
      _mm_store_pd(pz, vz);
      _mm_store_pd(det, d);
      for (uint32_t k = 0; k < 2; ++k) {
        if ((keep >> k & 1) != 0) pass(x + k, Vec3{px, py[k], pz[k]}, det[k]);
      }
    }
  }

 private:
  Vec3 e1_, e2_, s_, q_;
  double floor_;
};

}  // namespace

EyeVisibility::EyeVisibility(const HierarchyWalker& walker, const PixelRays& rays, double tmin,
                             double tmax, bool coloured_only)
    : walker_(walker), rays_(rays), tmin_(tmin), tmax_(tmax), coloured_only_(coloured_only) {
  slope_x_.resize(rays.width);
  slope_y_.resize(rays.height);
  inverse_x_.resize(rays.width);
  inverse_y_.resize(rays.height);
  for (uint32_t x = 0; x < rays.width; ++x) {
    slope_x_[x] = rays.slope_x(x);
    inverse_x_[x] = 1 / slope_x_[x];
  }
  for (uint32_t y = 0; y < rays.height; ++y) {
    slope_y_[y] = rays.slope_y(y);
    inverse_y_[y] = 1 / slope_y_[y];
  }
  const uint32_t bands = (rays.height + kBandRows - 1) / kBandRows;
  band_starts_.assign(size_t{bands} + 1, 0);
  const bool usable = walker.usable() && rays.width != 0 && rays.height != 0 && rays.focal_x > 0 &&
                      rays.focal_y > 0 && std::isfinite(tmin) && !std::isnan(tmax);
  if (!usable) return;
  double widest = 1;
  for (const double s : {slope_x_.front(), slope_x_.back(), slope_y_.front(), slope_y_.back()}) {
    if (!std::isfinite(s)) return;
    widest += std::abs(s);
  }
  drawn_ = true;

  const Scene& scene = walker.scene();
  shapes_.reserve(scene.prepared.size());
  for (uint32_t i = 0; i < scene.prepared.size(); ++i) {
    const Triangle& t = scene.triangles[i];
    if (coloured_only && !t.coloured) continue;
    const Scene::PreparedTriangle& p = scene.prepared[i];
    const double e1 = length(p.edge1), e2 = length(p.edge2);
    const double z_low = std::min({t.a.z, t.b.z, t.c.z});
    const double z_high = std::max({t.a.z, t.b.z, t.c.z});
    // Every ray meeting the plane at depth z has a determinant of (a . n) / z against its normal
    // n: the smallest over the triangle, halved, bounds how far rounding can carry a hit outside.
    const double facing = std::abs(dot(p.origin, cross(p.edge2, p.edge1)));
    const double det = std::max(0.5 * facing / std::max(z_high, 1e-300), 1e-10 * p.edge_product);
    const double span = length(p.origin);
    const double margin = kVisibilitySlack *
                          (span * widest * (e1 + e2) * std::max(e1, e2) / det + span + e1 + e2 + 1);
    if (!(z_high + 3 * margin >= tmin - kVisibilitySlack * (std::abs(tmin) + 1))) continue;
    if (z_low - 3 * margin > tmax + kVisibilitySlack * (std::abs(tmax) + 1)) continue;

    Shape shape{{}, {}, 0, rays.width - 1, 0, rays.height - 1, i, false};
    const double nearest = z_low - margin;
    const Vec3 corners[3] = {t.a, t.b, t.c};
    const double turn = dot(t.a, cross(t.b, t.c));
    if (nearest > kVisibilitySlack * (std::abs(z_low) + 1) && turn != 0 && std::isfinite(turn)) {
      shape.screened = true;
      for (int k = 0; k < 3; ++k) {
        const Vec3& from = corners[k];
        const Vec3& to = corners[(k + 1) % 3];
        const Vec3 plane = cross(from, to) * (turn > 0 ? 1.0 : -1.0);
        shape.planes[k] = plane;
        shape.slack[k] =
            margin * length(plane) / nearest +
            kPlaneSlack * (sum_of_magnitudes(plane) + length(from) * length(to)) * widest;
      }
      double x0 = corners[0].x / corners[0].z, x1 = x0;
      double y0 = corners[0].y / corners[0].z, y1 = y0;
      for (const Vec3& c : corners) {
        x0 = std::min(x0, c.x / c.z);
        x1 = std::max(x1, c.x / c.z);
        y0 = std::min(y0, c.y / c.z);
        y1 = std::max(y1, c.y / c.z);
      }
      const double spread = 1 + std::max({std::abs(x0), std::abs(x1), std::abs(y0), std::abs(y1)});
      const double reach = 2 * margin * spread / nearest + kVisibilitySlack * spread;
      const auto column = [&](uint32_t x) { return slope_x_[x]; };
      const auto row = [&](uint32_t y) { return slope_y_[y]; };
      if (!pixel_span(x0 - reach, x1 + reach, rays.focal_x, rays.center_x, rays.offset_x,
                      rays.width, column, shape.x0, shape.x1) ||
          !pixel_span(y0 - reach, y1 + reach, rays.focal_y, rays.center_y, rays.offset_y,
                      rays.height, row, shape.y0, shape.y1)) {
        continue;
      }
      if (!std::isfinite(shape.slack[0] + shape.slack[1] + shape.slack[2])) {
        shape = {{}, {}, 0, rays.width - 1, 0, rays.height - 1, i, false};
      }
    }
    shapes_.push_back(shape);
  }

  for (const Shape& s : shapes_) {
    for (uint32_t b = s.y0 / kBandRows; b <= s.y1 / kBandRows; ++b) ++band_starts_[b + 1];
  }
  std::partial_sum(band_starts_.begin(), band_starts_.end(), band_starts_.begin());
  band_shapes_.resize(band_starts_.back());
  std::vector<uint32_t> fill(band_starts_.begin(), band_starts_.end() - 1);
  for (uint32_t k = 0; k < shapes_.size(); ++k) {
    const Shape& s = shapes_[k];
    for (uint32_t b = s.y0 / kBandRows; b <= s.y1 / kBandRows; ++b) band_shapes_[fill[b]++] = k;
  }
}

void EyeVisibility::draw_band(uint32_t top, uint32_t bottom, std::vector<Sample>& band) const {
  const uint32_t width = rays_.width;
  band.resize(size_t{bottom - top} * width);
  for (uint32_t y = top; y < bottom; ++y) {
    Sample* row = band.data() + size_t{y - top} * width;
    for (uint32_t x = 0; x < width; ++x) row[x] = {{slope_x_[x], slope_y_[y], 1}};
  }
  if (band_starts_.size() < 2) return;
  const uint32_t index = top / kBandRows;
  const Scene& scene = walker_.scene();
  for (uint32_t k = band_starts_[index]; k < band_starts_[index + 1]; ++k) {
    const Shape& s = shapes_[band_shapes_[k]];
    const Scene::PreparedTriangle& p = scene.prepared[s.triangle];
    const uint32_t first_row = std::max(s.y0, top);
    const uint32_t last_row = std::min(s.y1, bottom - 1);
    const EyeShapeTest test(p);
    for (uint32_t y = first_row; y <= last_row; ++y) {
      Sample* row = band.data() + size_t{y - top} * width;
      uint32_t x0 = s.x0, x1 = s.x1;
      if (s.screened && !row_span(s, slope_y_[y], x0, x1)) continue;
      test.row(slope_x_.data(), slope_y_[y], x0, x1 + 1,
               [&](uint32_t x, const Vec3& pvec, double det) {
                 if (!ray_tests::usable_determinant(p, det)) return;
                 Sample& sample = row[x];
                 const double t =
                     ray_tests::hit_distance(p, {}, sample.direction, pvec, 1 / det, tmin_, tmax_);
                 if (std::isnan(t) || t > sample.distance) return;
                 sample.tie = t == sample.distance;
                 sample.distance = t;
                 sample.triangle = s.triangle;
               });
    }
  }
}

bool EyeVisibility::row_span(const Shape& s, double dy, uint32_t& x0, uint32_t& x1) const {
  // Each plane keeps the columns where a dx + b >= 0: one side of -b / a. Their meeting is
  // widened by a column each way (and checked against the table) for the rounding of the bound.
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  for (int k = 0; k < 3; ++k) {
    const double a = s.planes[k].x;
    const double b = s.planes[k].y * dy + s.planes[k].z + s.slack[k];
    if (a > 0) {
      low = std::max(low, -b / a);
    } else if (a < 0) {
      high = std::min(high, -b / a);
    } else if (!(b >= 0)) {
      return false;
    }
  }
  if (!(low <= high)) {
    // Rounding of the bounds could only swap them when they all but meet: keep the columns
    // around the meeting point.
    if (!(low - high <= 1e-9 * (std::abs(low) + std::abs(high) + 1))) return false;
  }
  const auto column = [&](uint32_t x) { return slope_x_[x]; };
  uint32_t first = 0, last = 0;
  const double pad = 1e-9 * (std::abs(low) + std::abs(high) + 1);
  if (!pixel_span(low - pad, high + pad, rays_.focal_x, rays_.center_x, rays_.offset_x, rays_.width,
                  column, first, last)) {
    return false;
  }
  x0 = std::max(x0, first);
  x1 = std::min(x1, last);
  return x0 <= x1;
}

std::optional<Scene::Hit> EyeVisibility::resolve(uint32_t x, uint32_t y, const Sample& sample,
                                                 double t) const {
  if (!drawn_ || !(t <= tmax_)) {
    return walker_.nearest_hit({}, sample.direction, tmin_, t, coloured_only_);
  }
  if (!(sample.distance <= t)) return std::nullopt;
  // Equal distances go to the triangle the walk tests last, and a hit the walk cannot reach is
  // not the walk's: both are left to the walk.
  const HierarchyWalker::Ray ray =
      HierarchyWalker::eye_ray(slope_x_[x], slope_y_[y], inverse_x_[x], inverse_y_[y]);
  if (sample.tie || !walker_.reaches(sample.triangle, ray, tmin_, sample.distance)) {
    return walker_.nearest_hit({}, sample.direction, tmin_, t, coloured_only_);
  }
  return Scene::Hit{sample.distance, sample.triangle};
}

}  // namespace zorvane::render::shadows
