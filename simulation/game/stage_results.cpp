// The stage-results screen after a level: the stage's percentage from the wingmen and the
// special targets, counted up on screen. The OV edition runs the cartridge's own results task;
// the retail edition counts natively with the cartridge's tally variables. Leaving the screen
// records the stage in "SPECBUF" and leads to the planet map, straight into the next stage, the
// end-game sequence, or (exit code 4) the white-fade exit.
#include <algorithm>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "simulation/game/rom_call_registers.h"

namespace zorvane::simulation {
namespace {

using Phase = GameSimulation::FrontendPhase;

constexpr uint8_t kWingmanPercent = 5;
constexpr uint8_t kFullPercent = 100;
// The value is 101, one above the cap that begin_stage_results() puts on a percentage, so this
// entry can't be mistaken for a stage result.
constexpr uint8_t kRouteChangeEntry = 0x65;  // "SPECBUF" entries that are no stage percentage
constexpr uint16_t kExitDirectLaunch = 7;
constexpr uint8_t kExitWhiteFade = 4;

constexpr uint32_t kTickSoundServices = 3;
constexpr uint8_t kCountStep = 3;
constexpr uint32_t kCountMinimumTicks = 20;
constexpr uint32_t kCountLingerTicks = 60;
constexpr uint16_t kLeave = input::kButtonB | input::kButtonA | input::kButtonStart;

// Passed to the task's first run and again to each resume, so it bounds a single call and not the
// whole screen.
constexpr uint32_t kResultsTaskLimit = 20'000'000;

// The retail tally's sound commands and counters.
constexpr uint8_t kCreditSound = 0x1A;
constexpr uint8_t kCountSound = 0x12;
constexpr uint8_t kCountDoneSound = 0x11;
constexpr uint16_t kCreditCountdown = 10;
constexpr uint16_t kCountHold = 20;

}  // namespace

// "SPECPTR" holds a count, not an address: it is the offset of the next free byte in "SPECBUF".
// The byte is stored before the count moves past it.
void GameSimulation::append_stage_entry(uint8_t entry) {
  const uint16_t count = ram_word(specptr_address);
  set_ram_byte(specbuf_address + count, entry);
  set_ram_word(specptr_address, static_cast<uint16_t>(count + 1));
}

void GameSimulation::begin_stage_results() {
  uint32_t percent = 0;
  for (const uint32_t wingman : {dorvo_address, rillan_address, tubbet_address}) {
    if (ram_byte(wingman) != 0) percent += kWingmanPercent;
  }
  // Integer division drops the fraction: three non-zero wingman bytes and 7 of 9 targets give 15 +
  // 77 = 92. All targets with all wingmen give 115, which is cut to 100 below. Without special
  // targets the division by zero is skipped and 15 is the most a stage can reach.
  if (const uint8_t specials = ram_byte(specialobjtotal_address); specials != 0) {
    percent += ram_byte(specials_dead_address) * 100U / specials;
  }
  results_percent = static_cast<uint8_t>(std::min<uint32_t>(percent, kFullPercent));
  results_counter = 0;
  results_score = ram_word(playerscore_address);
  results_task_done = false;
  // The total covers the entries recorded so far. This stage's own percentage is appended later,
  // by the tally or by finish_stage_results().
  uint16_t total = 0;
  const uint16_t entries = ram_word(specptr_address);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t entry = ram_byte(specbuf_address + i);
    if (entry != kRouteChangeEntry) total = static_cast<uint16_t>(total + entry);
  }
  results_total = total;
  flow_frame_count = 0;
  set_flow(GameFlowState::kStageResults, Phase::kNormal);

