/*
 * Carries the game through the logic steps due in one frame. Each step presents the game's frame,
 * drives the rumble, ticks the logic if it is ready and moves the sound along. Input edges
 * gathered in the loop state are used up by the first tick, while sound writes pile up in the run
 * until a hand-off takes them. A tick that asks for a new run ends the loop through the shared
 * restart state.
 */
#include "app/driver/logic_steps.h"

#include <algorithm>
#include <array>

#include <SDL3/SDL.h>

#include "app/driver/input_sampler.h"
#include "app/driver/run.h"
#include "app/driver/settings_snapshot.h"
#include "app/window/window.h"

namespace zorvane::app {
namespace {

using simulation::GameFlowState;
using simulation::GameSimulation;

constexpr uint8_t kAudioPhases = 3;
constexpr uint8_t kMostVolume = 100;

// The edge word holds presses in its low half and releases in its high half: 0x00800001 gives
// pressed 0x0001 and released 0x0080. Clearing it keeps a second tick in the same frame from
// seeing the same press again.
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
    // Cleared once copied, so each edge reaches one tick.
    player.clear_edges();
  }
  return inputs;
}

void clear_accumulators(FrameLoopState& state) {
  state.clear_pad_edges();
  state.mouse_dx = 0;
  state.mouse_dy = 0;
}

void request_restart(RestartState& loop, const char* start_map) {
  loop.start_map = start_map;
  loop.restart_requested = true;
  loop.running = false;
}

// Joins the game's options with the window's live state, so comparing two snapshots also shows a
// change made to the window.
PregameSettings running_settings(const ProcessState& process, const RunState& run) {
  const Window& window = *process.window;
  const WindowSettings held{.fullscreen = window.fullscreen(),
                            .sr_requested = window.sr_unavailable() != 0,
                            .renderer_backend = static_cast<uint8_t>(window.renderer_backend()),
                            .saved_width = window.saved_window_width(),
                            .saved_height = window.saved_window_height()};
  return snapshot_pregame_settings(*run.game, held, process.settings);
}

// The running state becomes the saved record, written where settings may be written.
void adopt_settings(ProcessState& process, PregameSettings settings) {
  process.settings = settings;
  process.save_settings();
}

void drive_rumble(RunState& run) {
  FrameLoopState& state = run.loop;
  SDL_Gamepad* pad = run.gamepads.empty() ? nullptr : run.gamepads.front();
  GameSimulation& game = *run.game;
  std::optional<simulation::RumbleCommand> command;
  // Rumble goes to the first opened pad alone, and only in experience 0 with the game's own option
  // on.
  const bool allowed =
      run.rumble && run.rumble->available() && pad != nullptr && game.rumble && run.experience == 0;
  if (allowed) command = run.rumble->advance(game.map_vm, true);
  if (command) {
    SDL_RumbleGamepad(pad, command->low_frequency, command->high_frequency, command->duration_ms);
    state.rumble_active = command->low_frequency != 0 || command->high_frequency != 0;
  } else if (state.rumble_active) {
    if (pad != nullptr) SDL_RumbleGamepad(pad, 0, 0, 0);
    state.rumble_active = false;
  }
}

