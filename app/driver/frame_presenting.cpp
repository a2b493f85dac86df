/*
 * Takes one frame from the run's state to the window. Preparation comes first and chooses the
 * road: the plain menu gets its notices and is presented at once, while a scene goes on through
 * window sync, composition and scenery, which gather their results in one effects object for the
 * window. Both roads record the frame time after presenting, and the optional stage marks are set
 * along the way on either road.
 */
#include "app/driver/frame_presenting.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include <SDL3/SDL_timer.h>

#include "app/driver/overlay_canvases.h"
#include "app/driver/run.h"
#include "app/driver/touch_overlay_request.h"
#include "app/window/window.h"

namespace zorvane::app {
namespace {

DialogNotice dialog_notice(const FrameLoopState& loop) {
  return {.slot_picker = loop.slot_picker_open(),
          .slot = loop.slot,
          .exit_confirm = loop.exit_confirm_open,
          .exit_yes = loop.exit_confirm_yes};
}

void present_plain_menu(ProcessState& process, RunState& run) {
  Window& window = *process.window;
  FramePreparation& preparation = *run.frame_preparation;
  FrameResources& resources = *run.frame_resources;
  // Without a text renderer the menu is still presented, only without the notices. They have to be
  // drawn before the present call below to show in this frame.
  if (resources.text) {
    const bool show_fps = run.game->show_fps;
    draw_plain_menu_notices(
        *resources.text, resources.menu_canvas,
        show_fps ? std::optional(run.composer->frame_rate().fps()) : std::nullopt,
        dialog_notice(run.loop));
  }
  window.present_plain_ui(preparation.frame(), preparation.palette(), true);
  // Recorded after presenting, so the rate drawn above comes from earlier frames.
  run.composer->frame_rate().record_frame(std::chrono::steady_clock::now());
  if (run.loop.frame_number == 0) {
    process.mark("first game/menu frame presented (plain UI; preview OFF)");
  }
  if (process.test.test_run) {
    // The span runs from the start of preparation to here, so it includes the time spent in the
    // present call.
    const auto work = std::chrono::steady_clock::now() - preparation.values().frame_start;
    std::printf("plain-menu: frame=%llu scale=1 effects=0 scene=0 work-us=%lld\n",
                static_cast<unsigned long long>(run.loop.frame_number),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(work).count()));
  }
}

}  // namespace

void prepare_and_present_frame(ProcessState& process, RunState& run, FrameStageMarks* marks) {
  // The member pointer picks which stage to stamp; with null marks the timer is not even read.
  const auto mark = [marks](uint64_t FrameStageMarks::*stage) {
    if (marks != nullptr) marks->*stage = SDL_GetTicksNS();
  };
  mark(&FrameStageMarks::start);
  simulation::GameSimulation& game = *run.game;
  Window& window = *process.window;
  FramePreparation& preparation = *run.frame_preparation;
  // Fields not named here keep their defaults, so the request's test-run switches stay off and the
  // mouse look is a default one.
  const FrameRequest request{.frame_number = run.loop.frame_number,
                             .tick = run.logic_ticks,
                             .clock_fraction = run.loop.fraction,
                             .canvas_width = window.canvas_width(game.display_mode),
                             .native_gpu_enabled = window.native_gpu_enabled(),
                             .hud_editor_run = run.loop.hud_editor_run,
                             .hud_editor_open = run.loop.hud_editor.active(),
                             .menu_peek = run.loop.menu_peek};
  run.window_sync.apply_integer_scaling(window, game);
  const FrameRoad road = preparation.prepare(game, request);
  mark(&FrameStageMarks::prepared);
  if (road == FrameRoad::kPlainMenu) {
    // Nothing is composed on this road, so the stage is stamped at once; that way all the marks
    // are filled whichever road is taken.
    mark(&FrameStageMarks::requested);
    present_plain_menu(process, run);
    mark(&FrameStageMarks::presented);
    return;
  }
  // A reference into the preparation, not a copy: it is valid here because prepare has already run
  // and does not run again before the frame is presented.
  const FrameValues& values = preparation.values();
  run.window_sync.apply_scene(window, game, values.temporal_key);
  sync_touch_overlay_settings(run.loop.touch_editor, window.settings());
  const bool touch_overlay =
      touch_overlay_wanted({.touch_editor_open = run.loop.touch_editor.active(),
                            .on_screen_controls = game.on_screen_controls,
                            .gamepad_connected = !run.gamepads.empty(),
                            .hud_editor_open = run.loop.hud_editor.active(),
                            .touch_seen = run.loop.touch_seen,
                            .forced_by_test = process.test.touch_overlay});
  // Starts fresh each frame; compose fills it first, the scenery stage then adds its part, and the
  // window reads it, so the three calls must keep this order.
  PresentationEffects effects;
  run.composer->compose(game, values, preparation.ticks(),
                        {.notice = dialog_notice(run.loop),
                         .menu_band_first = run.menu_drawer->panel_left(),
                         .menu_band_last = run.menu_drawer->panel_right(),
                         .touch_overlay = touch_overlay,
                         .hud_editor = &run.loop.hud_editor.view},
                        run.scenery_stage->environment(), effects);
  run.scenery_stage->present_into(effects);
  mark(&FrameStageMarks::requested);
  window.present(preparation.frame(), run.composer->palette(), values.circle, effects);
  mark(&FrameStageMarks::presented);
  run.composer->frame_rate().record_frame(std::chrono::steady_clock::now());
  if (run.loop.frame_number == 0) process.mark("first game/menu frame presented");
}

std::span<const render::Rgba8> presented_palette(const RunState& run) {
  // The plain menu skips compose, so the composer's palette would not belong to the frame on show;
  // the preparation's palette is the one that road presents with. It also serves while there is no
  // composer. The returned span only views the palette, so use it before another frame is
  // prepared.
  if (run.frame_preparation->road() == FrameRoad::kPlainMenu || !run.composer) {
    return run.frame_preparation->palette();
  }
  return run.composer->palette();
}

}  // namespace zorvane::app
