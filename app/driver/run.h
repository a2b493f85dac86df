// One run of the game: the simulation on one of the two ROM images and everything tied to it,
// built in a fixed order and torn down in reverse, the simulation last. The restart loop builds
// one run after another with the same window, SDL state and runtime assets.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <SDL3/SDL_gamepad.h>

#include "app/driver/console_frame.h"
#include "app/driver/environment_clock.h"
#include "app/driver/frame_composition.h"
#include "app/driver/frame_loop_state.h"
#include "app/driver/frame_preparation.h"
#include "app/driver/frame_resources.h"
#include "app/driver/options_menu_drawer.h"
#include "app/driver/ov_save_ram_keeper.h"
#include "app/driver/presentation_symbols.h"
#include "app/driver/process_state.h"
#include "app/driver/render_profile.h"
#include "app/driver/scenery_request.h"
#include "app/driver/scenery_stage.h"
#include "app/driver/scripted_input_trace.h"
#include "app/driver/state_slots.h"
#include "app/driver/tick_continuity.h"
#include "app/driver/window_frame_sync.h"
#include "app/input/input_bindings.h"
#include "app/update/update_service.h"
#include "audio/output/audio_output.h"
#include "simulation/console/apu_port_write.h"
#include "simulation/console/msu_register_write.h"
#include "simulation/game/game_simulation.h"
#include "simulation/map/rumble_sequencer.h"

namespace zorvane::app {

// The per-run objects, in order of creation; the main loop works on them.
struct RunState {
  uint32_t experience = 0;
  bool menu_preview = false;  // the pre-game menu shows over a running level
  const assets::RuntimeAssets* assets = nullptr;
  std::unique_ptr<simulation::GameSimulation> game;  // destroyed last: see ~GameRun
  std::optional<OvSaveRamKeeper> save_ram;
  PresentationSymbols symbols;
  std::unique_ptr<audio::AudioOutput> audio;
  std::vector<SDL_Gamepad*> gamepads;
  std::unique_ptr<InputBindings> bindings;
  std::unique_ptr<UpdateService> updates;
  std::optional<simulation::RumbleSequencer> rumble;
  ConsoleFrame frame;  // the black pre-roll's frame
  std::unique_ptr<FrameResources> frame_resources;
  std::unique_ptr<FramePreparation> frame_preparation;
  std::unique_ptr<FrameComposer> composer;
  std::unique_ptr<OptionsMenuDrawer> menu_drawer;
  std::unique_ptr<SceneryRequest> scenery;
  std::unique_ptr<SceneryStage> scenery_stage;
  WindowFrameSync window_sync;
  std::unique_ptr<StateSlots> slots;              // save(slot) and load(slot) for the hotkeys
  std::optional<ScriptedInputTrace> input_trace;  // test runs with scripted presses

  // Main-loop state of the run.
  std::vector<simulation::ApuPortWrite> pending_apu_writes;
  std::vector<simulation::MsuRegisterWrite> pending_msu_writes;
  uint64_t logic_ticks = 0;
  TickCuts tick_cuts;  // for the render profile of a test run
  FrameLoopState loop;
  EnvironmentClock environment_clock;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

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
};

}  // namespace zorvane::app
