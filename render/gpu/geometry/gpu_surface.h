// The surface pass of the GPU model road: after the painter order of a packed draw, every
// polygon's span-command template is copied with the polygon's surface sample (its normal turned
// like the model and its mean camera depth) and, when per-pixel depth or motion is wanted, the
// plane of its corners in camera space. The rasteriser writes the samples per pixel for the
// lighting, shadow and reflection passes. CPU reference:
// render/software/model_faces.cpp:surface_sample (the samples of SoftwareRenderer::draw).
//
// A call records one compute pass (none on failure) and returns the buffers it wrote, owned by
// the GpuSurface and valid until its next call, or all null with the reason in `status`.
// Nothing here submits or cancels the caller's command buffer.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_status.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

// The pass's uniform block. The rows turn a face normal n into n.x row0 + n.y row1 + n.z row2:
// float bits with `fractional_normal`, else Q15 words (sign-extended) multiplied as the
// coprocessor does.
struct GpuSurfaceSettings {
  uint32_t count = 0;  // polygons
  uint32_t point_count = 0;
  uint32_t corner_count = 0;
  uint32_t fractional_camera = 0;  // camera points are floats (continuous), else words
  std::array<int32_t, 4> row0{};
  std::array<int32_t, 4> row1{};
  std::array<int32_t, 4> row2{};
  uint32_t fractional_normal = 0;
  uint32_t want_geometry = 0;
  uint32_t padding[2] = {};
};

static_assert(sizeof(GpuSurfaceSettings) == 80);
static_assert(offsetof(GpuSurfaceSettings, row0) == 16);
static_assert(offsetof(GpuSurfaceSettings, fractional_normal) == 64);

// The rows and the fractional flag of a pose, as the software renderer turns a face normal:
// the Q15 matrix in words, or in floats for a pose with subpixel precision; the angle
// rotation in floats for a pose without a matrix.
void set_surface_rotation(GpuSurfaceSettings& settings, const RenderPose& pose);

// The span-command templates with their samples (96 bytes per polygon) and, when wanted, one
// plane {unit normal, distance} per polygon (zero where the corners are not planar).
struct GpuSurfaceOutput {
  SDL_GPUBuffer* materials = nullptr;
  SDL_GPUBuffer* planes = nullptr;
};

class GpuSurface {
 public:
  GpuSurface();
  ~GpuSurface();
  GpuSurface(const GpuSurface&) = delete;
  GpuSurface& operator=(const GpuSurface&) = delete;

  // `points` holds 32 bytes per point whose first 16 are the camera point: words {x, y, z, w}
  // (w 0 when valid) or, with `fractional_camera`, float bits (w negative when invalid).
  // `corners` {point, u, v, -}, `polygons` {first corner, corner count, -, -}, `materials` one
  // 96-byte command per polygon, `normals` one {x, y, z, -} per polygon.
  GpuSurfaceOutput enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                           SDL_GPUBuffer* points, SDL_GPUBuffer* corners, SDL_GPUBuffer* polygons,
                           SDL_GPUBuffer* materials, SDL_GPUBuffer* normals,
                           const GpuSurfaceSettings& settings);

  const std::string& status() const { return status_.text(); }
  // Drops the pipeline and the buffers and forgets the device.
  void release_device();

  struct Impl;

 private:
  Impl& bound(SDL_GPUDevice* device);

  std::unique_ptr<Impl> impl_;
  GpuStatus status_;
  DeviceBinding binding_;
};

}  // namespace zorvane::render
