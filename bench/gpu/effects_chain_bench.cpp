// The GPU effects chain on Mesa's software Vulkan device at 1024 x 896 (scale 4): with default
// settings (upload or borrow the frame and return it), with a few screen stages, and with the
// preset of bloom, FXAA and HDR. Each iteration is one whole call: staging, recording, submission
// and read-back of the result. The pipeline is made before the timing starts. Run pinned (taskset)
// and with LP_NUM_THREADS set to the cores given.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/gpu/bench_gpu_device.h"
#include "bench/gpu/bench_gpu_objects.h"
#include "render/gpu/effects/sdl_gpu_effects.h"

namespace {

using zorvane::bench::bench_gpu_device;
using zorvane::bench::bench_picture;
using zorvane::bench::BenchObjects;
using zorvane::render::Framebuffer;
using zorvane::render::GpuEffectSettings;
using zorvane::render::SdlGpuEffects;

constexpr uint32_t kChainWidth = 1024, kChainHeight = 896, kChainScale = 4;

Framebuffer chain_frame() {
  Framebuffer frame(kChainWidth / kChainScale, kChainHeight / kChainScale, kChainScale);
  frame.enable_layer_tags(true);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = static_cast<uint8_t>(i * 37 >> 3);
    frame.layer_tags[i] = static_cast<uint8_t>((i / 4096) % 6);
  }
  return frame;
}

GpuEffectSettings screen_stage_settings() {
  GpuEffectSettings settings;
  settings.colour_math = zorvane::render::ColourMath{.red = 24, .green = 8, .blue = 40};
  settings.circle = zorvane::render::GpuCircle{.centre_x = 512,
                                               .centre_y = 448,
                                               .radius = 300,
                                               .clip_right = 1024,
                                               .clip_bottom = 896,
                                               .red = 6,
                                               .green = 3,
                                               .blue = 12};
  settings.border_mask = zorvane::render::BorderMask{0, 896, 32, 864, 0, 0, 0};
  return settings;
}

void run_chain(benchmark::State& state, const GpuEffectSettings& settings, bool resident) {
  SDL_GPUDevice* device = nullptr;
  try {
    device = bench_gpu_device();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  const Framebuffer frame = chain_frame();
  const std::vector<uint8_t> picture = bench_picture(kChainWidth, kChainHeight, 3);
  BenchObjects objects(device);
  std::vector<uint32_t> words(frame.pixels.size());
  for (size_t i = 0; i < words.size(); ++i)
    words[i] = frame.pixels[i] | (uint32_t{frame.layer_tags[i]} << 8);
  const zorvane::render::GpuCompositeOutput composite{
      device,
      objects.texture(picture, kChainWidth, kChainHeight),
      objects.buffer(words.data(), static_cast<uint32_t>(words.size() * 4)),
      objects.buffer(std::vector<float>(words.size() * 4).data(),
                     static_cast<uint32_t>(words.size() * 16)),
      kChainWidth,
      kChainHeight};
  SdlGpuEffects effects;
  std::vector<uint8_t> rgba;
  const auto once = [&] {
    rgba = picture;
    const bool ok = resident ? effects.apply_resident(composite, frame, rgba, settings)
                             : effects.apply(device, frame, rgba, settings);
    if (!ok) state.SkipWithError(effects.status().c_str());
    return ok;
  };
  if (!once()) return;
  for (auto _ : state)
    if (!once()) break;
  state.counters["upload_bytes"] = effects.last_staging_upload_bytes();
}

void BM_GpuEffectsChainDefault1024x896(benchmark::State& state) {
  run_chain(state, GpuEffectSettings{}, false);
}
BENCHMARK(BM_GpuEffectsChainDefault1024x896)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GpuEffectsChainResidentDefault1024x896(benchmark::State& state) {
  run_chain(state, GpuEffectSettings{}, true);
}
BENCHMARK(BM_GpuEffectsChainResidentDefault1024x896)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GpuEffectsChainScreenStages1024x896(benchmark::State& state) {
  GpuEffectSettings all = screen_stage_settings(), one;
  if (state.range(0) == 1) one.colour_math = all.colour_math;
  if (state.range(0) == 2) one.circle = all.circle;
  if (state.range(0) == 3) one.border_mask = all.border_mask;
  run_chain(state, state.range(0) == 0 ? all : one, false);
}
BENCHMARK(BM_GpuEffectsChainScreenStages1024x896)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The looks a player picks first: bloom 2 on models and world, FXAA at quality 2 and HDR 1 (the
// software road's figure for the same frame is in the CPU presentation benchmark).
void BM_GpuEffectsChainPreset1024x896(benchmark::State& state) {
  GpuEffectSettings preset;
  preset.bloom_model = 2;
  preset.bloom_world = 2;
  preset.aa = 2;  // FXAA (type 0), quality 2
  preset.hdr = 1;
  run_chain(state, preset, state.range(0) == 1);
}
BENCHMARK(BM_GpuEffectsChainPreset1024x896)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
