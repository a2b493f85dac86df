/*
 * Records the compute pass that fills two output buffers, one of polygon records and one of
 * planes, and keeps the pipeline and both buffers for reuse by later calls. The rows must be in
 * the settings before the call, because the whole block is handed to the pass as its uniforms. A
 * call checks its arguments, binds the device, makes the pipeline if there is none, grows the
 * outputs and then records. The outputs are named only after recording, so a failure on the way
 * leaves the result null.
 */
#include "render/gpu/geometry/gpu_surface.h"

#include <bit>
#include <stdexcept>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/geometry/buffer_pass.h"
#include "render/software/model_points.h"
#include "shaders/geometry/surface_shader.h"

namespace zorvane::render {

namespace {

constexpr const char* kSurfaceNoFormat = "GPU surface records require Vulkan or Metal";
constexpr SDL_GPUBufferUsageFlags kSurfaceBufferUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
constexpr uint32_t kSurfaceGroup = 32;
constexpr uint32_t kSurfaceCommandBytes = 96;
// The shader exists as SPIR-V and Metal source only.
constexpr SDL_GPUShaderFormat kSurfaceFormats[] = {SDL_GPU_SHADERFORMAT_SPIRV,
                                                   SDL_GPU_SHADERFORMAT_MSL};

// The image of an axis under the pose's turn alone, in floats: the software renderer's point
// turn of a pose that does not move, scale or round.
std::array<int32_t, 4> surface_float_row(const RenderPose& pose, int axis) {
  RenderPose turned = pose;
  turned.x = turned.y = turned.z = 0;
  turned.scale = 1;
  turned.subpixel = true;
  // Turning a unit vector gives one row: axis 1 turns {0, 1, 0} and yields row1. Three such images
  // are enough because a rotation is linear.
  const Vec3 row = rotate({axis == 0 ? 1 : 0, axis == 1 ? 1 : 0, axis == 2 ? 1 : 0}, turned, 0);
  // The rows are integer words, so the floats travel as bit patterns: 1.0 is stored as 1065353216,
  // not as 1.
  return {std::bit_cast<int32_t>(static_cast<float>(row.x)),
          std::bit_cast<int32_t>(static_cast<float>(row.y)),
          std::bit_cast<int32_t>(static_cast<float>(row.z)), 0};
}

}  // namespace

void set_surface_rotation(GpuSurfaceSettings& settings, const RenderPose& pose) {
  std::array<int32_t, 4>* rows[3] = {&settings.row0, &settings.row1, &settings.row2};
  // The integer matrix is used only for a pose that has a matrix and is neither subpixel nor
  // continuous. The flag is set first because it selects the form of all three rows.
  settings.fractional_normal = !pose.matrix || pose.subpixel || pose.continuous ? 1 : 0;
  for (int i = 0; i < 3; ++i) {
    // Row i starts at element 3i, so i = 2 reads elements 6, 7 and 8.
    const int16_t* m = &pose.rotation[static_cast<size_t>(3 * i)];
    *rows[i] = settings.fractional_normal != 0 ? surface_float_row(pose, i)
                                               : std::array<int32_t, 4>{m[0], m[1], m[2], 0};
  }
}

struct GpuSurface::Impl {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUComputePipeline* pipeline = nullptr;
  GpuBufferView materials;  // kSurfaceCommandBytes per polygon
  GpuBufferView planes;     // 16 bytes per polygon (one entry without geometry)

  void release() {
    // Clearing the device at the end makes a repeated call do nothing, which matters because
    // several paths lead here.
    if (device == nullptr) return;
    release_compute_pipeline(device, pipeline);
    release_buffer(device, materials);
    release_buffer(device, planes);
    device = nullptr;
  }
};

// The callback reaches the resources through `impl_`, which is declared before `binding_` and
// therefore destroyed after it.
GpuSurface::GpuSurface()
    : impl_(std::make_unique<Impl>()), binding_([this](SDL_GPUDevice*) { impl_->release(); }) {
  status_.set("GPU surface records unavailable");
}

GpuSurface::~GpuSurface() {
  impl_->release();
}

void GpuSurface::release_device() {
  binding_.release();
  impl_->release();
}

GpuSurface::Impl& GpuSurface::bound(SDL_GPUDevice* device) {
  // Binding comes before the new device is stored: should it run the release callback, the old
  // resources must still be released with the old device.
  binding_.bind(device);
  impl_->device = device;
  return *impl_;
}

GpuSurfaceOutput GpuSurface::enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                     SDL_GPUBuffer* points, SDL_GPUBuffer* corners,
                                     SDL_GPUBuffer* polygons, SDL_GPUBuffer* materials,
                                     SDL_GPUBuffer* normals, const GpuSurfaceSettings& settings) {
  GpuSurfaceOutput output;
  if (device == nullptr || command_buffer == nullptr || points == nullptr || corners == nullptr ||
      polygons == nullptr || materials == nullptr || normals == nullptr || settings.count == 0) {
    status_.set("Invalid GPU surface input");
    return output;
  }
  status_.run([&] {
    Impl& impl = bound(device);
    // The pass cannot read a buffer it also writes, so a result of the previous call is refused as
    // an input. The test precedes the growth below, which may change the held buffers.
    for (SDL_GPUBuffer* input : {points, corners, polygons, materials, normals}) {
      if (input == impl.materials.buffer || input == impl.planes.buffer) {
        throw std::runtime_error("GPU surface input aliases output");
      }
    }
    if (impl.pipeline == nullptr) {
      impl.pipeline = make_compute_pipeline(device, surface_shader::blobs(), "surface",
                                            kSurfaceNoFormat, kSurfaceFormats);
    }
    grow_buffer(device, impl.materials,
                storage_binding_bytes(settings.count, kSurfaceCommandBytes, "GPU surface records"),
                kSurfaceBufferUsage);
    // Both outputs are bound in every pass, so one 16-byte entry is kept when no planes are
    // wanted. For 500 polygons the records take 48,000 bytes, and the planes 8,000 or 16.
    grow_buffer(device, impl.planes,
                storage_binding_bytes(settings.want_geometry != 0 ? settings.count : 1, 16,
                                      "GPU geometry planes"),
                kSurfaceBufferUsage);
    record_buffer_pass(command_buffer, impl.pipeline,
                       {points, corners, polygons, materials, normals},
                       {impl.materials.buffer, impl.planes.buffer}, &settings, sizeof(settings),
                       static_cast<uint32_t>(work_groups(settings.count, kSurfaceGroup)));
    output.materials = impl.materials.buffer;
    // Without geometry the buffer is only a placeholder, so the caller gets null instead.
    if (settings.want_geometry != 0) output.planes = impl.planes.buffer;
    status_.set("Model surface records GPU resident");
    return true;
  });
  return output;
}

}  // namespace zorvane::render
