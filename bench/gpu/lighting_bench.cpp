// The GPU ray passes on Mesa's software Vulkan device, on the frame of the CPU ray-pass
// benchmarks (bench/render/ray_passes_bench.cpp): 256 x 224 pixels over 3,000 scattered caster
// triangles above a ground plane. The volumetric fog at its highest level (32 steps) and the
// soft shadow mask (8 samples), each with the upload of the scene and the read-back of its
// result, so that every iteration waits for the device. Run pinned (taskset) with
// LP_NUM_THREADS set to the cores given, to compare with the CPU passes on as many workers.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bench/gpu/bench_gpu_device.h"
#include "bench/render/ray_bench_scene.h"
#include "render/gpu/lighting/gpu_portable_shadows.h"
#include "render/gpu/lighting/gpu_volumetric_fog.h"
#include "render/raylight/volumetric_fog.h"

namespace {

using zorvane::render::shadows::Camera;
using zorvane::render::shadows::Scene;

using zorvane::bench::kRayCamera;
using zorvane::bench::kRayGround;
using zorvane::bench::kRayHeight;
using zorvane::bench::kRayLight;
using zorvane::bench::kRayWidth;
using zorvane::bench::ray_bench_scene;

void gpu_volumetric_fog(benchmark::State& state) {
  SDL_GPUDevice* device = zorvane::bench::bench_gpu_device(state);
  if (device == nullptr) return;
  const Scene scene = ray_bench_scene();
  const zorvane::render::VolumetricMedium medium = zorvane::render::presentation_fog_medium(3);
  const zorvane::render::VolumetricProjection projection{220, 220, 128, 100};
  const zorvane::render::VolumetricGround ground{kRayGround.point, kRayGround.normal};
  zorvane::render::GpuVolumetricFog fog;
  std::vector<std::array<float, 4>> out;
  const auto frame = [&] {
    return fog.render(device, scene, projection, kRayWidth, kRayHeight, medium, kRayLight, ground,
                      false, {}) &&
           fog.readback(out);
  };
  if (!frame()) state.SkipWithError(fog.status().c_str());  // the pipeline is made here
  for (auto _ : state) {
    if (!frame()) state.SkipWithError(fog.status().c_str());
    benchmark::DoNotOptimize(out.data());
  }
  fog.release_device();
}
BENCHMARK(gpu_volumetric_fog)->Unit(benchmark::kMillisecond)->UseRealTime();

void gpu_portable_shadow_mask(benchmark::State& state) {
  SDL_GPUDevice* device = zorvane::bench::bench_gpu_device(state);
  if (device == nullptr) return;
  const Scene scene = ray_bench_scene();
  Camera camera = kRayCamera;
  camera.softness = static_cast<uint32_t>(state.range(0));
  zorvane::render::shadows::PortableShadows shadows;
  std::vector<uint8_t> mask;
  const auto frame = [&] {
    return shadows.render_resident(device, scene, camera, kRayLight, kRayGround, false) &&
           shadows.readback(mask);
  };
  if (!frame()) state.SkipWithError(shadows.status().c_str());
  for (auto _ : state) {
    if (!frame()) state.SkipWithError(shadows.status().c_str());
    benchmark::DoNotOptimize(mask.data());
  }
  shadows.release_device();
}
BENCHMARK(gpu_portable_shadow_mask)
    ->ArgName("softness")
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
