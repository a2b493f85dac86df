// The end of a level: the cartridge writes an exit code into "LEVELFINISHED" and the game frame
// turns it into the next step: the stage results, a route change straight to the planet map, the
// white-fade special exit, the credits, game over, or the end of the game.
#include "simulation/game/game_simulation.h"
#include "simulation/game/rom_call_registers.h"

namespace zorvane::simulation {
namespace {

using Phase = GameSimulation::FrontendPhase;

// Exit codes in "LEVELFINISHED".
constexpr uint16_t kExitTrainingAborted = 10;
constexpr uint16_t kExitSpecial = 5;
constexpr uint16_t kExitFinalStage = 6;
constexpr uint16_t kExitDirectLaunch = 7;
constexpr uint16_t kExitGameEnded = 8;
constexpr uint16_t kExitCredits = 9;
constexpr uint16_t kExitGameOver = 10;
constexpr uint16_t kExitBlackHole1 = 11;
constexpr uint16_t kExitBlackHole2 = 12;
constexpr uint16_t kExitBlackHole3 = 13;
constexpr uint16_t kExitRouteChange = 14;
constexpr uint16_t kExitRouteChangeNoRoutine = 15;
constexpr uint16_t kExitSpecialFast = 16;

constexpr uint8_t kRouteChangeEntry = 0x65;  // "SPECBUF": a stage left by a route change
constexpr uint8_t kWhiteFadeTicks = 40;

}  // namespace

void GameSimulation::service_level_exit() {
  const uint16_t code = ram_word(levelfinished_address);
  if (code == 0) return;
  switch (flow_state) {
    case GameFlowState::kTraining:
      run_routine(initialise_l_address, 5'000'000, false);
      set_ram_byte(defaulttrain_address, 1);
      enter_controls(GameFlowState::kControlsMenu, code != kExitTrainingAborted ? 1 : 0);
      return;
    case GameFlowState::kCredits:
      if (code != kExitGameEnded) return;
      set_ram_word(levelfinished_address, 0);
      if (ov_rom) {
        ending_reached = true;
      } else {
        begin_score_task();
      }
      return;
    case GameFlowState::kStageResults:
      if (code == kExitDirectLaunch) direct_stage_launch = true;
      return;
    default:
      break;
  }

  switch (code) {
    case kExitGameEnded:
      flow_state = GameFlowState::kGameEnded;
      return;
    case kExitCredits:
      enter_credits();
      return;
    case kExitGameOver:
      enter_game_over();
      return;
    default:
      break;
  }
  level_exit_code = static_cast<uint8_t>(code);
  final_stage_cleared = code == kExitFinalStage;
  direct_stage_launch = code == kExitDirectLaunch;
  const auto next_stage = static_cast<uint16_t>(route_stage + 1);
  set_ram_word(stage_address, next_stage);

  uint32_t route_change = 0;
  switch (code) {
    case kExitSpecial:
    case kExitSpecialFast:
      begin_special_exit(code == kExitSpecialFast);
      return;
    case kExitBlackHole1:
      route_change = routechangebhole1_l_address;
      break;
    case kExitBlackHole2:
      route_change = routechangebhole2_l_address;
      break;
    case kExitBlackHole3:
      route_change = routechangebhole3_l_address;
      break;
    case kExitRouteChange:
      route_change = routechange1_l_address;
      break;
    case kExitRouteChangeNoRoutine:
      append_stage_entry(kRouteChangeEntry);
      set_ram_word(levelfinished_address, 0);
      enter_planet_map(false, selected_route_stage(next_stage), true);
      return;
    default:
      break;
  }
  if (route_change != 0) {
    run_routine(route_change, 1'000'000, false);
    append_stage_entry(kRouteChangeEntry);
    enter_planet_map(false, selected_route_stage(next_stage), true);
    return;
  }
  // Codes 6 and 7, every other code, and a route change whose routine the cartridge lacks.
  begin_stage_results();
}

// The retail total-score sequence after the credits, a resumable task of the cartridge's.
void GameSimulation::begin_score_task() {
  if (maketotalscore2_address == 0 || transfer_l_address == 0) {
    // Without the task the game ends at once, as when the task finishes at once: Start then
    // restarts it instead of leaving it standing.
    ending_reached = true;
    flow_state = GameFlowState::kGameEnded;
    return;
  }
  ending_task_registers = rom_call_registers();
  ending_task_active = true;
  const std::array<uint32_t, 3> stops = ending_task_stops();
  const Wdc65816TaskResult task = map_vm.begin_native_near_task(
      maketotalscore2_address, ending_task_registers, stops, 50'000'000, true);
  if (task.finished) {
    ending_task_active = false;
    ending_reached = true;
    flow_state = GameFlowState::kGameEnded;
  } else {
    end_sequence_running = true;
  }
  refresh_player_reference();
  tracked_handles = pool.active_handles();
}

// Exit code 16 leaves at once: a fade-out and phase 20. Exit code 5 first runs the white fade
// of phase 19, which fades out itself when it is over. Phase 20 waits for the dark screen.
void GameSimulation::begin_special_exit(bool fast) {
  set_ram_word(levelfinished_address, 0);
  set_ram_word(m_meters_address, 0);
  flow_state = GameFlowState::kLevel;
  special_exit_frames = 0;
  phase_frame_count = 0;
  frontend_phase = fast ? Phase::kSpecialExitFadingOut : Phase::kSpecialExitWhite;
  if (fast) map_vm.start_display_fade(-1);
}

void GameSimulation::update_special_exit() {
  if (frontend_phase == Phase::kSpecialExitWhite) {
    run_routine(fadewhite_l_address, 1'000'000, true);
    if (++special_exit_frames == kWhiteFadeTicks) {
      map_vm.start_display_fade(-1);
      frontend_phase = Phase::kSpecialExitFadingOut;
    }
    return;
  }
  if (frontend_phase != Phase::kSpecialExitFadingOut || !screen_dark()) return;
  if (ov_rom) set_ram_byte(doingend_address, 0);
  const auto next_stage = static_cast<uint16_t>(route_stage + 1);
  set_ram_word(stage_address, next_stage);
  enter_planet_map(false, selected_route_stage(next_stage), true);
}

}  // namespace zorvane::simulation
