// The enhanced edition's own pre-game menu. It is the cartridge's code, not a native rebuild:
// "KIROY_CONTINUE_L" runs as a resumable task of the map machine, and each logic tick lets it run
// from the label "SELF" at the top of its frame loop round to "SELF" again, so the cartridge
// draws exactly one menu frame per tick. START GAME takes the cartridge to "RESTART"; once the
// screen has faded out the task is carried on to its controller briefing ("BRIEFING_L") and the
// controls screen takes over.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::simulation {
namespace {

constexpr uint64_t kMenuTaskLimit = 100'000'000;
constexpr uint16_t kTaskStack = 0x01FF;
constexpr uint8_t kTaskEntryFlags = 0x24;  // 8-bit accumulator, 16-bit index registers, IRQ off

// "STOPCOUNTING" and "MENUSELECTED": where the cartridge menu starts, and the states in which
// it reads the pad differently.
constexpr uint8_t kMenuOnPage3 = 10;
constexpr uint8_t kMenuOnFirstPage = 11;
constexpr uint8_t kMenuShoulderButtonsPage = 12;
constexpr uint8_t kMenuLeftRightLocked = 20;
constexpr uint8_t kSelectedOnPage3 = 1;
constexpr uint8_t kSelectedOnFirstPage = 15;
constexpr uint8_t kLastLockedSelection = 1;
constexpr uint8_t kShoulderButtons = 0x30;  // L and R in the low byte of the pad word

// The menu's border tiles are missing from the video memory the title leaves behind.
constexpr uint16_t kBorderTilesAddress = 0x5F40;
constexpr uint16_t kBorderTile = 0x4111;
constexpr size_t kBorderTileCount = 32;
constexpr uint8_t kBackgroundModeWithLineOffsets = 2;

constexpr const char* kRetailMessage = "OV pre-game menu requested for a retail cartridge";

bool paused_at(const Wdc65816TaskResult& result, uint32_t label) {
  return !result.finished && result.stop_pc == label;
}

std::array<uint8_t, 2 * kBorderTileCount> border_tiles() {
  std::array<uint8_t, 2 * kBorderTileCount> bytes{};
  for (size_t i = 0; i < kBorderTileCount; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(kBorderTile);
    bytes[2 * i + 1] = static_cast<uint8_t>(kBorderTile >> 8);
  }
  return bytes;
}

}  // namespace

void GameSimulation::enter_ov_pregame_menu(bool page3) {
  if (!ov_rom) throw std::logic_error(kRetailMessage);
  reset_scene_transition_state();
  set_ram_word(m_meters_address, 0);
  set_ram_word(levelfinished_address, 0);
  set_ram_byte(stopcounting_address, page3 ? kMenuOnPage3 : kMenuOnFirstPage);
  set_ram_byte(menuselected_address, page3 ? kSelectedOnPage3 : kSelectedOnFirstPage);
  set_ram_byte(credits_address, 1);
  if (page3) {
    // Page 3 shows the player's ship.
    set_ram_byte(pagenumber_address, 3);
    set_ram_word(kiroy_ptr_address, 2);
    set_ram_word(kiroy_shape_address, static_cast<uint16_t>(zeph_s_address));
  }
  write_input({});

  ov_menu_task_registers = {.sp = kTaskStack, .p = kTaskEntryFlags};
  const std::array<uint32_t, 1> loop_top = {self_address};
  if (!paused_at(map_vm.begin_native_task(kiroy_continue_l_address, ov_menu_task_registers,
                                          loop_top, kMenuTaskLimit, true),
                 self_address)) {
    throw std::runtime_error("Zorvane OV pre-game menu did not reach its source frame loop");
  }
  clear_ov_speed_options();
  if (!paused_at(resume_ov_menu_task({self_address, restart_address}), self_address)) {
    throw std::runtime_error("Zorvane OV pre-game menu did not draw its first source frame");
  }
  take_ov_menu_god_mode();

  flow_frame_count = 0;
  phase_frame_count = 0;
  map_vm.set_display_brightness(0);
  // present_frame fades the screen in and then lets the menu run.
  set_flow(GameFlowState::kOvPregameMenu, FrontendPhase::kOvMenuFadingIn);
  Wdc65816& console = map_vm.bridge();
  console.write_vram(kBorderTilesAddress, border_tiles());
  console.set_bg2_vertical_offsets_enabled(console.ppu_state().bg_mode ==
                                           kBackgroundModeWithLineOffsets);
  ++scene_serial;
}

