/*
 * Sets up one game run in its constructor, hands it to the main loop in play() and takes it down
 * in its destructor. Nearly all state sits in run_, which the set-up steps fill in turn: first the
 * simulation with its settings, then symbols, audio, input, and the frame resources with the
 * objects that draw from them. Later steps dereference what earlier ones made, so their order is
 * part of the contract. Requests pass between runs through the shared RestartState. A hosted run
 * that is abandoned leaves the constructor early, so play() may only be called while loop.running
 * is true.
 */
#include "app/driver/run.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <span>
#include <utility>

#include <SDL3/SDL.h>

#include "app/driver/black_preroll.h"
#include "app/driver/hosted_run_advance.h"
#include "app/driver/input_trace.h"
#include "app/driver/loading_screen.h"
#include "app/driver/loop/main_loop.h"
#include "app/driver/loop/settings_push.h"
#include "app/driver/run_loop_host.h"
#include "app/driver/test_runs/fixtures.h"
#include "app/driver/test_runs/run_traces.h"
#include "app/input/gamepads.h"
#include "app/shell/save_ram_file.h"
#include "app/shell/startup_trace.h"
#include "app/window/window.h"
#include "diagnostics/trace.h"
#include "render/text/scaled_text_renderer.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {
namespace {}  // namespace

// The hooks take a reference to run_, which is already constructed at that point because it is
// declared before test_hooks_. Outside test runs the pointer stays null, and that null is also
// what play() passes on.
GameRun::GameRun(ProcessState& process, RestartState& loop)
    : process_(process),
      loop_(loop),
      test_hooks_(process.test.test_run ? std::make_unique<TestRunHooks>(process, run_) : nullptr) {
  // This run's kind is fixed now; the requests are the next run's to make.
  run_.menu_preview = std::exchange(loop.run_menu_preview, false);
  run_.loop.hud_editor_run = std::exchange(loop.hud_editor_run, false);
  run_.loop.touch_editor_run = std::exchange(loop.touch_editor_run, false);
  // Copied, not exchanged like the flags above: a restart keeps the same edition unless
  // run_experience is changed in between.
  run_.experience = loop.run_experience;
  // Without the OV assets the choice falls back to 0 in three places: this run, later restarts and
  // the stored settings. This has to come before the assets are picked, since that step
  // dereferences process.ov for experience 1.
  if (run_.experience == 1 && !process.ov) {
    diagnostics::write_line(
        "zorvane_pc: Zorvane OV runtime assets are not installed in this build; using ORIGINAL");
    run_.experience = 0;
    loop.run_experience = 0;
    process.settings.experience = 0;
    process.save_settings();
  }
  run_.assets = run_.experience == 1 ? &*process.ov : &*process.retail;
  // The screen goes up before the simulation is built and the level is played on, because no game
  // frame is presented during either.
  if (hosted_run()) show_rendering_screen();

  build_simulation();
  // Hands over the cartridge RAM as it stands right after boot. Retail and hosted runs have no
  // keeper, so the call does nothing for them.
  persist_ov_cartridge_ram();
  simulation::GameSimulation& game = *run_.game;
  const bool msu_valid = process.msu_pack->valid();
  push_settings(process.settings, run_.experience, msu_valid, game);
  // Overrides follow the push of the stored settings, so a test run's values are applied last.
  if (process.test.test_run) {
    apply_setting_overrides(process.test.setting_overrides, process.settings, run_.experience,
                            msu_valid, game);
  }
  // On an abandoned run the constructor returns with audio, input and frame resources still empty.
  // loop.running is false by then, so run_restart_loop skips play() and goes straight to the
  // destructor.
  if (hosted_run() && !advance_hosted_level()) return;
  // The request is used up here: one tick runs with Start pressed, and the next restart does not
  // repeat it.
  if (std::exchange(loop.start_pressed_request, false)) {
    game.tick({input::kButtonStart, input::kButtonStart, 0});
  }
  if (test_hooks_) test_hooks_->set_up_game();

  run_.symbols = bind_presentation_symbols(run_.assets->symbols, run_.experience == 1,
                                           process.test.hide_configurable_hud);
  open_audio();
  open_input_and_services();
  // Completes run_.symbols before create_frame_resources() passes them to the preparation, scene
  // and composer.
  fill_laser_strategies(run_.assets->symbols, run_.symbols);
  create_frame_resources();
  if (process.test.capture_dir) {
    // A capture folder that cannot be made costs the captures, not the run.
    std::error_code error;
    std::filesystem::create_directories(*process.test.capture_dir, error);
    if (error) diagnostics::warning("capture failed: " + error.message());
  }

  // Set before the preroll, which is given loop_. If the preroll clears the flag, the check
  // further down keeps the audio from starting.
  loop.running = true;
  // The black frames belong to the first run of the process only. The flag is cleared even when a
  // test skips them, so no later run shows them either.
  if (loop.first_run) {
    loop.first_run = false;
    if (!process.test.skip_preroll) black_preroll();
  }
  // Preview and editor runs stay silent.
  if (loop.running && !hosted_run()) run_.audio->start();
  // The frame rate shows the chosen rate until a quarter of a second of frames has been counted.
  run_.composer->frame_rate().reset(std::chrono::steady_clock::now(), game.presentation_fps);
}

