// The demo's levels played through the logic tick: the ship steers and fires; the enemies move,
// fire, take hits and explode into particles; a lost ship costs a life and restarts the level,
// the last life leads to game over and the continue screen; the second level's guardian ends the
// game with the ending, the credits and (retail) the final score. The first level's whole road
// is in demo_road_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace zorvane::testing {
namespace {

using simulation::GameFlowState;
using Phase = simulation::GameSimulation::FrontendPhase;

constexpr uint16_t kExitFinal = 6;
constexpr uint16_t kExitGameOver = 10;
constexpr uint8_t kLevelOne = 11;  // the level select's LEVEL1_1
constexpr uint8_t kLevelTwo = 12;
constexpr uint8_t kFullShield = 40;

// A booted simulation of one edition, with a level launched from the pre-game menu and played
// through the logic tick.
struct Flight {
  Flight(const DemoEdition& edition, uint8_t level)
      : flight(edition, DemoSoundPorts::kConsoleEcho), game(flight.game) {
    flight.launch_level(level, 100);
  }
  Flight(const Flight&) = delete;
  Flight& operator=(const Flight&) = delete;

  void frame(uint16_t held) { flight.tick(held); }
  uint8_t shield() { return flight.body().hp; }
  size_t objects_with_strategy(const std::string& name) const {
    return flight.objects_with_strategy(name).size();
  }

  DemoGame flight;
  simulation::GameSimulation& game;
};

class DemoLevel : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { edition_ = std::make_unique<DemoEdition>(demo_edition(GetParam())); }
  bool ov() const { return GetParam(); }
  std::unique_ptr<Flight> fly(uint8_t level) { return std::make_unique<Flight>(*edition_, level); }

  std::unique_ptr<DemoEdition> edition_;
};

TEST_P(DemoLevel, ThePadSteersTheShipOffItsPathAndItBanks) {
  struct Case {
    const char* name;
    uint16_t held;
    int dx = 0;
    int dy = 0;
    uint8_t roll = 0;
    uint8_t pitch = 0;
  };
  const Case cases[] = {
      {.name = "left", .held = input::kButtonLeft, .dx = -150, .roll = 0x10},
      {.name = "right", .held = input::kButtonRight, .dx = 150, .roll = 0xF0},
      {.name = "up", .held = input::kButtonUp, .dy = -150, .pitch = 0xF8},
      {.name = "down", .held = input::kButtonDown, .dy = 150, .pitch = 0x08},
  };
  const auto straight = fly(kLevelOne);
  for (int i = 0; i < 30; ++i) straight->frame(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto steered = fly(kLevelOne);
    for (int i = 0; i < 30; ++i) steered->frame(c.held);
    const simulation::GameObject& ship = steered->flight.player();
    const simulation::GameObject& path = straight->flight.player();
    EXPECT_EQ(ship.world_z, path.world_z);
    EXPECT_EQ(ship.world_x - path.world_x, c.dx);
    EXPECT_EQ(ship.world_y - path.world_y, c.dy);
    EXPECT_EQ(ship.rot_z, c.roll);
    EXPECT_EQ(ship.rot_x, c.pitch);
  }
  // The steering stops at the edge of the lane.
  for (int i = 30; i < 200; ++i) straight->frame(0);
  const auto far = fly(kLevelOne);
  for (int i = 0; i < 200; ++i) far->frame(input::kButtonRight);
  EXPECT_EQ(far->flight.player().world_x - straight->flight.player().world_x, 560);
}

TEST_P(DemoLevel, FireLaunchesLasersThatFlyAheadAndExpire) {
  const auto run = fly(kLevelOne);
  Flight& f = *run;
  f.frame(input::kButtonB);
  ASSERT_EQ(f.objects_with_strategy("LASER_STRAT"), 1U);
  // Held fire repeats every seventh frame; the lasers expire after 28.
  for (int i = 0; i < 13; ++i) f.frame(input::kButtonB);
  EXPECT_EQ(f.objects_with_strategy("LASER_STRAT"), 2U);
  for (int i = 0; i < 60; ++i) f.frame(0);
  EXPECT_EQ(f.objects_with_strategy("LASER_STRAT"), 0U);
}

