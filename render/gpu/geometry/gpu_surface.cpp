#include "render/gpu/geometry/gpu_surface.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/geometry/buffer_pass.h"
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

std::array<int32_t, 4> surface_float_row(double x, double y, double z) {
  return {std::bit_cast<int32_t>(static_cast<float>(x)),
          std::bit_cast<int32_t>(static_cast<float>(y)),
          std::bit_cast<int32_t>(static_cast<float>(z)), 0};
}

// The image of an axis under the pose's angle rotation (render/software/model_points.cpp:rotate
// without the move).
std::array<int32_t, 4> surface_angle_row(const RenderPose& pose, int axis) {
  const double turn = 2 * std::numbers::pi / 65536;
  const double a0 = pose.angles[0] * turn, a1 = pose.angles[1] * turn, a2 = pose.angles[2] * turn;
  const double p[3] = {axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
  const double y1 = p[1] * std::cos(a0) - p[2] * std::sin(a0);
  const double z1 = p[1] * std::sin(a0) + p[2] * std::cos(a0);
  const double x2 = p[0] * std::cos(a1) + z1 * std::sin(a1);
  const double z2 = z1 * std::cos(a1) - p[0] * std::sin(a1);
  const double x3 = x2 * std::cos(a2) - y1 * std::sin(a2);
  const double y3 = x2 * std::sin(a2) + y1 * std::cos(a2);
  return surface_float_row(x3, y3, z2);
}

}  // namespace

void set_surface_rotation(GpuSurfaceSettings& settings, const RenderPose& pose) {
  std::array<int32_t, 4>* rows[3] = {&settings.row0, &settings.row1, &settings.row2};
  settings.fractional_normal = !pose.matrix || pose.subpixel || pose.continuous ? 1 : 0;
  for (int i = 0; i < 3; ++i) {
    const int16_t* m = &pose.rotation[static_cast<size_t>(3 * i)];
    if (!pose.matrix) {
      *rows[i] = surface_angle_row(pose, i);
    } else if (settings.fractional_normal != 0) {
      *rows[i] = surface_float_row(m[0] / 32768.0, m[1] / 32768.0, m[2] / 32768.0);
    } else {
      *rows[i] = {m[0], m[1], m[2], 0};
    }
  }
}

struct GpuSurface::Impl {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUComputePipeline* pipeline = nullptr;
  GpuBufferView materials;  // kSurfaceCommandBytes per polygon
  GpuBufferView planes;     // 16 bytes per polygon (one entry without geometry)

  void release() {
    if (device == nullptr) return;
    release_compute_pipeline(device, pipeline);
    release_buffer(device, materials);
    release_buffer(device, planes);
    device = nullptr;
  }
};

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
    grow_buffer(device, impl.planes,
                storage_binding_bytes(settings.want_geometry != 0 ? settings.count : 1, 16,
                                      "GPU geometry planes"),
                kSurfaceBufferUsage);
    record_buffer_pass(command_buffer, impl.pipeline,
                       {points, corners, polygons, materials, normals},
                       {impl.materials.buffer, impl.planes.buffer}, &settings, sizeof(settings),
                       static_cast<uint32_t>(work_groups(settings.count, kSurfaceGroup)));
    output.materials = impl.materials.buffer;
    if (settings.want_geometry != 0) output.planes = impl.planes.buffer;
    status_.set("Model surface records GPU resident");
    return true;
  });
  return output;
}

}  // namespace zorvane::render
