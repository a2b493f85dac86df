// Construction fails with the message of the step that cannot go on, and (under the address
// sanitizer) leaves nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/game/game_symbol_bindings.h"
#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::StrEq;
using ::testing::Throws;
using ::testing::ThrowsMessage;

// Picks how a row's exception is checked. kRuntime and kInvalidArgument compare the type and the
// whole message; kRomCode compares the type alone. std::invalid_argument is a std::logic_error, so
// it cannot pass for a std::runtime_error or the other way round.
enum class Failure { kRuntime, kInvalidArgument, kRomCode };

// One way to make construction fail. The defaults describe a construction from an unchanged retail
// cartridge at "BOOT" with no cartridge RAM, so a row names only what differs. Rows use designated
// initializers, which must follow the order of the fields here; moving a field means reordering
// the rows that set it.
struct FailureCase {
  const char* name;
  bool ov = false;
  // Edits the cartridge before construction; null leaves it as built.
  std::function<void(testing::GameCartridge&)> change = nullptr;
  size_t cartridge_ram = 0;  // bytes of cartridge RAM handed to the constructor
  const char* start = "BOOT";
  Failure failure = Failure::kRuntime;
  // Compared in full, not as a substring. It stays empty, and is not looked at, for kRomCode.
  const char* message = "";
};

// The first ROM code construction runs fails at once: a failure that still names its own step
// came before any ROM code.
void fail_in_rom_code(testing::GameCartridge& cartridge) {
  // Edits the cartridge in place and returns nothing, so it can serve directly as a row's change
  // or wrap another edit such as without(), which hands back the cartridge it changed.
  cartridge.replace("COPY_TO_0101_L", kEscape);
}

// Builds a fresh cartridge for the row, applies its edit and lets a matcher run the construction.
// Nothing carries over between rows, so their order in the table does not matter.
void expect_failure(const FailureCase& c) {
  testing::GameCartridge cartridge =
      c.ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
  // Calling an empty std::function would throw std::bad_function_call, hence the test first.
  if (c.change) c.change(cartridge);
  // Rows without a size hand over an empty buffer, which stands for no cartridge RAM supplied.
  const std::vector<uint8_t> ram(c.cartridge_ram, 0);
  // Construction is wrapped, not run here: the Throws matchers call the lambda themselves and
  // catch what it throws. A direct call would let the exception end the test.
  const auto run = [&] { construct(cartridge, c.start, ram); };
  // The case name goes into each message because the loop over the table sets no trace of its own.
  switch (c.failure) {
    case Failure::kRuntime:
      EXPECT_THAT(run, ThrowsMessage<std::runtime_error>(StrEq(c.message))) << c.name;
      break;
    case Failure::kInvalidArgument:
      EXPECT_THAT(run, ThrowsMessage<std::invalid_argument>(StrEq(c.message))) << c.name;
      break;
    // Which instruction fails, and with what text, is left open; only the error type is fixed.
    case Failure::kRomCode:
      EXPECT_THAT(run, Throws<Wdc65816ExecutionError>()) << c.name;
      break;
  }
}