GameTickResult GameSimulation::tick_ov_pregame_menu(const input::TickInput& input) {
  // A retail simulation has no menu task and none of the menu's variables bound.
  if (!ov_rom) throw std::logic_error(kRetailMessage);
  GameTickResult result;
  input::TickInput menu_input = input;
  if (ram_byte(stopcounting_address) == kMenuLeftRightLocked &&
      ram_byte(menuselected_address) <= kLastLockedSelection) {
    constexpr auto kKept = static_cast<uint16_t>(~(input::kButtonLeft | input::kButtonRight));
    menu_input.held &= kKept;
    menu_input.pressed &= kKept;
    menu_input.released &= kKept;
  }
  clear_ov_speed_options();
  write_input(menu_input);

  switch (frontend_phase) {
    case FrontendPhase::kOvMenuFadingIn:
      break;
    case FrontendPhase::kOvMenuStartChosen:
      if (screen_dark()) hand_ov_menu_to_briefing(result);
      break;
    default:
      run_ov_menu_frame(menu_input, result);
      break;
  }

  service_video_phase_interrupts(video_phases_last_tick, result.sound_commands, false);
  ++flow_frame_count;
  result.apu_port_writes = map_vm.bridge().take_apu_port_writes();
  return result;
}

// One cartridge frame of the running menu.
void GameSimulation::run_ov_menu_frame(const input::TickInput& menu_input, GameTickResult& result) {
  const uint8_t menu_state = ram_byte(stopcounting_address);
  if (menu_state == kMenuOnPage3 || menu_state == kMenuShoulderButtonsPage) {
    // On these pages the cartridge takes L and R from "CONT0L", which write_input left holding
    // the last tick's pad: it sees this tick's shoulder buttons there instead.
    const uint8_t previous = ram_byte(cont0l_address);
    set_ram_byte(cont0l_address, static_cast<uint8_t>((previous & ~kShoulderButtons) |
                                                      (menu_input.held & kShoulderButtons)));
  }
  const Wdc65816TaskResult frame = resume_ov_menu_task({self_address, restart_address});
  result.rom_instructions += frame.instructions;
  Wdc65816& console = map_vm.bridge();
  console.set_bg2_vertical_offsets_enabled(console.ppu_state().bg_mode ==
                                           kBackgroundModeWithLineOffsets);
  clear_ov_speed_options();
  if (frame.finished) {
    throw std::runtime_error("Zorvane OV pre-game menu returned without choosing START GAME");
  }
  if (frame.stop_pc == restart_address) {
    // START GAME: present_frame fades out from full brightness.
    map_vm.set_display_brightness(15);
    phase_frame_count = 0;
    frontend_phase = FrontendPhase::kOvMenuStartChosen;
  } else if (frame.stop_pc == self_address) {
    take_ov_menu_god_mode();
  } else {
    throw std::runtime_error("Zorvane OV pre-game menu stopped outside its source frame loop");
  }
}

// The screen is dark after START GAME: the cartridge goes on to its controller briefing, which
// the controls screen replaces.
void GameSimulation::hand_ov_menu_to_briefing(GameTickResult& result) {
  const Wdc65816TaskResult restart = resume_ov_menu_task({briefing_l_address});
  result.rom_instructions += restart.instructions;
  clear_ov_speed_options();
  if (!paused_at(restart, briefing_l_address)) {
    throw std::runtime_error("Zorvane OV restart did not reach its controller briefing");
  }
  take_ov_menu_god_mode();
  set_ram_byte(contexit_address, 0);
  set_ram_byte(defaulttrain_address, 0);
  enter_controls(GameFlowState::kControlsTestFlight, 0);
}

Wdc65816TaskResult GameSimulation::resume_ov_menu_task(std::initializer_list<uint32_t> stops) {
  return map_vm.resume_native_task(ov_menu_task_registers,
                                   std::span<const uint32_t>(stops.begin(), stops.size()),
                                   kMenuTaskLimit, true, false);
}

// The menu's debug options would change the game's speed and video standard under the pacing.
void GameSimulation::clear_ov_speed_options() {
  set_ram_byte(fpsspeed_address, 0);
  set_ram_byte(ntscpalswap_address, 0);
}

// The cartridge menu has a god-mode switch of its own; the setting given to set_god_mode holds
// as well.
void GameSimulation::take_ov_menu_god_mode() {
  god_mode = god_mode_setting || ram_byte(godmode_address) != 0;
}

}  // namespace zorvane::simulation
