#include "app/driver/frame_presenting.h"

#include <chrono>
#include <cstdio>
#include <span>
#include <vector>

#include "app/driver/run.h"
#include "app/window/window.h"

namespace zorvane::app {
namespace {

// Until the window's software-frame presentation takes the scaled canvas, the frame is shown at
// its logical size (each logical pixel's top-left physical pixel), so a render scale above 1
// never resizes the window to the physical frame.
void expand_logical_rgba(const render::Framebuffer& frame, std::span<const render::Rgba8> palette,
                         std::vector<uint8_t>& rgba) {
  const uint32_t width = frame.logical_width();
  const uint32_t height = frame.logical_height();
  rgba.resize(size_t{width} * height * 4);
  size_t out = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const size_t row = size_t{y} * frame.scale * frame.width;
    for (uint32_t x = 0; x < width; ++x) {
      const render::Rgba8 c = palette[frame.pixels[row + size_t{x} * frame.scale]];
      rgba[out++] = c.r;
      rgba[out++] = c.g;
      rgba[out++] = c.b;
      rgba[out++] = c.a;
    }
  }
}

}  // namespace

void prepare_and_present_frame(ProcessState& process, RunState& run) {
  simulation::GameSimulation& game = *run.game;
  Window& window = *process.window;
  FramePreparation& preparation = *run.frame_preparation;
  const FrameRequest request{.frame_number = run.frame_number,
                             .tick = run.logic_ticks,
                             .clock_fraction = 0.0,
                             .canvas_width = window.canvas_width(game.display_mode),
                             .native_gpu_enabled = window.native_gpu_enabled()};
  run.window_sync.apply_integer_scaling(window, game);
  const FrameRoad road = preparation.prepare(game, request);
  if (road == FrameRoad::kPlainMenu) {
    window.present_plain_ui(preparation.frame(), preparation.palette(), true);
    if (run.frame_number == 0) {
      process.mark("first game/menu frame presented (plain UI; preview OFF)");
    }
    if (process.test.test_run) {
      const auto work = std::chrono::steady_clock::now() - preparation.values().frame_start;
      std::printf("plain-menu: frame=%llu scale=1 effects=0 scene=0 work-us=%lld\n",
                  static_cast<unsigned long long>(run.frame_number),
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::microseconds>(work).count()));
    }
    return;
  }
  run.window_sync.apply_scene(window, game, preparation.values().temporal_key);
  const render::Framebuffer& canvas = preparation.frame();
  expand_logical_rgba(canvas, preparation.palette(), run.frame_resources->rgba);
  window.present_rgba(canvas.logical_width(), canvas.logical_height(), run.frame_resources->rgba);
  if (run.frame_number == 0) process.mark("first game/menu frame presented");
}

}  // namespace zorvane::app
