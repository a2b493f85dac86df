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

#include "bench/gpu/bench_device.h"
#include "render/gpu/device/shader_choice.h"
#include "shaders/device/proof_shader.h"
#include "shaders/geometry/background2_shader.h"
#include "shaders/geometry/background_shader.h"
#include "shaders/geometry/raster_bins_shader.h"
#include "shaders/geometry/raster_shader.h"

namespace {

using zorvane::bench::bench_gpu_device;

void create_pipelines(benchmark::State& state, const zorvane::render::ComputeShaderBlobs& blobs,
                      const char* name) {
  SDL_GPUDevice* device = nullptr;
  try {
    device = bench_gpu_device();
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

void BM_RasterPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::raster_shader::blobs(), "raster");
}
BENCHMARK(BM_RasterPipelineCreation)->Unit(benchmark::kMillisecond);

void BM_RasterBinsPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::raster_bins_shader::blobs(), "raster_bins");
}
BENCHMARK(BM_RasterBinsPipelineCreation)->Unit(benchmark::kMillisecond);

void BM_BackgroundPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::background_shader::blobs(), "background");
}
BENCHMARK(BM_BackgroundPipelineCreation)->Unit(benchmark::kMillisecond);

void BM_Background2PipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::background2_shader::blobs(), "background2");
}
BENCHMARK(BM_Background2PipelineCreation)->Unit(benchmark::kMillisecond);

}  // namespace
