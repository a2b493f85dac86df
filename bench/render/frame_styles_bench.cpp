// The frame styles on a 1024 x 896 frame (256 x 224 logical at scale 4), every style id drawn
// on model and world pixels alike, on 1 and 2 row workers. Arguments: style id, worker count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/styles/frame_styles.h"

namespace {

using zorvane::render::Effect;
using zorvane::render::Framebuffer;
using zorvane::render::RowWorkers;

// Logical pixels of random colour; about half model, a third world and the rest HUD, in
// horizontal runs as drawn frames have them.
struct StyledFrame {
  Framebuffer frame{256, 224, 4};
  std::vector<uint8_t> rgba;

  StyledFrame() {
    frame.enable_layer_tags(true);
    rgba.resize(frame.pixels.size() * 4);
    std::mt19937 random(45);
    uint8_t tag = 0;
    for (uint32_t ly = 0; ly < 224; ++ly) {
      for (uint32_t lx = 0; lx < 256; ++lx) {
        if (random() % 16 == 0) {
          const uint32_t pick = random() % 12;
          tag = static_cast<uint8_t>(pick < 6 ? 0 : pick < 10 ? 2 : 1);
        }
        const uint32_t colour = random();
        for (uint32_t y = ly * 4; y < ly * 4 + 4; ++y) {
          for (uint32_t x = lx * 4; x < lx * 4 + 4; ++x) {
            const size_t i = size_t{y} * frame.width + x;
            frame.layer_tags[i] = tag;
            rgba[4 * i] = static_cast<uint8_t>(colour);
            rgba[4 * i + 1] = static_cast<uint8_t>(colour >> 8);
            rgba[4 * i + 2] = static_cast<uint8_t>(colour >> 16);
            rgba[4 * i + 3] = 255;
          }
        }
      }
    }
  }
};

void frame_style(benchmark::State& state) {
  const StyledFrame source;
  const auto effect = static_cast<Effect>(state.range(0));
  RowWorkers workers;
  workers.set_worker_count(static_cast<unsigned>(state.range(1)));
  std::vector<uint8_t> rgba = source.rgba;
  std::vector<uint8_t> scratch;
  for (auto _ : state) {
    zorvane::render::apply_effect(effect, source.frame, rgba, scratch, 100, effect, 100, 1.5f,
                                  &workers);
    benchmark::DoNotOptimize(rgba.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(zorvane::render::effect_names[state.range(0)]));
}

void all_styles(benchmark::internal::Benchmark* b) {
  for (int64_t id = 1; id < 92; ++id) {
    if (id == 26 || (id >= 27 && id <= 30) || id == 46 || id == 47) continue;
    for (const int64_t workers : {1, 2}) b->Args({id, workers});
  }
}

BENCHMARK(frame_style)->Apply(all_styles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
