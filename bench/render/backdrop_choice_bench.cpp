// The per-frame backdrop choice in steady state (pictures decoded and atlases built on the first
// frame) for a landscape level with its palette scan, a planet disc on the sheared layer, and
// the OV menu's orbit with the banded moon over the orbital surface.
#include <benchmark/benchmark.h>

#include <memory>

#include "assets/background_list.h"
#include "render/environment/backdrop_choice.h"

namespace {

using zorvane::render::BackdropChoice;
using zorvane::render::BackdropFrame;
using zorvane::render::BackdropSymbols;
using zorvane::render::EnhancedBackdropLibrary;
using zorvane::render::EnvironmentEffects;

// The map machine names its background by the offset into the background list.
constexpr const char* kSymbols = "BGLISTS $018000\nBG_1_1C $018010\nBG_3_2 $018020\n";

void BM_BackdropChoice(benchmark::State& state) {
  const zorvane::assets::SymbolMap map = zorvane::assets::SymbolMap::parse(kSymbols);
  const BackdropSymbols symbols(map);
  EnhancedBackdropLibrary library;
  BackdropChoice choice(library);
  auto ppu = std::make_unique<zorvane::simulation::TaviPpuState>();
  ppu->bg_mode = 2;
  for (size_t i = 0; i < ppu->vram.size(); ++i)
    ppu->vram[i] = static_cast<uint8_t>(i * 37 + i / 97);
  for (size_t i = 0; i < ppu->cgram.size(); ++i) ppu->cgram[i] = static_cast<uint16_t>(i * 131);
  BackdropFrame frame;
  frame.ppu = ppu.get();
  frame.ov = true;
  frame.options.enhanced_sky = true;
  frame.options.enhanced_ground = true;
  frame.camera = {0, 0, 0, 100, 16384, 0, 0, 0, 0};
  switch (state.range(0)) {
    case 0:
      frame.background = zorvane::assets::background_list_offset(map, "BG_1_1C");
      break;
    case 1:
      frame.background = zorvane::assets::background_list_offset(map, "BG_3_2");
      break;
    default:
      frame.ov_menu = true;
      frame.menu_choice = 25;
      ppu->bg_mode = 1;
      break;
  }
  EnvironmentEffects effects;
  choice.choose(frame, symbols, effects);  // decodes the pictures and builds the atlases
  if (effects.backdrop == nullptr) {
    state.SkipWithError("no backdrop chosen: the case measures nothing");
    return;
  }
  for (auto _ : state) {
    frame.horizontal += 0.25;
    frame.time += 1.0F / 60;
    choice.choose(frame, symbols, effects);
    benchmark::DoNotOptimize(effects.backdrop);
  }
}
BENCHMARK(BM_BackdropChoice)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