// One logic tick with this frame's input. False when the tick ended the run.
bool run_logic_tick(ProcessState& process, RestartState& loop, RunState& run,
                    const FrameLoopHost& host) {
  FrameLoopState& state = run.loop;
  GameSimulation& game = *run.game;
  simulation::Wdc65816& console = game.map_vm.bridge();
  const input::TickInput player_one = take_player_one(state);
  const auto others = take_secondary_players(state);
  game.set_secondary_inputs(others);
  game.mouse_dx = state.mouse_dx;
  game.mouse_dy = state.mouse_dy;
  game.pointer_buttons = state.mouse_buttons;
  game.scope_x = state.scope_x;
  game.scope_y = state.scope_y;
  // Keys pressed for the remap screen or an editor must not also count as the game's keypad.
  game.keypad_buttons = state.remap_active || state.editor_active() ? 0 : ov_keypad_word(host);
  // The motion since the last tick has been handed over.
  state.mouse_dx = 0;
  state.mouse_dy = 0;

  // Taken ahead of the tick, so that the comparison after it finds what the tick changed.
  const PregameSettings before = running_settings(process, run);
  // The retail game's end screen: Start begins a whole new run rather than the game's own loop.
  if (run.experience == 0 && game.flow_state == GameFlowState::kGameEnded && game.ending_reached &&
      (player_one.pressed & kPadStart) != 0) {
    adopt_settings(process, before);
    clear_accumulators(state);
    request_restart(loop, "BOOT");
    return false;
  }

  const bool overlay_before = game.runtime_options_toggled;
  simulation::GameTickResult result = game.tick(player_one);
  // The tick itself can close the overlay, so the flag is compared across it and the sound is let
  // go again.
  if (overlay_before && !game.runtime_options_toggled) {
    run.audio->set_paused(false);
    state.pad_edges = 0;
  }
  // Volumes above 100 are passed on as 100.
  run.audio->set_volumes(std::min(game.music_volume, kMostVolume),
                         std::min(game.sfx_volume, kMostVolume));
  ++run.logic_ticks;
  if (run.save_ram) run.save_ram->update(console.cartridge_ram());
  const PregameSettings after = running_settings(process, run);
  // Settings are saved only on a difference, so an ordinary tick writes none.
  if (after != before) adopt_settings(process, after);

  // A change of experience in the menu starts the other edition in a new run.
  const auto experience = static_cast<uint32_t>(game.experience);
  if (experience != loop.run_experience) {
    loop.run_experience = experience;
    adopt_settings(process, after);
    clear_accumulators(state);
    request_restart(loop, "BOOT");
    return false;
  }

  // The overlay stands the sound still: what the game wrote meanwhile is not played later.
  if (!overlay_before) {
    // The flag from before the tick decides: the tick that closes the overlay still has its writes
    // dropped, and one that opens it has them queued.
    run.pending_apu_writes.insert(run.pending_apu_writes.end(), result.apu_port_writes.begin(),
                                  result.apu_port_writes.end());
  }
  // Unlike the APU writes, these are collected whether or not the overlay was open.
  const std::vector<simulation::MsuRegisterWrite> msu = console.take_msu_register_writes();
  run.pending_msu_writes.insert(run.pending_msu_writes.end(), msu.begin(), msu.end());
  run.audio->msu().set_enabled(run.experience == 0 && game.msu1_enabled);
  return true;
}

void hand_off_audio(RunState& run) {
  FrameLoopState& state = run.loop;
  // An open overlay freezes the phase as well, so the count goes on where it stopped.
  if (run.game->runtime_options_toggled) return;
  // Steps are counted, not ticks: the first two only raise the phase, and the third queues
  // everything gathered and starts again from 0.
  if (++state.audio_phase < kAudioPhases) return;
  const uint32_t ports = run.audio->queue_logic_tick(run.pending_apu_writes, run.pending_msu_writes,
                                                     state.speed, !state.frame_debug);
  // The audio side's answer goes back to the console, where later ticks can read it.
  run.game->map_vm.bridge().set_apu_output_ports(audio::apu_port_bytes(ports));
  run.pending_apu_writes.clear();
  run.pending_msu_writes.clear();
  state.audio_phase = 0;
}

}  // namespace

void run_logic_steps(ProcessState& process, RestartState& loop, RunState& run,
                     const FrameLoopHost& host, uint32_t steps) {
  FrameLoopState& state = run.loop;
  for (uint32_t step = 0; step < steps && loop.running; ++step) {
    // The picker and the exit confirmation hold the game still.
    if (state.exit_confirm_open || state.slot_picker_open()) continue;
    run.game->present_frame();
    drive_rumble(run);
    // Leaving here skips the hand-off, so the ending run queues no more sound.
    if (run.game->logic_tick_ready() && !run_logic_tick(process, loop, run, host)) return;
    hand_off_audio(run);
  }
}

}  // namespace zorvane::app
