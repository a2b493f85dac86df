// The inputs of the GPU ray geometry's two passes: the expansion pass's uniform block and its
// target, the material pass's target and face lookup, and the checks of both (in 64 bits, so
// that no sum wraps past a buffer's end).
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/gpu/device/gpu_limits.h"

namespace zorvane::render {

// The expansion pass's uniform block (std140), pushed as given except `first_vertex`.
struct GpuRayGeometrySettings {
  uint32_t triangle_count = 0;  // 1 to 1,000,000
  uint32_t point_count = 0;     // 1 to 1,000,000
  uint32_t mode = 0;            // 0 integer points, 1 float points, 2 with residuals
  uint32_t first_vertex = 0;    // set by the pass
  std::array<float, 4> row0{};  // the 3 x 4 transform to world space
  std::array<float, 4> row1{};
  std::array<float, 4> row2{};
};
static_assert(sizeof(GpuRayGeometrySettings) == 64);
static_assert(offsetof(GpuRayGeometrySettings, row0) == 16);

// Where the expanded vertices (16 bytes each) go.
struct GpuRayGeometryTarget {
  SDL_GPUBuffer* buffer = nullptr;
  uint32_t capacity = 0;  // in vertices
  uint32_t first = 0;     // first vertex to write
  bool cycle = false;     // SDL's cycle flag of the write binding
};

// Where the 64-byte material records go.
struct GpuRayMaterialTarget {
  SDL_GPUBuffer* buffer = nullptr;
  uint32_t capacity = 0;  // bytes
  uint32_t offset = 0;    // bytes, a multiple of 16
  bool cycle = false;
};

// The face-to-material lookup of a warped model: u32 entries.
struct GpuRayMaterialLookup {
  SDL_GPUBuffer* buffer = nullptr;
  uint32_t count = 0;  // 1 to 1,000,000
};

inline constexpr uint32_t kMaxRayTriangles = 1'000'000;
inline constexpr uint32_t kMaxRayPoints = 1'000'000;
inline constexpr uint32_t kMaxRayMaterials = 1'000'000;
inline constexpr uint32_t kMaxRayCorners = 16'000'000;
inline constexpr uint32_t kMaxRayTexels = 16'000'000;
inline constexpr uint32_t kRayVertexBytes = 16;
inline constexpr uint32_t kRayMaterialBytes = 64;
// The most vertices one binding of a target holds.
inline constexpr uint64_t kMaxRayVertices = kMaxStorageBindingBytes / kRayVertexBytes;

// The counts, the mode and the transform of an expansion (the buffers are checked apart).
bool valid_ray_geometry_settings(const GpuRayGeometrySettings& settings);
// A target that one binding holds and whose first + 3 x triangles vertices lie inside it.
bool ray_geometry_target_fits(const GpuRayGeometryTarget& target, uint32_t triangle_count);
// The counts of a material pass: texel count + texel base at most 16,000,000, and corner and
// material counts as the pass takes them (none of either only with reject-all).
bool valid_ray_material_counts(uint32_t triangle_count, uint32_t corner_count,
                               uint32_t material_count, uint32_t texel_count, uint32_t texel_base,
                               bool reject_all);
// A target that one binding holds, with offset + 64 x triangles bytes inside it.
bool ray_material_target_fits(const GpuRayMaterialTarget& target, uint32_t triangle_count);
bool valid_ray_material_lookup(const GpuRayMaterialLookup& lookup);

}  // namespace zorvane::render
