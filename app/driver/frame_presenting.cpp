#include "app/driver/frame_presenting.h"

#include <chrono>
#include <cstdio>

#include "app/driver/run.h"
#include "app/window/window.h"

namespace zorvane::app {
void prepare_and_present_frame(ProcessState& process, RunState& run) {
  simulation::GameSimulation& game = *run.game;
  Window& window = *process.window;
  FramePreparation& preparation = *run.frame_preparation;
  const FrameRequest request{.frame_number = run.loop.frame_number,
                             .tick = run.logic_ticks,
                             .clock_fraction = run.loop.fraction,
                             .canvas_width = window.canvas_width(game.display_mode),
                             .native_gpu_enabled = window.native_gpu_enabled(),
                             .hud_editor_run = run.loop.hud_editor_run,
                             .menu_peek = run.loop.menu_peek};
  run.window_sync.apply_integer_scaling(window, game);
  const FrameRoad road = preparation.prepare(game, request);
  if (road == FrameRoad::kPlainMenu) {
    window.present_plain_ui(preparation.frame(), preparation.palette(), true);
    if (run.loop.frame_number == 0) {
      process.mark("first game/menu frame presented (plain UI; preview OFF)");
    }
    if (process.test.test_run) {
      const auto work = std::chrono::steady_clock::now() - preparation.values().frame_start;
      std::printf("plain-menu: frame=%llu scale=1 effects=0 scene=0 work-us=%lld\n",
                  static_cast<unsigned long long>(run.loop.frame_number),
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::microseconds>(work).count()));
    }
    return;
  }
  run.window_sync.apply_scene(window, game, preparation.values().temporal_key);
  const render::Framebuffer& canvas = preparation.frame();
  PresentationEffects effects;
  run.scenery->fill(
      run.scenery->frame_inputs(game, preparation.values(), run.symbols, run.loop.frame_number),
      preparation.palette(), effects.environment);
  window.present(canvas, preparation.palette(), {}, effects);
  if (run.loop.frame_number == 0) process.mark("first game/menu frame presented");
}

}  // namespace zorvane::app
