// The logic tick's entry: the video phases the tick spans, the ending's restart, and the
// dispatch to the screen that owns the tick. A level, the training flight, the title and the
// other screens that run on the cartridge's own frame code go on into the game frame
// (game_frame.cpp).
#include <optional>
#include <utility>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "simulation/game/rom_call_registers.h"

namespace zorvane::simulation {
namespace {

constexpr uint8_t kSoundConfirm = 0xAB;
constexpr uint8_t kPaletteFadeRestart = 0x21;
constexpr uint8_t kStageResultsEndBits = static_cast<uint8_t>(~0x02);

}  // namespace

uint64_t GameSimulation::run_routine(uint32_t routine, uint64_t limit, bool transfers, uint16_t a,
                                     uint16_t x) {
  Wdc65816Registers registers = rom_call_registers(a, x);
  return map_vm.call_native_routine(routine, registers, limit, transfers);
}

bool GameSimulation::screen_dark() const {
  return map_vm.fade_step() == 0 && map_vm.brightness() == 0;
}

bool GameSimulation::screen_lit() const {
  return map_vm.fade_step() == 0 && map_vm.brightness() == 15;
}

uint8_t GameSimulation::peek_byte(uint32_t address) const {
  return map_vm.bridge().peek_ram8(address).value_or(0);
}

bool GameSimulation::radio_message_showing() const {
  if (peek_byte(msg_count1_address) != 0 || peek_byte(msg_count2_address) != 0) return true;
  // The second channel exists only where "FRIENDS_MSG2" does.
  return friends_msg2_address != 0 &&
         (peek_byte(msg_count12_address) != 0 || peek_byte(msg_count22_address) != 0);
}

GameTickResult GameSimulation::tick(const input::TickInput& input) {
  // The options over the game own the tick; their menu counts its own phases.
  if (runtime_options_running) {
    video_phases_presented = 0;
    return tick_pregame_menu(input);
  }
  if (flow_state == GameFlowState::kGameEnded && !ending_reached) return {};
  remember_boss_music();
  const uint8_t phases = complete_video_phases_for_tick().phases;
  if (end_sequence_running) return tick_end_game_sequence(input);
  if (std::optional<GameTickResult> restarted = restart_from_ending(input)) {
    return std::move(*restarted);
  }
  if (ov_rom) {
    // The OV debug options must not change the speed or the video standard under the pacing.
    set_ram_byte(fpsspeed_address, 0);
    set_ram_byte(ntscpalswap_address, 0);
  }

  switch (flow_state) {
    case GameFlowState::kPregameMenu:
      return tick_pregame_menu(input);
    case GameFlowState::kOvPregameMenu:
      return tick_ov_pregame_menu(input);
    case GameFlowState::kPlanetMapFirstEntry:
    case GameFlowState::kPlanetMap:
      return tick_planet_map(input);
    case GameFlowState::kContinueScreen:
      return tick_continue_screen(input);
    case GameFlowState::kTraining:
    case GameFlowState::kLevel:
    case GameFlowState::kGameOver:
      ++logic_tick_count;
      break;
    default:
      break;
  }

  if (frontend_phase == FrontendPhase::kSpecialExitWhite) update_special_exit();
  if (flow_state == GameFlowState::kStageResults) {
    if (std::optional<GameTickResult> results = run_stage_results_screen(input)) {
      return std::move(*results);
    }
  }
  return run_game_frame(input, phases);
}

std::optional<GameTickResult> GameSimulation::restart_from_ending(const input::TickInput& input) {
  if (!ending_reached) return std::nullopt;
  const bool start_pressed = (input.pressed & input::kButtonStart) != 0;
  const bool start_down = ((input.held | input.pressed) & input::kButtonStart) != 0;
  GameTickResult result;
  if (flow_state == GameFlowState::kCredits && ov_rom && start_pressed) {
    queue_sound_effect(kSoundConfirm);
    run_routine(randomizebg_address, 5'000'000, true);
    set_ram_byte(fadepaltofxpink_address, kPaletteFadeRestart);
    set_ram_byte(fadepaltopeldra_address, kPaletteFadeRestart);
    enter_ov_pregame_menu(false);
  } else if (flow_state == GameFlowState::kGameEnded && !ov_rom && start_down) {
    end_sequence_running = false;
    ending_task_active = false;
    final_stage_cleared = false;
    ending_reached = false;
    reset_scene_transition_state();
    // Only the OV edition has the scroll override; a retail symbol map without it restarts too.
    if (const uint32_t scroll_override = optional_ram_symbol("BG2VOFSOVERRIDE");
        scroll_override != 0) {
      set_ram_byte(scroll_override, 0);
    }
    write_input({});
    run_routine(initialise_l_address, 5'000'000, true);
    enter_intro();
  } else {
    return std::nullopt;
  }
  result.apu_port_writes = map_vm.bridge().take_apu_port_writes();
  return result;
}

// The retail results screen counts natively inside the game frame until it fades out; the OV
// edition's results task and the final stage's results own the whole tick.
std::optional<GameTickResult> GameSimulation::run_stage_results_screen(
    const input::TickInput& input) {
  if (ov_rom || final_stage_cleared) return tick_stage_results(input);
  if (frontend_phase == FrontendPhase::kResultsFinishing) {
    if (screen_dark()) return tick_stage_results(input);
    ++flow_frame_count;
    return std::nullopt;
  }
  ++flow_frame_count;
  if (ram_byte(clb2_address) == 0) advance_retail_stage_tally();
  if ((ram_byte(clb2_address) & kStageResultsEndBits) == 0) return std::nullopt;
  if (ram_byte(doneacircle_address) != 0) {
    finish_stage_results();
    GameTickResult result;
    result.apu_port_writes = map_vm.bridge().take_apu_port_writes();
    return result;
  }
  map_vm.start_display_fade(-1);
  frontend_phase = FrontendPhase::kResultsFinishing;
  return std::nullopt;
}

bool GameSimulation::title_background_showing() const {
  return ov_rom && flow_state == GameFlowState::kTitle && title_background_offset != 0 &&
         title_background_offset == map_vm.background();
}

bool GameSimulation::hidden_title_combination(const input::TickInput& input) const {
  constexpr uint16_t kCombination = input::kButtonSelect | input::kButtonL;
  return ov_rom && flow_state == GameFlowState::kTitle && !title_background_showing() &&
         frontend_phase == FrontendPhase::kNormal && flow_frame_count >= 40 &&
         (input.held & kCombination) == kCombination;
}

// Start belongs to the native rules in the title and the ending; the cartridge never sees it
// there (the OV title background passes it on: its own code handles Start).
input::TickInput GameSimulation::filtered_input(const input::TickInput& input) const {
  input::TickInput copy = input;
  uint16_t removed = 0;
  if ((flow_state == GameFlowState::kTitle && !title_background_showing()) ||
      flow_state == GameFlowState::kCredits ||
      (flow_state == GameFlowState::kGameEnded && ending_reached)) {
    removed |= input::kButtonStart;
  }
  if (hidden_title_combination(input)) removed |= input::kButtonSelect;
  copy.held &= static_cast<uint16_t>(~removed);
  copy.pressed &= static_cast<uint16_t>(~removed);
  copy.released &= static_cast<uint16_t>(~removed);
  return copy;
}

}  // namespace zorvane::simulation