TEST_P(DemoLevel, ABombBurstsAmongTheEnemiesAndTakesThemAll) {
  const auto run = fly(kLevelOne);
  Flight& f = *run;
  // Into the first wave, without firing.
  while (f.objects_with_strategy("DRONE_STRAT") < 3) f.frame(0);
  for (int i = 0; i < 60; ++i) f.frame(0);
  const uint8_t dead = f.flight.byte("SPECIALS_DEAD");
  f.frame(input::kButtonA);
  EXPECT_EQ(f.objects_with_strategy("BOMB_STRAT"), 1U);
  EXPECT_EQ(f.flight.word("SPECWEPCNT"), 2);
  f.frame(0);
  f.frame(input::kButtonA);  // one bomb at a time
  EXPECT_EQ(f.flight.word("SPECWEPCNT"), 2);
  for (int i = 0; i < 30 && f.objects_with_strategy("NUKEEXP_STRAT") == 0; ++i) {
    f.frame(0);
  }
  EXPECT_EQ(f.objects_with_strategy("NUKEEXP_STRAT"), 1U);
  f.frame(0);
  EXPECT_EQ(f.objects_with_strategy("DRONE_STRAT"), 0U);
  EXPECT_GE(f.flight.byte("SPECIALS_DEAD"), dead + 3);
}

// The runtime's god mode: the enemies' shots do not hurt, and a bomb fired with R held bursts
// as a god nuke that destroys every enemy in the level, near the burst or not.
TEST_P(DemoLevel, GodModeShieldsTheShipAndItsNukeTakesEveryEnemy) {
  const auto run = fly(kLevelOne);
  Flight& f = *run;
  f.game.set_god_mode(true);
  size_t shots = 0;
  for (int i = 0; i < 400; ++i) {
    f.frame(0);
    shots = std::max(shots, f.objects_with_strategy("SHOT_STRAT"));
  }
  EXPECT_GT(shots, 0U);
  EXPECT_EQ(f.shield(), 40);
  const auto enemies = [&f] {
    return f.objects_with_strategy("DRONE_STRAT") + f.objects_with_strategy("SPINNER_STRAT");
  };
  while (enemies() < 3) f.frame(0);
  f.frame(input::kButtonA | input::kButtonR);
  ASSERT_EQ(f.objects_with_strategy("BOMB_STRAT"), 1U);
  for (int i = 0; i < 30 && f.objects_with_strategy("NUKEEXP_STRAT") == 0; ++i) f.frame(0);
  ASSERT_EQ(f.objects_with_strategy("NUKEEXP_STRAT"), 1U);
  f.frame(0);
  EXPECT_EQ(enemies(), 0U);
}

TEST_P(DemoLevel, ALostShipCostsALifeAndRestartsTheLevel) {
  const auto run = fly(kLevelOne);
  DemoGame& demo = run->flight;
  for (int i = 0; i < 100; ++i) demo.tick(0);
  const uint8_t lives = demo.byte("LIVES");
  demo.body().hp = 0;  // the shield is gone
  demo.tick(0);
  EXPECT_EQ(demo.player().shape, 0);
  EXPECT_NE(demo.byte("GAMEFLAGS") & 0x02, 0);  // the music stops for the lost ship
  // The wreck falls for a while (90 ticks), the screen fades to black (5), then the level starts
  // again from its beginning.
  int ticks = 0;
  for (; ticks < 200 && demo.player().world_z >= 100; ++ticks) demo.tick(0);
  EXPECT_EQ(ticks, 95);
  EXPECT_EQ(demo.byte("LIVES"), lives - 1);
  EXPECT_EQ(run->shield(), kFullShield);
  EXPECT_EQ(demo.byte("SPECIALOBJTOTAL"), 0);
  EXPECT_EQ(demo.steps.back(), (DemoStep{GameFlowState::kLevel, Phase::kNormal}));
  EXPECT_EQ(demo.steps.size(), 3U);  // the menu, its fade and the level: no other screen
}

