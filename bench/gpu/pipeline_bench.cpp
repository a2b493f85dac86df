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
#include "shaders/scene/composite_edge_shader.h"
#include "shaders/scene/composite_pixel_shader.h"
#include "shaders/scene/composite_shader.h"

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

void BM_CompositePixelPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::composite_pixel_shader::blobs(), "composite_pixel");
}
BENCHMARK(BM_CompositePixelPipelineCreation)->Unit(benchmark::kMillisecond);

void BM_CompositeEdgePipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::composite_edge_shader::blobs(), "composite_edge");
}
BENCHMARK(BM_CompositeEdgePipelineCreation)->Unit(benchmark::kMillisecond);

void BM_CompositeUnifiedPipelineCreation(benchmark::State& state) {
  create_pipelines(state, zorvane::render::composite_shader::blobs(), "composite");
}
BENCHMARK(BM_CompositeUnifiedPipelineCreation)->Unit(benchmark::kMillisecond);

}  // namespace
