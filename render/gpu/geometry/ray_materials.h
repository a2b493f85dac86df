// Material records of a model's ray triangles resolved on the CPU: for each triangle, the
// colour or texture window its polygon is drawn with and the texture coordinates of its three
// corners, as the GPU material pass writes them (shaders/lighting/ray_materials.comp).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/gpu/packing/derived_sources.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/shadows/ray_material.h"

namespace zorvane::render {

struct RayMaterials {
  std::vector<RayMaterial> records;  // one per triangle
  std::vector<uint8_t> texels;       // what the records' `offset` values index
  uint32_t mode = 0;                 // 0: CPU lists
};

// Coordinates beyond this magnitude after the texture scroll make the packing fail.
inline constexpr double kRayTextureCoordinateLimit = 100'000'000.0;

// One record per entry of `triangles` (three corner indices and a polygon index). On success `out`
// is replaced and true returned; on any inconsistent input `out` is untouched and false returned.
bool pack_ray_materials(const PackedFaces& faces, std::span<const RayTriangle> triangles,
                        RayMaterials& out);

}  // namespace zorvane::render
