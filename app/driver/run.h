// One run of the game: the simulation on one of the two ROM images and everything tied to it,
// built in a fixed order and torn down in reverse, the simulation last. The restart loop builds
// one run after another with the same window, SDL state and runtime assets.
#pragma once

#include <memory>

#include "app/driver/loop/run_state.h"
#include "app/driver/process_state.h"
#include "app/driver/test_runs/scripted_run_hooks.h"

namespace zorvane::app {

class GameRun {
 public:
  // Builds the run (its set-up steps up to the audio start). Failures throw and destroy what
  // was built, the simulation last.
  GameRun(ProcessState& process, RestartState& loop);
  // Saves the OV edition's RAM, stops rumble, closes the gamepads and destroys the run.
  ~GameRun();
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  // Runs the main loop until a quit or a restart request.
  void play();

  RunState& state() { return run_; }

 private:
  // A menu-preview or layout-editor run: it shows "RENDERING...", plays its level on before
  // the first frame, stays silent and keeps no cartridge RAM.
  bool hosted_run() const;
  void show_rendering_screen();
  // False when a quit arrived meanwhile: the run is abandoned.
  bool advance_hosted_level();
  void build_simulation();
  void open_audio();
  void open_input_and_services();
  void create_frame_resources();
  void create_state_slots();
  void black_preroll();
  // Hands the simulation's cartridge RAM to the save-RAM keeper (OV runs only).
  void persist_ov_cartridge_ram();

  ProcessState& process_;
  RestartState& loop_;
  RunState run_;
  std::unique_ptr<TestRunHooks> test_hooks_;  // test runs only
};

}  // namespace zorvane::app