  if (ov_rom) {
    set_ram_byte(doingend_address, 1);
    set_ram_byte(crosshairon_address, 0);
    // The registers live in a member because tick_stage_results() resumes the task with them on
    // later ticks.
    results_task_registers = rom_call_registers();
    const uint32_t stops[] = {ov_transfer_l_address};
    const Wdc65816TaskResult task = map_vm.begin_native_near_task(
        end_level_seq_address, results_task_registers, stops, kResultsTaskLimit, true);
    results_task_running = !task.finished;
    results_counter = static_cast<uint8_t>(std::min<uint16_t>(ram_word(cla1_address), 100));
    results_percent = static_cast<uint8_t>(std::min<uint16_t>(ram_word(cla2_address), 100));
    if (task.finished) complete_results_task();
    return;
  }
  set_ram_word(ram_symbol("CLA1"), 0);
  set_ram_word(ram_symbol("CLA2"), results_percent);
  // Zero in "CLAM" lets the percentage count start, and zero in "CLB1" keeps the credit part of
  // advance_retail_stage_tally() idle until a countdown is stored there.
  set_ram_word(ram_symbol("CLAM"), 0);
  set_ram_word(ram_symbol("CLB1"), 0);
  set_ram_word(ram_symbol("CLBM"), results_total);
  set_ram_word(ram_symbol("PLOTX1"), 0);
  set_ram_byte(ram_symbol("ONECREDSPR"), 0);
  set_ram_word(levelfinished_address, 0);
}

// The OV results task has returned: where the game goes next.
void GameSimulation::complete_results_task() {
  results_task_running = false;
  // Keeps finish_stage_results() from appending the percentage a second time.
  results_task_done = true;
  // The exit value has to be read before the next line clears it. The flag carries it to
  // finish_stage_results(), which may run only after a fade of many ticks.
  if (ram_byte(levelfinished_address) == kExitDirectLaunch) direct_stage_launch = true;
  set_ram_word(levelfinished_address, 0);
  if (final_stage_cleared) {
    begin_end_game_sequence();
  } else if (ram_byte(doneacircle_address) != 0) {
    finish_stage_results();
  } else {
    // The screen is left later: tick_stage_results() waits in this phase until the display is
    // dark.
    map_vm.start_display_fade(-1);
    frontend_phase = Phase::kResultsFinishing;
  }
}

// Records the stage first and only then picks the way out, so the end-game and white-fade exits
// keep the entry too. The final stage takes precedence over the white fade, and that over the next
// stage.
void GameSimulation::finish_stage_results() {
  if (!ov_rom) set_ram_byte(ram_symbol("ONECREDSPR"), 0);
  // The tally records the stage itself when it completes.
  if (!results_task_done) append_stage_entry(results_percent);
  if (ov_rom) set_ram_byte(doingend_address, 0);
  results_task_done = false;
  if (final_stage_cleared) {
    begin_end_game_sequence();
    return;
  }
  if (level_exit_code == kExitWhiteFade) {
    set_ram_word(levelfinished_address, 0);
    set_ram_word(m_meters_address, 0);
    set_flow(GameFlowState::kLevel, Phase::kSpecialExitWhite);
    special_exit_frames = 0;
    phase_frame_count = 0;
    return;
  }
  const auto next_stage = static_cast<uint16_t>(route_stage + 1);
  set_ram_word(stage_address, next_stage);
  const uint32_t map = selected_route_stage(next_stage);
  if (direct_stage_launch) {
    // The flag serves one launch; left set, it would make the next stage skip the planet map as
    // well.
    direct_stage_launch = false;
    pending_level_map = map;
    launch_pending_stage();
  } else {
    enter_planet_map(false, map, true);
  }
}

