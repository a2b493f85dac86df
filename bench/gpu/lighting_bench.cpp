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
#include <exception>
#include <optional>
#include <random>
#include <vector>

#include "bench/gpu/bench_gpu_device.h"
#include "render/gpu/lighting/gpu_portable_shadows.h"
#include "render/gpu/lighting/gpu_volumetric_fog.h"
#include "render/raylight/volumetric_fog.h"

namespace {

using zorvane::render::shadows::Camera;
using zorvane::render::shadows::ReceiverPlane;
using zorvane::render::shadows::Scene;
using zorvane::render::shadows::Vec3;

constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 224;
const Camera kCamera{kWidth, kHeight, 220, 128, 100, 0, 2, 2};
const ReceiverPlane kGround{{0, 40, 0}, {0, -1, 0}};
const Vec3 kLight{0.35, -1, 0.25};

// The scene of the CPU benchmarks, generated the same way.
Scene bench_scene() {
  Scene scene;
  scene.reset_for_frame(true);
  std::mt19937 random(17);
  std::uniform_real_distribution<double> across(-90, 90), high(-40, 38), deep(40, 400), size(-7, 7);
  while (scene.triangles.size() < 3000) {
    const Vec3 a{across(random), high(random), deep(random)};
    const auto colour = static_cast<uint8_t>(16 + random() % 200);
    scene.add({a, a + Vec3{size(random), size(random), size(random)},
               a + Vec3{size(random), size(random), size(random)}, colour, colour, true});
  }
  scene.build();
  return scene;
}

// The benchmark program's one device; null with SDL's error set when there is none.
SDL_GPUDevice* software_device() {
  try {
    return zorvane::bench::bench_gpu_device();
  } catch (const std::exception& error) {
    SDL_SetError("%s", error.what());
    return nullptr;
  }
}

void gpu_volumetric_fog(benchmark::State& state) {
  SDL_GPUDevice* device = software_device();
  if (device == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const Scene scene = bench_scene();
  const zorvane::render::VolumetricMedium medium = zorvane::render::presentation_fog_medium(3);
  const zorvane::render::VolumetricProjection projection{220, 220, 128, 100};
  const zorvane::render::VolumetricGround ground{kGround.point, kGround.normal};
  zorvane::render::GpuVolumetricFog fog;
  std::vector<std::array<float, 4>> out;
  const auto frame = [&] {
    return fog.render(device, scene, projection, kWidth, kHeight, medium, kLight, ground, false,
                      {}) &&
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
  SDL_GPUDevice* device = software_device();
  if (device == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const Scene scene = bench_scene();
  Camera camera = kCamera;
  camera.softness = static_cast<uint32_t>(state.range(0));
  zorvane::render::shadows::PortableShadows shadows;
  std::vector<uint8_t> mask;
  const auto frame = [&] {
    return shadows.render_resident(device, scene, camera, kLight, kGround, false) &&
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