// The last life lost: game over, then the continue screen. Continuing flies the stage again from
// the planet map with every life back; giving up leads to the title.
TEST_P(DemoLevel, TheLastLifeLostLeadsThroughGameOverToTheContinueScreen) {
  using enum GameFlowState;
  const std::vector<DemoStep> to_continue_screen = {
      {kLevel, Phase::kNormal},
      {kGameOver, Phase::kNormal},
      {kGameOver, Phase::kGameOverLeaving},
      {kContinueScreen, Phase::kContinueFadingIn},
      {kContinueScreen, Phase::kNormal},
  };
  struct Case {
    const char* name;
    std::vector<uint16_t> choice;
    std::vector<DemoStep> then;
    GameFlowState ends_in;
  };
  const Case cases[] = {
      {.name = "continue",
       .choice = {input::kButtonA},
       .then = {{kContinueScreen, Phase::kContinueChosen},
                {kContinueScreen, Phase::kContinueFadingOut},
                {kPlanetMap, Phase::kPlanetMapFadingIn},
                {kPlanetMap, Phase::kPlanetMapWaiting},
                {kPlanetMap, Phase::kPlanetChosen},
                {kPlanetMap, Phase::kPlanetDrawnAlone},
                {kPlanetMap, Phase::kPlanetScrolling},
                {kPlanetMap, Phase::kPlanetZooming},
                {kPlanetMap, Phase::kBriefingText},
                {kPlanetMap, Phase::kBriefingLeaving},
                {kLevel, Phase::kNormal}},
       .ends_in = kLevel},
      {.name = "give up",
       .choice = {input::kButtonDown, input::kButtonA},
       .then = {{kContinueScreen, Phase::kContinueGivenUp}, {kTitle, Phase::kNormal}},
       .ends_in = kTitle},
  };
  const auto tapping = [](uint16_t button) {
    return [button](int tick) { return tick % 2 == 0 ? button : uint16_t{0}; };
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = fly(kLevelOne);
    DemoGame& demo = run->flight;
    demo.set_byte("LIVES", 1);
    demo.tick(0);
    const size_t level_step = demo.steps.size() - 1;
    demo.body().hp = 0;
    ASSERT_TRUE(demo.tick_until(200, tapping(0), [&] { return demo.flow() == kGameOver; }));
    EXPECT_EQ(demo.exit_code(), kExitGameOver);
    EXPECT_EQ(demo.byte("LIVES"), 0);
    // The ship, its boxes, the dummy and the wreck on show, and the text.
    EXPECT_EQ(demo.game.pool.active_count(), 6U);
    EXPECT_TRUE(demo.text_at(11, 11));

    // Start leaves the game-over screen once it has shown for a while.
    ASSERT_TRUE(demo.tick_until(400, tapping(input::kButtonStart), [&] {
      return demo.step() == DemoStep{kContinueScreen, Phase::kNormal};
    }));
    const uint32_t cursor_row = demo.address("SPRITEBLK") + 1;
    const uint8_t continue_row = demo.game.map_vm.read_native_byte(cursor_row);
    for (const uint16_t button : c.choice) {
      if (button == input::kButtonDown) {
        demo.tap(button);
        EXPECT_EQ(demo.game.map_vm.read_native_byte(cursor_row) - continue_row, 16);
      }
    }
    uint32_t planned_map = 0;  // the level the planet map leads to
    ASSERT_TRUE(demo.tick_until(400, tapping(c.choice.back()), [&] {
      if (demo.flow() == kPlanetMap && planned_map == 0) planned_map = demo.game.pending_level_map;
      return demo.flow() == c.ends_in;
    }));
    std::vector<DemoStep> road = to_continue_screen;
    road.insert(road.end(), c.then.begin(), c.then.end());
    EXPECT_EQ(std::vector<DemoStep>(demo.steps.begin() + static_cast<ptrdiff_t>(level_step),
                                    demo.steps.end()),
              road);
    if (c.ends_in == kTitle) {
      demo.tick(0);
      EXPECT_TRUE(demo.text_at(20, 10));  // PRESS START
      continue;
    }
    // The stage again, with every life, the ship, its boxes and the dummy rebuilt.
    EXPECT_EQ(planned_map, demo.address("LEVEL1_1"));
    EXPECT_EQ(demo.byte("LIVES"), 4);
    EXPECT_EQ(demo.game.pool.active_count(), 5U);
    EXPECT_EQ(demo.player().strategy, demo.address("PLAYER_STRAT"));
    EXPECT_EQ(run->shield(), kFullShield);
    for (int i = 0; i < 100; ++i) demo.tick(input::kButtonB);
    EXPECT_GT(demo.player().world_z, 2000);
  }
}

