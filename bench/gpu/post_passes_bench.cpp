// The GPU post passes on Mesa's software Vulkan device, each iteration recorded, submitted and
// waited for: ScaleFX on a 256 x 224 picture, motion blur of a 1024 x 896 frame with 9 instants,
// SMAA on a 1024 x 896 picture at quality 3. Pipelines are made before the timing starts. Run
// pinned (taskset) and with LP_NUM_THREADS set to the cores given.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "bench/gpu/bench_gpu_device.h"
#include "bench/gpu/bench_gpu_objects.h"
#include "render/gpu/effects/gpu_motion_blur.h"
#include "render/gpu/effects/gpu_scalefx.h"
#include "render/gpu/effects/gpu_smaa.h"

namespace {

using zorvane::bench::bench_gpu_device;
using zorvane::bench::bench_picture;
using zorvane::bench::BenchObjects;
using zorvane::bench::run_gpu_pass;

void BM_GpuScaleFx256x224(benchmark::State& state) {
  constexpr uint32_t kWidth = 256, kHeight = 224;
  BenchObjects objects(bench_gpu_device());
  const std::vector<uint8_t> rgba = bench_picture(kWidth, kHeight, 1);
  std::vector<float> floats(rgba.size());
  for (size_t k = 0; k < rgba.size(); ++k) floats[k] = rgba[k] / 255.0f;
  SDL_GPUBuffer* source =
      objects.buffer(floats.data(), static_cast<uint32_t>(floats.size() * sizeof(float)));
  zorvane::render::GpuScaleFx scalefx;
  run_gpu_pass(state, [&](SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands) {
    return scalefx.enqueue(device, commands, source, kWidth, kHeight).buffer != nullptr;
  });
}
BENCHMARK(BM_GpuScaleFx256x224)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GpuMotionBlur1024x896NineSamples(benchmark::State& state) {
  constexpr uint32_t kWidth = 1024, kHeight = 896;
  SDL_GPUDevice* device = bench_gpu_device();
  BenchObjects objects(device);
  const std::vector<uint8_t> rgba = bench_picture(kWidth, kHeight, 2);
  std::mt19937 random(3);
  std::vector<uint32_t> words(size_t{kWidth} * kHeight);
  std::vector<float> depth(words.size());
  std::vector<std::array<float, 4>> motion(words.size());
  for (size_t k = 0; k < words.size(); ++k) {
    words[k] = random() % 10 == 0 ? 0x0100 : 0;  // a tenth HUD
    depth[k] = 10 + static_cast<float>(random() % 90);
    // Moving blocks of 32 x 32 pixels: motion up to 12 pixels each way.
    const uint32_t block = static_cast<uint32_t>(k % kWidth / 32 + k / kWidth / 32 * 32);
    std::mt19937 block_random(block);
    const bool moves = block_random() % 2 == 0;
    motion[k] = {moves ? static_cast<float>(block_random() % 25) - 12 : 0,
                 moves ? static_cast<float>(block_random() % 25) - 12 : 0, depth[k], 1};
  }
  zorvane::render::GpuCompositeOutput source{device,
                                             objects.texture(rgba, kWidth, kHeight),
                                             objects.buffer(words.data(), kWidth * kHeight * 4),
                                             nullptr,
                                             kWidth,
                                             kHeight,
                                             objects.buffer(depth.data(), kWidth * kHeight * 4),
                                             objects.buffer(motion.data(), kWidth * kHeight * 16)};
  zorvane::render::GpuCompositeOutput underlay = source;
  underlay.texture = objects.texture(rgba, kWidth, kHeight);
  const zorvane::render::MotionBlurSettings settings{.interval = 1.0 / 60,
                                                     .shutter = 1.0 / 60,
                                                     .radius = 32,
                                                     .depth_tolerance = 0.02f,
                                                     .samples = 9};
  zorvane::render::GpuMotionBlur blur;
  run_gpu_pass(state, [&](SDL_GPUDevice*, SDL_GPUCommandBuffer* commands) {
    void* output = nullptr;
    return blur.enqueue(commands, source, underlay, settings, true, output, {0, 0}, nullptr, 1,
                        nullptr);
  });
}
BENCHMARK(BM_GpuMotionBlur1024x896NineSamples)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GpuSmaa1024x896Quality3(benchmark::State& state) {
  constexpr uint32_t kWidth = 1024, kHeight = 896;
  BenchObjects objects(bench_gpu_device());
  SDL_GPUTexture* input = objects.texture(bench_picture(kWidth, kHeight, 4), kWidth, kHeight);
  std::vector<uint32_t> words(size_t{kWidth} * kHeight);
  std::mt19937 random(5);
  for (uint32_t& word : words) word = random() % 10 == 0 ? 0x0100 : 0;
  SDL_GPUBuffer* tags = objects.buffer(words.data(), kWidth * kHeight * 4);
  zorvane::render::GpuSmaa smaa;
  run_gpu_pass(state, [&](SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands) {
    return smaa.enqueue(device, commands, input, tags, kWidth, kHeight, 3, true) != nullptr;
  });
}
BENCHMARK(BM_GpuSmaa1024x896Quality3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
