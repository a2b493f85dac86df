// The light passes on a 1024 x 896 frame (256 x 224 logical at scale 4), on 1 and 2 row
// workers: bloom, the HDR curve, chromatic aberration, trails and adaptive exposure.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/glow/adaptive_exposure.h"
#include "render/glow/bloom.h"
#include "render/glow/chromatic_aberration.h"
#include "render/glow/frame_persistence.h"
#include "render/glow/hdr_look.h"

namespace {

using zorvane::render::Framebuffer;
using zorvane::render::RowWorkers;

// Logical pixels of random colour and tag (mostly model and world).
struct LitFrame {
  // The frame's pixel arrays are physical, 1024 x 896 = 917,504 entries, so rgba at four bytes
  // each holds 3,670,016 bytes.
  Framebuffer frame{256, 224, 4};
  std::vector<uint8_t> rgba;

  LitFrame() {
    // Comes before the loops because they write layer_tags by index.
    frame.enable_layer_tags(true);
    rgba.resize(frame.pixels.size() * 4);
    // A fixed seed, so every benchmark and worker count gets the same picture.
    std::mt19937 random(108);
    for (uint32_t ly = 0; ly < 224; ++ly) {
      for (uint32_t lx = 0; lx < 256; ++lx) {
        const uint32_t colour = random();
        // About half the pixels get tag 0; the others take 1, 2 or 3 from a second draw, about a
        // sixth of the frame each.
        const auto tag = static_cast<uint8_t>(random() % 12 < 6 ? 0 : random() % 3 + 1);
        // Repeats one logical pixel over its 4 x 4 physical block: lx 10, ly 2 fills x 40 to 43
        // and y 8 to 11, starting at index 8 * 1024 + 40 = 8232.
        for (uint32_t y = ly * 4; y < ly * 4 + 4; ++y) {
          for (uint32_t x = lx * 4; x < lx * 4 + 4; ++x) {
            const size_t i = size_t{y} * frame.width + x;
            frame.layer_tags[i] = tag;
            for (int k = 0; k < 3; ++k) rgba[4 * i + k] = static_cast<uint8_t>(colour >> (8 * k));
            rgba[4 * i + 3] = 255;
          }
        }
      }
    }
  }
};

// Shared loop of all the benchmarks here. A pass gets the constant source frame, a fresh rgba
// copy, a scratch buffer kept between iterations, the workers and a running time in seconds.
template <typename Pass>
void run(benchmark::State& state, Pass pass) {
  const LitFrame source;
  RowWorkers workers;
  workers.set_worker_count(static_cast<unsigned>(state.range(0)));
  std::vector<uint8_t> rgba = source.rgba;
  std::vector<uint8_t> scratch;
  double time = 0.0;
  for (auto _ : state) {
    // Passes edit rgba in place, so without this copy each iteration would process the previous
    // one's output. The copy is timed too.
    rgba = source.rgba;
    // Advances one 60 Hz frame before each pass, so the first call sees 1/60 and the third 0.05.
    time += 1.0 / 60.0;
    pass(source.frame, rgba, scratch, workers, time);
    benchmark::DoNotOptimize(rgba.data());
    benchmark::ClobberMemory();
  }
}

void bloom(benchmark::State& state) {
  zorvane::render::BloomPass pass;
  run(state, [&](const Framebuffer& f, std::vector<uint8_t>& rgba, std::vector<uint8_t>&,
                 RowWorkers& w, double) { pass.apply(3, 2, f, rgba, &w); });
}

void hdr(benchmark::State& state) {
  run(state, [](const Framebuffer& f, std::vector<uint8_t>& rgba, std::vector<uint8_t>&,
                RowWorkers& w, double) { zorvane::render::apply_hdr_effect(f, rgba, 3, &w); });
}

void chromatic_aberration(benchmark::State& state) {
  run(state, [](const Framebuffer& f, std::vector<uint8_t>& rgba, std::vector<uint8_t>& scratch,
                RowWorkers& w,
                double) { zorvane::render::apply_chromatic_aberration(f, rgba, scratch, 3, &w); });
}

void trails(benchmark::State& state) {
  // Lives outside the loop, so its history carries over between iterations, and starts afresh
  // together with the clock on each call of the benchmark.
  zorvane::render::FramePersistence persistence;
  run(state, [&](const Framebuffer& f, std::vector<uint8_t>& rgba, std::vector<uint8_t>&,
                 RowWorkers& w, double time) {
    persistence.apply(f, rgba, zorvane::render::PersistenceMode::kTrails, true, true, time, 0, 100,
                      2, &w);
  });
}

void exposure(benchmark::State& state) {
  zorvane::render::AdaptiveExposure exposure;
  run(state, [&](const Framebuffer& f, std::vector<uint8_t>& rgba, std::vector<uint8_t>&,
                 RowWorkers& w, double time) { exposure.apply(f, rgba, 3, time, 0, false, &w); });
}

// The frame copy each iteration makes, to subtract from the figures above.
void frame_copy(benchmark::State& state) {
  run(state,
      [](const Framebuffer&, std::vector<uint8_t>&, std::vector<uint8_t>&, RowWorkers&, double) {});
}

// Wall time is reported because CPU time covers just the calling thread by default and would miss
// work done on a second worker.
BENCHMARK(bloom)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(hdr)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(chromatic_aberration)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(trails)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(exposure)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
// One worker count is enough: the copy runs on the calling thread.
BENCHMARK(frame_copy)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
