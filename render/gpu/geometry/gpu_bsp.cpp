#include "render/gpu/geometry/gpu_bsp.h"

#include <stdexcept>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/device/shader_choice.h"
#include "render/gpu/geometry/storage_binding.h"
#include "shaders/geometry/bsp_shader.h"

namespace zorvane::render {

namespace {

constexpr const char* kBspNoFormat = "GPU BSP requires Vulkan, Metal or D3D12";
constexpr SDL_GPUBufferUsageFlags kBspBufferUsage =
    SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ | SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_WRITE;
constexpr uint32_t kBspGroupSize = 32;

}  // namespace

struct GpuBsp::Impl {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUComputePipeline* walk = nullptr;
  GpuBufferView ordered;  // a face index per output slot
  GpuBufferView results;  // a GpuBspResult per tree

  void release() {
    if (device == nullptr) return;
    release_compute_pipeline(device, walk);
    release_buffer(device, ordered);
    release_buffer(device, results);
    device = nullptr;
  }
};

GpuBsp::GpuBsp()
    : impl_(std::make_unique<Impl>()), binding_([this](SDL_GPUDevice*) { impl_->release(); }) {
  status_.set("GPU BSP unavailable");
}

GpuBsp::~GpuBsp() {
  impl_->release();
}

void GpuBsp::release_device() {
  binding_.release();
  impl_->release();
}

GpuBsp::Impl& GpuBsp::bound(SDL_GPUDevice* device) {
  binding_.bind(device);
  impl_->device = device;
  return *impl_;
}

GpuBspOutput GpuBsp::enqueue(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                             SDL_GPUBuffer* nodes, SDL_GPUBuffer* visibility, SDL_GPUBuffer* faces,
                             SDL_GPUBuffer* trees, const GpuBspSettings& settings) {
  GpuBspOutput output;
  if (device == nullptr || command_buffer == nullptr || nodes == nullptr || visibility == nullptr ||
      faces == nullptr || trees == nullptr || settings.tree_count < 1 ||
      settings.tree_count > kGpuBspTreeLimit || settings.output_count < 1 ||
      settings.output_count > kGpuBspOutputLimit) {
    status_.set("Invalid GPU BSP input");
    return output;
  }
  status_.run([&] {
    Impl& impl = bound(device);
    for (SDL_GPUBuffer* input : {nodes, visibility, faces, trees}) {
      if (input == impl.ordered.buffer || input == impl.results.buffer) {
        throw std::runtime_error("GPU BSP input aliases output");
      }
    }
    if (impl.walk == nullptr) {
      impl.walk = make_compute_pipeline(device, bsp_shader::blobs(), "bsp", kBspNoFormat);
    }
    grow_buffer(device, impl.ordered,
                storage_binding_bytes(settings.output_count, 4, "GPU BSP ordered faces"),
                kBspBufferUsage);
    grow_buffer(
        device, impl.results,
        storage_binding_bytes(settings.tree_count, sizeof(GpuBspResult), "GPU BSP tree results"),
        kBspBufferUsage);

    const SDL_GPUStorageBufferReadWriteBinding written[] = {
        written_buffer(impl.ordered.buffer, true), written_buffer(impl.results.buffer, true)};
    SDL_PushGPUComputeUniformData(command_buffer, 0, &settings, sizeof(settings));
    SDL_GPUComputePass* pass =
        scene_counters::begin_compute_pass(command_buffer, nullptr, 0, written, 2);
    require(pass != nullptr);
    SDL_BindGPUComputePipeline(pass, impl.walk);
    SDL_GPUBuffer* const read[] = {nodes, visibility, faces, trees};
    SDL_BindGPUComputeStorageBuffers(pass, 0, read, 4);
    SDL_DispatchGPUCompute(
        pass, static_cast<uint32_t>(work_groups(settings.tree_count, kBspGroupSize)), 1, 1);
    SDL_EndGPUComputePass(pass);

    output.ordered = impl.ordered.buffer;
    output.results = impl.results.buffer;
    status_.set("BSP painter order GPU resident");
    return true;
  });
  return output;
}

}  // namespace zorvane::render
