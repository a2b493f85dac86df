#include "app/driver/frame_presenting.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include <SDL3/SDL_timer.h>

#include "app/driver/overlay_canvases.h"
#include "app/driver/run.h"
#include "app/driver/test_traces.h"
#include "app/window/window.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

diagnostics::TraceSwitch kTraceGpu{"ZORVANE_TRACE_GPU"};

DialogNotice dialog_notice(const FrameLoopState& loop) {
  return {.slot_picker = loop.slot_picker_open(),
          .slot = loop.slot,
          .exit_confirm = loop.exit_confirm_open,
          .exit_yes = loop.exit_confirm_yes};
}

void present_plain_menu(ProcessState& process, RunState& run) {
  Window& window = *process.window;
  // The pre-game menu never shows on the autostereo display.
  window.release_sr_platform();
  FramePreparation& preparation = *run.frame_preparation;
  FrameResources& resources = *run.frame_resources;
  if (resources.text) {
    const bool show_fps = run.game->show_fps;
    draw_plain_menu_notices(
        *resources.text, resources.menu_canvas,
        show_fps ? std::optional(run.composer->frame_rate().fps()) : std::nullopt,
        dialog_notice(run.loop));
  }
  window.present_plain_ui(preparation.frame(), preparation.palette(), true);
  run.composer->frame_rate().record_frame(std::chrono::steady_clock::now());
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
}

// The window's copies of the frame's display choices; the camera-response resources go once
// when nothing needs them any more.
void apply_display_choices(Window& window, const FrameValues& values) {
  PresentationSettings& settings = window.settings();
  settings.fsr1_mode = values.fsr1_mode;
  settings.sr_output = values.sr_output;
  if (values.release_camera_resources) {
    window.release_camera_resources();
    if (kTraceGpu.on()) diagnostics::write_line("camera-response: resources released");
  }
}

}  // namespace

void prepare_and_present_frame(ProcessState& process, RunState& run, FrameStageMarks* marks) {
  const auto mark = [marks](uint64_t FrameStageMarks::*stage) {
    if (marks != nullptr) marks->*stage = SDL_GetTicksNS();
  };
  mark(&FrameStageMarks::start);
  simulation::GameSimulation& game = *run.game;
  Window& window = *process.window;
  FramePreparation& preparation = *run.frame_preparation;
  const FrameRequest request{
      .frame_number = run.loop.frame_number,
      .tick = run.logic_ticks,
      .clock_fraction = run.loop.fraction,
      .canvas_width = window.canvas_width(game.display_mode),
      .native_gpu_enabled = window.native_gpu_enabled(),
      .hud_editor_run = run.loop.hud_editor_run,
      .menu_peek = run.loop.menu_peek,
      .test_run = process.test.test_run,
      .dlss_toggles = process.test.dlss_toggles,
      .fsr1_selection = process.test.fsr1_selection,
      .camera_switches = process.test.camera_switches,
      .gpu_vendor_id = window.gpu_vendor_id(),
      .trace_menu_placement = process.test.test_run &&
                              process.test.ov_menu_background.has_value() && render_state_traced(),
      .render_scale_audit = process.test.test_run && process.test.render_scale_audit};
  run.window_sync.apply_integer_scaling(window, game);
  const FrameRoad road = preparation.prepare(game, request);
  apply_display_choices(window, preparation.values());
  mark(&FrameStageMarks::prepared);
  if (road == FrameRoad::kPlainMenu) {
    mark(&FrameStageMarks::requested);
    present_plain_menu(process, run);
    mark(&FrameStageMarks::presented);
    return;
  }
  const FrameValues& values = preparation.values();
  run.window_sync.apply_scene(window, game, values.temporal_key);
  PresentationEffects effects;
  run.composer->compose(game, values, preparation.ticks(),
                        {.notice = dialog_notice(run.loop),
                         .menu_band_first = run.menu_drawer->panel_left(),
                         .menu_band_last = run.menu_drawer->panel_right()},
                        run.scenery_stage->environment(), effects);
  run.scenery_stage->present_into(effects);
  mark(&FrameStageMarks::requested);
  window.present(preparation.frame(), run.composer->palette(), values.circle, effects);
  mark(&FrameStageMarks::presented);
  run.composer->frame_rate().record_frame(std::chrono::steady_clock::now());
  if (run.loop.frame_number == 0) process.mark("first game/menu frame presented");
}

std::span<const render::Rgba8> presented_palette(const RunState& run) {
  if (run.frame_preparation->road() == FrameRoad::kPlainMenu || !run.composer) {
    return run.frame_preparation->palette();
  }
  return run.composer->palette();
}

}  // namespace zorvane::app
