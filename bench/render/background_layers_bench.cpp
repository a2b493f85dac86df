// The console background layers over a 384 x 224 frame (the game area at column 64, continued
// across the full width) at render scales 1 and 4. Layer 2 is measured on each of its three
// paths, on one thread and banded over two row workers; layers 1 and 3 always draw on the caller.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "render/layers/background_renderer.h"
#include "render/workers/row_workers.h"

namespace {

using zorvane::render::BackgroundRenderer;
using zorvane::render::Framebuffer;
using zorvane::render::RowWorkers;
using zorvane::render::TilePriorityPass;
using zorvane::simulation::TaviPpuState;

constexpr uint32_t kWidth = 384;
constexpr uint32_t kHeight = 224;
constexpr int32_t kOrigin = 64;

// Random tiles, maps and palette: every layer sees dense, varied tiles of both priorities.
TaviPpuState random_state() {
  TaviPpuState s;
  std::mt19937 random(27);
  for (uint8_t& byte : s.vram) byte = static_cast<uint8_t>(random());
  for (uint16_t& colour : s.cgram) colour = static_cast<uint16_t>(random() & 0x7FFF);
  s.bg_mode = 1;
  s.main_screen_layers = 0x17;
  s.bg1_map_base = 0x0000, s.bg1_char_base = 0x2000, s.bg1_map_size = 1;
  s.bg2_map_base = 0x0800, s.bg2_char_base = 0x4000, s.bg2_map_size = 3;
  s.bg3_map_base = 0x1800, s.bg3_char_base = 0x6000;
  s.bg1_hofs = 37, s.bg1_vofs = -12;
  s.bg3_hofs = 5, s.bg3_vofs = 90;
  return s;
}

enum Layer2Case { kScanline = 0, kRun = 1, kPerPixel = 2 };

TaviPpuState layer2_state(int64_t path) {
  TaviPpuState s = random_state();
  if (path == kRun) {
    // A tunnel; random tiles are no mirrored tunnel, so the margins repeat the edge columns.
    s.tunnel_background = true;
    s.bg2_line_vofs_enabled = true;
    for (uint32_t y = 0; y < TaviPpuState::kLines; ++y) {
      s.bg2_line_vofs[y] = static_cast<int16_t>(y < 112 ? 24 : 280);
    }
  } else if (path == kPerPixel) {
    // Mode 2 with the per-column table: every pixel takes its column's offset.
    s.bg_mode = 2;
    s.bg2_vertical_offsets_enabled = true;
    for (uint32_t j = 0; j < 32; ++j) {
      const uint16_t entry = static_cast<uint16_t>(0x4000 | (40 + 5 * j));
      s.vram[24384 + 2 * j] = static_cast<uint8_t>(entry);
      s.vram[24384 + 2 * j + 1] = static_cast<uint8_t>(entry >> 8);
    }
  }
  return s;
}

void set_pixel_counters(benchmark::State& state, const Framebuffer& frame) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame.pixels.size()));
}

// Args: render scale, row workers (1 = the caller only), layer-2 path.
void layer2(benchmark::State& state) {
  const TaviPpuState s = layer2_state(state.range(2));
  RowWorkers workers;
  workers.set_worker_count(static_cast<unsigned>(state.range(1)));
  BackgroundRenderer renderer(&workers);
  Framebuffer frame(kWidth, kHeight, static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    renderer.draw_bg2(s, 11, -7, frame, TilePriorityPass::kBoth, kOrigin, true, true, false, 0, {},
                      false, false, 0, false, true, {0, 0});
    benchmark::ClobberMemory();
  }
  set_pixel_counters(state, frame);
}

// Args: layer (1 or 3), render scale.
void layers_1_and_3(benchmark::State& state) {
  const TaviPpuState s = random_state();
  const BackgroundRenderer renderer;
  Framebuffer frame(kWidth, kHeight, static_cast<uint32_t>(state.range(1)));
  for (auto _ : state) {
    if (state.range(0) == 1) {
      renderer.draw_bg1(s, frame, TilePriorityPass::kBoth, kOrigin, true, 0, false, false, false);
    } else {
      renderer.draw_bg3(s, frame, TilePriorityPass::kBoth, kOrigin, true);
    }
    benchmark::ClobberMemory();
  }
  set_pixel_counters(state, frame);
}

BENCHMARK(layers_1_and_3)
    ->ArgNames({"layer", "scale"})
    ->ArgsProduct({{1, 3}, {1, 4}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(layer2)
    ->ArgNames({"scale", "workers", "path"})
    ->ArgsProduct({{1, 4}, {1, 2}, {kScanline, kRun, kPerPixel}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
