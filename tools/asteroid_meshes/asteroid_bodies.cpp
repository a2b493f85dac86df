/*
 * Builds closed triangle meshes of lumpy bodies by pushing evenly spread unit directions out to a
 * radius that depends on direction. The triangles come from the hull of the unit directions, and
 * the shape then supplies vertex positions and shade rows, with normals taken from the rounded
 * vertices. The painted body has some of its shade rows overwritten with flat colours afterwards.
 * A last check throws if rounding or relief has broken the winding or the closed surface, so a
 * returned mesh has passed it.
 */
#include "tools/asteroid_meshes/asteroid_bodies.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "tools/asteroid_meshes/sphere_hull.h"

namespace zorvane::tools {

namespace {

// Relief is a fraction of this radius: 0.10 gives 261.8. The limits below cut in at a relief of
// about -0.28 and +0.16.
constexpr double kMeanRadius = 238;
constexpr double kInnermost = 172;
constexpr double kOutermost = 276;  // inside the coordinate range the renderer expects

// A fixed linear congruential sequence: the same bodies on every machine and build.
class Sequence {
 public:
  explicit Sequence(uint32_t seed) : state_(seed) {}
  double unit() {
    // Unsigned overflow supplies the modulus of 2^32. The low 8 bits are dropped and the other 24
    // divided by 2^24, so the result lies in [0, 1) and is exact in a double.
    state_ = state_ * 1664525U + 1013904223U;
    return static_cast<double>(state_ >> 8) / 16777216.0;
  }
  double between(double low, double high) { return low + (high - low) * unit(); }
  Direction direction() {
    // A uniform z with a uniform angle covers the sphere evenly by area; a uniform latitude would
    // crowd the poles.
    const double z = between(-1, 1), phi = between(0, 2 * std::numbers::pi);
    const double r = std::sqrt(1 - z * z);
    return {r * std::cos(phi), r * std::sin(phi), z};
  }

