// The planet-select cheat: how it engages, how it steps through routes and stages, and that
// while engaged it owns the planet map's tick.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "simulation/game/joypad_buttons.h"
#include "tests/simulation/game/route_fixture.h"
#include "tests/simulation/game/routine_log.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Phase = GameSimulation::FrontendPhase;
using namespace input;

constexpr uint8_t kShipPlaced = 1;
constexpr uint8_t kSecondShipPlaced = 2;

// The route choice with the cheat allowed; the ship-placing routines log their calls.
struct CheatRig {
  // The cheat answers only with its setting on and the map in the waiting phase, so both are
  // forced here instead of being reached by play. The log is cleared last and then holds only the
  // calls made by the test's own ticks.
  explicit CheatRig(bool ov) : rig(cartridge(ov), "PLANETSELECT") {
    rig.game.planet_select_cheat = true;
    rig.game.frontend_phase = Phase::kPlanetMapWaiting;
    clear_routine_log(rig.game);
  }
  static testing::GameCartridge cartridge(bool ov) {
    testing::GameCartridge built = route_cartridge(ov);
    built.replace("SETSHIPPOS", logging_code(kShipPlaced) + "RTS");
    built.replace("SETSHIPPOS2", logging_code(kSecondShipPlaced) + "RTS");
    return built;
  }
  // A pressed button also counts as held, as on a real pad: tick(kButtonX, kButtonY) gives pressed
  // = X and held = X | Y. Passing 0 as pressed stands for buttons that went down on an earlier
  // tick.
  bool tick(uint16_t pressed, uint16_t held = 0) {
    return Access::tick_planet_cheat(
        rig.game, {.held = static_cast<uint16_t>(held | pressed), .pressed = pressed});
  }
  // Engaging places the ship, which is logged, so the log is emptied again for the test that
  // follows. Engaging also sets "STAGE" to 0, so a test has to write its own stage after this
  // call.
  void engage() {
    ASSERT_TRUE(tick(kButtonX | kButtonY));
    ASSERT_TRUE(rig.game.planet_cheat_active);
    clear_routine_log(rig.game);
  }
  // Writes the route directly, past any stepping, so a test can also begin on a route that is not
  // in the list, such as 9.
  void set_route(uint8_t route) {
    rig.game.map_vm.write_native_byte(rig.address("WHICHROUTE"), route);
  }
  void set_stage(uint16_t stage) { rig.game.map_vm.write_native_word(rig.address("STAGE"), stage); }
  GameRig rig;
};

// One new press is needed while the other button is down. Both held without a press do nothing,
// and neither does a press of X alone.
TEST(PlanetCheat, EngagesOnAPressWhileTheOtherButtonIsDown) {
  CheatRig held(false);
  EXPECT_FALSE(held.tick(0, kButtonX | kButtonY)) << "both merely held";
  EXPECT_FALSE(held.rig.game.planet_cheat_active);
  EXPECT_FALSE(held.tick(kButtonX)) << "Y not down";

  for (const bool ov : {false, true}) {
    SCOPED_TRACE(ov ? "enhanced edition" : "retail");
    CheatRig cheat(ov);
    // Starting from stage 3 makes the reset to 0 visible.
    cheat.set_stage(3);
    EXPECT_TRUE(cheat.tick(kButtonX, kButtonY));
    EXPECT_TRUE(cheat.rig.game.planet_cheat_active);
    EXPECT_EQ(cheat.rig.word("STAGE"), 0);
    // Engaging queues two sounds, and the order counts: the first depends on the edition, the
    // second is the same in both.
    EXPECT_THAT(cheat.rig.queued_sounds(), ElementsAre(ov ? 0xA0 : 0x11, 0x11));
    const uint8_t placed = ov ? kSecondShipPlaced : kShipPlaced;  // the OV map starts on 2
    EXPECT_THAT(logged_calls(cheat.rig.game), ElementsAre(LoggedCall{placed, true}));
  }

  // Each of these two rigs breaks a single condition and then presses the pair that engages
  // elsewhere, so the refusal can come only from that condition.
  CheatRig off(false);
  off.rig.game.planet_select_cheat = false;
  EXPECT_FALSE(off.tick(kButtonX | kButtonY)) << "the setting is off";
  CheatRig fading(false);
  fading.rig.game.frontend_phase = Phase::kPlanetMapFadingIn;
  EXPECT_FALSE(fading.tick(kButtonX | kButtonY)) << "only in phase 22";
}

TEST(PlanetCheat, EngagedItOwnsTheTickEvenWithoutAButtonItKnows) {
  CheatRig cheat(false);
  cheat.engage();
  const uint8_t route = cheat.rig.byte("WHICHROUTE");
  // Goes through the map's whole tick, not the cheat's own, because only there could B reach the
  // ordinary handling, where it confirms a planet between stages.
  Access::tick_planet_map(cheat.rig.game, {.held = kButtonB, .pressed = kButtonB});
  EXPECT_EQ(cheat.rig.game.frontend_phase, Phase::kPlanetMapWaiting) << "B chose nothing";
  EXPECT_EQ(cheat.rig.byte("WHICHROUTE"), route);
  EXPECT_TRUE(cheat.rig.game.planet_cheat_active);
  EXPECT_THAT(logged_calls(cheat.rig.game), IsEmpty());
}

struct RouteStepCase {
  const char* name;
  bool ov;
  bool second_campaign;
  uint8_t from;
  uint16_t button;
  uint8_t to;
};