// Reads the flags in run_, not those in loop_: the latter were cleared by the constructor and from
// then on describe the next run. Once advance_hosted_level() has abandoned a run, this returns
// false.
bool GameRun::hosted_run() const {
  return run_.menu_preview || run_.loop.hud_editor_run || run_.loop.touch_editor_run;
}

// The display mode comes from the stored settings because no simulation exists yet to ask for it.
void GameRun::show_rendering_screen() {
  const auto mode = static_cast<simulation::DisplayMode>(process_.settings.display_mode);
  show_loading_screen(process_, run_.assets->rom, run_.assets->symbols,
                      process_.window->canvas_width(mode));
}

bool GameRun::advance_hosted_level() {
  simulation::GameSimulation& game = *run_.game;
  const HostedAdvanceResult advance = advance_hosted_run(game, [] {
    // Pumping lets SDL collect new events while the level is played on. SDL_HasEvent only looks,
    // so the quit event stays in the queue.
    SDL_PumpEvents();
    return SDL_HasEvent(SDL_EVENT_QUIT);
  });
  if (advance.abandoned) {
    // A quit while the level is played on ends the process; nothing more is built.
    loop_.running = false;
    // With both loop flags down, run_restart_loop neither plays this run nor builds another, and
    // the destructor treats it as the last one.
    loop_.restart_requested = false;
    run_.menu_preview = false;
    run_.loop.hud_editor_run = false;
    run_.loop.touch_editor_run = false;
    return false;
  }
  // Entered only after the advance, so the preview opens on a level that is already under way.
  if (run_.menu_preview) enter_menu_preview(game, process_.settings.god_mode);
  return true;
}

// Also runs after an abandoned hosted run, when most members were never made; resetting an empty
// one does nothing. The RAM is handed over and flushed first, while the simulation that holds it
// still exists.
GameRun::~GameRun() {
  persist_ov_cartridge_ram();
  if (run_.save_ram) run_.save_ram->flush();
  close_player_gamepads(run_.gamepads, run_.loop.rumble_active);
  run_.loop.rumble_active = false;
  // The clean-exit mark is for the end of the process, so it is left out when another run is about
  // to follow in the same window.
  if (!loop_.restart_requested && process_.window != nullptr) {
    process_.window->set_clean_exit(true);
  }
  // Reverse order of creation; the simulation goes last, after everything that reads it.
  run_.composer.reset();
  run_.scene.reset();
  run_.frame_preparation.reset();
  run_.frame_resources.reset();
  run_.updates.reset();
  run_.bindings.reset();
  run_.audio.reset();
  run_.save_ram.reset();
  run_.game.reset();
}

