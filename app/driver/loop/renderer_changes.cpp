/*
 * Brings the window in line with the game's settings once per frame, in a fixed order. A test run
 * may first alter those settings; a pending fallback then sets the renderer mode to Software, so
 * the later steps read the corrected mode. The SR request and the effect options are derived from
 * the game after that. The game object is the shared state: settings flow from it to the window,
 * while fallbacks and the vendor flag flow back.
 */
#include "app/driver/loop/renderer_changes.h"

#include <string>
#include <utility>

#include "app/driver/frame/display_choices.h"
#include "app/driver/loop/frame_effect_options.h"
#include "app/driver/loop/gpu_configuration.h"
#include "app/driver/loop/run_state.h"
#include "app/driver/loop/running_settings.h"
#include "app/window/window.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

using simulation::RendererMode;

constexpr uint64_t kGpuSettingsCycleFrames = 240;
constexpr uint64_t kRendererCycleFrames = 8;

// Alternates between two sets of values by the parity of the 240-frame period: frame 240 gives e =
// 1 and the raised values, frame 480 gives e = 0, which sets the same fields to zero or off.
void cycle_gpu_settings(uint64_t frame, simulation::GameSimulation& game) {
  const auto e = static_cast<uint8_t>(frame / kGpuSettingsCycleFrames % 2);
  game.render_scale = static_cast<simulation::RenderScale>(2 * e);
  game.aa_type = static_cast<uint8_t>(2 * e);
  game.bloom = static_cast<uint8_t>(2 * e);
  game.bloom_2d = static_cast<uint8_t>(2 * e);
  game.anti_aliasing = static_cast<simulation::AntiAliasingMode>(3 * e);
  // Working on a copy keeps the four entries the cycle does not touch, since set_environment is
  // given the whole array.
  std::array<uint8_t, 6> environment = game.environment;
  environment[0] = e;
  environment[3] = e;
  game.set_environment(environment);
  game.vsync = e != 0;
  diagnostics::write_line("gpu-settings-cycle: frame=" + std::to_string(frame) +
                          " enhanced=" + std::to_string(e));
}

// A scene is shown over which the window's effects act: not the plain pre-game menu.
bool scene_shown(const simulation::GameSimulation& game, const FrameLoopState& loop) {
  return game.flow_state != simulation::GameFlowState::kPregameMenu ||
         game.runtime_options_running || loop.hud_editor_run || loop.touch_editor_run;
}

void request_sr_platform(Window& window, const simulation::GameSimulation& game) {
  const bool requested = game.stereo_output == kSrStereoOutput && window.sr_unavailable() == 0;
  // The changed flag is raised only when the wanted state differs from the window's, so a steady
  // setting does not signal a change every frame.
  if (requested == window.sr_platform_requested()) return;
  window.set_sr_platform_requested(requested);
  window.set_sr_platform_changed(true);
}

}  // namespace

void apply_renderer_test_cycles(const TestRunSettings& test, uint64_t frame,
                                simulation::GameSimulation& game) {
  // Frame 0 is a multiple of both periods and would otherwise set off both cycles at once.
  if (!test.test_run || frame == 0) return;
  if (test.gpu_settings_cycle && frame % kGpuSettingsCycleFrames == 0) {
    cycle_gpu_settings(frame, game);
  }
  if (test.renderer_cycle && frame % kRendererCycleFrames == 0) {
    // Whatever mode is not GPU counts as Software here, so the first flip from such a mode goes to
    // GPU. At frame 240 both cycles act, as 240 is also a multiple of 8.
    const bool to_gpu = game.renderer_mode != RendererMode::kGpu;
    game.renderer_mode = to_gpu ? RendererMode::kGpu : RendererMode::kSoftware;
    diagnostics::write_line("renderer-cycle frame=" + std::to_string(frame) +
                            " mode=" + (to_gpu ? "GPU" : "SOFTWARE"));
  }
}

bool report_renderer_recovery(ProcessState& process, RunState& run) {
  RendererFallbackReason reason = process.window->take_renderer_fallback_reason();
  if (reason == RendererFallbackReason::kNone) {
    // The start-up reason is taken only when the window has none, and the exchange clears it so
    // that it is reported once. If both are set, it waits for a later call.
    reason = std::exchange(process.start_fallback_reason, RendererFallbackReason::kNone);
  }
  if (reason == RendererFallbackReason::kNone) return false;
  // The setting follows the renderer that runs, so the request is not made again every frame;
  // the user can ask for the GPU again in the options.
  run.game->renderer_mode = RendererMode::kSoftware;
  // The snapshot is taken from the running game, so the mode must already be Software at this
  // point.
  adopt_settings(process, running_settings(process, run));
  process.mark(reason == RendererFallbackReason::kJournalUnavailable
                   ? "GPU journal unavailable: Software selected"
                   : "GPU initialization failed: Software selected");
  diagnostics::write_line("renderer-recovery: Software selected; GPU can be retried in OPTIONS");
  return true;
}

void apply_renderer_changes(ProcessState& process, RunState& run) {
  Window& window = *process.window;
  simulation::GameSimulation& game = *run.game;
  apply_renderer_test_cycles(process.test, run.loop.frame_number, game);
  report_renderer_recovery(process, run);
  request_sr_platform(window, game);

  const bool shown = scene_shown(game, run.loop);
  const TestRunSettings& test = process.test;
  if (test.test_run && test.host_cartridge && shown && window.native_gpu_enabled()) {
    retire_gpu_configuration(process.gpu_configuration, gpu_configuration_fingerprint(game),
                             [&window] { return window.finish_gpu_work(); });
  }

  // No hardware ray tracing exists on this platform; the window says so.
  const MaterialGate gate{.scene_shown = shown,
                          .hardware_rays = window.native_gpu_enabled() &&
                                           window.metal_hardware_ray_tracing_available()};
  push_frame_effect_options(
      window, frame_effect_options(game, process.settings.enhanced_graphics, gate), game.vsync);
  window.settings().game_paused = game.paused;
  report_renderer_recovery(process, run);
  game.upscaler_flag = fsr1_vendor_gpu(window.gpu_vendor_id());
}

}  // namespace zorvane::app
