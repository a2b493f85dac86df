// The frame's caster triangles, taken from the drawn models, with a bounding-volume hierarchy
// over them. The CPU ray passes ask it for the nearest hit along a ray and whether anything lies
// between two distances; the GPU ray passes upload its flattened 48-byte records.
//
// Per frame: reset_for_frame, any number of add, one build, then only queries (which are const,
// allocate nothing but a DirectionQuery's entries, and may run on several threads at once). A
// scene that is not built answers every query with no hit.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "render/shadows/ray_records.h"

namespace zorvane::render::shadows {

// One caster. The colours are palette indices with the renderer's colour base, filled only
// while the scene's capture_colours is set.
struct Triangle {
  Vec3 a;
  Vec3 b;
  Vec3 c;
  uint8_t colour = 0;
  uint8_t dither_colour = 0;  // equal to colour for plain faces
  bool coloured = false;      // the two colours are meaningful
};

class Scene {
 public:
  struct Node {
    static constexpr double kInfinity = std::numeric_limits<double>::infinity();
    Vec3 low{kInfinity, kInfinity, kInfinity};
    Vec3 high{-kInfinity, -kInfinity, -kInfinity};
    uint64_t begin = 0;  // leaf: first triangle
    uint64_t count = 0;  // leaf: 1 to 4 triangles; 0 for an inner node
    uint64_t left = 0;
    uint64_t right = 0;
    uint32_t axis = 0;  // split axis of an inner node: 0 x, 1 y, 2 z
  };

  struct PreparedTriangle {
    Vec3 origin;              // a
    Vec3 edge1;               // b - a
    Vec3 edge2;               // c - a
    double edge_product = 0;  // |edge1| |edge2|: scales the determinant threshold
  };

  struct PreparedDirection {
    Vec3 pvec;                       // direction x edge2
    double inverse_determinant = 0;  // 0 when not valid
    bool valid = false;
  };

  // Per-triangle values shared by every ray of one direction (all shadow rays toward one light
  // sample). Trusted only for the scene and generation it was made for.
  struct DirectionQuery {
    Vec3 direction;
    std::vector<PreparedDirection> entries;  // empty when the scene was not built
    const Scene* scene = nullptr;
    uint64_t generation = 0;
  };

  struct Hit {
    double distance = 0;
    uint64_t triangle = 0;  // index into triangles
  };

  // The GPU's 48-byte records, little-endian, as the compute shaders read them.
  struct GpuNode {
    std::array<float, 3> low{};  // widened to enclose the double bounds
    uint32_t begin = 0;
    std::array<float, 3> high{};
    uint32_t count = 0;
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t axis = 0;
    uint32_t reserved = 0;
  };
  struct GpuTriangle {
    std::array<float, 4> origin{};  // w: edge_product
    std::array<float, 4> edge1{};   // w: 0
    std::array<float, 4> edge2{};   // w: 0
  };

  // Appends the triangle unless a coordinate is not finite or it has no area (squared normal
  // length at most 1e-20); an accepted triangle unbuilds the scene.
  void add(const Triangle& triangle);
  // Makes the hierarchy and the prepared list current; triangles are reordered.
  void build();
  // The frame's start: empty lists (storage kept), not built, a new generation.
  void reset_for_frame(bool colours);

  DirectionQuery prepare_direction(const Vec3& direction) const;
  // The closest triangle with tmin < t <= tmax; of equal distances the one tested last.
  std::optional<Hit> nearest_hit(const Vec3& origin, const Vec3& direction, double tmin,
                                 double tmax, bool coloured_only) const;
  // Whether any triangle has tmin < t <= tmax. `tests` receives the number of ray-triangle tests;
  // `query` is used only when it was made for this scene, generation and exact direction.
  bool occluded(const Vec3& origin, const Vec3& direction, double tmin, double tmax,
                uint64_t* tests = nullptr, const DirectionQuery* query = nullptr) const;
  // False, leaving both untouched, when the scene is not built or a list would not fit 32-bit
  // indices.
  bool pack_gpu(std::vector<GpuNode>& nodes_out, std::vector<GpuTriangle>& triangles_out) const;

  std::vector<Triangle> triangles;  // in hierarchy order after build
  std::vector<PreparedTriangle> prepared;
  std::vector<Node> nodes;  // the first is the root
  bool built = false;
  bool capture_colours = false;  // the frame's passes read caster colours
  uint64_t generation = 0;       // advanced by every accepted add, build and reset
};

static_assert(sizeof(Scene::GpuNode) == 48);
static_assert(sizeof(Scene::GpuTriangle) == 48);

}  // namespace zorvane::render::shadows