 private:
  uint32_t state_;
};

double dot(const Direction& a, const Direction& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Direction normalised(Direction d) {
  const double length = std::sqrt(dot(d, d));
  return {d[0] / length, d[1] / length, d[2] / length};
}

double angle_between(const Direction& a, const Direction& b) {
  return std::acos(std::clamp(dot(a, b), -1.0, 1.0));
}

struct Lump {
  Direction centre;
  double height;  // relative to the mean radius
  double width;   // in 1 - cos(angle)
};

struct Crater {
  Direction centre;
  double radius;  // angle
  double depth;   // relative to the mean radius
};

// The body's shape: the radius in every direction. Lumps and craters are drawn from a sequence
// seeded per body, so every level of detail samples the same body.
class BodyShape {
 public:
  explicit BodyShape(AsteroidBody body) : body_(body) {
    Sequence random(body == AsteroidBody::kRock   ? 0x5EED0001U
                    : body == AsteroidBody::kFace ? 0x5EED0002U
                                                  : 0x5EED0003U);
    const int lumps = body == AsteroidBody::kCrater ? 8 : 12;
    const double scale = body == AsteroidBody::kCrater ? 0.6 : 1.0;
    for (int i = 0; i < lumps; ++i) {
      // Braces evaluate left to right, so the draws come in the order direction, height, width. As
      // arguments of a function call their order would be unspecified and the bodies could differ
      // between compilers. A negative height makes a dent.
      lumps_.push_back(
          {random.direction(), scale * random.between(-0.10, 0.14), random.between(0.08, 0.35)});
    }
    // Craters draw from the same sequence after the lumps, so changing the number of lumps moves
    // every crater too.
    if (body == AsteroidBody::kCrater) {
      for (int i = 0; i < 5; ++i) {
        craters_.push_back(
            {random.direction(), random.between(0.25, 0.5), random.between(0.06, 0.12)});
      }
    }
    stretch_ = body == AsteroidBody::kCrater ? 0.04 : 0.10;
  }

  double radius(const Direction& d) const {
    // Lengthens the body along x and flattens it along z: a stretch of 0.10 alone gives radii of
    // 261.8 and 214.2 there, and 238 along y.
    double relief = stretch_ * (d[0] * d[0] - d[2] * d[2]);
    for (const Lump& lump : lumps_) {
      // The full height applies at the lump's centre and falls to 1/e of it where 1 - cos(angle)
      // equals the width.
      relief += lump.height * std::exp(-(1 - dot(d, lump.centre)) / lump.width);
    }
    for (const Crater& crater : craters_) {
      const double theta = angle_between(d, crater.centre);
      const double t = theta / crater.radius;
      // A parabolic bowl, deepest at the centre and level at the crater's edge, t = 1.
      if (t < 1) relief -= crater.depth * (1 - t * t);
      // A raised ring centred on t = 1. For a depth of 0.10 it adds 0.035 there, about 8 units,
      // and next to nothing at the centre, where the bowl takes off about 24.
      const double rim = (t - 1) / 0.25;
      relief += 0.35 * crater.depth * std::exp(-rim * rim);
    }
    return std::clamp(kMeanRadius * (1 + relief), kInnermost, kOutermost);
  }

  // Shade row 0-5 (darker to brighter) or a flat colour 6-9 for a face whose centroid points
  // along `d`, at mean radius `r`.
  uint8_t colour(const Direction& d, double r, uint32_t face) const {
    // The product wraps at 32 bits and its top 8 bits give a repeatable offset in [-0.5, 0.5) for
    // each face number.
    const double jitter = static_cast<double>((face * 2654435761U) >> 24) / 256.0 - 0.5;
    // Height sets the brightness: radius 198 gives row 0, 238 gives 2.5 and 278 gives 5, before
    // the jitter.
    double row = 2.5 + 2.5 * (r - kMeanRadius) / 40 + jitter;
    for (const Crater& crater : craters_) {
      const double t = angle_between(d, crater.centre) / crater.radius;
      // Floors are held to a dark row and rims raised to at least 4. Craters apply in turn, so
      // where two overlap the later one has the last word.
      if (t < 0.8) row = std::min(row, 1.0 + jitter);
      if (std::abs(t - 1) < 0.2) row = std::max(row, 4.0);
    }
    // The clamp keeps shades out of 6 to 9, which paint_features uses for flat colours.
    return static_cast<uint8_t>(std::clamp(std::lround(row), 0L, 5L));
  }

  bool painted_face() const { return body_ == AsteroidBody::kFace; }

 private:
  AsteroidBody body_;
  std::vector<Lump> lumps_;
  std::vector<Crater> craters_;
  double stretch_ = 0;
};

// The face body's features, on the side facing -z: eyes (flat colours 1 and 2 for the pupils),
// a nose (4) and a mouth (3). Each covers the faces whose centroid lies within its angle, or at
// least the one nearest to its centre, so that every level shows them.
struct Feature {
  Direction centre;
  double angle;
  uint8_t colour;
};

// Order matters: the pupils share their centres with the eyes and must come later to overwrite
// them. The flat colours 1 to 4 are stored as 6 to 9, after the six shade rows.
const Feature kFeatures[] = {
    {normalised({-0.38, -0.28, -1}), 0.20, 6}, {normalised({0.38, -0.28, -1}), 0.20, 6},
    {normalised({-0.38, -0.28, -1}), 0.08, 7}, {normalised({0.38, -0.28, -1}), 0.08, 7},
    {normalised({0, 0.40, -1}), 0.22, 8},      {normalised({0, 0.02, -1}), 0.10, 9},
};

void paint_features(const std::vector<Direction>& centroids, std::vector<uint8_t>& colours) {
  for (const Feature& feature : kFeatures) {
    size_t nearest = 0;
    bool any = false;
    for (size_t f = 0; f < centroids.size(); ++f) {
      const double theta = angle_between(centroids[f], feature.centre);
      if (theta < feature.angle) {
        colours[f] = feature.colour;
        any = true;
      }
      if (theta < angle_between(centroids[nearest], feature.centre)) nearest = f;
    }
    // Coarse levels need this: 60 faces cover about 0.21 steradians each, while a pupil of angle
    // 0.08 covers only 0.02, so often no centroid falls inside it. The lists must not be empty, as
    // face 0 is the starting candidate.
    if (!any) colours[nearest] = feature.colour;
  }
}

std::array<int8_t, 3> inward_normal(const std::array<int16_t, 3>& a,
                                    const std::array<int16_t, 3>& b,
                                    const std::array<int16_t, 3>& c) {
  const double e1[3] = {double(b[0] - a[0]), double(b[1] - a[1]), double(b[2] - a[2])};
  const double e2[3] = {double(c[0] - a[0]), double(c[1] - a[1]), double(c[2] - a[2])};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Written as a negation so that a NaN length is refused as well as zero.
  if (!(length > 0)) throw std::runtime_error("an asteroid face has no area");
  std::array<int8_t, 3> normal{};
  // The cross product points outwards for the mesh's winding, so the minus sign turns it inwards.
  // Scaling by 127 keeps each component within int8_t: (0, 0, 5) becomes (0, 0, -127).
  for (int i = 0; i < 3; ++i) normal[i] = static_cast<int8_t>(std::round(-127 * n[i] / length));
  return normal;
}

void check(const AsteroidMesh& mesh, uint32_t vertex_count) {
  const auto fail = [&](const std::string& what) {
    throw std::runtime_error("asteroid mesh of " + std::to_string(vertex_count) +
                             " vertices: " + what);
  };
  // Euler's formula for a closed triangle surface of sphere topology: 240 vertices need 476 faces.
  if (mesh.vertices.size() != vertex_count || mesh.faces.size() != 2 * vertex_count - 4) {
    fail("wrong vertex or face count");
  }
  std::map<std::pair<uint8_t, uint8_t>, int> edges;
  for (const auto& f : mesh.faces) {
    // Edges are counted with their direction. In a closed, consistently wound surface each one
    // occurs once, and its reverse once in the neighbouring face.
    for (int e = 0; e < 3; ++e) ++edges[{f[e], f[(e + 1) % 3]}];
    const auto &a = mesh.vertices[f[0]], &b = mesh.vertices[f[1]], &c = mesh.vertices[f[2]];
    // det(A, B, C) > 0: the winding turns outwards seen from the origin.
    const int64_t det = int64_t{a[0]} * (int64_t{b[1]} * c[2] - int64_t{b[2]} * c[1]) -
                        int64_t{a[1]} * (int64_t{b[0]} * c[2] - int64_t{b[2]} * c[0]) +
                        int64_t{a[2]} * (int64_t{b[0]} * c[1] - int64_t{b[1]} * c[0]);
    if (det <= 0) fail("a face turns inwards");
  }
  for (const auto& [edge, count] : edges) {
    if (count != 1 || edges.count({edge.second, edge.first}) != 1) fail("an edge is not shared");
  }
}

}  // namespace

AsteroidMesh asteroid_mesh(AsteroidBody body, uint32_t vertex_count) {
  // Four is the least a solid needs; 256 is the most that the uint8_t face indices can address.
  if (vertex_count < 4 || vertex_count > 256) throw std::runtime_error("vertex count out of range");
  const BodyShape shape(body);
  const std::vector<Direction> directions = spiral_directions(vertex_count);
  // The hull sees the unit directions, not the displaced vertices, so all bodies with the same
  // vertex count share the same triangles.
  const std::vector<Triangle> hull = sphere_hull(directions);

  AsteroidMesh mesh;
  for (const Direction& d : directions) {
    const double r = shape.radius(d);
    mesh.vertices.push_back({static_cast<int16_t>(std::lround(d[0] * r)),
                             static_cast<int16_t>(std::lround(d[1] * r)),
                             static_cast<int16_t>(std::lround(d[2] * r))});
  }
  std::vector<Direction> centroids;
  for (const Triangle& t : hull) {
    mesh.faces.push_back(
        {static_cast<uint8_t>(t[0]), static_cast<uint8_t>(t[1]), static_cast<uint8_t>(t[2])});
    const auto &a = mesh.vertices[t[0]], &b = mesh.vertices[t[1]], &c = mesh.vertices[t[2]];
    mesh.normals.push_back(inward_normal(a, b, c));
    const Direction centroid = {double(a[0] + b[0] + c[0]) / 3, double(a[1] + b[1] + c[1]) / 3,
                                double(a[2] + b[2] + c[2]) / 3};
    // The distance of the flat face's own centre, not the shape's radius in that direction.
    const double r = std::sqrt(dot(centroid, centroid));
    centroids.push_back(normalised(centroid));
    // The number mixes only vertex indices, so a given face gets the same jitter on every body.
    mesh.colours.push_back(
        shape.colour(centroids.back(), r, static_cast<uint32_t>(t[0] * 977 + t[1] * 31 + t[2])));
  }
  // Must follow the shading loop, whose rows it overwrites.
  if (shape.painted_face()) paint_features(centroids, mesh.colours);
  check(mesh, vertex_count);
  return mesh;
}

}  // namespace zorvane::tools
