// Palette expansion of a frame at render scale 4 (256 x 224 logical, 917,504 pixels, with tags
// and dither pairs as the software renderer leaves them) on 1, 2 and 4 row workers.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "render/post/rgba_expansion.h"

namespace {

using zorvane::render::Framebuffer;
using zorvane::render::Rgba8;
using zorvane::render::RowWorkers;

Framebuffer scaled_frame() {
  Framebuffer frame(256, 224, 4);
  frame.enable_layer_tags(true);
  frame.enable_dither_pairs(true);
  std::mt19937 random(4);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = static_cast<uint8_t>(random());
    frame.layer_tags[i] = static_cast<uint8_t>(random() % 6);
    // About one model pixel in eight carries a dither pair.
    frame.dither_pairs[i] =
        random() % 8 == 0 ? static_cast<uint16_t>(0x100 | (random() & 0xFF)) : 0;
  }
  return frame;
}

void expand_on_workers(benchmark::State& state) {
  const Framebuffer frame = scaled_frame();
  std::array<Rgba8, 256> palette;
  for (size_t k = 0; k < palette.size(); ++k) {
    palette[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k * 3), static_cast<uint8_t>(~k),
                  255};
  }
  RowWorkers workers;
  workers.set_worker_count(static_cast<unsigned>(state.range(0)));
  std::vector<uint8_t> rgba;
  for (auto _ : state) {
    zorvane::render::expand_rgba(frame, rgba, palette, workers);
    benchmark::DoNotOptimize(rgba.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame.pixels.size()));
}

BENCHMARK(expand_on_workers)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
