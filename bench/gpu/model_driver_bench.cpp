// The model driver on the benchmark program's device: the models of the demo flight frame drawn
// resident at render scale 4 (a 256 x 224 frame), two drivers taking turns as the scene keeps
// them, each painting over the other's output. Per iteration the whole frame is recorded,
// submitted and waited for; the counters give the CPU microseconds per model spent in
// `enqueue` (packing, upload and encoding) and the milliseconds per frame from submission to
// completion (the device's work); with ZORVANE_TRACE_MODEL_COST set, the cost trace splits the
// CPU time by phase at exit. Compare with BM_DrawTwentyModels/4 of the render
// benchmarks. Run pinned (taskset) and say how many cores and what load.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/gpu/bench_gpu_device.h"
#include "bench/gpu/demo_flight_models.h"
#include "render/gpu/geometry/gpu_model.h"

namespace {

using namespace zorvane::render;

constexpr uint32_t kModelBenchScale = 4;

// The seconds a timed frame spends, summed over the frames.
struct FlightFrameTimes {
  double enqueue = 0;  // in `enqueue`: packing, upload and encoding
  double gpu = 0;      // from submission to completion: the device's work
  size_t drawn = 0;
};

// Records, submits and waits for one frame of `draws`; adds its times when asked. False when a
// draw failed.
bool draw_flight_frame(SDL_GPUDevice* device, const std::vector<GpuModelDraw>& draws,
                       GpuModel (&models)[2], FlightFrameTimes* times) {
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  GpuRasterOutput background;
  for (size_t i = 0; i < draws.size(); ++i) {
    GpuModelRequest request;
    request.device = device;
    request.command_buffer = commands;
    request.shape = draws[i].shape;
    request.pose = draws[i].pose;
    request.settings = draws[i].settings;
    request.settings.scale = kModelBenchScale;
    request.width = 256;
    request.height = 224;
    request.want_surfaces = draws[i].write_surfaces;
    request.background = background.pixels != nullptr ? &background : nullptr;
    const auto start = std::chrono::steady_clock::now();
    const GpuRasterOutput output = models[i % 2].enqueue(request);
    if (times != nullptr) {
      times->enqueue +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ++times->drawn;
    }
    if (output.pixels == nullptr) {
      SDL_CancelGPUCommandBuffer(commands);
      return false;
    }
    background = output;
  }
  const auto submitted = std::chrono::steady_clock::now();
  zorvane::bench::submit_and_wait(device, commands);
  if (times != nullptr) {
    times->gpu +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - submitted).count();
  }
  return true;
}

void BM_DemoFlightModelsDrawnResident(benchmark::State& state) {
  SDL_GPUDevice* device = zorvane::bench::bench_gpu_device();
  const std::vector<GpuModelDraw>& draws = zorvane::bench::demo_flight_models();
  GpuModel models[2];
  // The first frame makes the pipelines: drawn before the timed frames.
  if (!draw_flight_frame(device, draws, models, nullptr)) {
    state.SkipWithError(("model draw failed: " + models[0].status()).c_str());
    return;
  }
  FlightFrameTimes times;
  for (auto _ : state) {
    if (!draw_flight_frame(device, draws, models, &times)) {
      state.SkipWithError(
          ("model draw failed: " + models[0].status() + " / " + models[1].status()).c_str());
      return;
    }
  }
  state.counters["models"] = static_cast<double>(draws.size());
  state.counters["enqueue_us_per_model"] =
      times.drawn != 0 ? times.enqueue * 1e6 / static_cast<double>(times.drawn) : 0;
  state.counters["gpu_ms_per_frame"] =
      state.iterations() != 0 ? times.gpu * 1e3 / static_cast<double>(state.iterations()) : 0;
}
BENCHMARK(BM_DemoFlightModelsDrawnResident)->Unit(benchmark::kMillisecond);

}  // namespace
