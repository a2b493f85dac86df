/*
 * Owns the one GPU device the benchmarks share and waits for the work they submit. The first
 * request builds it in a function-local static, and later requests return the same pointer. One
 * accessor throws on failure; the other turns the exception into a skipped benchmark.
 */
#include "bench/gpu/bench_gpu_device.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "render/gpu/device/device_binding.h"

namespace zorvane::bench {

namespace {

class BenchDevice {
 public:
  BenchDevice() {
    // The last argument 0 keeps a value already in the environment. These must be set before
    // SDL_Init, which picks the video driver.
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    setenv("VK_DRIVER_FILES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    if (!SDL_Init(SDL_INIT_VIDEO)) throw std::runtime_error(SDL_GetError());
    const SDL_PropertiesID properties = SDL_CreateProperties();
    SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_SPIRV_BOOLEAN, true);
    SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_DEBUGMODE_BOOLEAN, false);
    // A software Vulkan device is not hardware accelerated, so requiring that would rule it out.
    SDL_SetBooleanProperty(
        properties, SDL_PROP_GPU_DEVICE_CREATE_VULKAN_REQUIRE_HARDWARE_ACCELERATION_BOOLEAN, false);
    device_ = SDL_CreateGPUDeviceWithProperties(properties);
    SDL_DestroyProperties(properties);
    if (device_ == nullptr) throw std::runtime_error(SDL_GetError());
  }
  ~BenchDevice() {
    // Objects made on the device go first, while it still exists.
    render::release_device_objects(device_);
    SDL_DestroyGPUDevice(device_);
    SDL_Quit();
  }
  SDL_GPUDevice* get() const { return device_; }

 private:
  SDL_GPUDevice* device_ = nullptr;
};

}  // namespace

SDL_GPUDevice* bench_gpu_device() {
  // If the constructor throws, the static stays unmade and the next call tries again.
  static BenchDevice device;
  return device.get();
}

SDL_GPUDevice* bench_gpu_device(benchmark::State& state) {
  try {
    return bench_gpu_device();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return nullptr;
  }
}

void submit_and_wait(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands) {
  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
  if (fence == nullptr) throw std::runtime_error(SDL_GetError());
  const bool waited = SDL_WaitForGPUFences(device, true, &fence, 1);
  // Released before the result is checked, so a failed wait does not leak the fence.
  SDL_ReleaseGPUFence(device, fence);
  if (!waited) throw std::runtime_error(SDL_GetError());
}

}  // namespace zorvane::bench
