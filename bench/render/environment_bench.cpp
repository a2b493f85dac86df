// The environment pass on a 1024 x 896 frame (the console picture at scale 4) on 1 and 2 row
// workers: the sub-pixel layer shift, a panorama backdrop with the swirl motion, the aurora
// style and a colour ramp above the horizon, surface colours by class below it, and the mirror
// reflection in the water classes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/environment/environment_pass.h"

namespace {

using zorvane::render::BackdropImage;
using zorvane::render::EnvironmentEffects;
using zorvane::render::Framebuffer;
using zorvane::render::PixelLayer;
using zorvane::render::RowWorkers;

constexpr uint32_t kLogicalWidth = 256;
constexpr uint32_t kLogicalHeight = 224;
constexpr uint32_t kScale = 4;

BackdropImage bench_backdrop() {
  BackdropImage image{2172, 724, {}, 0};
  image.pixels.resize(size_t{image.width} * image.height);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<uint32_t>(i * 2654435761U) | 0xFF000000U;
  image.seal_for_upload();
  return image;
}

// Background layer 2 everywhere but a HUD strip at the bottom; the palette index changes every
// few rows, so sky, ground and water classes alternate below the horizon.
Framebuffer bench_frame() {
  Framebuffer frame(kLogicalWidth, kLogicalHeight, kScale);
  frame.enable_layer_tags(true);
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const size_t i = size_t{y} * frame.width + x;
      frame.pixels[i] = static_cast<uint8_t>((y / 24 + x / 64) % 8);
      frame.layer_tags[i] = static_cast<uint8_t>(y >= frame.height - 64 ? PixelLayer::Overlay
                                                                        : PixelLayer::Background);
    }
  }
  return frame;
}

// The pass over a fresh copy of the bench picture each iteration, on state.range(0) workers.
void run_environment(benchmark::State& state, const EnvironmentEffects& e,
                     const Framebuffer& frame) {
  std::vector<uint8_t> source(size_t{frame.width} * frame.height * 4);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 13 + i / 4096);
  RowWorkers workers;
  workers.set_worker_count(static_cast<unsigned>(state.range(0)));
  std::vector<uint8_t> rgba;
  for (auto _ : state) {
    rgba = source;
    zorvane::render::apply_environment(e, frame, rgba, &workers);
    benchmark::DoNotOptimize(rgba.data());
  }
}

void BM_EnvironmentPass(benchmark::State& state) {
  const BackdropImage backdrop = bench_backdrop();
  const Framebuffer frame = bench_frame();
  EnvironmentEffects e;
  e.kind = 1;
  e.style = 3;
  e.motion = 2;
  e.phase = 2.5F;
  e.backdrop = &backdrop;
  e.descriptor = {0.004F, 0.01F, 0.05F, 1};
  e.horizon_offset = 100;
  e.horizon_slope = 0.02F;
  e.layer_shift = {0.25F, 0.1F};
  e.water_reflections = true;
  for (int32_t i = 0; i < 8; ++i) e.regions[static_cast<size_t>(i)] = i;
  e.ramp[0] = 1;
  for (uint32_t k = 1; k < 16; ++k) e.ramp[k] = k * 0x0F0A05U;
  run_environment(state, e, frame);
}
BENCHMARK(BM_EnvironmentPass)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sub-pixel layer shift (down and up the frame) without a backdrop or mirror: the pass then
// only shifts the layer and gives its classed pixels their colours.
void BM_EnvironmentLayerShift(benchmark::State& state) {
  const Framebuffer frame = bench_frame();
  EnvironmentEffects e;
  e.layer_shift = {0.25F, state.range(1) != 0 ? -0.1F : 0.1F};
  run_environment(state, e, frame);
}
BENCHMARK(BM_EnvironmentLayerShift)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
