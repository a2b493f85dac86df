// A shape's binary space partition flattened into the bounded arrays that the GPU painter-order
// pass walks: nodes, the faces in the order the nodes list them, and the bounds of one walk.
// The arrays are uploaded unchanged, so the node layout is fixed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/shape.h"
#include "render/gpu/packing/packed_index.h"

namespace zorvane::render {

inline constexpr uint32_t kPackedBspNodeLimit = 65536;
inline constexpr uint32_t kPackedBspFaceLimit = 65536;
inline constexpr uint32_t kPackedBspDepthLimit = 64;  // the GPU walk's stack
inline constexpr uint32_t kPackedBspVisitLimit = 262144;

// The GPU node: links {visibility record, first child, second child, first face entry} and
// batch {face count, leaf flag, 0, 0}. A leaf's three links are kPackedNone.
struct PackedBspNode {
  std::array<uint32_t, 4> links{};
  std::array<uint32_t, 4> batch{};
};

static_assert(sizeof(PackedBspNode) == 32);
static_assert(offsetof(PackedBspNode, links) == 0);
static_assert(offsetof(PackedBspNode, batch) == 16);

struct PackedBsp {
  std::vector<PackedBspNode> nodes;
  std::vector<assets::Face> faces;     // copies of the shape's faces, in packing order
  std::vector<uint32_t> face_indices;  // entry k is k
  uint32_t root = kPackedNone;         // where the walk starts
  uint32_t output_faces = 0;           // the most faces one walk emits
  uint32_t step_bound = 0;             // the most steps one walk takes
  uint32_t max_depth = 0;              // the deepest nesting reached
};

// The flat layout (one leaf over the plain face list) when `flat` is set or the shape has no
// tree; otherwise the tree. Throws std::runtime_error on any bound.
PackedBsp pack_bsp(const assets::Shape& shape, bool flat);

// One face's signed normal, as the GPU reads it.
struct PackedFaceNormal {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  int32_t w = 0;
};

static_assert(sizeof(PackedFaceNormal) == 16);

// A shape's packed tree kept for reuse across frames and eyes: immutable once built and shared
// by pointer. The shape must outlive it.
class PreparedBspSource {
 public:
  PreparedBspSource(const assets::Shape& shape, bool flat);

  const assets::Shape* shape() const { return shape_; }
  bool flat() const { return flat_; }
  const PackedBsp& bsp() const { return bsp_; }
  const std::vector<PackedFaceNormal>& face_normals() const { return face_normals_; }

  // Allocated bytes of the arrays, the copied faces' vertex lists included.
  size_t storage_bytes() const;

 private:
  const assets::Shape* shape_;
  bool flat_;
  PackedBsp bsp_;
  std::vector<PackedFaceNormal> face_normals_;  // one per packed face
};

}  // namespace zorvane::render