// The lists wrap at both ends and need not be consecutive: in OV campaign 1 the route after 3 is
// 7. A route that is not in the list counts as the first entry, so Down from 9 in retail steps
// from 0 to 1.
TEST(PlanetCheat, RoutesStepThroughTheEditionsList) {
  const RouteStepCase cases[] = {
      {"retail: Down from 4 wraps to 0", false, false, 4, kButtonDown, 0},
      {"retail: Up from 0 wraps to 4", false, false, 0, kButtonUp, 4},
      {"retail: Select goes back", false, false, 2, kButtonSelect, 1},
      {"retail: a route off the list counts from its first", false, false, 9, kButtonDown, 1},
      {"OV campaign 1: Down from 3 to 7", true, false, 3, kButtonDown, 7},
      {"OV campaign 1: Up from 0 wraps to 9", true, false, 0, kButtonUp, 9},
      {"OV campaign 2: Down from 6 to 10", true, true, 6, kButtonDown, 10},
      {"OV campaign 2: Down from 11 wraps to 4", true, true, 11, kButtonDown, 4},
  };
  for (const RouteStepCase& c : cases) {
    SCOPED_TRACE(c.name);
    CheatRig cheat(c.ov);
    // The campaign decides which list is stepped through, so it is chosen before the route is
    // written.
    if (c.ov) cheat.rig.game.select_planet_campaign(c.second_campaign);
    cheat.engage();
    cheat.set_route(c.from);
    // A new route begins at its first stage, so stage 2 has to fall back to 0 below.
    cheat.set_stage(2);
    EXPECT_TRUE(cheat.tick(c.button));
    EXPECT_EQ(cheat.rig.byte("WHICHROUTE"), c.to);
    EXPECT_EQ(cheat.rig.word("STAGE"), 0);
    if (c.ov) {
      EXPECT_EQ(cheat.rig.byte("ACTUALROUTE"), c.to);
    }
  }
}

// "from" and "to" are values of "STAGE" before and after one tick with the button.
struct StageStepCase {
  const char* name;
  bool ov;
  uint8_t route;
  uint16_t from;
  uint16_t button;
  uint16_t to;
};

// Unlike routes, stages stop at both ends instead of wrapping: on route 2, Right takes 5 to 6 and
// then leaves 6 alone. With Left and Right together only Right counts, so 1 becomes 2, not 0 or 1.
// The last stage of a route depends on the edition, as route 3 shows: 0 in retail, 4 in OV.
TEST(PlanetCheat, StagesStepWithinTheRoutesLength) {
  const StageStepCase cases[] = {
      {"Left at stage 0 keeps 0", false, 0, 0, kButtonLeft, 0},
      {"Left goes back", false, 1, 3, kButtonLeft, 2},
      {"route 0 ends at 5", false, 0, 5, kButtonRight, 5},
      {"Right on route 2 stops at 6", false, 2, 6, kButtonRight, 6},
      {"Right on route 2 goes on below 6", false, 2, 5, kButtonRight, 6},
      {"retail route 3 has stage 0 only", false, 3, 0, kButtonRight, 0},
      {"Right wins over Left", false, 2, 1, kButtonLeft | kButtonRight, 2},
      {"OV route 3 ends at 4", true, 3, 4, kButtonRight, 4},
      {"OV route 5 ends at 5", true, 5, 4, kButtonRight, 5},
      {"OV route 7 has stage 0 only", true, 7, 0, kButtonRight, 0},
  };
  for (const StageStepCase& c : cases) {
    SCOPED_TRACE(c.name);
    CheatRig cheat(c.ov);
    cheat.engage();
    cheat.set_route(c.route);
    cheat.set_stage(c.from);
    // The tick counts as handled even where the stage is already at its end and cannot move.
    EXPECT_TRUE(cheat.tick(c.button));
    EXPECT_EQ(cheat.rig.word("STAGE"), c.to);
    EXPECT_THAT(cheat.rig.queued_sounds(), ::testing::Contains(0x11));
  }
}

TEST(PlanetCheat, StartChoosesTheShownStage) {
  CheatRig cheat(false);
  cheat.engage();
  cheat.set_route(2);
  cheat.set_stage(3);
  EXPECT_TRUE(cheat.tick(kButtonStart));
  GameSimulation& game = cheat.rig.game;
  // Choosing a stage also releases the cheat, so the following ticks belong to the ordinary map
  // again.
  EXPECT_FALSE(game.planet_cheat_active);
  // The pending address belongs to the stage shown, not to the route's first one, and has bit 15
  // set.
  EXPECT_EQ(game.pending_level_map, map_of(2, 3) | 0x8000);
  EXPECT_EQ(cheat.rig.byte("CURRENTPLANET"), planet_of(2, 3));
  EXPECT_EQ(cheat.rig.byte("KESTOVMSG"), 0x43);
  EXPECT_EQ(game.flow_state, GameFlowState::kPlanetMap);
  EXPECT_EQ(game.frontend_phase, Phase::kPlanetChosen);
}

TEST(PlanetCheat, TheOvEditionsCampaignKeysSwitchAndRelease) {
  CheatRig cheat(true);
  cheat.engage();
  // The OV edition starts on campaign 2, so R is the key that has an effect. The switch enters the
  // map anew with a fade-in, and the cheat has to be engaged again afterwards.
  EXPECT_TRUE(cheat.tick(kButtonR));
  EXPECT_FALSE(cheat.rig.game.planet_map2_active);
  EXPECT_FALSE(cheat.rig.game.planet_cheat_active);
  EXPECT_EQ(cheat.rig.game.frontend_phase, Phase::kPlanetMapFadingIn);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
