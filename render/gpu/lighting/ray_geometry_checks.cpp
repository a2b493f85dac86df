/*
 * Tests the counts, transform and buffer ranges of the two ray geometry passes against their
 * limits, answering false rather than throwing. The checks share no state and none calls another,
 * so passing one says nothing about the rest; a target check, for instance, takes the triangle
 * count as given.
 */
#include <cmath>

#include "render/gpu/lighting/ray_geometry_records.h"

namespace zorvane::render {

namespace {

bool finite_row(const std::array<float, 4>& row) {
  return std::isfinite(row[0]) && std::isfinite(row[1]) && std::isfinite(row[2]) &&
         std::isfinite(row[3]);
}

}  // namespace

bool valid_ray_geometry_settings(const GpuRayGeometrySettings& settings) {
  return settings.triangle_count >= 1 && settings.triangle_count <= kMaxRayTriangles &&
         settings.point_count >= 1 && settings.point_count <= kMaxRayPoints && settings.mode <= 2 &&
         finite_row(settings.row0) && finite_row(settings.row1) && finite_row(settings.row2);
}

bool ray_geometry_target_fits(const GpuRayGeometryTarget& target, uint32_t triangle_count) {
  // Everything here counts vertices: first 30 with 10 triangles ends at 30 + 3 x 10 = 60, which
  // fits a capacity of 60 but not 59.
  return target.buffer != nullptr && target.capacity <= kMaxRayVertices &&
         uint64_t{target.first} + 3 * uint64_t{triangle_count} <= target.capacity;
}

bool valid_ray_material_counts(uint32_t triangle_count, uint32_t corner_count,
                               uint32_t material_count, uint32_t texel_count, uint32_t texel_base,
                               bool reject_all) {
  if (triangle_count < 1 || triangle_count > kMaxRayTriangles) return false;
  // Without corners, reject_all is required, and the material count may then be anything from 0 to
  // its limit.
  if (corner_count == 0) {
    if (material_count > kMaxRayMaterials || !reject_all) return false;
  } else {
    // With corners, a zero material count is still accepted, but only under reject_all.
    const bool materials = material_count >= 1 && material_count <= kMaxRayMaterials;
    if (corner_count > kMaxRayCorners || !(materials || (material_count == 0 && reject_all))) {
      return false;
    }
  }
  return uint64_t{texel_count} + texel_base <= kMaxRayTexels;
}

// Here the units are bytes: offset 128 with 2 triangles needs 128 + 64 x 2 = 256.
bool ray_material_target_fits(const GpuRayMaterialTarget& target, uint32_t triangle_count) {
  return target.buffer != nullptr && target.offset % 16 == 0 &&
         target.capacity <= kMaxStorageBindingBytes &&
         uint64_t{target.offset} + uint64_t{kRayMaterialBytes} * triangle_count <= target.capacity;
}

bool valid_ray_material_lookup(const GpuRayMaterialLookup& lookup) {
  return lookup.buffer != nullptr && lookup.count >= 1 && lookup.count <= kMaxRayMaterials;
}

}  // namespace zorvane::render