// Some rows also pin the order of the steps by breaking two things at once. The "before any ROM
// code" rows make the first ROM routine fail and still expect the symbol message, so that check
// comes earlier. The retail cartridge-RAM row with the same break expects the ROM error instead,
// so its size check comes later. 65535 and 65537 bytes lie on either side of the one accepted
// size, 65536, as three and five objects do around four.
const FailureCase kFailures[] = {
    {.name = "no object count",
     .change = [](auto& c) { c.without("NUMBER_AL"); },
     .message = "missing game constant: NUMBER_AL"},
    {.name = "object count above the pool's range",
     .change = [](auto& c) { c.addresses("NUMBER_AL", {81}); },
     .failure = Failure::kInvalidArgument,
     .message = "object pool capacity is outside the supported range"},
    {.name = "required RAM name absent",
     .change = [](auto& c) { c.without("GAMEFLAGS"); },
     .message = "missing game RAM symbol: GAMEFLAGS"},
    {.name = "RAM name only in ROM",
     .change = [](auto& c) { c.addresses("GAMEFLAGS", {0x018000}); },
     .message = "missing game RAM symbol: GAMEFLAGS"},
    {.name = "required ROM name absent",
     .change = [](auto& c) { c.without("DOSOUNDS_L"); },
     .message = "missing game ROM symbol: DOSOUNDS_L"},
    {.name = "ROM name only in work RAM",
     .change = [](auto& c) { c.addresses("DOSOUNDS_L", {0x7E8000}); },
     .message = "missing game ROM symbol: DOSOUNDS_L"},
    {.name = "the first missing name in binding order is named",
     .change = [](auto& c) { c.without("VALGRITH").without("JOY1L"); },
     .message = "missing game RAM symbol: JOY1L"},
    {.name = "SPECWEPCNT without its alternative spelling",
     .change = [](auto& c) { c.without("SPECWEPCNT"); },
     .message = "missing game RAM symbol: SPECWEPCNT"},
    {.name = "enhanced edition without its intro music",
     .ov = true,
     .change = [](auto& c) { c.without("DO_BGM_FITUNL"); },
     .message = "missing game ROM symbol: DO_BGM_FITUNL"},
    {.name = "enhanced edition without a required name, before any ROM code",
     .ov = true,
     .change = [](auto& c) { fail_in_rom_code(c.without("GODMODE")); },
     .message = "Zorvane OV map 2 symbols are incomplete"},
    {.name = "enhanced edition without a second-map routine, before any ROM code",
     .ov = true,
     .change = [](auto& c) { fail_in_rom_code(c.without("DRAWPLANETSPRITES2")); },
     .message = "Zorvane OV map 2 symbols are incomplete"},
    {.name = "enhanced edition with a cartridge-RAM option outside bank $70",
     .ov = true,
     .change = [](auto& c) { fail_in_rom_code(c.addresses("M_NANMODE", {0x7E8000})); },
     .message = "Zorvane OV map 2 symbols are incomplete"},
    {.name = "retail cartridge given cartridge RAM",
     .cartridge_ram = 65536,
     .failure = Failure::kInvalidArgument,
     .message = "cartridge RAM supplied for a retail Zorvane simulation"},
    {.name = "retail cartridge RAM is refused after the first routine ran",
     .change = fail_in_rom_code,
     .cartridge_ram = 65536,
     .failure = Failure::kRomCode},
    {.name = "enhanced cartridge RAM one byte short",
     .ov = true,
     .cartridge_ram = 65535,
     .failure = Failure::kInvalidArgument,
     .message = "Zorvane OV cartridge RAM must be exactly 65536 bytes"},
    {.name = "enhanced cartridge RAM one byte long",
     .ov = true,
     .cartridge_ram = 65537,
     .failure = Failure::kInvalidArgument,
     .message = "Zorvane OV cartridge RAM must be exactly 65536 bytes"},
    {.name = "enhanced edition without RAND",
     .ov = true,
     .change = [](auto& c) { c.without("RAND"); },
     .message = "missing game RAM symbol: RAND"},
    {.name = "enhanced edition without the second player's health",
     .ov = true,
     .change = [](auto& c) { c.without("PLAYERB_HP"); },
     .message = "missing game RAM symbol: PLAYERB_HP"},
    {.name = "no sprite palette",
     .change = [](auto& c) { c.without("SPRITEPAL"); },
     .message = "missing game RAM symbol: SPRITEPAL"},
    {.name = "no player map",
     .change = [](auto& c) { c.without("MAPP"); },
     .message = "missing game ROM symbol: MAPP"},
    {.name = "player map makes three objects",
     .change = [](auto& c) { c.player_map_objects(3); },
     .message = "original player map did not create four objects"},
    {.name = "player map makes five objects",
     .change = [](auto& c) { c.player_map_objects(5); },
     .message = "original player map did not create four objects"},
    {.name = "player map that does not end",
     .change =
         [](auto& c) {
           // A map that does not end is reported with the message for a wrong object count, not
           // with a ROM execution error.
           c.data("MAPP", std::vector<uint8_t>{18, 0x00, 0x10});
         },
     .message = "original player map did not create four objects"},
    {.name = "strategy set-up makes no object",
     .change = [](auto& c) { c.replace("INITGAME_STRATS_L", "RTL"); },
     .message = "original strategy initialization did not create its dummy object"},
    {.name = "strategy set-up names a dummy object it did not make",
     .change =
         [](auto& c) {
           // Stores 1 in the variable and returns without making an object. Together with the bare
           // "RTL" row this shows that a nonzero value in "DUMMYOBJ" is not enough.
           c.replace("INITGAME_STRATS_L",
                     "LDA #$01\nSTA " + long_address(c.address_of("DUMMYOBJ")) + "\nRTL");
         },
     .message = "original strategy initialization did not create its dummy object"},
    {.name = "start-up routine escapes into unmapped ROM",
     .change = [](auto& c) { c.replace("INITMEM_L", kEscape); },
     .failure = Failure::kRomCode},
    {.name = "start-up routine runs past its instruction limit",
     .change = [](auto& c) { c.replace("GAMECLIPWINDOW_L", "BRA $FE"); },
     .failure = Failure::kRomCode},
    {.name = "level start map without its map",
     .start = "LEVEL9_9",
     .message = "missing game ROM symbol: LEVEL9_9"},
};

