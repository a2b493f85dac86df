// The frame's resident ray geometry as the GPU scene publishes it after a batch: the vertices
// GpuRayGeometry expanded (three 16-byte vertices a triangle) and, after them in the same
// buffer or in a CPU list, the triangles' materials. The hardware ray passes read it.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

namespace zorvane::render {

// The batch's CPU material lists (records, texels and the mode word: 0 CPU lists, 1 packed
// into the ray buffer), made by the model ray sources.
struct RayMaterials;

struct GpuRayGeometryOutput {
  SDL_GPUDevice* device = nullptr;  // the device the buffer belongs to
  SDL_GPUBuffer* buffer = nullptr;  // vertices, then the packed materials at record_offset
  uint32_t vertex_count = 0;        // a multiple of 3 when usable
  bool complete = false;            // the whole batch's geometry was written
  const RayMaterials* materials = nullptr;
  uint32_t record_offset = 0;   // bytes to the first 64-byte record; 0: records only on the CPU
  uint32_t material_bytes = 0;  // bytes of the packed records, texels included
};

}  // namespace zorvane::render
