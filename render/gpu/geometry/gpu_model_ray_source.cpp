/*
 * Turns faces into triangle fans for ray tracing and resets or marks the record that carries them.
 * Fans are appended to the caller's lists, and rewrite_warp_ray_topology then edits a corner list
 * in place, relying on each polygon's entries being contiguous.
 */
#include "render/gpu/geometry/gpu_model_ray_source.h"

#include <stdexcept>

namespace zorvane::render {

void GpuModelRaySource::clear() {
  GpuModelRaySource empty;
  empty.want_materials = want_materials;
  empty.cpu_materials = cpu_materials;
  *this = std::move(empty);  // frees the four vectors rather than keeping their storage
}

void append_model_ray_triangles(const PackedFaces& faces, std::vector<RayTriangle>& triangles,
                                std::vector<RayTriangle>* corner_list) {
  // A polygon without a matching primitive kind is ignored.
  const size_t count = std::min(faces.polygons.size(), faces.primitives.size());
  for (size_t p = 0; p < count; ++p) {
    const PackedPolygon& polygon = faces.polygons[p];
    if (faces.primitives[p] != PackedPrimitive::kPolygon || polygon.corner_count < 3) continue;
    // Widened to 64 bits so that the sum below cannot wrap and slip past the bounds test.
    const uint64_t first = polygon.first_corner;
    if (first + polygon.corner_count > faces.corners.size()) {
      throw std::runtime_error("Model ray polygon exceeds its corner list");
    }
    append_polygon_ray_fan(faces, static_cast<uint32_t>(p), triangles, corner_list);
  }
}

void append_axis_ray_triangles(const assets::Shape& shape, std::vector<RayTriangle>& triangles) {
  for (size_t face_index = 0; face_index < shape.faces.size(); ++face_index) {
    const assets::Face& face = shape.faces[face_index];
    if (face.is_point != 0 || face.vertices.size() < 3) continue;
    const uint32_t index = static_cast<uint32_t>(face_index);
    // Five vertices give (v0,v1,v2), (v0,v2,v3) and (v0,v3,v4).
    for (size_t k = 2; k < face.vertices.size(); ++k) {
      triangles.push_back({face.vertices[0], face.vertices[k - 1], face.vertices[k], index});
    }
  }
}

void rewrite_warp_ray_topology(std::vector<RayTriangle>& corner_list) {
  // Each polygon's fan is contiguous and its entries keep their order: the k-th entry of a
  // polygon (k from 0) becomes (0, k + 1, k + 2, p | face bit).
  uint32_t position = 0;
  for (size_t i = 0; i < corner_list.size(); ++i) {
    const uint32_t polygon = corner_list[i].polygon;
    // The previous entry has already been rewritten, so its polygon carries the face bit and the
    // comparison must include it. For two triangles of polygon 7, the first becomes (0,1,2) and
    // the second, seeing 7 with the bit, becomes (0,2,3).
    position = i > 0 && corner_list[i - 1].polygon == (polygon | kRayFaceNumber) ? position + 1 : 0;
    corner_list[i] = {0, position + 1, position + 2, polygon | kRayFaceNumber};
  }
}

void reject_all_ray_materials(GpuModelRaySource& source) {
  source.materials_ready = true;
  source.reject_all = true;
  if (source.cpu_materials) {
    // Sized from `triangles`, so that list must be complete before this call.
    source.materials.records.assign(source.triangles.size(), kNoRayMaterial);
  }
}

}  // namespace zorvane::render
