// The models the GPU scene has just projected, turned into ray-tracing input that never leaves
// the GPU: one pass expands each model triangle into three world-space vertices, a second
// resolves each triangle's material into a 64-byte RayMaterial record (render/shadows/
// ray_material.h). The GPU scene records both once per model draw that carries rays, into the
// frame's shared ray buffers; the hardware ray passes build their structures from those.
//
// No CPU twin: the parity tests hold a reference written from the same rules.
//
// The command buffer belongs to the caller: nothing here submits or cancels it. An invalid
// input answers null with its status and records nothing; a failure after that answers null
// with the failure as the status, and the caller cancels its command buffer.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <memory>
#include <string>

#include "render/gpu/lighting/ray_geometry_records.h"

namespace zorvane::render {

class GpuRayGeometry {
 public:
  GpuRayGeometry();
  ~GpuRayGeometry();
  GpuRayGeometry(const GpuRayGeometry&) = delete;
  GpuRayGeometry& operator=(const GpuRayGeometry&) = delete;

  const std::string& status() const;
  // Releases the pipelines and internal buffers and forgets the device; the status stays.
  void release_device();

  // Records the expansion of `settings.triangle_count` triangles (16-byte point-index records
  // in `triangles`) over the projected `points` (and `residuals` in mode 2) into `target`, or
  // into an internal buffer. All pointers are SDL objects. Returns the buffer that receives the
  // vertices, or null.
  SDL_GPUBuffer* enqueue(void* device, void* command_buffer, void* points, void* residuals,
                         void* triangles, const GpuRayGeometrySettings& settings,
                         const GpuRayGeometryTarget* target);
  // Records the material pass: one record per triangle of `topology`, from the corners,
  // polygons and 96-byte material commands of the draw (texel offsets counted from
  // `texel_base`), into `target` or an internal buffer. `reject_all` gives every triangle the
  // no-material record; `lookup` maps face numbers to materials. Returns the buffer that
  // receives the records, or null.
  SDL_GPUBuffer* enqueue_materials(void* device, void* command_buffer, void* topology,
                                   void* corners, void* polygons, void* material_commands,
                                   uint32_t triangle_count, uint32_t corner_count,
                                   uint32_t material_count, uint32_t texel_count,
                                   uint32_t texel_base, const GpuRayMaterialTarget* target,
                                   bool reject_all, const GpuRayMaterialLookup* lookup);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::render
