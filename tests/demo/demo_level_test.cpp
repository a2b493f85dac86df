// The demo's levels flown frame by frame: the ship flies its path, steers and fires; the
// enemies move, fire, take hits and explode into particles; the levels end with their exits;
// a lost ship costs a life and restarts the level, the last life ends the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_flight.h"
#include "tests/support/demo_game.h"

namespace zorvane::testing {
namespace {

constexpr uint16_t kExitResults = 1;
constexpr uint16_t kExitFinal = 6;
constexpr uint16_t kExitGameOver = 10;
constexpr uint8_t kFirstLevel = 11;  // the level select's LEVEL1_1
constexpr uint8_t kSecondLevel = 12;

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
  // The shield is the hit points of the ship's body box (the pool holds the objects between
  // the cartridge's routines).
  simulation::GameObject& body() {
    return game.pool.at(game.map_vm.native_object_handle(flight.word("PCBOXOBJ_B")));
  }
  uint8_t shield() { return body().hp; }
  size_t objects_with_strategy(const std::string& name) const {
    return flight.objects_with_strategy(name).size();
  }

  DemoGame flight;
  simulation::GameSimulation& game;
};

// The same with the map started directly and flown by the stand-in for the tick, for what the
// logic tick does not run yet: the restart after a lost life and the level's saved state.
struct StandInFlight {
  StandInFlight(const DemoEdition& edition, const std::string& map)
      : game(edition.rom, edition.symbols, "BOOT", {}, true), flight(game) {
    flight.start_map(map);
  }
  StandInFlight(const StandInFlight&) = delete;
  StandInFlight& operator=(const StandInFlight&) = delete;

  simulation::GameObject& body() {
    return game.pool.at(game.map_vm.native_object_handle(flight.word("PCBOXOBJ_B")));
  }
  uint8_t shield() { return body().hp; }

  simulation::GameSimulation game;
  DemoFlight flight;
};

class DemoLevel : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const tools::demo::CartridgeBuild build = tools::demo::default_cartridge_build();
    edition_ =
        std::make_unique<DemoEdition>(GetParam() ? ov_edition(build) : retail_edition(build));
  }
  std::unique_ptr<Flight> fly(uint8_t level) { return std::make_unique<Flight>(*edition_, level); }
  std::unique_ptr<StandInFlight> fly_stand_in(const std::string& map) {
    return std::make_unique<StandInFlight>(*edition_, map);
  }

  std::unique_ptr<DemoEdition> edition_;
};

TEST_P(DemoLevel, TheFirstLevelFliesToItsExitFightingItsEnemies) {
  const auto run = fly(kFirstLevel);
  Flight& f = *run;
  const uint8_t lives = f.flight.byte("LIVES");
  size_t most_particles = 0;
  size_t most_shots = 0;
  size_t most_explosions = 0;
  uint16_t code = 0;
  int frames = 0;
  for (; frames < 1000 && code == 0; ++frames) {
    f.frame(kPadB);
    most_particles = std::max(most_particles, f.game.particles.active_count());
    most_shots = std::max(most_shots, f.objects_with_strategy("SHOT_STRAT"));
    most_explosions = std::max(most_explosions, f.objects_with_strategy("EXPLODE_STRAT"));
    code = f.flight.exit_code();
  }
  EXPECT_EQ(code, kExitResults);
  EXPECT_GT(frames, 300);  // the level takes its time
  EXPECT_GT(f.flight.player().world_z, 9000);
  EXPECT_EQ(f.flight.byte("SPECIALOBJTOTAL"), 12);  // every enemy of the level came
  EXPECT_GE(f.flight.byte("SPECIALS_DEAD"), 2);
  EXPECT_EQ(f.flight.word("PLAYERSCORE"), 10 * f.flight.byte("SPECIALS_DEAD"));
  EXPECT_GT(most_shots, 0U);
  EXPECT_GT(most_explosions, 0U);
  EXPECT_GT(most_particles, 0U);
  EXPECT_GT(f.shield(), 0);
  EXPECT_LT(f.shield(), 40);  // some shots found the ship
  EXPECT_EQ(f.flight.byte("LIVES"), lives);
}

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
      {.name = "left", .held = kPadLeft, .dx = -150, .roll = 0x10},
      {.name = "right", .held = kPadRight, .dx = 150, .roll = 0xF0},
      {.name = "up", .held = kPadUp, .dy = -150, .pitch = 0xF8},
      {.name = "down", .held = kPadDown, .dy = 150, .pitch = 0x08},
  };
  const auto straight = fly(kFirstLevel);
  for (int i = 0; i < 30; ++i) straight->frame(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto steered = fly(kFirstLevel);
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
  const auto far = fly(kFirstLevel);
  for (int i = 0; i < 200; ++i) far->frame(kPadRight);
  EXPECT_EQ(far->flight.player().world_x - straight->flight.player().world_x, 560);
}

TEST_P(DemoLevel, FireLaunchesLasersThatFlyAheadAndExpire) {
  const auto run = fly(kFirstLevel);
  Flight& f = *run;
  f.frame(kPadB);
  ASSERT_EQ(f.objects_with_strategy("LASER_STRAT"), 1U);
  // Held fire repeats every seventh frame; the lasers expire after 28.
  for (int i = 0; i < 13; ++i) f.frame(kPadB);
  EXPECT_EQ(f.objects_with_strategy("LASER_STRAT"), 2U);
  for (int i = 0; i < 60; ++i) f.frame(0);
  EXPECT_EQ(f.objects_with_strategy("LASER_STRAT"), 0U);
}

