// How long the software device takes to create each compute pipeline of the GPU road: the time
// a first use of a pass costs (and what CI pays per test process). "first_ms" is the first
// creation of the benchmark, the first of the process for the first benchmark. The driver's shader
// cache is off, so every creation compiles the shader. One device for the program, under the
// offscreen video driver on Mesa's software Vulkan device.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "render/gpu/device/shader_choice.h"
#include "shaders/device/proof_shader.h"

namespace {

class BenchDevice {
 public:
  BenchDevice() {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    setenv("VK_DRIVER_FILES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    if (!SDL_Init(SDL_INIT_VIDEO)) throw std::runtime_error(SDL_GetError());
    const SDL_PropertiesID properties = SDL_CreateProperties();
    SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_SPIRV_BOOLEAN, true);
    SDL_SetBooleanProperty(properties, SDL_PROP_GPU_DEVICE_CREATE_DEBUGMODE_BOOLEAN, false);
    device_ = SDL_CreateGPUDeviceWithProperties(properties);
    SDL_DestroyProperties(properties);
    if (device_ == nullptr) throw std::runtime_error(SDL_GetError());
  }
  ~BenchDevice() {
    SDL_DestroyGPUDevice(device_);
    SDL_Quit();
  }
  SDL_GPUDevice* get() const { return device_; }

 private:
  SDL_GPUDevice* device_ = nullptr;
};

SDL_GPUDevice* bench_device() {
  static BenchDevice device;
  return device.get();
}

void create_pipelines(benchmark::State& state, const zorvane::render::ComputeShaderBlobs& blobs,
                      const char* name) {
  SDL_GPUDevice* device = nullptr;
  try {
    device = bench_device();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  const auto create = [&] {
    SDL_GPUComputePipeline* pipeline =
        zorvane::render::make_compute_pipeline(device, blobs, name, "no shader format");
    SDL_ReleaseGPUComputePipeline(device, pipeline);
  };
  // The first creation of the process also starts the driver's compiler: reported apart.
  const auto start = std::chrono::steady_clock::now();
  create();
  state.counters["first_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (auto _ : state) create();
}

void BM_ProofPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::proof_shader::blobs(), "proof");
}
BENCHMARK(BM_ProofPipelineCreation)->Unit(benchmark::kMillisecond);

}  // namespace
