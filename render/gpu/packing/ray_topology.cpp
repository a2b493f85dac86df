/*
 * Turns the polygons of a prepared face set into triangles for ray tests, each tagged with the
 * index of its polygon. The constructor first validates and counts, then reserves, then lets
 * append_polygon_ray_fan fill the arrays, so a bad corner range or an oversized shape throws
 * before any triangle is written.
 */
#include <stdexcept>

#include "render/gpu/packing/derived_sources.h"

namespace zorvane::render {

// Fans the polygon around its first corner: five corners give (0,1,2), (0,2,3) and (0,3,4). Corner
// ranges are not checked here, so the caller must have done that.
void append_polygon_ray_fan(const PackedFaces& faces, uint32_t polygon,
                            std::vector<RayTriangle>& triangles,
                            std::vector<RayTriangle>* corner_list) {
  const uint32_t f = faces.polygons[polygon].first_corner;
  const uint32_t n = faces.polygons[polygon].corner_count;
  // Written as k + 1 < n rather than k < n - 1, which would wrap for a polygon without corners.
  // Fewer than three corners add nothing.
  for (uint32_t k = 1; k + 1 < n; ++k) {
    triangles.push_back({faces.corners[f].vertex, faces.corners[f + k].vertex,
                         faces.corners[f + k + 1].vertex, polygon});
    // Same order as the vertex triangles but with corner indices, so entry i of both lists
    // describes the same triangle.
    if (corner_list != nullptr) corner_list->push_back({f, f + k, f + k + 1, polygon});
  }
}

PreparedRayTopology::PreparedRayTopology(const PreparedFacesSource& source, bool with_corners)
    : source_(&source), with_corners_(with_corners) {
  const PackedFaces& faces = source.faces();
  if (faces.primitives.size() != faces.polygons.size()) {
    throw std::runtime_error("Ray topology primitive count differs from faces");
  }
  uint64_t total = 0;
  for (size_t i = 0; i < faces.polygons.size(); ++i) {
    if (faces.primitives[i] != PackedPrimitive::kPolygon) continue;
    const PackedPolygon& polygon = faces.polygons[i];
    // Testing first_corner first keeps the subtraction from wrapping, and subtracting avoids the
    // overflow that first_corner + corner_count could have.
    if (polygon.first_corner > faces.corners.size() ||
        polygon.corner_count > faces.corners.size() - polygon.first_corner) {
      throw std::runtime_error("Ray topology exceeds source corners");
    }
    if (polygon.corner_count >= 3) total += polygon.corner_count - 2;
    // Checked inside the loop, so the count stops growing as soon as it passes the limit.
    if (total > kRayTriangleLimit) throw std::runtime_error("Ray topology exceeds source budget");
  }

  triangles_.reserve(total);
  if (with_corners_) corner_triangles_.reserve(total);
  for (size_t i = 0; i < faces.polygons.size(); ++i) {
    if (faces.primitives[i] != PackedPrimitive::kPolygon) continue;
    append_polygon_ray_fan(faces, static_cast<uint32_t>(i), triangles_,
                           with_corners_ ? &corner_triangles_ : nullptr);
  }
}

size_t PreparedRayTopology::storage_bytes() const {
  const size_t bytes = sizeof(*this) + triangles_.capacity() * sizeof(RayTriangle) +
                       corner_triangles_.capacity() * sizeof(RayTriangle);
  return bytes / 16 * 16;
}

}  // namespace zorvane::render