TEST_P(DemoLevel, ABombBurstsAmongTheEnemiesAndTakesThemAll) {
  const auto run = fly(kFirstLevel);
  Flight& f = *run;
  // Into the first wave, without firing.
  while (f.objects_with_strategy("DRONE_STRAT") < 3) f.frame(0);
  for (int i = 0; i < 60; ++i) f.frame(0);
  const uint8_t dead = f.flight.byte("SPECIALS_DEAD");
  f.frame(kPadA);
  EXPECT_EQ(f.objects_with_strategy("BOMB_STRAT"), 1U);
  EXPECT_EQ(f.flight.word("SPECWEPCNT"), 2);
  f.frame(0);
  f.frame(kPadA);  // one bomb at a time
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
  const auto run = fly(kFirstLevel);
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
  const auto run = fly_stand_in("LEVEL1_1");
  StandInFlight& f = *run;
  for (int i = 0; i < 100; ++i) f.flight.frame(0);
  const uint8_t lives = f.flight.byte("LIVES");
  f.body().hp = 0;  // the shield is gone
  f.flight.frame(0);
  EXPECT_EQ(f.flight.player().shape, 0);
  EXPECT_NE(f.flight.byte("GAMEFLAGS") & 0x02, 0);  // the music stops for the lost ship
  for (int i = 0; i < 89; ++i) f.flight.frame(0);
  EXPECT_EQ(f.flight.restarts(), 0);
  f.flight.frame(0);
  EXPECT_EQ(f.flight.restarts(), 1);
  EXPECT_EQ(f.flight.byte("LIVES"), lives - 1);
  EXPECT_LT(f.flight.player().world_z, 100);  // back at the start of the level
  EXPECT_EQ(f.shield(), 40);
  EXPECT_EQ(f.flight.byte("SPECIALOBJTOTAL"), 0);
}

TEST_P(DemoLevel, TheLastLifeLostEndsTheGame) {
  const auto run = fly(kFirstLevel);
  Flight& f = *run;
  f.flight.set_byte("LIVES", 1);
  f.frame(0);
  f.body().hp = 0;
  EXPECT_EQ(f.flight.play_until_exit(200, 0), kExitGameOver);
  EXPECT_EQ(f.flight.byte("LIVES"), 0);
}

TEST_P(DemoLevel, TheGuardianHoldsTheLastLevelUntilItFalls) {
  const auto run = fly(kSecondLevel);
  Flight& f = *run;
  bool met_guardian = false;
  uint16_t code = 0;
  for (int frames = 0; frames < 3000 && code == 0; ++frames) {
    f.frame(kPadB);
    if (f.flight.byte("M_BOSSMAXHP") == 24) met_guardian = true;
    code = f.flight.exit_code();
  }
  EXPECT_TRUE(met_guardian);
  EXPECT_EQ(code, kExitFinal);
  EXPECT_EQ(f.objects_with_strategy("GUARDIAN_STRAT"), 0U);
}

// The cartridge keeps all of its state in console memory and the objects: a level saved in
// mid-flight (objects, map machine with the console, particles) and restored into a freshly
// booted game flies on exactly as the original does.
TEST_P(DemoLevel, ALevelSavedInFlightAndRestoredFliesOnIdentically) {
  const auto input = [](int frame) -> uint16_t {
    const uint16_t steer[] = {0, kPadLeft, kPadLeft | kPadUp, kPadRight, kPadDown, 0};
    return static_cast<uint16_t>(kPadB | steer[(frame / 23) % 6]);
  };
  const auto original = fly_stand_in("LEVEL1_1");
  for (int i = 0; i < 150; ++i) original->flight.frame(input(i));
  const std::vector<uint8_t> pool = original->game.pool.save_state();
  const std::vector<uint8_t> machine = original->game.map_vm.save_state();
  const std::vector<uint8_t> particles = original->game.particles.save_state();

  simulation::GameSimulation restored_game(edition_->rom, edition_->symbols, "BOOT", {}, true);
  restored_game.pool.load_state(pool);
  restored_game.map_vm.load_state(machine);
  restored_game.particles.load_state(particles);
  restored_game.player_handle = original->game.player_handle;
  DemoFlight restored(restored_game);
  restored.assume_held(input(149));

  for (int i = 150; i < 450; ++i) {
    SCOPED_TRACE(i);
    original->flight.frame(input(i));
    restored.frame(input(i));
    const std::vector<uint16_t> handles = original->game.pool.active_handles();
    ASSERT_EQ(restored_game.pool.active_handles(), handles);
    for (const uint16_t handle : handles) {
      const simulation::GameObject& a = original->game.pool.at(handle);
      const simulation::GameObject& b = restored_game.pool.at(handle);
      ASSERT_EQ(std::tie(a.world_x, a.world_y, a.world_z, a.strategy, a.hp, a.shape),
                std::tie(b.world_x, b.world_y, b.world_z, b.strategy, b.hp, b.shape))
          << "object " << handle;
    }
    ASSERT_EQ(restored_game.particles.save_state(), original->game.particles.save_state());
  }
  EXPECT_EQ(restored.word("PLAYERSCORE"), original->flight.word("PLAYERSCORE"));
  EXPECT_EQ(restored.word("LEVELFINISHED"), original->flight.word("LEVELFINISHED"));
}

INSTANTIATE_TEST_SUITE_P(Editions, DemoLevel, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Ov") : std::string("Retail");
                         });

}  // namespace
}  // namespace zorvane::testing