// One step of the retail edition's tally per tick while "CLB2" is 0: the credit award's
// countdown ("CLB1", "PLOTX1") and the percentage count ("CLAM", "CLA1").
void GameSimulation::advance_retail_stage_tally() {
  // "CREDITS" and "CLA1" belong to the enhanced edition's bindings: looked up here, and a
  // cartridge without them is not written to.
  const auto optional_byte_increment = [this](const char* name) {
    if (const uint32_t address = optional_ram_symbol(name); address != 0) {
      set_ram_byte(address, static_cast<uint8_t>(ram_byte(address) + 1));
    }
  };
  const uint32_t credit_countdown = ram_symbol("CLB1");
  const uint32_t credit_delay = ram_symbol("PLOTX1");
  const uint16_t countdown = ram_word(credit_countdown);
  // At 1 the countdown rests and the delay takes over. The credit falls on the step that reads a
  // delay of 2, ten steps after the sound: one step takes the countdown from 2 to 1, then the
  // delay is read as 10 down to 2.
  if (countdown == 1) {
    if (const uint16_t delay = ram_word(credit_delay); delay != 0) {
      set_ram_word(credit_delay, static_cast<uint16_t>(delay - 1));
      if (delay == 2) {
        optional_byte_increment("CREDITS");
        set_ram_byte(ram_symbol("ONECREDSPR"), 1);
      }
    }
  } else if (countdown >= 2) {
    set_ram_word(credit_countdown, static_cast<uint16_t>(countdown - 1));
    if (countdown - 1 == 2) {
      queue_sound_effect(kCreditSound);
      set_ram_word(credit_delay, kCreditCountdown);
    }
  }

  const uint32_t count_hold = ram_symbol("CLAM");
  const uint16_t hold = ram_word(count_hold);
  // "CLAM" is the state of the count: 0 counts up, larger values hold the finished figure, and 1
  // is the resting state in which nothing more happens.
  if (hold == 1) return;
  if (hold == 0) {
    queue_sound_effect(kCountSound);
    // The cap makes the last step shorter where needed: 92 takes 31 steps, from 90 straight to 92.
    // A percentage of 0 is complete on the first step.
    results_counter =
        static_cast<uint8_t>(std::min<uint32_t>(results_counter + kCountStep, results_percent));
    if (const uint32_t shown = optional_ram_symbol("CLA1"); shown != 0) {
      set_ram_word(shown, results_counter);
    }
    if (results_counter == results_percent) set_ram_word(count_hold, kCountHold);
    return;
  }
  set_ram_word(count_hold, static_cast<uint16_t>(hold - 1));
  // Reached once per tally, on the 18th step of a hold that began at 20. The stage is in "SPECBUF"
  // before CHECKBONUS runs, and the done flag stops finish_stage_results() from adding it again.
  if (hold == 3) {
    queue_sound_effect(kCountDoneSound);
    append_stage_entry(results_percent);
    results_task_done = true;
    Wdc65816Registers registers{.sp = 0x01FF, .p = 0x04};
    map_vm.call_native_near_routine(rom_symbol("CHECKBONUS"), registers, 1'000'000, false);
  }
}

GameTickResult GameSimulation::tick_stage_results(const input::TickInput& input) {
  write_input(input);
  GameTickResult result;
  service_video_phase_interrupts(kTickSoundServices, result.sound_commands, false);
  const uint32_t ticks = ++flow_frame_count;
  // The retail edition shows no count after the final stage and moves on at the first tick.
  if (!ov_rom && final_stage_cleared) {
    finish_stage_results();
  } else if (frontend_phase == Phase::kResultsFinishing) {
    if (screen_dark()) finish_stage_results();
  } else if (ov_rom && results_task_running) {
    const uint32_t stops[] = {ov_transfer_l_address};
    const Wdc65816TaskResult task =
        map_vm.resume_native_task(results_task_registers, stops, kResultsTaskLimit, true, true);
    refresh_player_reference();
    // The shown figures are copied from the task's own variables after each resume, since the task
    // does the counting here.
    results_counter = static_cast<uint8_t>(std::min<uint16_t>(ram_word(cla1_address), 100));
    results_percent = static_cast<uint8_t>(std::min<uint16_t>(ram_word(cla2_address), 100));
    results_score = ram_word(playerscore_address);
    if (task.finished) complete_results_task();
  } else {
    if (results_counter < results_percent) {
      results_counter =
          static_cast<uint8_t>(std::min<uint32_t>(results_counter + kCountStep, results_percent));
    }
    // The count's length rounded up plus 60 ticks: 92 percent gives 31 + 60 = 91. A button can end
    // the screen earlier, but not before the count is complete and 20 ticks have passed.
    const uint32_t linger = (results_percent + kCountStep - 1U) / kCountStep + kCountLingerTicks;
    if (results_counter == results_percent && ticks >= kCountMinimumTicks &&
        ((input.pressed & kLeave) != 0 || ticks >= linger)) {
      map_vm.start_display_fade(-1);
      frontend_phase = Phase::kResultsFinishing;
    }
  }
  // Taken last, so that port writes made by a change of screen above still go out with this tick.
  result.apu_port_writes = map_vm.bridge().take_apu_port_writes();
  return result;
}

}  // namespace zorvane::simulation
