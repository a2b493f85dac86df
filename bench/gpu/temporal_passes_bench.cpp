// The temporal passes and FSR1 on Mesa's software Vulkan device at the window's sizes, each
// iteration recorded, submitted and waited for: TAA of a 1024 x 896 frame with a jitter that
// changes every frame (accumulation and un-jitter passes), and FSR1 of a 683 x 598 frame to
// 1024 x 896 with the HUD restored (EASU, RCAS, HUD restoration). Pipelines are made before the
// timing starts. Run pinned (taskset) with LP_NUM_THREADS set to the cores given.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "bench/gpu/bench_gpu_device.h"
#include "bench/gpu/bench_gpu_objects.h"
#include "render/gpu/effects/gpu_fsr1.h"
#include "render/gpu/effects/gpu_temporal_aa.h"

namespace {

using zorvane::bench::bench_gpu_device;
using zorvane::bench::bench_picture;
using zorvane::bench::BenchObjects;
using zorvane::bench::run_gpu_pass;

constexpr uint32_t kWindowWidth = 1024;
constexpr uint32_t kWindowHeight = 896;

// Pixel words with a tenth HUD (tag 1), the rest world (tag 0).
std::vector<uint32_t> bench_words(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> words(size_t{width} * height);
  for (uint32_t& word : words) word = random() % 10 == 0 ? 0x0100 : 0x02000000;
  return words;
}

void BM_GpuTaa1024x896Jittered(benchmark::State& state) {
  SDL_GPUDevice* device = bench_gpu_device();
  BenchObjects objects(device);
  const size_t pixels = size_t{kWindowWidth} * kWindowHeight;
  std::vector<float> depth(pixels);
  std::vector<std::array<float, 4>> motion(pixels);
  std::mt19937 random(7);
  for (size_t k = 0; k < pixels; ++k) {
    depth[k] = 20.0f + static_cast<float>(k % kWindowWidth + k / kWindowWidth) * 0.01f;
    motion[k] = {static_cast<float>(random() % 9) * 0.25f - 1.0f,
                 static_cast<float>(random() % 9) * 0.25f - 1.0f, depth[k], 1.0f};
  }
  SDL_GPUTexture* colour =
      objects.texture(bench_picture(kWindowWidth, kWindowHeight, 11), kWindowWidth, kWindowHeight);
  SDL_GPUBuffer* depth_buffer = objects.buffer(depth.data(), static_cast<uint32_t>(pixels * 4));
  SDL_GPUBuffer* motion_buffer = objects.buffer(motion.data(), static_cast<uint32_t>(pixels * 16));
  const std::vector<uint32_t> words = bench_words(kWindowWidth, kWindowHeight, 13);
  SDL_GPUBuffer* word_buffer = objects.buffer(words.data(), static_cast<uint32_t>(pixels * 4));
  // A jitter sequence of eight positions, as a window cycles through.
  const std::array<std::array<float, 2>, 8> jitters{{{0.0625f, -0.1875f},
                                                     {-0.3125f, 0.1875f},
                                                     {0.3125f, 0.4375f},
                                                     {-0.0625f, -0.4375f},
                                                     {-0.4375f, 0.0625f},
                                                     {0.1875f, -0.3125f},
                                                     {0.4375f, 0.3125f},
                                                     {-0.1875f, -0.0625f}}};
  zorvane::render::GpuTemporalAa taa;
  size_t frame = 0;
  run_gpu_pass(state, [&](SDL_GPUDevice* gpu, SDL_GPUCommandBuffer* commands) {
    const auto& now = jitters[frame % jitters.size()];
    const auto& before = jitters[(frame + jitters.size() - 1) % jitters.size()];
    ++frame;
    const zorvane::render::GpuTemporalAaSettings settings{
        .width = kWindowWidth,
        .height = kWindowHeight,
        .history_key = 1,
        .history_weight = 0.85f,
        .projection = {900.0f, 900.0f, 512.0f, 448.0f},
        .previous_z = {0.0f, 0.0f, 1.0f, 0.0f},
        .jitter = {now[0], now[1], before[0], before[1]}};
    const bool encoded = taa.enqueue(gpu, commands, colour, depth_buffer, motion_buffer,
                                     word_buffer, settings) != nullptr;
    // Committed as it is encoded: the submission that follows is the frame's.
    if (encoded) taa.commit();
    return encoded;
  });
}
BENCHMARK(BM_GpuTaa1024x896Jittered)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GpuFsr1683x598To1024x896WithHud(benchmark::State& state) {
  constexpr uint32_t kRenderWidth = 683, kRenderHeight = 598;
  SDL_GPUDevice* device = bench_gpu_device();
  BenchObjects objects(device);
  const std::vector<uint32_t> words = bench_words(kWindowWidth, kWindowHeight, 17);
  const zorvane::render::GpuCompositeOutput source{
      device,
      objects.texture(bench_picture(kRenderWidth, kRenderHeight, 19), kRenderWidth, kRenderHeight),
      nullptr,
      nullptr,
      kRenderWidth,
      kRenderHeight};
  const zorvane::render::GpuCompositeOutput target{
      device,
      objects.texture(bench_picture(kWindowWidth, kWindowHeight, 23), kWindowWidth, kWindowHeight),
      objects.buffer(words.data(), static_cast<uint32_t>(words.size() * 4)),
      nullptr,
      kWindowWidth,
      kWindowHeight};
  zorvane::render::GpuFsr1 fsr1;
  run_gpu_pass(state, [&](SDL_GPUDevice*, SDL_GPUCommandBuffer* commands) {
    return fsr1.enqueue_composite(commands, source, target, 0.2f, nullptr).texture != nullptr;
  });
}
BENCHMARK(BM_GpuFsr1683x598To1024x896WithHud)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
