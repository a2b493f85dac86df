// The main loop's scheduled fixtures and the render-scale audit: their value parsers, what they
// do to the demo's flight at their frame, and the audit's line and failure.
#include "app/driver/test_runs/scheduled_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "fixture_game.h"

namespace zorvane::app {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(ScheduledFixtures, ValueParsers) {
  EXPECT_EQ(parse_scheduled_defeat("SHAPE_SHIP,TRAIL_ISTRAT,40"),
            (ScheduledDefeat{"SHAPE_SHIP", "TRAIL_ISTRAT", 40}));
  // The flags field is read with a 0x prefix or as plain decimal, so "0x18" gives 24 and "8" gives
  // 8. Frame 0 is a valid frame.
  EXPECT_EQ(parse_broken_wings("0x18,7"), (BrokenWings{0x18, 7}));
  EXPECT_EQ(parse_broken_wings("8,0"), (BrokenWings{8, 0}));
  // None of these texts holds three fields, and each one fails with the same message. "SHAPE,40"
  // shows that a trailing number does not make up for the missing strategy.
  for (const char* text : {"", "SHAPE", "SHAPE,STRATEGY", "SHAPE,40"}) {
    SCOPED_TRACE(text);
    EXPECT_THAT(
        [&] { parse_scheduled_defeat(text); },
        ThrowsMessage<std::runtime_error>(StrEq("ZORVANE_TEST_DEFEAT needs SHAPE,STRATEGY,FRAME")));
  }
  for (const char* text : {"", "24"}) {
    SCOPED_TRACE(text);
    EXPECT_THAT(
        [&] { parse_broken_wings(text); },
        ThrowsMessage<std::runtime_error>(StrEq("ZORVANE_TEST_BROKEN_WINGS needs FLAGS,FRAME")));
  }
  // All three fields are present here, so the failure comes from converting the frame number. It
  // is a std::invalid_argument, which a handler for std::runtime_error does not catch.
  EXPECT_THROW(parse_scheduled_defeat("A,B,soon"), std::invalid_argument);
}

// The demo's first level with the ship in flight.
struct Flight {
  // The ship is not taken for granted after these four ticks without input: the defeat test
  // asserts that the player handle is active before it relies on it.
  Flight() : demo(false, "LEVEL1_1") {
    for (int i = 0; i < 4; ++i) demo.game.tick({});
  }
  // Returns what the action wrote to stderr. GoogleTest allows one stderr capture at a time, so an
  // action must not start another.
  std::string run(const std::function<void()>& action) {
    ::testing::internal::CaptureStderr();
    action();
    return ::testing::internal::GetCapturedStderr();
  }
  FixtureGame demo;
};

TEST(ScheduledFixtures, DefeatActsOnItsFrameOnly) {
  Flight flight;
  simulation::GameSimulation& game = flight.demo.game;
  // Symbol values are wider than the shape field, so the address is cut to its low 16 bits before
  // the comparison.
  const auto ship = static_cast<uint16_t>(flight.demo.at("SHAPE_SHIP"));
  ASSERT_TRUE(game.pool.is_active(game.player_handle));
  ASSERT_EQ(game.pool.at(game.player_handle).shape, ship);
  const ScheduledDefeat defeat{"SHAPE_SHIP", "TRAIL_ISTRAT", 5};
  // A copy, not a reference: the fixture changes the object in place, and the old strategy and
  // flags are needed afterwards.
  const simulation::GameObject before = game.pool.at(game.player_handle);
  EXPECT_EQ(flight.run([&] { apply_scheduled_defeat(defeat, flight.demo.demo.symbols, game, 4); }),
            "");
  EXPECT_EQ(game.pool.at(game.player_handle).strategy, before.strategy);
  EXPECT_EQ(flight.run([&] { apply_scheduled_defeat(defeat, flight.demo.demo.symbols, game, 5); }),
            "scheduled-defeat frame=5 objects=1\n");
  const simulation::GameObject& after = game.pool.at(game.player_handle);
  EXPECT_EQ(after.hp, 0);
  // Only bit 0 is added; the other flags stay as they were.
  EXPECT_EQ(after.flags, before.flags | 1);
  EXPECT_EQ(after.strategy, flight.demo.at("TRAIL_ISTRAT"));

  // This shape is a known symbol that no object carries at the moment, so the line still appears,
  // with a count of 0. An unknown name, as in the next case, prints the skip line instead.
  const ScheduledDefeat none{"SHAPE_GUARDIAN", "TRAIL_ISTRAT", 6};
  EXPECT_EQ(flight.run([&] { apply_scheduled_defeat(none, flight.demo.demo.symbols, game, 6); }),
            "scheduled-defeat frame=6 objects=0\n");
  const ScheduledDefeat missing{"NO_SUCH_SHAPE", "TRAIL_ISTRAT", 7};
  EXPECT_EQ(flight.run([&] { apply_scheduled_defeat(missing, flight.demo.demo.symbols, game, 7); }),
            "test-fixture: skipped=ZORVANE_TEST_DEFEAT missing=NO_SUCH_SHAPE\n");
}

TEST(ScheduledFixtures, BrokenWingsFromTheirFrameOn) {
  Flight flight;
  simulation::GameSimulation& game = flight.demo.game;
  const uint32_t flags = flight.demo.at("PSHIPFLAGS");
  // 0x41 has neither wing bit set, so the result 0x41 | 0x18 = 0x59 shows both that the bits are
  // added and that the others survive.
  game.map_vm.write_native_byte(flags, 0x41);
  const BrokenWings wings{0xFF, 3};
  apply_broken_wings(wings, flight.demo.demo.symbols, game, 2);
  EXPECT_EQ(game.map_vm.read_native_byte(flags), 0x41);
  apply_broken_wings(wings, flight.demo.demo.symbols, game, 3);
  EXPECT_EQ(game.map_vm.read_native_byte(flags), 0x59);  // only the wing bits 0x18
  // Clearing the byte and applying again at frame 90 shows that the bits are set anew on later
  // frames, not just once at frame 3.
  game.map_vm.write_native_byte(flags, 0);
  apply_broken_wings(wings, flight.demo.demo.symbols, game, 90);
  EXPECT_EQ(game.map_vm.read_native_byte(flags), 0x18);
}

}  // namespace
}  // namespace zorvane::app
