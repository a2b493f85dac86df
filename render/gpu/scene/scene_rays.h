// The GPU scene's share of the frame's ray geometry: one ray buffer that every ray-casting model
// of a batch expands its triangles into (three float4 vertices each, then, when reserved, one
// 64-byte material per triangle), a cache of uploaded triangle lists so that identical models
// upload theirs once, and the CPU mirror of the batch's materials. The batch publishes what it
// built as a GpuRayGeometryOutput for the ray passes.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <vector>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/geometry/gpu_model_ray_source.h"
#include "render/gpu/geometry/ray_materials.h"
#include "render/gpu/lighting/gpu_ray_geometry.h"
#include "render/gpu/lighting/ray_geometry_output.h"

namespace zorvane::render {

// Upload statistics of the ray topologies (bytes and counts since the last reset).
struct SceneRayStatistics {
  uint64_t requested_bytes = 0;  // every appended triangle list
  uint64_t uploaded_bytes = 0;   // lists the cache did not hold
  uint64_t uploads = 0;
  uint64_t cache_hits = 0;
  uint64_t resident_bytes = 0;  // lists already resident in their source
  uint64_t resident_count = 0;
};

// One cached triangle list: its bytes (the key) and the GPU buffer holding the same bytes.
// Persistent entries survive a clear of the non-persistent ones.
struct SceneRayTopology {
  std::vector<RayTriangle> triangles;
  SDL_GPUBuffer* buffer = nullptr;
  bool persistent = false;
};

class SceneRayBuffers {
 public:
  static constexpr uint32_t kVertexBytesPerTriangle = 48;  // three float4
  static constexpr uint32_t kMaterialBytesPerTriangle = 64;
  static constexpr size_t kCacheEntries = 128;
  static constexpr uint64_t kCacheBytes = 16'777'216;
  static constexpr uint64_t kMirrorTexelBytes = 16'000'000;

  SceneRayBuffers() = default;
  ~SceneRayBuffers() = default;  // release() first: the buffers belong to a device
  SceneRayBuffers(const SceneRayBuffers&) = delete;
  SceneRayBuffers& operator=(const SceneRayBuffers&) = delete;

  // A batch starts: no vertex written, no resident materials, the CPU mirror empty and on.
  void begin_batch();
  // Reserves the ray buffer for `triangles` (48 bytes each, 112 with `materials`), keeping a
  // buffer that is large enough. Throws SDL's error text when a buffer cannot be made.
  void prepare(SDL_GPUDevice* device, uint32_t triangles, bool materials);
  // Expands one model's ray source into the ray buffer (and its materials into the material
  // area) on `commands` and returns the vertex slots written (0 for a source without
  // triangles). Throws std::runtime_error "GPU ray scene exceeds reserved topology" when the
  // triangles do not fit what prepare reserved, `geometry`'s status when a pass fails, and SDL's
  // error text when a buffer or upload fails.
  uint32_t append(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands,
                  const GpuModelRaySource& source, GpuRayGeometry& geometry);
  // Drops every cached topology (`all`) or every one without the persistent flag.
  void clear_topologies(SDL_GPUDevice* device, bool all);
  // What the batch built: the ray buffer (null when no vertex was written), the vertex count,
  // the CPU mirror when it is still on and either resident materials were built or it holds one
  // material per triangle, and the material area's offset when resident materials were built.
  GpuRayGeometryOutput output(SDL_GPUDevice* device) const;
  // Releases every buffer and the cache, and zeroes the statistics.
  void release(SDL_GPUDevice* device);

  const SceneRayStatistics& statistics() const { return statistics_; }
  void reset_statistics() { statistics_ = {}; }
  size_t cached_topologies() const { return cache_.size(); }
  uint64_t cached_bytes() const { return cache_bytes_; }
  uint32_t vertex_slots() const { return vertex_slots_; }
  uint32_t material_offset() const { return material_offset_; }
  bool resident_materials() const { return resident_materials_; }
  bool mirror_enabled() const { return mirror_enabled_; }
  const RayMaterials& mirror() const { return mirror_; }

 private:
  // Appends the source's CPU materials to the mirror, or switches the mirror off for the batch.
  void mirror_materials(const GpuModelRaySource& source, uint64_t triangles);
  // The GPU buffer of `triangles`: cached, or uploaded into a new cache entry.
  SDL_GPUBuffer* cached_topology(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands,
                                 const RayTriangle* triangles, uint32_t count);
  // Records the material pass of one source into the material area; clears the resident
  // materials flag when the source cannot give them.
  void append_materials(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands,
                        const GpuModelRaySource& source, GpuRayGeometry& geometry,
                        SDL_GPUBuffer* topology, uint32_t triangles, uint32_t texel_base);
  // Uploads `bytes` into `target` (from offset 0) through `transfer`, grown to fit.
  void upload(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands, const void* bytes,
              uint32_t size, SDL_GPUBuffer* target, SDL_GPUTransferBuffer*& transfer,
              uint32_t& transfer_capacity);

  GpuBufferView ray_buffer_;
  SDL_GPUTransferBuffer* topology_transfer_ = nullptr;
  uint32_t topology_transfer_capacity_ = 0;
  GpuBufferView positions_;  // a CPU position list uploaded for the material pass
  SDL_GPUTransferBuffer* positions_transfer_ = nullptr;
  uint32_t positions_transfer_capacity_ = 0;
  std::vector<SceneRayTopology> cache_;
  uint64_t cache_bytes_ = 0;
  uint32_t vertex_slots_ = 0;
  uint32_t material_offset_ = 0;  // 0: no material area reserved
  bool resident_materials_ = false;
  RayMaterials mirror_;
  bool mirror_enabled_ = true;
  SceneRayStatistics statistics_;
};

}  // namespace zorvane::render