void GameRun::build_simulation() {
  // The OV edition boots with the process's copy of its cartridge RAM; the retail game with none.
  const std::span<const uint8_t> cartridge_ram =
      run_.experience == 1 ? std::span<const uint8_t>(process_.ov_save_ram)
                           : std::span<const uint8_t>();
  process_.mark("assets ready; creating simulation");
  // A restart boots whichever map loop_.start_map holds at this moment.
  run_.game = std::make_unique<simulation::GameSimulation>(run_.assets->rom, run_.assets->symbols,
                                                           loop_.start_map, cartridge_ram, true);
  process_.mark("simulation ready; preparing presentation");
  // A preview or editor run plays a level the user never chose: its RAM is not the user's save.
  if (run_.experience == 1 && !hosted_run()) {
    OvSaveRamFile& file = *process_.ov_save_ram_file;
    // The callback ignores the path it is given because the file object knows its own. It holds
    // that object by reference, which works since the file belongs to the process and outlives the
    // run.
    run_.save_ram.emplace(file.path(), process_.ov_save_ram, process_.test.persist_save_ram(),
                          [&file](const std::filesystem::path&, std::span<const uint8_t> ram) {
                            return file.save(ram);
                          });
  }
}

void GameRun::persist_ov_cartridge_ram() {
  // The keeper exists only for OV runs that are not hosted, so for every other run this is where
  // the call ends.
  if (!run_.save_ram || !run_.game) return;
  run_.save_ram->update(run_.game->map_vm.bridge().cartridge_ram());
}

void GameRun::open_audio() {
  simulation::GameSimulation& game = *run_.game;
  process_.mark("opening audio device");
  run_.audio = std::make_unique<audio::AudioOutput>(*process_.msu_pack);
  process_.mark(audio::realtime_audio_device_description(run_.audio->stream()));
  process_.mark("audio device ready; priming cartridge audio");
  // Volumes are read from the simulation, not from the stored settings, because it already carries
  // the test overrides too.
  run_.audio->set_volumes(game.music_volume, game.sfx_volume);
  // MSU audio needs both the retail edition and the game's own setting; an OV run keeps it off
  // whatever the setting says.
  run_.audio->msu().set_enabled(run_.experience == 0 && game.msu1_enabled);
  run_.audio->prime(game.map_vm.bridge(), loop_.start_map);
  // The audio preroll needs its switch and a tick count above zero. It comes after priming and
  // before the device is started at the end of the constructor.
  if (process_.test.preroll_audio && process_.test.preroll_ticks > 0) {
    run_audio_preroll(process_.test.preroll_ticks, game, *run_.audio);
  }
}

void GameRun::open_input_and_services() {
  // RunLoopHost::replug_gamepads() opens the pads with the same argument; change both together, or
  // the pads available will differ after a replug.
  run_.gamepads = open_player_gamepads(5);
  trace_input_devices(run_.gamepads);
  run_.bindings = std::make_unique<InputBindings>(process_.handheld_layout);
  run_.bindings->load({});
  run_.updates = std::make_unique<UpdateService>(process_.executable_directory);
  run_.rumble.emplace(run_.assets->symbols);
}

