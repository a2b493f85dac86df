/*
 * Carries out the menu actions that reach outside the simulation, and runs two checks once a
 * frame. An action that changes a display choice saves the settings after the change, so the saved
 * copy is built from the new state. The download row depends on an armed flag shared by its own
 * presses, the other update rows and the per-frame check. Only an accepted install restart ends
 * the run from here.
 */
#include "app/driver/loop/options_menu_performer.h"

#include <cstdio>

#include "app/driver/frame/display_choices.h"
#include "app/driver/loop/run_state.h"
#include "app/driver/loop/running_settings.h"
#include "app/window/window.h"
#include "app/window/window_environment.h"
#include "diagnostics/trace.h"
#include "simulation/game/pregame_menu_order.h"

namespace zorvane::app {
namespace {

constexpr uint8_t kLastStereoOutput = 9;

// Covers the phases in which the download row starts nothing new and the check row cancels instead
// of checking.
bool busy(UpdatePhase phase) {
  return phase == UpdatePhase::kChecking || phase == UpdatePhase::kDownloading;
}

void save_running_settings(ProcessState& process, const RunState& run) {
  adopt_settings(process, running_settings(process, run));
}

void download_row(ProcessState& process, RestartState& loop, RunState& run) {
  UpdateService& updates = *run.updates;
  const UpdateStatus status = updates.status();
  FrameLoopState& state = run.loop;
  if (status.phase == UpdatePhase::kReadyToRestart) {
    // Saved before the restart is tried because success ends the run; if it is refused, the run
    // goes on with its settings already adopted.
    save_running_settings(process, run);
    if (updates.restart_to_install()) loop.running = false;
  } else if (updates.install_supported() && status.release.newer &&
             !status.release.version.empty() && !busy(status.phase)) {
    // The first press only arms the download; a second on the same row starts it.
    state.download_armed = !state.download_armed;
    // The flag is flipped first: press one turns false to true and only arms, press two turns true
    // to false and downloads.
    if (!state.download_armed) updates.download();
  } else if (!busy(status.phase)) {
    // Reached when the update cannot be installed here or there is no newer release with a
    // version; during a check or download the press does nothing.
    updates.open_release_page();
  }
}

// This build has no SR display: a request to turn it on is refused and said so.
void stereo_sr_row(ProcessState& process, RunState& run) {
  Window& window = *process.window;
  const bool was_requested = window.sr_unavailable() != 0;
  if (!was_requested) diagnostics::write_line("Leia SR unavailable on this platform/build");
  window.set_sr_unavailable(0);
  simulation::GameSimulation& game = *run.game;
  const unsigned previous = game.stereo_output;
  // Outputs 0 to 9 are kept and 10 falls back to 0; the trace line still shows the 10 as the
  // previous output.
  if (game.stereo_output > kLastStereoOutput) game.stereo_output = 0;
  const bool marked = window.sr_platform_requested();
  diagnostics::write_line("DisplayXR menu selection: previous-output=" + std::to_string(previous) +
                          " output=" + std::to_string(game.stereo_output) +
                          " requested=0 active=0 status=" + (marked ? "UNAVAILABLE" : "OFF"));
  save_running_settings(process, run);
}

}  // namespace

bool perform_options_action(OptionsAction action, ProcessState& process, RestartState& loop,
                            RunState& run, FrameLoopHost& host) {
  FrameLoopState& state = run.loop;
  Window& window = *process.window;
  switch (action) {
    case OptionsAction::kNone:
    case OptionsAction::kHudEditor:  // the layout editors open it
      return false;
    case OptionsAction::kUpdateCheck: {
      // Disarmed so that a later press on the download row has to arm it again.
      state.download_armed = false;
      UpdateService& updates = *run.updates;
      if (busy(updates.status().phase)) {
        updates.cancel();
      } else {
        updates.check();
      }
      return true;
    }
    case OptionsAction::kUpdateDownload:
      download_row(process, loop, run);
      return true;
    case OptionsAction::kUpdateReleasePage:
      state.download_armed = false;
      run.updates->open_release_page();
      return true;
    case OptionsAction::kStereoSr:
      stereo_sr_row(process, run);
      return true;
    case OptionsAction::kRemapScreen:
      state.remap_active = true;
      state.remap_waiting = false;
      state.menu_navigation = host.sample_menu_navigation();
      // The A that opened the screen must not also start a capture on its first row.
      state.menu_presses = 0;
      return true;
    case OptionsAction::kFullscreen:
      window.toggle_fullscreen();
      save_running_settings(process, run);
      return true;
    case OptionsAction::kGpuBackend:
      window.set_renderer_backend(next_renderer_backend(window.renderer_backend()));
      save_running_settings(process, run);
      return true;
    case OptionsAction::kRendererMode: {
      if (window.sr_unavailable() != 0) window.set_sr_unavailable(0);
      simulation::GameSimulation& game = *run.game;
      game.renderer_mode = game.renderer_mode == simulation::RendererMode::kGpu
                               ? simulation::RendererMode::kSoftware
                               : simulation::RendererMode::kGpu;
      save_running_settings(process, run);
      return true;
    }
  }
  // Reached only by a value outside the enumerators, as each case returns.
  return false;
}

void supervise_update_page(RunState& run) {
  const simulation::GameSimulation& game = *run.game;
  const bool menu =
      game.flow_state == simulation::GameFlowState::kPregameMenu || game.runtime_options_running;
  const bool updates_page = menu && game.pregame_page == simulation::PregamePage::kGameUpdates;
  // The phase test keeps this per-frame call from starting another check once the phase has left
  // kNotChecked.
  if (updates_page && run.updates->status().phase == UpdatePhase::kNotChecked) {
    run.updates->check();
  }
  // Leaving the row or closing the menu disarms, so coming back takes two presses again.
  if (!updates_page ||
      !simulation::on_row(game.pregame_row, simulation::UpdatesRow::kInstallUpdate))
    run.loop.download_armed = false;
}

void supervise_sr_output(Window& window, const simulation::GameSimulation& game) {
  if (game.stereo_output == kSrStereoOutput) {
    window.set_sr_unavailable(0);
  } else {
    // Called on each frame with another output, not just on the switch away.
    window.release_sr_platform();
  }
}

}  // namespace zorvane::app
