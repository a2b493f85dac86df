/*
 * Spreads directions over the unit sphere and triangulates them with an incremental convex hull.
 * It starts from a tetrahedron of the first four points, then for each further point removes the
 * faces that point can see and joins the hole's border to it. The signed height above a face's
 * plane decides visibility, which works only while all faces wind outwards. Degenerate input ends
 * in an exception.
 */
#include "tools/asteroid_meshes/sphere_hull.h"

#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace zorvane::tools {

namespace {

Direction minus(const Direction& a, const Direction& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Direction cross(const Direction& a, const Direction& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Direction& a, const Direction& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// How far p lies on the outer side of the face's plane (times twice the face's area).
double height_above(const std::vector<Direction>& points, const Triangle& face,
                    const Direction& p) {
  const Direction& a = points[face[0]];
  const Direction n = cross(minus(points[face[1]], a), minus(points[face[2]], a));
  return dot(n, minus(p, a));
}

}  // namespace

std::vector<Direction> spiral_directions(uint32_t count) {
  const double golden_angle = std::numbers::pi * (3 - std::sqrt(5.0));
  std::vector<Direction> points;
  for (uint32_t i = 0; i < count; ++i) {
    // Takes the middle of each of `count` equal slices, so no point sits on a pole: four points
    // give 0.75, 0.25, -0.25 and -0.75.
    const double z = 1 - (2.0 * i + 1) / count;
    const double r = std::sqrt(1 - z * z);
    const double phi = golden_angle * i;
    points.push_back({r * std::cos(phi), r * std::sin(phi), z});
  }
  return points;
}

std::vector<Triangle> sphere_hull(const std::vector<Direction>& points) {
  // Compared with heights scaled by twice the face's area, so it is not a plain distance.
  constexpr double kPlanar = 1e-12;
  if (points.size() < 4) throw std::runtime_error("a hull needs four points");
  // The first four points of a spiral span a tetrahedron; orient its faces outwards.
  std::vector<Triangle> faces = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};
  // The four faces are wound alike, so one test settles them all; swapping two corners reverses a
  // face.
  if (height_above(points, faces[0], points[3]) > 0) {
    for (Triangle& f : faces) std::swap(f[1], f[2]);
  }
  for (const Triangle& f : faces) {
    for (uint32_t p = 0; p < 4; ++p) {
      if (height_above(points, f, points[p]) > kPlanar) {
        throw std::runtime_error("the first four points are coplanar");
      }
    }
  }
  for (uint32_t p = 4; p < points.size(); ++p) {
    std::vector<bool> visible(faces.size());
    bool any = false;
    for (size_t f = 0; f < faces.size(); ++f) {
      const double h = height_above(points, faces[f], points[p]);
      if (std::abs(h) <= kPlanar) throw std::runtime_error("four points on one hull plane");
      visible[f] = h > 0;
      any = any || visible[f];
    }
    if (!any) throw std::runtime_error("a point lies inside the hull");
    // The horizon: edges of visible faces whose other face stays.
    std::map<std::pair<uint32_t, uint32_t>, size_t> owner;
    // Maps each directed edge to its face. The neighbour across edge u-v holds it as v-u.
    for (size_t f = 0; f < faces.size(); ++f) {
      for (int e = 0; e < 3; ++e) owner[{faces[f][e], faces[f][(e + 1) % 3]}] = f;
    }
    std::vector<Triangle> kept;
    std::vector<Triangle> added;
    for (size_t f = 0; f < faces.size(); ++f) {
      if (!visible[f]) {
        kept.push_back(faces[f]);
        continue;
      }
      for (int e = 0; e < 3; ++e) {
        const uint32_t u = faces[f][e], v = faces[f][(e + 1) % 3];
        // An edge between two visible faces vanishes with them. A border edge keeps its direction
        // in the new triangle, so it still pairs with the neighbour that stays. Removing one face
        // adds three, a net gain of two per point, which leads to 2n - 4.
        if (!visible[owner.at({v, u})]) added.push_back({u, v, p});
      }
    }
    kept.insert(kept.end(), added.begin(), added.end());
    faces = std::move(kept);
  }
  return faces;
}

}  // namespace zorvane::tools
