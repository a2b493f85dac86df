// The scenery situations a test run sets up: a background list entry loaded as the game loads
// one, and the enhanced edition's menu driven to a chosen background.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/driver/test_runs/fixtures.h"
#include "assets/symbol_map.h"
#include "audio/spc700_audio.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {
namespace {

constexpr uint64_t kBackgroundRequestLimit = 10'000'000;
constexpr uint8_t kBackgroundRequestFlag = 0x04;  // BGFLAGS bit 2: a background is loading

constexpr int kMenuReachTicks = 3000;
constexpr int kMenuSettleTicks = 40;
// Equals the number of accepted choices: 0..36 are 37 values, and 99 makes 38.
constexpr int kChoiceRounds = 38;
constexpr int kChoiceSettleTicks = 8;
constexpr int kScrollPhaseTicks = 2048;
constexpr uint8_t kMenuPage = 2;
constexpr uint8_t kMenuRow = 15;
constexpr uint8_t kMenuStopCounting = 9;

// A whole decimal number, or none.
std::optional<uint32_t> whole_number(const std::string& text) {
  // Nine digits give at most 999999999, so the sum below cannot overflow 32 bits. Signs and spaces
  // are refused, leading zeros are accepted.
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "36" the value goes from 0 to 3 and then to 3 * 10 + 6 = 36.
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

void apply_background_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                              simulation::GameSimulation& game) {
  if (!test.background) return;
  const std::string& entry = *test.background;
  if (!fixture_symbols_present(symbols, "ZORVANE_TEST_BACKGROUND",
                               {entry, "BGLISTS", "CURRENTBG", "BGFLAGS", "DOBGREQ_L"})) {
    return;
  }
  const uint32_t lists = fixture_symbol(symbols, "BGLISTS");
  const uint32_t address = fixture_symbol(symbols, entry);
  // CURRENTBG holds a 16-bit offset from BGLISTS, which can only name an entry in the same bank.
  if ((lists >> 16) != (address >> 16)) {
    throw std::runtime_error("invalid background diagnostic symbol");
  }
  simulation::MapVm& map = game.map_vm;
  const uint32_t flags = fixture_symbol(symbols, "BGFLAGS");
  // With the lists at 0x068000, an entry at 0x068124 is written as 0x0124. It must be in place
  // before DOBGREQ_L runs.
  map.write_native_word(fixture_symbol(symbols, "CURRENTBG"),
                        static_cast<uint16_t>(address - lists));
  // Only the loading bit is added; the other flags keep their values through the request.
  map.write_native_byte(flags, map.read_native_byte(flags) | kBackgroundRequestFlag);
  game.call_rom_routine(fixture_symbol(symbols, "DOBGREQ_L"), kBackgroundRequestLimit, 0);
  map.refresh_background_metadata();
  // Clears the loading bit alone, so 0x15 becomes 0x11.
  map.write_native_byte(flags, map.read_native_byte(flags) & ~kBackgroundRequestFlag);
  // Comes last, so the state read back already has the loading bit cleared.
  map.restore_map_state_from_native();
}

void apply_ov_menu_background_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                                      simulation::GameSimulation& game) {
  if (!test.ov_menu_background) return;
  // Both texts are checked before the symbols, so a bad value stops the run even where the fixture
  // would be skipped.
  const std::optional<uint32_t> choice = whole_number(*test.ov_menu_background);
  if (game.experience != simulation::Experience::kOv || !choice ||
      (*choice > 36 && *choice != 99)) {
    throw std::runtime_error("OV menu background fixture requires OV and a choice 0..36 or 99");
  }
  std::optional<uint32_t> scroll_x;
  if (test.ov_menu_scroll_x) {
    scroll_x = whole_number(*test.ov_menu_scroll_x);
    if (!scroll_x || *scroll_x > 255) {
      throw std::runtime_error("OV menu reference scroll must be 0..255");
    }
  }
  if (!fixture_symbols_present(symbols, "ZORVANE_TEST_OV_MENU_BACKGROUND",
                               {"PGBG", "STOPCOUNTING", "PAGENUMBER", "MENUSELECTED"})) {
    return;
  }
  // The tick object below keeps a reference to this sound processor, so it must be declared first
  // and live as long.
  audio::Spc700Audio sound;
  PrerollTick run_preroll_tick(game, sound);
  for (int ticks = 0; game.flow_state != simulation::GameFlowState::kOvPregameMenu; ++ticks) {
    if (ticks == kMenuReachTicks) {
      throw std::runtime_error("OV menu fixture did not reach the native menu");
    }
    // Start is held for one tick in six and released for five, so that each time counts as a new
    // press. The limit of 3000 ticks allows 500 presses.
    run_preroll_tick(ticks % 6 == 0 ? input::kButtonStart : 0);
  }
  for (int i = 0; i < kMenuSettleTicks; ++i) run_preroll_tick(0);
  simulation::MapVm& map = game.map_vm;
  // Page and row are written straight into the menu's memory, so the Right presses below act on
  // the row that changes the background.
  map.write_native_byte(fixture_symbol(symbols, "STOPCOUNTING"), kMenuStopCounting);
  map.write_native_byte(fixture_symbol(symbols, "PAGENUMBER"), kMenuPage);
  map.write_native_byte(fixture_symbol(symbols, "MENUSELECTED"), kMenuRow);
  const uint32_t pgbg = fixture_symbol(symbols, "PGBG");
  // The background is read back after each round, so a choice that is already shown needs no
  // press.
  for (int round = 0; map.read_native_byte(pgbg) != *choice; ++round) {
    if (round == kChoiceRounds) {
      throw std::runtime_error("OV source menu did not select the requested background");
    }
    // One tick of Right and eight without buttons make a round, so all 38 rounds take at most 342
    // ticks.
    run_preroll_tick(input::kButtonRight);
    for (int i = 0; i < kChoiceSettleTicks; ++i) run_preroll_tick(0);
  }
  if (scroll_x) {
    // Idle ticks let the background scroll by itself. The whole 16-bit register is compared, so
    // 0x0105 does not count as 5.
    for (int ticks = 0; static_cast<uint16_t>(map.bridge().ppu_state().bg2_hofs) != *scroll_x;
         ++ticks) {
      if (ticks == kScrollPhaseTicks) {
        throw std::runtime_error("OV menu did not reach the reference scroll phase");
      }
      run_preroll_tick(0);
    }
  }
  // Page and row are read back from memory, so the line shows what the menu holds after the
  // presses.
  diagnostics::line(
      "ov-menu-background",
      {{"choice", std::to_string(*choice)},
       {"page", std::to_string(map.read_native_byte(fixture_symbol(symbols, "PAGENUMBER")))},
       {"row", std::to_string(map.read_native_byte(fixture_symbol(symbols, "MENUSELECTED")))}});
}

}  // namespace zorvane::app