// The second level ends when its guardian falls (lasers and the ship's bombs wear it down); the
// final results lead to the ending (the ship flies off, a message), the credits and, in the
// retail edition, the final score. Start then begins again: the intro, or the enhanced edition's
// own menu.
TEST_P(DemoLevel, TheGuardianHoldsTheLastLevelUntilItFallsThenTheGameEnds) {
  const auto run = fly(kLevelTwo);
  DemoGame& demo = run->flight;
  const size_t level_step = demo.steps.size() - 1;
  int met_guardian = -1;  // the tick it came
  std::vector<uint8_t> guardian_hp;
  const auto pad = [&](int tick) {
    const bool bomb = met_guardian >= 0 && (tick - met_guardian) % 40 == 20;
    return static_cast<uint16_t>(input::kButtonB | (bomb ? input::kButtonA : 0));
  };
  int ticks = 0;
  ASSERT_TRUE(demo.tick_until(3000, pad, [&] {
    if (met_guardian < 0 && demo.byte("M_BOSSMAXHP") == 24) met_guardian = ticks;
    if (met_guardian >= 0 && (guardian_hp.empty() || guardian_hp.back() != demo.byte("M_BOSSHP"))) {
      guardian_hp.push_back(demo.byte("M_BOSSHP"));
    }
    ++ticks;
    return demo.flow() != GameFlowState::kLevel;
  }));
  EXPECT_GE(met_guardian, 0);
  EXPECT_GE(guardian_hp.size(), 4U);  // hit after hit
  EXPECT_EQ(guardian_hp.back(), 0);
  EXPECT_GT(ticks - met_guardian, 100);
  EXPECT_EQ(demo.exit_code(), kExitFinal);
  EXPECT_EQ(run->objects_with_strategy("GUARDIAN_STRAT"), 0U);

  bool ending_message = false;
  ASSERT_TRUE(demo.tick_until(
      2000, [](int) { return uint16_t{0}; },
      [&] {
        ending_message |= demo.game.end_sequence_running && demo.text_at(8, 6);
        return demo.game.ending_reached;
      }));
  EXPECT_TRUE(ending_message);  // WELL DONE, PILOT!
  std::vector<DemoStep> road = {{GameFlowState::kLevel, Phase::kNormal},
                                {GameFlowState::kStageResults, Phase::kNormal},
                                {GameFlowState::kCredits, Phase::kNormal}};
  if (!ov()) road.push_back({GameFlowState::kGameEnded, Phase::kNormal});
  EXPECT_EQ(std::vector<DemoStep>(demo.steps.begin() + static_cast<ptrdiff_t>(level_step),
                                  demo.steps.end()),
            road);

  demo.tick(input::kButtonStart);
  EXPECT_EQ(demo.flow(), ov() ? GameFlowState::kOvPregameMenu : GameFlowState::kIntro);
}

INSTANTIATE_TEST_SUITE_P(Editions, DemoLevel, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Ov") : std::string("Retail");
                         });

}  // namespace
}  // namespace zorvane::testing
