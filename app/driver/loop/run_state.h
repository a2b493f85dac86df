// The objects of one run of the game that its frame loop works on, in order of creation. The
// run builds them and destroys them in reverse, the simulation last.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <SDL3/SDL_gamepad.h>

#include "app/driver/frame/console_frame.h"
#include "app/driver/frame/environment_clock.h"
#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/scene_assembly.h"
#include "app/driver/frame/scene_raster.h"
#include "app/driver/loop/frame_loop_state.h"
#include "app/driver/loop/options_menu_drawer.h"
#include "app/driver/loop/ov_save_ram_keeper.h"
#include "app/driver/loop/state_slots.h"
#include "app/driver/loop/tick_continuity.h"
#include "app/driver/loop/window_frame_sync.h"
#include "app/driver/loop/window_ray_window.h"
#include "app/driver/scenery/scenery_request.h"
#include "app/driver/scenery/scenery_stage.h"
#include "app/input/input_bindings.h"
#include "app/update/update_service.h"
#include "assets/import/runtime_assets.h"
#include "audio/output/audio_output.h"
#include "simulation/console/apu_port_write.h"
#include "simulation/console/msu_register_write.h"
#include "simulation/game/game_simulation.h"
#include "simulation/map/rumble_sequencer.h"

namespace zorvane::app {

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
  // The run's GPU rasteriser with read-back, made by the first frame on the GPU renderer.
  std::unique_ptr<SceneRasteriser> scene_rasteriser;
  std::unique_ptr<FrameResources> frame_resources;
  std::unique_ptr<FramePreparation> frame_preparation;
  std::unique_ptr<SceneAssembly> scene;
  std::unique_ptr<FrameComposer> composer;
  std::unique_ptr<OptionsMenuDrawer> menu_drawer;
  std::unique_ptr<SceneryRequest> scenery;
  // The window's ray passes as the scenery stage asks for them; none without a window.
  std::unique_ptr<WindowRayWindow> ray_window;
  std::unique_ptr<SceneryStage> scenery_stage;
  WindowFrameSync window_sync;
  std::unique_ptr<StateSlots> slots;  // save(slot) and load(slot) for the hotkeys

  // Main-loop state of the run.
  std::vector<simulation::ApuPortWrite> pending_apu_writes;
  std::vector<simulation::MsuRegisterWrite> pending_msu_writes;
  uint64_t logic_ticks = 0;
  FrameLoopState loop;
  EnvironmentClock environment_clock;
};

}  // namespace zorvane::app
