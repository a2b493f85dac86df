#include "app/driver/frame_presenting.h"

#include <chrono>
#include <cstdio>

#include <SDL3/SDL_timer.h>

#include "app/driver/run.h"
#include "app/window/window.h"

namespace zorvane::app {

void prepare_and_present_frame(ProcessState& process, RunState& run, FrameStageMarks* marks) {
  const auto mark = [marks](uint64_t FrameStageMarks::*stage) {
    if (marks != nullptr) marks->*stage = SDL_GetTicksNS();
  };
  mark(&FrameStageMarks::start);
  simulation::GameSimulation& game = *run.game;
  Window& window = *process.window;
  FramePreparation& preparation = *run.frame_preparation;
  const FrameRequest request{.frame_number = run.loop.frame_number,
                             .tick = run.logic_ticks,
                             .clock_fraction = run.loop.fraction,
                             .canvas_width = window.canvas_width(game.display_mode),
                             .native_gpu_enabled = window.native_gpu_enabled()};
  run.window_sync.apply_integer_scaling(window, game);
  const FrameRoad road = preparation.prepare(game, request);
  mark(&FrameStageMarks::prepared);
  if (road == FrameRoad::kPlainMenu) {
    mark(&FrameStageMarks::requested);
    window.present_plain_ui(preparation.frame(), preparation.palette(), true);
    mark(&FrameStageMarks::presented);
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
  mark(&FrameStageMarks::requested);
  window.present(canvas, preparation.palette(), {}, effects);
  mark(&FrameStageMarks::presented);
  if (run.loop.frame_number == 0) process.mark("first game/menu frame presented");
}

}  // namespace zorvane::app
