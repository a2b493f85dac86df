// The window's portable shadow pass on Mesa's software Vulkan device, submitted as the window
// submits it, at render scales 1 and 4 (256 x 224 and 1024 x 896) over the 3,000 casters of the
// ray-pass benchmarks; with live motion blur the ground-only motion pass runs too. Each
// iteration waits for the device, so the time is the device's frame time for the mask. Run
// pinned (taskset) with LP_NUM_THREADS set to the cores given.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "app/window/ray_submissions.h"
#include "bench/gpu/bench_gpu_device.h"
#include "bench/render/ray_bench_scene.h"

namespace {

using zorvane::bench::kRayCamera;
using zorvane::bench::kRayGround;
using zorvane::bench::kRayLight;

void window_portable_shadows(benchmark::State& state) {
  SDL_GPUDevice* device = zorvane::bench::bench_gpu_device(state);
  if (device == nullptr) return;
  const auto scale = static_cast<uint32_t>(state.range(0));
  zorvane::render::shadows::Camera camera = kRayCamera;
  camera.width *= scale;
  camera.height *= scale;
  camera.focal_x *= scale;
  camera.center_x *= scale;
  camera.center_y *= scale;
  zorvane::app::RaySubmissionContext context;
  context.device = device;
  context.gpu_renderer = true;
  context.native_gpu = true;
  context.motion_blur_live = state.range(1) != 0;
  const zorvane::render::shadows::Scene scene = zorvane::bench::ray_bench_scene();
  zorvane::app::RaySubmissions rays;
  const auto frame = [&] {
    return rays.submit_shadows(context, scene, camera, kRayLight, kRayGround, false, false) &&
           SDL_WaitForGPUIdle(device);
  };
  if (!frame()) state.SkipWithError(rays.shadows(std::nullopt).portable().status().c_str());
  for (auto _ : state) {
    if (!frame()) state.SkipWithError(rays.shadows(std::nullopt).portable().status().c_str());
  }
  rays.release_device();
}
BENCHMARK(window_portable_shadows)
    ->ArgNames({"scale", "motion_blur"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
