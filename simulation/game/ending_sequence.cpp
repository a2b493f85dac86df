// The end of the game: the cartridge's ending runs as a resumable task that yields at its
// video-transfer points, hands over to the staff credits (a map of their own), and the retail
// edition's total-score sequence after the credits runs the same way. The task's registers stay
// in the host state between ticks, so a saved state resumes it where it stopped.
#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "simulation/game/rom_call_registers.h"

namespace zorvane::simulation {
namespace {

constexpr uint8_t kSecondCampaignFirstRoute = 4;
constexpr uint16_t kCreditsMsuTrack = 49;
constexpr uint64_t kMusicLimit = 50'000'000;
constexpr uint64_t kTaskLimit = 50'000'000;
constexpr uint32_t kMapRomBit = 0x8000;

}  // namespace

void GameSimulation::enter_credits() {
  final_stage_cleared = false;
  end_sequence_running = false;
  ending_task_active = false;
  ending_reached = false;
  paused = false;
  if (ram_byte(whichroute_address) >= kSecondCampaignFirstRoute && do_bgm_qu4rle_address != 0) {
    run_routine(do_bgm_qu4rle_address, kMusicLimit, true);
  } else if (do_bgm_staff_address != 0) {
    run_routine(do_bgm_staff_address, kMusicLimit, true);
  }
  initialize_native_map(creditsmap_address);
  request_msu_music(kCreditsMsuTrack, false);
  set_ram_word(m_meters_address, 0);
  set_ram_word(levelfinished_address, 0);
  flow_frame_count = 0;
  phase_frame_count = 0;
  set_flow(GameFlowState::kCredits, FrontendPhase::kNormal);
}

// Where the running task yields: the video transfers, and for the ending the point where it
// hands over to the credits (the score task has no such point).
std::array<uint32_t, 3> GameSimulation::ending_task_stops() const {
  const uint32_t transfer_end = endtrans_address != 0 ? endtrans_address : transfer_l_address;
  const uint32_t credits =
      !ending_task_active && credstuff_address != 0 ? credstuff_address : transfer_l_address;
  return {transfer_l_address, transfer_end, credits};
}

void GameSimulation::begin_end_game_sequence() {
  final_stage_cleared = false;
  reset_scene_transition_state();
  set_ram_word(m_meters_address, 0);
  flow_frame_count = 0;
  flow_state = GameFlowState::kCredits;
  ending_task_active = false;
  ending_reached = false;
  ++scene_serial;
  if (end_game_seq_address == 0 || transfer_l_address == 0 || endtrans_address == 0) {
    enter_credits();
    return;
  }
  ending_task_registers = rom_call_registers();
  const std::array<uint32_t, 3> stops = ending_task_stops();
  const Wdc65816TaskResult task = map_vm.begin_native_near_task(
      end_game_seq_address, ending_task_registers, stops, kTaskLimit, true);
  if (task.finished || (credstuff_address != 0 && task.stop_pc == credstuff_address)) {
    enter_credits();
    return;
  }
  end_sequence_running = true;
  refresh_player_reference();
  tracked_handles = pool.active_handles();
}

GameTickResult GameSimulation::tick_end_game_sequence(const input::TickInput& input) {
  input::TickInput seen = input;
  if (ending_task_active) {
    // The score task never sees Start: it would skip the count.
    seen.held &= static_cast<uint16_t>(~input::kButtonStart);
    seen.pressed &= static_cast<uint16_t>(~input::kButtonStart);
    seen.released &= static_cast<uint16_t>(~input::kButtonStart);
  }
  write_input(seen);
  GameTickResult result;
  service_video_phase_interrupts(video_phases_last_tick, result.sound_commands, false);

  const std::array<uint32_t, 3> stops = ending_task_stops();
  const Wdc65816TaskResult task =
      map_vm.resume_native_task(ending_task_registers, stops, kTaskLimit, true, true);
  result.rom_instructions += task.instructions;
  const uint32_t map_bank = ram_byte(ram_symbol("MAPBANK"));
  const uint32_t map_pointer = ram_word(ram_symbol("MAPPTR"));

  if (!ending_task_active) {
    const bool credits_reached =
        credstuff_address != 0
            ? task.finished || task.stop_pc == credstuff_address
            : task.finished || ((map_bank << 16 | map_pointer) | kMapRomBit) == creditsmap_address;
    if (credits_reached) {
      end_sequence_running = false;
      enter_credits();
      result.apu_port_writes = map_vm.bridge().take_apu_port_writes();
      return result;
    }
  }
  refresh_player_reference();
  tracked_handles = ending_painter_order();
  update_ending_circle_and_palette();
  upload_sprite_block();
  if (ending_task_active && task.finished) {
    end_sequence_running = false;
    ending_task_active = false;
    ending_reached = true;
    flow_state = GameFlowState::kGameEnded;
  }
  result.apu_port_writes = map_vm.bridge().take_apu_port_writes();
  return result;
}

}  // namespace zorvane::simulation
