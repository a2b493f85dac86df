/*
 * Runs the logic steps of one presented frame. A step goes to an open layout editor first, then
 * stands still for the exit confirmation or the slot picker; otherwise it presents a game frame,
 * drives the rumble, runs a tick if the game is ready for one and hands over audio. A tick takes
 * the input edges gathered in the loop state, offers them to the driver's menus, gives the game
 * what is left and then acts on what changed: settings, restarts, volumes and sound writes. A run
 * ends by clearing `loop.running`, which also drops the remaining steps.
 */
#include "app/driver/loop/logic_steps.h"

#include <algorithm>
#include <array>
#include <string>

#include <SDL3/SDL.h>

#include "app/driver/loop/input_sampler.h"
#include "app/driver/loop/layout_editors.h"
#include "app/driver/loop/menu_restart.h"
#include "app/driver/loop/options_menu_performer.h"
#include "app/driver/loop/remap_navigation.h"
#include "app/driver/loop/run_hooks.h"
#include "app/driver/loop/run_state.h"
#include "app/driver/loop/running_settings.h"
#include "app/driver/loop/tick_continuity.h"
#include "app/window/window.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {
namespace {

using simulation::GameFlowState;
using simulation::GameSimulation;

// Audio is handed over on every third counted step, which at 60 steps a second makes 20 hand-offs.
constexpr uint8_t kAudioPhases = 3;
constexpr uint8_t kMostVolume = 100;

// `pad_edges` packs presses in the low half and releases in the high half: 0x00010080 gives
// pressed 0x0080 and released 0x0001. Clearing it gives an edge to one tick; a second tick in the
// same frame sees the button held but not pressed again.
input::TickInput take_player_one(FrameLoopState& state) {
  const input::TickInput input{state.pad_now, static_cast<uint16_t>(state.pad_edges & 0xFFFF),
                               static_cast<uint16_t>(state.pad_edges >> 16)};
  state.pad_edges = 0;
  return input;
}

std::array<input::TickInput, kSecondaryPlayers> take_secondary_players(FrameLoopState& state) {
  std::array<input::TickInput, kSecondaryPlayers> inputs{};
  for (size_t i = 0; i < inputs.size(); ++i) {
    PadEdges& player = state.players[i];
    inputs[i] = {player.current, player.pressed, player.released};
    player.clear_edges();
  }
  return inputs;
}

// Called before a restart, so that presses and mouse motion of the ending run are not left over in
// the state.
void clear_accumulators(FrameLoopState& state) {
  state.clear_pad_edges();
  state.mouse_dx = 0;
  state.mouse_dy = 0;
}

void request_restart(RestartState& loop, const std::string& start_map) {
  loop.start_map = start_map;
  loop.restart_requested = true;
  loop.running = false;
}

void drive_rumble(RunState& run) {
  FrameLoopState& state = run.loop;
  SDL_Gamepad* pad = run.gamepads.empty() ? nullptr : run.gamepads.front();
  GameSimulation& game = *run.game;
  std::optional<simulation::RumbleCommand> command;
  // The first gamepad alone rumbles, and only in experience 0 with the game's own rumble setting
  // on.
  const bool allowed =
      run.rumble && run.rumble->available() && pad != nullptr && game.rumble && run.experience == 0;
  if (allowed) command = run.rumble->advance(game.map_vm, true);
  if (command) {
    SDL_RumbleGamepad(pad, command->low_frequency, command->high_frequency, command->duration_ms);
    // Remembers whether the motors were left running. A later step without a command, for instance
    // because rumble was switched off, then sends one stop and no more.
    state.rumble_active = command->low_frequency != 0 || command->high_frequency != 0;
  } else if (state.rumble_active) {
    if (pad != nullptr) SDL_RumbleGamepad(pad, 0, 0, 0);
    state.rumble_active = false;
  }
}

// The remap screen, or an options row with a driver action: the tick's presses were theirs.
bool driver_menu_took_input(ProcessState& process, RestartState& loop, RunState& run,
                            FrameLoopHost& host, LayoutEditors& editors, uint16_t pressed) {
  FrameLoopState& state = run.loop;
  // The remap screen reads the menu navigation presses, not the player's bound buttons in
  // `pressed`, and clears them so that a second step does not repeat them.
  if (state.remap_active) {
    navigate_remap_screen(state, host, state.menu_presses);
    state.menu_presses = 0;
    return true;
  }
  const GameSimulation& game = *run.game;
  // Options rows count only while the pre-game menu or the options over a running game are up;
  // elsewhere the same buttons belong to the game.
  if (game.flow_state != GameFlowState::kPregameMenu && !game.runtime_options_running) {
    return false;
  }
  const OptionsAction action =
      options_menu_action(static_cast<uint32_t>(game.pregame_page), game.pregame_row, pressed);
  if (action == OptionsAction::kHudEditor) {
    editors.open_hud_from_options();
    return true;
  }
  return perform_options_action(action, process, loop, run, host);
}

// One logic tick with this frame's input. False when the tick ended the run.
bool run_logic_tick(ProcessState& process, RestartState& loop, RunState& run, FrameLoopHost& host,
                    LayoutEditors& editors, RunHooks* hooks) {
  FrameLoopState& state = run.loop;
  GameSimulation& game = *run.game;
  simulation::Wdc65816& console = game.map_vm.bridge();
  input::TickInput player_one = take_player_one(state);
  auto others = take_secondary_players(state);
  // The game still ticks after a driver menu took the input, but with nothing held or pressed for
  // any player.
  if (driver_menu_took_input(process, loop, run, host, editors, player_one.pressed)) {
    player_one = {};
    others = {};
  }
  // A menu action may just have asked for a restart, and the game must not tick once more in a run
  // that is over.
  if (!loop.running) return false;
  if (run.frame_preparation) run.frame_preparation->before_tick();
  game.set_secondary_inputs(others);
  game.mouse_dx = state.mouse_dx;
  game.mouse_dy = state.mouse_dy;
  game.pointer_buttons = state.mouse_buttons;
  game.scope_x = state.scope_x;
  game.scope_y = state.scope_y;
  game.keypad_buttons = state.remap_active || state.editor_active() ? 0 : ov_keypad_word(host);
  // The motion since the last tick has been handed over.
  state.mouse_dx = 0;
  state.mouse_dy = 0;

  const PregameSettings before = running_settings(process, run);
  // The retail game's end screen: Start begins a whole new run rather than the game's own loop.
  if (run.experience == 0 && game.flow_state == GameFlowState::kGameEnded && game.ending_reached &&
      (player_one.pressed & input::kButtonStart) != 0) {
    // The settings go to the process before the run ends, since the game that holds them ends with
    // it.
    adopt_settings(process, before);
    clear_accumulators(state);
    request_restart(loop, "BOOT");
    return false;
  }

  // These three are read before the tick because the tick can change them; the checks below
  // compare both sides.
  const bool overlay_before = game.runtime_options_toggled;
  const timing::TransformSnapshot view_before = view_transform(game, run.symbols);
  const uint64_t scene_before = game.scene_serial;
  if (hooks) hooks->before_logic_tick();
  simulation::GameTickResult result = game.tick(player_one);
  if (hooks) hooks->after_logic_tick(player_one.pressed);
  // The overlay was open before the tick and closed during it, so the sound starts again.
  if (overlay_before && !game.runtime_options_toggled) {
    run.audio->set_paused(false);
    state.pad_edges = 0;
  }
  if (const std::optional<MenuRestart> next =
          menu_restart(game.menu_toggle_request, game.restart_requested, run.menu_preview)) {
    // Read again instead of using `before`, as this very tick may have changed a setting.
    adopt_settings(process, running_settings(process, run));
    loop.run_menu_preview = next->menu_preview;
    loop.start_pressed_request = next->start_pressed;
    clear_accumulators(state);
    request_restart(loop, next->start_map);
    return false;
  }
  // The music stands still while the game is paused.
  run.audio->msu().paused = game.paused;
  // Caps each volume at 100: a game value of 130 goes out as 100, and 70 stays 70.
  run.audio->set_volumes(std::min(game.music_volume, kMostVolume),
                         std::min(game.sfx_volume, kMostVolume));
  ++run.logic_ticks;
  run.environment_clock.advance(gameframe_word(game, run.symbols), game.scene_serial);
  if (run.save_ram) run.save_ram->update(console.cartridge_ram());
  const PregameSettings after = running_settings(process, run);
  if (after != before) adopt_settings(process, after);

  // A change of experience in the menu starts the other edition in a new run.
  const auto experience = static_cast<uint32_t>(game.experience);
  // The new experience is stored before the restart is requested, so the next run is asked for
  // with the edition chosen in the menu.
  if (experience != loop.run_experience) {
    loop.run_experience = experience;
    adopt_settings(process, after);
    clear_accumulators(state);
    const MenuRestart next = experience_restart(run.menu_preview);
    loop.run_menu_preview = next.menu_preview;
    request_restart(loop, next.start_map);
    return false;
  }
  if (run.frame_preparation) run.frame_preparation->after_tick(game);

  // Compares the view and the scene from both sides of the tick. After a jump, earlier frames no
  // longer match the picture, so the window drops its history. There may be no window at all.
  if (process.window != nullptr &&
      tick_breaks_continuity(view_before, view_transform(game, run.symbols), scene_before,
                             game.scene_serial)) {
    process.window->reset_temporal_history(true);
  }

  // The overlay stands the sound still: what the game wrote meanwhile is not played later.
  if (!overlay_before) {
    // Appended rather than assigned, because writes from several ticks can gather before
    // hand_off_audio passes them on.
    run.pending_apu_writes.insert(run.pending_apu_writes.end(), result.apu_port_writes.begin(),
                                  result.apu_port_writes.end());
  }
  const std::vector<simulation::MsuRegisterWrite> msu = console.take_msu_register_writes();
  run.pending_msu_writes.insert(run.pending_msu_writes.end(), msu.begin(), msu.end());
  run.audio->msu().set_enabled(run.experience == 0 && game.msu1_enabled);
  return true;
}

void hand_off_audio(RunState& run) {
  FrameLoopState& state = run.loop;
  // While the overlay is open the phase stands still too, so the count goes on where it stopped
  // and the waiting writes are kept.
  if (run.game->runtime_options_toggled) return;
  if (++state.audio_phase < kAudioPhases) return;
  const uint32_t ports = run.audio->queue_logic_tick(run.pending_apu_writes, run.pending_msu_writes,
                                                     state.speed, !state.frame_debug);
  // The port values that come back from the audio side go into the console, where the game's next
  // ticks can read them.
  run.game->map_vm.bridge().set_apu_output_ports(audio::apu_port_bytes(ports));
  run.pending_apu_writes.clear();
  run.pending_msu_writes.clear();
  state.audio_phase = 0;
}

}  // namespace

void run_logic_steps(ProcessState& process, RestartState& loop, RunState& run, FrameLoopHost& host,
                     LayoutEditors& editors, RunHooks* hooks, uint32_t steps) {
  FrameLoopState& state = run.loop;
  // A tick or a closing editor can clear `loop.running` in the middle of a frame, and the steps
  // left over are then dropped.
  for (uint32_t step = 0; step < steps && loop.running; ++step) {
    // An open layout editor has the step to itself; the game waits.
    if (editors.menu_step(state.menu_presses)) continue;
    // The picker and the exit confirmation hold the game still.
    if (state.exit_confirm_open || state.slot_picker_open()) continue;
    // Original timing paces by the draw load: the faces of every shape the game will draw.
    if (run.frame_resources) state.face_counts.update(*run.game, run.frame_resources->shapes);
    run.game->present_frame();
    drive_rumble(run);
    // A step need not contain a tick; the input edges then wait in the state for one that does.
    // When the tick ended the run, returning here also skips the audio hand-off.
    if (run.game->logic_tick_ready() && !run_logic_tick(process, loop, run, host, editors, hooks)) {
      return;
    }
    hand_off_audio(run);
  }
}

}  // namespace zorvane::app
