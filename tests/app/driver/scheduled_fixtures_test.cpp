// The fixtures a test run applies at a chosen frame: their switch values, an object defeated at
// its frame only, and the wing bits set from their frame on.
#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/driver/scheduled_fixtures.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Checks the two parsers on their text alone, then applies the fixtures to a booted demo game. The
// fixture class gives the player's shape a name the tests know, so a defeat can be aimed at the
// player through the symbol map. The frame number is passed to each call by hand and the game is
// not stepped in between, so a changed byte or field comes from the fixture under test.
TEST(ScheduledFixtures, SwitchValuesOfTheWrongFormAreRefusedWithTheirText) {
  for (const char* value : {"", "SHAPE", "SHAPE,STRAT", "SHAPE;STRAT;5"}) {
    SCOPED_TRACE(value);
    EXPECT_THAT(
        [&] { parse_scheduled_defeat(value); },
        ThrowsMessage<std::runtime_error>(StrEq("ZORVANE_TEST_DEFEAT needs SHAPE,STRATEGY,FRAME")));
  }
  for (const char* value : {"", "24"}) {
    SCOPED_TRACE(value);
    EXPECT_THAT(
        [&] { parse_broken_wings(value); },
        ThrowsMessage<std::runtime_error>(StrEq("ZORVANE_TEST_BROKEN_WINGS needs FLAGS,FRAME")));
  }
  const ScheduledDefeat defeat = parse_scheduled_defeat("DRONE,DRONEDIE_ISTRAT,120");
  EXPECT_EQ(defeat.shape, "DRONE");
  EXPECT_EQ(defeat.strategy, "DRONEDIE_ISTRAT");
  EXPECT_EQ(defeat.frame, 120u);
  // The flags take a 0x prefix and read as hexadecimal, while the frame beside them reads as
  // decimal.
  const BrokenWings wings = parse_broken_wings("0x18,40");
  EXPECT_EQ(wings.flags, 0x18);
  EXPECT_EQ(wings.frame, 40u);
  // Two commas satisfy the form check, so "soon" fails later, in the number conversion, with
  // another exception type than the form errors above.
  EXPECT_THROW(parse_scheduled_defeat("A,B,soon"), std::invalid_argument);
}

class ScheduledFixturesDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The player's shape under a name of its own, at the address the shape id stands for.
    const testing::DemoEdition plain = testing::demo_edition(false);
    // This first game serves only to read the shape id, which has to be known before the symbol
    // text can be put together.
    simulation::GameSimulation probe(plain.rom, plain.symbols, "LEVEL1_1", {}, true);
    player_shape = probe.pool.at(probe.player_handle).shape;
    char extra[64];
    // A 16-bit id is padded to six digits, so 0x8ABC would be written as $008ABC. FARSHAPE gives a
    // symbol that exists but that no object in the level matches.
    std::snprintf(extra, sizeof extra, "TESTSHIP $%06X\nFARSHAPE $7E1234\n", player_shape);
    symbols = assets::SymbolMap::parse(
        tools::demo::retail_symbols(tools::demo::default_cartridge_build()) + extra);
    game = std::make_unique<simulation::GameSimulation>(edition.rom, symbols, "LEVEL1_1",
                                                        std::span<const uint8_t>{}, true);
  }

  // The edition and the symbols are declared before the game, so they are destroyed after it.
  testing::DemoEdition edition = testing::demo_edition(false);
  assets::SymbolMap symbols;
  uint16_t player_shape = 0;
  std::unique_ptr<simulation::GameSimulation> game;
};

TEST_F(ScheduledFixturesDemo, TheDefeatHitsTheFirstObjectOfItsShapeAtItsFrameOnly) {
  const ScheduledDefeat defeat{.shape = "TESTSHIP", .strategy = "PATHDHA_ISTRAT", .frame = 5};
  simulation::GameObject& player = game->pool.at(game->player_handle);
  player.hp = 40;
  diagnostics::ScopedCapture capture;
  apply_scheduled_defeat(defeat, symbols, *game, 4);
  EXPECT_EQ(player.hp, 40);
  apply_scheduled_defeat(defeat, symbols, *game, 5);
  EXPECT_EQ(player.hp, 0);
  EXPECT_EQ(player.flags & 0x01, 0x01);
  EXPECT_EQ(player.strategy, symbols.find("PATHDHA_ISTRAT").front());
  // Both calls run at their own frame and so get as far as the shape lookup. A known shape without
  // objects still prints its count of 0, whereas an unknown name prints a skip line. The call at
  // frame 4 printed nothing.
  apply_scheduled_defeat({.shape = "FARSHAPE", .strategy = "PATHDHA_ISTRAT", .frame = 6}, symbols,
                         *game, 6);
  apply_scheduled_defeat({.shape = "NOSUCHSHAPE", .strategy = "PATHDHA_ISTRAT", .frame = 7},
                         symbols, *game, 7);
  EXPECT_THAT(
      capture.lines(),
      ElementsAre("scheduled-defeat frame=5 objects=1", "scheduled-defeat frame=6 objects=0",
                  "test-fixture: skipped=ZORVANE_TEST_DEFEAT missing=NOSUCHSHAPE"));
}

TEST_F(ScheduledFixturesDemo, TheWingBitsAreSetFromTheirFrameOnAndNothingElse) {
  const uint32_t address = *symbols.first("PSHIPFLAGS", assets::SymbolSpace::kRam);
  game->map_vm.write_native_byte(address, 0x01);
  // Only bits 0x18 of the requested 0xFF get through, and the bit already there stays: 0x01 | 0x18
  // = 0x19.
  const BrokenWings wings{.flags = 0xFF, .frame = 10};
  apply_broken_wings(wings, symbols, *game, 9);
  EXPECT_EQ(game->map_vm.read_native_byte(address), 0x01);
  apply_broken_wings(wings, symbols, *game, 10);
  EXPECT_EQ(game->map_vm.read_native_byte(address), 0x19);
  game->map_vm.write_native_byte(address,
                                 0x00);  // the game mends them; the fixture breaks them again
  apply_broken_wings(wings, symbols, *game, 30);
  EXPECT_EQ(game->map_vm.read_native_byte(address), 0x18);
}

}  // namespace
}  // namespace zorvane::app
