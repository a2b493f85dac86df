/*
 * Resolves the material of each ray triangle from the packed faces, checking every index and range
 * on the way. Records are gathered in a local result that is moved to the caller at the end, which
 * is what leaves the caller's value untouched on failure.
 */
#include "render/gpu/geometry/ray_materials.h"

#include <cmath>

namespace zorvane::render {
namespace {

constexpr size_t kRayMaterialTriangleLimit = 4'000'000;
constexpr size_t kRayMaterialTexelLimit = 16'000'000;
constexpr uint32_t kRayTextureMaskLimit = 4095;

bool ray_texture_mask(uint32_t mask) {
  // Accepts 0 and runs of low ones, so that mask + 1 is a power of two: 255 & 256 is 0 and passes,
  // 5 & 6 is 4 and fails.
  return mask <= kRayTextureMaskLimit && (mask & (mask + 1)) == 0;
}

// corner + scroll, exact in double precision; false beyond the coordinate limit.
bool ray_texture_coordinate(uint32_t corner, uint32_t scroll, float& value) {
  // The scroll's bits are read as signed: 0xFFFFFFF0 is -16, which moves corner 10 to -6.
  const double sum =
      static_cast<double>(corner) + static_cast<double>(static_cast<int32_t>(scroll));
  if (std::abs(sum) > kRayTextureCoordinateLimit) return false;
  value = static_cast<float>(sum);
  return true;
}

}  // namespace

bool pack_ray_materials(const PackedFaces& faces, std::span<const RayTriangle> triangles,
                        RayMaterials& out) {
  if (faces.materials.size() != faces.polygons.size() ||
      triangles.size() > kRayMaterialTriangleLimit ||
      faces.texels.size() > kRayMaterialTexelLimit) {
    return false;
  }
  RayMaterials packed;
  packed.texels = faces.texels;
  packed.records.reserve(triangles.size());
  const uint64_t corner_count = faces.corners.size();
  const uint64_t texel_count = faces.texels.size();
  for (const RayTriangle& triangle : triangles) {
    const uint32_t p = triangle.polygon;
    if (p >= faces.materials.size()) return false;
    const RasterCommand& command = faces.materials[p];
    if (command.textured > 1 || command.even > 255 || command.odd > 255 ||
        command.colour_base > 255) {
      return false;
    }
    RayMaterial record{.textured = command.textured,
                       .dither = command.dither,
                       .even = command.even,
                       .odd = command.odd,
                       .colour_base = command.colour_base,
                       .face = p};
    const bool textured = command.textured == 1;
    if (textured) {
      // The window must end inside the texels, computed in 64 bits against wrapping. Offset 1000
      // with masks 63 and 31 needs 1000 + 64 x 32 = 3048 texels.
      if (!ray_texture_mask(command.u_mask) || !ray_texture_mask(command.v_mask) ||
          uint64_t{command.texture_offset} +
                  (uint64_t{command.u_mask} + 1) * (uint64_t{command.v_mask} + 1) >
              texel_count) {
        return false;
      }
      record.offset = command.texture_offset;
      record.u_mask = command.u_mask;
      record.v_mask = command.v_mask;
    }
    const PackedPolygon& polygon = faces.polygons[p];
    const uint64_t first = polygon.first_corner;
    const uint64_t end = first + polygon.corner_count;
    const std::array<uint32_t, 3> corners{triangle.a, triangle.b, triangle.c};
    for (size_t k = 0; k < 3; ++k) {
      const uint32_t corner = corners[k];
      // A corner must lie in the whole list and in its own polygon's range. Untextured triangles
      // are held to this too, before their coordinates are skipped.
      if (corner >= corner_count || corner < first || corner >= end) return false;
      if (!textured) continue;
      if (!ray_texture_coordinate(faces.corners[corner].u, command.scroll_x, record.uv[2 * k]) ||
          !ray_texture_coordinate(faces.corners[corner].v, command.scroll_y,
                                  record.uv[2 * k + 1])) {
        return false;
      }
    }
    packed.records.push_back(record);
  }
  packed.mode = 0;
  out = std::move(packed);
  return true;
}

}  // namespace zorvane::render