// Builds the drawing side from the bottom up: the FrameResources come first because the
// preparation, scene, composer and menu drawer all refer to them.
void GameRun::create_frame_resources() {
  const simulation::GameSimulation& game = *run_.game;
  // Judged from the flow state after the test fixtures have run, so a fixture that leaves the menu
  // also changes the scale chosen here.
  const bool plain_menu = game.flow_state == simulation::GameFlowState::kPregameMenu;
  const uint32_t scale = run_render_scale(
      plain_menu, frame_render_scale(game.render_scale, game.renderer_mode, game.gpu_renderer));
  run_.frame_resources =
      std::make_unique<FrameResources>(run_.assets->rom, run_.assets->symbols, scale);
  // The frame's stages run on as many row workers as the window's presentation was given.
  if (process_.window != nullptr && process_.window->row_workers().worker_count() != 0) {
    run_.frame_resources->workers.set_worker_count(process_.window->row_workers().worker_count());
  }
  // A missing or rejected file keeps every profile at its zero offsets.
  process_.hud_layout_file->load([&](const std::filesystem::path& path) {
    // Writes into the layouts inside frame_resources, which therefore must exist before the file
    // is loaded.
    return load_hud_layout(path, run_.frame_resources->hud_layouts);
  });
  run_.frame_preparation = std::make_unique<FramePreparation>(*run_.frame_resources, run_.symbols);
  // Gives the preparation its starting state from the game before the first frame asks for it.
  run_.frame_preparation->start_ticks(game);
  run_.scene = std::make_unique<SceneAssembly>(*run_.frame_resources, run_.symbols);
  run_.composer = std::make_unique<FrameComposer>(*run_.frame_resources, run_.symbols);
  // The two callbacks below capture these pointers by value. A run without a window gets default
  // window facts instead of a null dereference.
  Window* window = process_.window;
  UpdateService* updates = run_.updates.get();
  run_.menu_drawer = std::make_unique<OptionsMenuDrawer>(
      run_.assets->rom, run_.assets->symbols,
      OptionsMenuSources{
          .game = game,
          .loop = run_.loop,
          .bindings = *run_.bindings,
          .hud_layouts = run_.frame_resources->hud_layouts,
          .game_frame = run_.frame_resources->canvas,
          .window_facts =
              [window] { return window ? menu_window_facts(*window) : MenuWindowFacts{}; },
          .update_facts =
              [updates] {
                if (!updates) return MenuUpdateFacts{};
                return MenuUpdateFacts{.status = updates->status(),
                                       .installed_version = UpdateService::installed_version(),
                                       .install_supported = updates->install_supported()};
              }});
  const TestRunSettings& test = process_.test;
  run_.window_sync =
      WindowFrameSync(test.temporal_fps, {.inputs = test.temporal_inputs,
                                          .motion_blur_capture = test.motion_blur_capture,
                                          .motion_blur_live = test.motion_blur_live,
                                          .taa = test.taa});
  run_.scenery = std::make_unique<SceneryRequest>(run_.assets->symbols);
  // Tracing needs a test run as well as the trace switch, so a normal run never traces even if the
  // switch is on.
  run_.scenery->set_trace(process_.test.test_run && render_state_traced());
  run_.scenery_stage =
      std::make_unique<SceneryStage>(*run_.scenery, scenery_diagnostics(process_.test));
  // Without a window there is nothing to build the ray window on, and the stage is left with none
  // attached.
  if (window != nullptr) {
    run_.ray_window = std::make_unique<WindowRayWindow>(*window);
    run_.scenery_stage->attach_ray_window(run_.ray_window.get());
  }
  create_state_slots();
}

void GameRun::create_state_slots() {
  RunState& r = run_;
  // The slots keep pointers into run_. They stay valid because run_ is a member of GameRun, which
  // can be neither copied nor moved.
  r.slots = std::make_unique<StateSlots>(*r.game, *r.audio,
                                         SlotTiming{.pending_apu = &r.pending_apu_writes,
                                                    .pending_msu = &r.pending_msu_writes,
                                                    .audio_phase = &r.loop.audio_phase,
                                                    .tick_count = &r.logic_ticks,
                                                    .environment_clock = &r.environment_clock.value,
                                                    .raster_phase = &r.loop.raster_phase,
                                                    .gameframe = r.symbols.gameframe},
                                         state_slot_directory(process_.test.state_directory));
  r.slots->set_presentation_save([&r] { return r.frame_preparation->saved_ticks(); });
  // A load restarts the presentation in two stages. The first call prepares the ticks from the
  // loaded simulation and the saved bytes, and changes nothing else here; the function it returns
  // applies them and settles the clock.
  r.slots->set_presentation_restart(
      [&r](const simulation::GameSimulation& loaded, std::span<const uint8_t> saved) {
        std::function<void()> put = r.frame_preparation->restart_ticks(loaded, saved);
        return [&r, put = std::move(put)] {
          put();
          // Reads *r.game, not the simulation given to the first stage, so this function must run
          // once the loaded state is in place.
          r.environment_clock.settle(gameframe_word(*r.game, r.symbols), r.game->scene_serial);
          // The held buttons stay held, but nothing counts as newly pressed after a load.
          r.loop.clear_pad_edges();
        };
      });
}

// Clears the run's frame to black and presents it, paced unless the test run asked for no pacing.
void GameRun::black_preroll() {
  run_.frame.clear_black();
  present_black_preroll(*process_.window, run_.frame.indexed(), run_.frame.palette(),
                        !process_.test.unpaced, loop_);
}

void GameRun::play() {
  RunLoopHost host(process_, run_);
  // One host fills both host parameters, since RunLoopHost implements the frame loop's interface
  // and the layout editors' as well.
  run_main_loop(process_, loop_, run_, host, host, test_hooks_.get());
}

}  // namespace zorvane::app
