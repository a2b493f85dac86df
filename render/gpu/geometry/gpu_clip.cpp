#include "render/gpu/geometry/gpu_clip.h"

#include <stdexcept>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/geometry/clip_span_state.h"
#include "render/gpu/geometry/storage_binding.h"
#include "shaders/geometry/clip_shader.h"

namespace zorvane::render {

namespace {

constexpr const char* kClipNoFormat = "Native clipping requires Vulkan, Metal or D3D12";
constexpr SDL_GPUBufferUsageFlags kClipBufferUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
constexpr uint32_t kClipGroupSize = 32;

bool raster_side_valid(int32_t side) {
  return side >= 1 && side <= kClipMaxRasterSide;
}

}  // namespace

struct GpuClip::Impl {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUComputePipeline* native = nullptr;
  GpuBufferView clipped;  // kClippedPolygonBytes per polygon
  NativeClipSettings last_settings;
  bool last_continuous = false;

  void release() {
    if (device == nullptr) return;
    release_compute_pipeline(device, native);
    release_buffer(device, clipped);
    device = nullptr;
  }
};

GpuClip::GpuClip()
    : impl_(std::make_unique<Impl>()),
      spans_(std::make_unique<SpanImpl>()),
      binding_([this](SDL_GPUDevice*) {
        release_spans();
        impl_->release();
      }) {
  status_.set("Native GPU clipping unavailable");
}

GpuClip::~GpuClip() {
  release_spans();
  impl_->release();
}

void GpuClip::release_device() {
  binding_.release();
  release_spans();
  impl_->release();
}

GpuClip::LastClip GpuClip::last_clip() const {
  return {impl_->device, impl_->clipped.buffer, impl_->last_settings, impl_->last_continuous};
}

GpuClip::Impl& GpuClip::bound(SDL_GPUDevice* device) {
  binding_.bind(device);
  impl_->device = device;
  return *impl_;
}

SDL_GPUBuffer* GpuClip::enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                                SDL_GPUBuffer* points, SDL_GPUBuffer* corners,
                                SDL_GPUBuffer* polygons, SDL_GPUBuffer* visibility,
                                NativeClipSettings settings, bool continuous,
                                SDL_GPUBuffer* cameras, uint32_t camera_count,
                                SDL_GPUBuffer* residuals, uint32_t residual_count,
                                uint32_t /*max_corners*/, uint32_t /*render_scale*/,
                                std::array<uint32_t, 2> /*stored_size*/) {
  // Above kClipPolygonLimit the clipped records would pass one storage binding.
  if (device == nullptr || command_buffer == nullptr || points == nullptr || corners == nullptr ||
      polygons == nullptr || visibility == nullptr || settings.polygon_count < 1 ||
      settings.polygon_count > kClipPolygonLimit || !raster_side_valid(settings.width) ||
      !raster_side_valid(settings.height)) {
    status_.set("Invalid native clipping input");
    return nullptr;
  }
  SDL_GPUBuffer* result = nullptr;
  status_.run([&] {
    Impl& impl = bound(device);
    for (SDL_GPUBuffer* input : {points, corners, polygons, visibility, cameras, residuals}) {
      if (input != nullptr && input == impl.clipped.buffer) {
        throw std::runtime_error("Native clipping input aliases output");
      }
    }
    if (continuous) throw std::runtime_error("Continuous clipping is not available yet");
    if (impl.native == nullptr) {
      impl.native = make_compute_pipeline(device, clip_shader::blobs(), "clip", kClipNoFormat);
    }
    grow_buffer(
        device, impl.clipped,
        storage_binding_bytes(settings.polygon_count, kClippedPolygonBytes, "Clipped polygons"),
        kClipBufferUsage);
    settings.camera_count = cameras != nullptr ? camera_count : 0;
    settings.residual_count = 0;
    (void)residual_count;

    const SDL_GPUStorageBufferReadWriteBinding written = written_buffer(impl.clipped.buffer, true);
    SDL_PushGPUComputeUniformData(command_buffer, 0, &settings, sizeof(settings));
    SDL_GPUComputePass* pass =
        scene_counters::begin_compute_pass(command_buffer, nullptr, 0, &written, 1);
    require(pass != nullptr);
    SDL_BindGPUComputePipeline(pass, impl.native);
    SDL_GPUBuffer* const read[] = {points, corners, polygons, visibility,
                                   cameras != nullptr ? cameras : points};
    SDL_BindGPUComputeStorageBuffers(pass, 0, read, 5);
    SDL_DispatchGPUCompute(
        pass, static_cast<uint32_t>(work_groups(settings.polygon_count, kClipGroupSize)), 1, 1);
    SDL_EndGPUComputePass(pass);

    impl.last_settings = settings;
    impl.last_continuous = continuous;
    result = impl.clipped.buffer;
    status_.set("Native screen clipping GPU resident");
    return true;
  });
  return result;
}

}  // namespace zorvane::render
