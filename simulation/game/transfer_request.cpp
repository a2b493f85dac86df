// The cartridge's requests in "BGFLAGS" at the end of a game frame: the restart after a lost life
// (bit 0), a new background (bit 2) and a new background description (bit 3).
#include <stdexcept>
#include <vector>

#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

constexpr uint8_t kRestartRequest = 0x01;
constexpr uint8_t kBackgroundRequest = 0x04;
constexpr uint8_t kBackgroundInfoRequest = 0x08;
constexpr uint8_t kRequestsServiced = 0xF2;

constexpr uint8_t kGameFlagsCleared = static_cast<uint8_t>(~(0x40 | 0x02));
constexpr uint8_t kShipFlagsKept = 0x1F;

// The enhanced edition's coprocessor picture, which the background routine uses as its work
// space during play: kept aside around the request.
constexpr uint32_t kBitmapBank = 0x700000;
constexpr uint32_t kBitmapBytes = 0x5400;
constexpr uint32_t kBankBytes = 0x10000;

constexpr uint32_t kTextPalette = 0xE0;  // "PAL0PALETTE" + $E0: colours 112-127
constexpr uint16_t kTextColour = 112;

}  // namespace

void GameSimulation::service_transfer_request() {
  const uint8_t requests = ram_byte(bgflags_address);
  if ((requests & kRestartRequest) != 0) {
    run_routine(restart_l_address, 20'000'000, true);
    apply_default_laser = true;
    map_vm.restore_map_state_from_native();
    refresh_player_reference();
    set_ram_byte(gameflags_address, ram_byte(gameflags_address) & kGameFlagsCleared);
    set_ram_byte(fadetored_address, 0);
    set_ram_byte(pshipflags_address, ram_byte(pshipflags_address) & kShipFlagsKept);
    paused = false;
    circle_effect = {};
    colour_window = {};
    ++scene_serial;
    remembered_boss_music.reset();
    boss_music_message = false;
  }
  if ((ram_byte(bgflags_address) & kBackgroundRequest) != 0) run_background_request();
  if ((ram_byte(bgflags_address) & kBackgroundInfoRequest) != 0) {
    run_routine(setbginforeq_l_address, 1'000'000, false);
  }
  map_vm.refresh_background_metadata();
  apply_title_logo();
  set_ram_byte(bgflags_address, ram_byte(bgflags_address) & kRequestsServiced);
  if ((requests & kRestartRequest) != 0) {
    const PaletteWords colours = palette_words();
    for (uint32_t i = 0; i < colours.size(); ++i) {
      set_ram_word(pal0palette_address + kTextPalette + 2 * i, colours[i]);
    }
    map_vm.bridge().write_cgram(kTextColour, colours);
  }
}

void GameSimulation::run_background_request() {
  const bool keep_bitmap =
      ov_rom && (flow_state == GameFlowState::kTraining || flow_state == GameFlowState::kLevel);
  std::vector<uint8_t> kept;
  uint32_t bitmap = 0;
  if (keep_bitmap) {
    const uint32_t offset = ram_symbol("BITMAP1") & 0xFFFF;
    // The block must lie inside the bank: past its end the bus reaches other memory.
    if (offset + kBitmapBytes > kBankBytes) {
      throw std::runtime_error("background request bitmap runs past the end of cartridge RAM");
    }
    bitmap = kBitmapBank | offset;
    kept.resize(kBitmapBytes);
    map_vm.bridge().read_bytes(bitmap, kept);
  }
  run_routine(dobgreq_l_address, 10'000'000, true);
  map_vm.complete_background_request();
  if (keep_bitmap) map_vm.bridge().write_bytes(bitmap, kept);
}

}  // namespace zorvane::simulation
