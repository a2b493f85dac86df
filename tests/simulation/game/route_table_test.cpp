// The route table: its walk and its six failures, and the two route numberings through the
// level's configuration, the planet map, the stage launch and the continue screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "tests/simulation/game/route_fixture.h"

namespace zorvane::simulation::game_test {
namespace {

using testing::StagePaths;
using ::testing::ThrowsMessage;

// Puts a given route table into a cartridge and runs the game's walk over it. resolve() writes the
// route byte straight into "WHICHROUTE" and then walks, so its route is a table index in the
// planet map's numbering, not the level numbering used by the configuration tests below. The rig
// stays public because the tests read back the variables that the walk leaves in RAM.
struct RouteRig {
  explicit RouteRig(const StagePaths& paths, bool ov = false)
      : rig(with_routes(ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail(),
                        paths)) {}
  uint32_t resolve(uint8_t route, uint16_t stage) {
    rig.game.map_vm.write_native_byte(rig.address("WHICHROUTE"), route);
    return Access::resolve_route_stage(rig.game, stage);
  }
  GameRig rig;
};

TEST(RouteTable, StageRecordsGiveTheMapAndLeaveTheStagesVariables) {
  RouteRig routes(plain_routes());
  // The fixture stores $020200 for route 2, stage 0, and the walk must answer $028200: the table
  // may leave out bit 15, but the resolved map address has it.
  EXPECT_EQ(routes.resolve(2, 0), map_of(2, 0) | 0x8000) << "bit 15 set though not stored";
  EXPECT_EQ(routes.resolve(2, 3), map_of(2, 3) | 0x8000) << "past three paths of 0-2 points";
  EXPECT_EQ(routes.rig.byte("CURRENTPLANET"), planet_of(2, 3));
  EXPECT_EQ(routes.rig.byte("KESTOVMSG"), 0x43);
  EXPECT_EQ(routes.rig.byte("CURRENTLEVEL"), 5);
  // "NEWMAP" holds the same 24-bit address, low byte first and with bit 15 set: $028203 reads back
  // as $03, $82, $02.
  const uint32_t newmap = routes.rig.address("NEWMAP");
  const MapVm& vm = routes.rig.game.map_vm;
  EXPECT_EQ(vm.read_native_byte(newmap), static_cast<uint8_t>(map_of(2, 3)));
  EXPECT_EQ(vm.read_native_byte(newmap + 1), static_cast<uint8_t>((map_of(2, 3) >> 8) | 0x80));
  EXPECT_EQ(vm.read_native_byte(newmap + 2), 0x02);
}

TEST(RouteTable, JumpsAndChoicesLeadOnThroughTheTable) {
  // Route 0 jumps past a stage nobody reaches; route 1 follows "ROUTES" slot 4.
  StagePaths paths;
  paths.start_route(0);
  const uint16_t jump = paths.here();
  // The target is counted from the jump record: 3 bytes for the jump itself and 12 for the skipped
  // stage with its end record. If either size changes, the jump lands inside a record instead of
  // on the stage for planet 1.
  paths.jump(static_cast<uint16_t>(jump + 3 + 12)).stage({.planet = 99}).end();
  paths.stage({.planet = 1, .map = 0x028000}).end();
  paths.start_route(1).choice(4);
  const uint16_t chosen = paths.here();
  paths.stage({.planet = 2, .map = 0x038000}).end();
  RouteRig routes(paths);
  EXPECT_EQ(routes.resolve(0, 0), 0x028000U);
  EXPECT_EQ(routes.rig.byte("CURRENTPLANET"), 1);
  // The choice record names a slot in RAM, so the destination is written after the rig exists. The
  // slot number serves as a byte offset to a word, which is why 4 is added to the address as it
  // stands.
  routes.rig.game.map_vm.write_native_word(routes.rig.address("ROUTES") + 4, chosen);
  EXPECT_EQ(routes.resolve(1, 0), 0x038000U);
}

// One broken table and the message its walk must give. The records are stored under route 0
// whatever route_index says; route_index is the route the walk is asked for. The initialisers in
// the case list have to follow the order of these fields.
struct FailureCase {
  const char* name;
  std::function<void(StagePaths&)> route;  // route 0's records
  uint16_t stage = 0;
  const char* message;
  uint8_t route_index = 0;
};

TEST(RouteTable, EveryFailureOfTheWalk) {
  // Builds a chain in which each jump leads to the record right behind it, 3 bytes on, so the walk
  // spends one record per jump before it reaches the stage.
  const auto jumps = [](size_t count) {
    return [count](StagePaths& paths) {
      for (size_t i = 0; i < count; ++i) paths.jump(static_cast<uint16_t>(paths.here() + 3));
      paths.stage({.map = 0x028000}).end();
    };
  };
  // The 128-point case asks for stage 1, so that the walk has to get past the path of stage 0. The
  // jump to itself never reaches an end record, so the record limit is what stops it.
  const FailureCase cases[] = {
      {.name = "route 12",
       .route = [](StagePaths& paths) { paths.stage({}).end(); },
       .message = "planet route index is outside STAGEPATHS",
       .route_index = 12},
      {.name = "the route ends first",
       .route = [](StagePaths& paths) { paths.stage({}).end(); },
       .stage = 1,
       .message = "planet route ended before the requested stage"},
      {.name = "choice slot 3",
       .route = [](StagePaths& paths) { paths.choice(3); },
       .message = "invalid planet route-choice slot"},
      {.name = "choice slot 8",
       .route = [](StagePaths& paths) { paths.choice(8); },
       .message = "invalid planet route-choice slot"},
      {.name = "a path of 128 points",
       .route = [](StagePaths& paths) { paths.stage({.points = 128}).stage({}).end(); },
       .stage = 1,
       .message = "unterminated planet path geometry"},
      {.name = "record type 4",
       .route = [](StagePaths& paths) { paths.record_type(4); },
       .message = "unknown planet path record"},
      {.name = "a jump to itself",
       .route = [](StagePaths& paths) { paths.jump(paths.here()); },
       .message = "planet route traversal exceeded its record limit"},
      {.name = "512 jumps before the stage",
       .route = jumps(512),
       .message = "planet route traversal exceeded its record limit"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    StagePaths paths;
    paths.start_route(0);
    c.route(paths);
    // The rig is built outside the lambda, so an exception from the set-up can't pass for a
    // failure of the walk.
    RouteRig routes(paths);
    EXPECT_THAT([&] { routes.resolve(c.route_index, c.stage); },
                ThrowsMessage<std::runtime_error>(::testing::StrEq(c.message)));
  }

  // The last records the walk still takes: the stage as the 512th record, a path of 127 points.
  StagePaths longest;
  longest.start_route(0);
  // 511 jumps make the stage record number 512, which still resolves; the 512 jumps in the case
  // above make it number 513, which fails.
  jumps(511)(longest);
  EXPECT_EQ(RouteRig(longest).resolve(0, 0), 0x028000U);
  StagePaths long_path;
  long_path.start_route(0).stage({.points = 127}).stage({.planet = 7, .map = 0x028000}).end();
  RouteRig routes(long_path);
  EXPECT_EQ(routes.resolve(0, 1), 0x028000U);
  EXPECT_EQ(routes.rig.byte("CURRENTPLANET"), 7);
}

// A level name and what configuring the game for it must leave behind. route is in the level
// numbering and walked_route in the planet map's, where 0 and 1 change places: "LEVEL1_1" leaves
// route 0 but reads table route 1.
struct ConfigureCase {
  const char* name;
  bool ov = false;
  uint8_t route = 0xEE;  // expected "WHICHROUTE" afterwards; 0xEE: the name changes nothing
  uint16_t stage = 0;
  uint8_t walked_route = 0;  // the table route the walk read (planet-map numbering)
  bool second_campaign = false;
};

TEST(RouteTable, LevelNamesSetTheRouteInTheLevelNumbering) {
  // An accepted name gives route and stage counted from 1, in either letter case and with an
  // optional suffix: "level2_3" is route 1, stage 2. "LEVEL4_1" is accepted with ov set and
  // changes nothing without it, while "LEVEL8_1" changes nothing even there.
  const ConfigureCase cases[] = {
      {.name = "LEVEL1_1", .route = 0, .walked_route = 1},
      {.name = "level2_3", .route = 1, .stage = 2, .walked_route = 0},
      {.name = "LEVEL3_2", .route = 2, .stage = 1, .walked_route = 2},
      {.name = "LEVEL3_2_EXTRA", .route = 2, .stage = 1, .walked_route = 2},
      {.name = "LEVEL4_1"},
      {.name = "LEVEL4_1", .ov = true, .route = 3, .walked_route = 3},
      {.name = "LEVEL5_2",
       .ov = true,
       .route = 4,
       .stage = 1,
       .walked_route = 4,
       .second_campaign = true},
      {.name = "LEVEL8_1", .ov = true},
      {.name = "LEVEL1_0"},
      {.name = "LEVEL1-1"},
      {.name = "LEVEL1_"},
      {.name = "LEVAL1_1"},
  };
  for (const ConfigureCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.ov ? " (enhanced edition)" : ""));
    RouteRig routes(plain_routes(), c.ov);
    GameSimulation& game = routes.rig.game;
    // 0xEE is a value that no accepted name produces, so a variable still holding it was not
    // written.
    game.map_vm.write_native_byte(routes.rig.address("WHICHROUTE"), 0xEE);
    game.map_vm.write_native_byte(routes.rig.address("CURRENTPLANET"), 0xEE);
    game.route_active = true;
    game.route_stage = 0xEE;
    Access::configure_route_for_map(game, c.name);
    EXPECT_EQ(routes.rig.byte("WHICHROUTE"), c.route);
    if (c.route == 0xEE) {
      EXPECT_EQ(game.route_stage, 0xEE);
      EXPECT_TRUE(game.route_active);
      continue;
    }
    EXPECT_EQ(game.route_stage, c.stage);
    EXPECT_EQ(routes.rig.word("STAGE"), c.stage);
    // The level and planet bytes differ between table routes, so they show which route was walked:
    // for "LEVEL1_1" they are 1 and 10, although "WHICHROUTE" ends as 0.
    EXPECT_EQ(routes.rig.byte("CURRENTLEVEL"), c.walked_route + c.stage) << "the stage's own";
    EXPECT_EQ(routes.rig.byte("CURRENTPLANET"), planet_of(c.walked_route, c.stage));
    EXPECT_FALSE(game.route_active);
    if (c.ov) {
      EXPECT_EQ(routes.rig.byte("ACTUALROUTE"), c.route);
      EXPECT_EQ(game.planet_map2_active, c.second_campaign);
      EXPECT_EQ(routes.rig.byte("MAP2"), c.second_campaign ? 1 : 0);
    }
  }
}

// A game that starts in a level, goes to the planet map, launches the next stage and continues
// after a game over keeps "WHICHROUTE" in the numbering each screen expects.
TEST(RouteTable, NumberingRoundTripsThroughConfigureLaunchAndContinue) {
  for (const uint8_t level_route : {0, 1, 2}) {
    SCOPED_TRACE("level route " + std::to_string(level_route));
    // Swaps 0 and 1 and leaves 2 alone; the same step converts in both directions.
    const uint8_t map_route = level_route <= 1 ? level_route ^ 1 : level_route;
    RouteRig routes(plain_routes());
    GameSimulation& game = routes.rig.game;
    Access::configure_route_for_map(game, "LEVEL" + std::to_string(level_route + 1) + "_2");
    EXPECT_EQ(routes.rig.byte("WHICHROUTE"), level_route);
    EXPECT_FALSE(game.route_active);

    // The stage is won: the planet map resolves the next stage in its own numbering.
    const uint32_t next = Access::selected_route_stage(game, 2);
    EXPECT_EQ(next, map_of(map_route, 2) | 0x8000);
    EXPECT_EQ(routes.rig.byte("WHICHROUTE"), level_route) << "put back after the walk";
    routes.rig.game.map_vm.write_native_word(routes.rig.address("STAGE"), 2);
    // From here until the launch "WHICHROUTE" stays in the map numbering, and route_active is set
    // along with it. The launch must undo both; converting twice or not at all would exchange
    // routes 0 and 1.
    Access::enter_planet_map(game, false, next, true);
    EXPECT_EQ(routes.rig.byte("WHICHROUTE"), map_route);
    EXPECT_TRUE(game.route_active);
    EXPECT_EQ(game.pending_level_map, next);

    Access::launch_pending_stage(game);
    EXPECT_EQ(routes.rig.byte("WHICHROUTE"), level_route);
    EXPECT_FALSE(game.route_active);
    EXPECT_EQ(game.route_stage, 2);
    EXPECT_EQ(game.flow_state, GameFlowState::kLevel);

    // Lost there: the continue screen resumes the same stage on the planet map.
    Access::continue_current_stage(game);
    EXPECT_EQ(game.flow_state, GameFlowState::kPlanetMap);
    EXPECT_EQ(game.pending_level_map, map_of(map_route, 2) | 0x8000);
    EXPECT_EQ(routes.rig.byte("WHICHROUTE"), map_route);
    EXPECT_TRUE(game.route_active);
    EXPECT_EQ(routes.rig.byte("CURRENTPLANET"), planet_of(map_route, 2));
  }
}

TEST(RouteTable, AFailedWalkPutsTheRouteBack) {
  StagePaths paths = plain_routes();
  RouteRig routes(paths);
  GameSimulation& game = routes.rig.game;
  game.map_vm.write_native_byte(routes.rig.address("WHICHROUTE"), 0);
  // Each route in the fixture has four stages, so stage 9 makes the walk throw. Level route 0 is
  // walked as 1, and a 1 left in "WHICHROUTE" would send later lookups to the wrong route.
  EXPECT_THROW(Access::selected_route_stage(game, 9), std::runtime_error);
  EXPECT_EQ(routes.rig.byte("WHICHROUTE"), 0);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