// The expectations are non-fatal, so a row that fails does not hide the ones after it.
TEST(GameConstruction, FailsWithTheMessageOfItsStep) {
  for (const FailureCase& c : kFailures) expect_failure(c);
}

// Every required name of the binding table, taken away on its own, fails construction with
// the message of its lookup; the removal of the strategy scheduler's own name fails in the
// scheduler, which is built first.
TEST(GameConstruction, EveryRequiredNameIsRequired) {
  const testing::GameCartridge retail = testing::GameCartridge::retail();
  for (const GameSymbolBinding& binding : game_symbol_bindings()) {
    // Names needed only by the enhanced edition have the next test to themselves; a retail
    // construction does not fail for want of them.
    if (binding.need != SymbolNeed::kRequired) continue;
    const std::string name = binding.name;
    if (name == "M_SHIELDUP") continue;  // falls back to "SHIELDUP" (see the symbol tests)
    // The lookup's message depends on the space the binding asks for, so a name missing from ROM
    // and one missing from RAM read differently.
    std::string message = binding.space == assets::SymbolSpace::kRom
                              ? "missing game ROM symbol: " + name
                              : "missing game RAM symbol: " + name;
    if (name == "REMOVEDEADAL_L") message = "missing strategy ROM symbol: " + name;
    // without() edits in place. Working on a copy keeps each removal alone; otherwise the first
    // name taken away would go on failing every later construction.
    testing::GameCartridge cartridge = retail;
    cartridge.without(name);
    // The expected text contains the name, so a mismatch already tells which binding it was.
    EXPECT_THAT([&] { construct(cartridge); }, ThrowsMessage<std::runtime_error>(StrEq(message)));
  }
}

// Takes each enhanced-edition name away from a cartridge whose first ROM routine also fails.
// Getting the symbol message and not the ROM error shows that the check ran first.
TEST(GameConstruction, EveryRequiredEnhancedEditionNameIsCheckedBeforeAnyRomCode) {
  const std::span<const GameSymbolBinding> table = game_symbol_bindings();
  // Tells whether a name also has a kRequired row. The names are C strings, so the string_view
  // makes this a comparison of text and not of pointers.
  const auto required_in_both = [&](const char* name) {
    return std::any_of(table.begin(), table.end(), [&](const GameSymbolBinding& other) {
      return other.need == SymbolNeed::kRequired && std::string_view(other.name) == name;
    });
  };
  testing::GameCartridge ov = testing::GameCartridge::ov();
  // Applied once to the base cartridge, so every copy made in the loop carries it.
  fail_in_rom_code(ov);
  size_t checked = 0;
  for (const GameSymbolBinding& binding : table) {
    if (binding.need != SymbolNeed::kOv) continue;
    // Counted before the skip below, so the total covers every kOv row, including names that are
    // bound twice.
    ++checked;
    // "CLB2" is bound twice; without it the required binding fails first.
    if (required_in_both(binding.name)) continue;
    testing::GameCartridge cartridge = ov;
    cartridge.without(binding.name);
    EXPECT_THAT([&] { construct(cartridge); },
                ThrowsMessage<std::runtime_error>(StrEq("Zorvane OV map 2 symbols are incomplete")))
        << binding.name;
  }
  // Guards against a loop that passes because it found nothing to check. Adding or removing a kOv
  // binding means changing this number.
  EXPECT_EQ(checked, 147U);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
