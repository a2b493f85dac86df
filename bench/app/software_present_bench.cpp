// The whole presentation of a software frame at render scale 4 (1,024 x 896): a frame of the
// demo cartridge's first level (its console layers, each pixel a 4 x 4 block), expanded and run
// through the presentation stages, then uploaded and shown by a headless window on the software
// renderer. With the default options and with a typical enhanced set (bloom, FXAA, the HDR
// look), on 1, 2 and 4 row workers; the stages alone are timed beside the whole present.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/driver/frame/console_frame.h"
#include "app/window/software_presentation.h"
#include "app/window/window.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace {

using zorvane::app::PresentationEffects;
using zorvane::app::PresentationSettings;
using zorvane::app::Window;
using zorvane::render::Framebuffer;
using zorvane::render::Rgba8;

constexpr uint32_t kScale = 4;
constexpr uint8_t kFirstLevel = 11;  // LEVEL1_1 in the level select

struct DemoFrame {
  Framebuffer frame{256, 224, kScale};
  std::array<Rgba8, 256> palette{};
};

// The console layers two seconds into the first level, scaled up by block copies.
const DemoFrame& demo_frame() {
  static const DemoFrame demo = [] {
    // The game reads the edition's ROM and symbols for as long as it runs.
    const zorvane::testing::DemoEdition edition = zorvane::testing::demo_edition(false);
    zorvane::testing::DemoGame game(edition, zorvane::testing::DemoSoundPorts::kConsoleEcho);
    game.launch_level(kFirstLevel, 100);
    for (int tick = 0; tick < 120; ++tick) game.tick(0);
    zorvane::app::ConsoleFrame console;
    console.draw(game.game.map_vm.bridge().ppu_state());
    DemoFrame scaled;
    scaled.palette = console.palette();
    scaled.frame.enable_layer_tags(true);
    const Framebuffer& source = console.indexed();
    for (uint32_t y = 0; y < scaled.frame.height; ++y) {
      for (uint32_t x = 0; x < scaled.frame.width; ++x) {
        const size_t i = size_t{y} * scaled.frame.width + x;
        scaled.frame.pixels[i] = source.pixels[(y / kScale) * source.width + x / kScale];
        scaled.frame.layer_tags[i] = static_cast<uint8_t>(zorvane::render::PixelLayer::Background);
      }
    }
    return scaled;
  }();
  return demo;
}

void enhance(PresentationSettings& settings, bool enhanced) {
  settings.bloom_3d = enhanced ? 2 : 0;
  settings.bloom_2d = enhanced ? 2 : 0;
  settings.anti_aliasing_type = 0;  // FXAA
  settings.anti_aliasing_quality = enhanced ? 2 : 0;
}

PresentationEffects effects(bool enhanced) {
  PresentationEffects request;
  request.hdr = enhanced ? 1 : 0;
  return request;
}

Window& window() {
  static const bool video = [] {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO);
  }();
  (void)video;
  static const std::unique_ptr<Window> instance =
      std::make_unique<Window>(zorvane::simulation::RendererMode::kSoftware, nullptr, false,
                               zorvane::render::RendererBackend::kAuto, nullptr, false, 0, 0);
  return *instance;
}

// Window::present: the stages, the upload and the SDL present.
void BM_WindowPresent(benchmark::State& state, bool enhanced) {
  const DemoFrame& demo = demo_frame();
  Window& target = window();
  target.row_workers().set_worker_count(static_cast<unsigned>(state.range(0)));
  enhance(target.settings(), enhanced);
  const PresentationEffects request = effects(enhanced);
  // The first present sizes the canvas and the window: not part of a frame's cost.
  target.present(demo.frame, demo.palette, {}, request);
  for (auto _ : state) target.present(demo.frame, demo.palette, {}, request);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_WindowPresent, default_options, false)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WindowPresent, enhanced, true)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);

// The stages alone, into the planes the window would upload.
void BM_PresentationStages(benchmark::State& state, bool enhanced) {
  const DemoFrame& demo = demo_frame();
  PresentationSettings settings;
  enhance(settings, enhanced);
  zorvane::render::RowWorkers workers;
  workers.set_worker_count(static_cast<unsigned>(state.range(0)));
  std::vector<uint8_t> rgba;
  std::array<std::vector<uint8_t>, 2> bloom;
  zorvane::app::ModelLayerPlanes model_layer;
  zorvane::app::SoftwarePresentation presentation;
  const PresentationEffects request = effects(enhanced);
  const auto present = [&] {
    presentation.run(demo.frame, demo.palette, {}, request,
                     {.settings = settings, .workers = workers},
                     {.rgba = rgba, .bloom = bloom, .model_layer = model_layer}, false);
  };
  present();  // the buffers' first allocation
  for (auto _ : state) {
    present();
    benchmark::DoNotOptimize(rgba.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_PresentationStages, default_options, false)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PresentationStages, enhanced, true)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);

}  // namespace
