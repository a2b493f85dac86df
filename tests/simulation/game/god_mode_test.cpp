// God mode: the setter, the ship's flags and bomb floor in flight, the bombs the god nuke tracks
// and what its explosion does to the other objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/game/joypad_buttons.h"
#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using input::kButtonA;
using input::kButtonR;

// Record bytes the nuke marks (offsets of the retail record).
constexpr uint16_t kDepthByte = 0x09;
constexpr uint16_t kHitFlagsByte = 0x1D;
constexpr uint16_t kDamageFlagsByte = 0x1E;
constexpr uint16_t kHitPointsByte = 0x2A;

// Keeps the low 16 bits of the symbol's address, because an object's shape field holds a 16-bit
// value and the bank is not part of it.
uint16_t shape(const GameRig& rig, const char* name) {
  return static_cast<uint16_t>(rig.address(name));
}

// A new object at the end of the active list.
uint16_t add_object(GameSimulation& game, uint16_t shape_address, uint8_t hit_points = 20) {
  // Linking behind the last active handle keeps earlier objects at their positions, which the
  // spared-object checks rely on. The active list must not be empty, since back() on an empty
  // vector is undefined; the level the rig loads supplies the first objects.
  const uint16_t handle = game.pool.allocate_after(game.pool.active_handles().back());
  // Handle 0 stands for a failed allocation. EXPECT only records the failure, so the writes below
  // still run with that handle.
  EXPECT_NE(handle, 0);
  game.pool.at(handle).shape = shape_address;
  game.pool.write_base_byte(handle, kHitPointsByte, hit_points);
  return handle;
}

// Plants the old state straight into the fields and cartridge variables, calls the setter once and
// compares everything it may touch. Writing god_mode directly matters: going through the setter
// would already change the ship flags and the bomb count under test.
TEST(GodMode, SetterAndTheShipInFlight) {
  // God mode lives in bit 3 of the ship flags: switching on ORs 0x08 in (0x40 becomes 0x48),
  // switching off masks it out (0xFF becomes 0xF7, 0x0C becomes 0x04). The other bits must survive
  // both ways.
  struct SetterCase {
    const char* name;
    bool ov = false;
    GameFlowState flow;
    bool was_on;
    bool on;
    uint8_t ship_flags;
    uint16_t bombs;
    uint8_t ship_flags_after;
    uint16_t bombs_after;
    // The list of tracked bombs is dropped only on a real change from on to off. Switching off
    // what is already off leaves it alone, and so does switching on.
    bool pending_kept;
    int godmode_byte = -1;  // the enhanced edition's own switch, -1 where there is none
  };
  // The level and training cases change the ship at once, while the planet map cases only record
  // the setting and leave flags and bombs as they were. "Off while off" starts with 0xFF to show
  // that bit 3 is not cleared when nothing changes.
  const SetterCase cases[] = {
      {.name = "off while on",
       .flow = GameFlowState::kLevel,
       .was_on = true,
       .on = false,
       .ship_flags = 0xFF,
       .bombs = 1,
       .ship_flags_after = 0xF7,
       .bombs_after = 1,
       .pending_kept = false},
      {.name = "off while off",
       .flow = GameFlowState::kLevel,
       .was_on = false,
       .on = false,
       .ship_flags = 0xFF,
       .bombs = 1,
       .ship_flags_after = 0xFF,
       .bombs_after = 1,
       .pending_kept = true},
      {.name = "on in a level",
       .flow = GameFlowState::kLevel,
       .was_on = false,
       .on = true,
       .ship_flags = 0x00,
       .bombs = 1,
       .ship_flags_after = 0x08,
       .bombs_after = 3,
       .pending_kept = true},
      {.name = "on in the training flight",
       .flow = GameFlowState::kTraining,
       .was_on = false,
       .on = true,
       .ship_flags = 0x40,
       .bombs = 2,
       .ship_flags_after = 0x48,
       .bombs_after = 3,
       .pending_kept = true},
      {.name = "on on the planet map",
       .flow = GameFlowState::kPlanetMap,
       .was_on = false,
       .on = true,
       .ship_flags = 0x00,
       .bombs = 0,
       .ship_flags_after = 0x00,
       .bombs_after = 0,
       .pending_kept = true},
      {.name = "enhanced edition, on in a level",
       .ov = true,
       .flow = GameFlowState::kLevel,
       .was_on = false,
       .on = true,
       .ship_flags = 0x00,
       .bombs = 0,
       .ship_flags_after = 0x08,
       .bombs_after = 3,
       .pending_kept = true,
       .godmode_byte = 1},
      {.name = "enhanced edition, on on the planet map",
       .ov = true,
       .flow = GameFlowState::kPlanetMap,
       .was_on = false,
       .on = true,
       .ship_flags = 0x00,
       .bombs = 0,
       .ship_flags_after = 0x00,
       .bombs_after = 0,
       .pending_kept = true,
       .godmode_byte = 1},
      {.name = "enhanced edition, off in a level",
       .ov = true,
       .flow = GameFlowState::kLevel,
       .was_on = true,
       .on = false,
       .ship_flags = 0x0C,
       .bombs = 0,
       .ship_flags_after = 0x04,
       .bombs_after = 0,
       .pending_kept = false,
       .godmode_byte = 0},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(c.ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail(), "LEVEL1_1");
    GameSimulation& game = rig.game;
    game.flow_state = c.flow;
    game.god_mode = c.was_on;
    // Handle 9 need not name a real bomb, because only whether the list is empty afterwards is
    // checked.
    game.pending_nuke_handles = {9};
    game.map_vm.write_native_byte(rig.address("PSHIPFLAGS3"), c.ship_flags);
    game.map_vm.write_native_word(rig.address("SPECWEPCNT"), c.bombs);
    // 0x55 is neither 0 nor 1, so a setter that skipped this byte would fail in both directions.
    // The planet map case relies on it: there the switch is written although the ship is not
    // touched.
    if (c.ov) game.map_vm.write_native_byte(rig.address("GODMODE"), 0x55);

    game.set_god_mode(c.on);
    EXPECT_EQ(game.god_mode, c.on);
    // The setter stores the choice in two fields, and they must agree after every call, also when
    // the value did not change.
    EXPECT_EQ(game.god_mode_setting, c.on);
    EXPECT_EQ(rig.byte("PSHIPFLAGS3"), c.ship_flags_after);
    EXPECT_EQ(rig.word("SPECWEPCNT"), c.bombs_after);
    EXPECT_EQ(game.pending_nuke_handles.empty(), !c.pending_kept);
    // The guard also keeps the retail cases from looking up a symbol that only the enhanced
    // edition is expected to have.
    if (c.godmode_byte >= 0) {
      EXPECT_EQ(rig.byte("GODMODE"), c.godmode_byte);
    }
  }
}

TEST(GodMode, KeepsAtLeastThreeBombs) {
  // Three is a floor and not a fixed value: 2 is raised to 3, but 5 stays 5. The count is a 16-bit
  // word, which 0x0100 checks: code that compared only the low byte would see 0 and wrongly reduce
  // 256 bombs to 3.
  for (const auto& [bombs, after] :
       {std::pair<uint16_t, uint16_t>{0, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 5}, {0x0100, 0x0100}}) {
    GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
    rig.game.god_mode = true;
    rig.game.map_vm.write_native_word(rig.address("SPECWEPCNT"), bombs);
    // Calls the flight-time step directly instead of the setter, so the floor is shown to hold
    // whenever that step runs and not just at the moment of switching on.
    Access::apply_god_mode_state(rig.game);
    EXPECT_EQ(rig.word("SPECWEPCNT"), after) << bombs;
  }
}

// The state in which a bomb is found when the nuke is serviced. The null shape and the explosion
// strategy both count as having exploded; a bomb that has left the pool does not, and is dropped
// from the list without a detonation.
enum class BombEnd { kNullShape, kExplosion, kRemoved };

// Bombs are named by index 0 or 1, as their handles are known only once the case has built its
// objects. The defaults describe a level with god mode on, no buttons, and bomb 0 as the one that
// appeared in this frame.
struct NukeCase {
  const char* name;
  GameFlowState flow = GameFlowState::kLevel;
  bool god_mode = true;
  uint16_t pressed = 0;
  uint16_t held = 0;
  std::vector<size_t> before = {1};  // the bombs that existed before the frame (of two)
  std::vector<size_t> pending = {};
  std::vector<std::pair<size_t, BombEnd>> ends = {};
  // Order counts here: the handles are compared as a sequence, so {1, 0} with bomb 1 gone must
  // leave {0}.
  std::vector<size_t> pending_after = {};
  int detonations = 0;
  // Becomes 4 when A was pressed and a new bomb appeared, whether or not R made it a tracked one.
  // It stays 0 when both bombs are older than the frame.
  uint8_t special_delay = 0;
};

TEST(GodMode, NukeTracksBombsFiredWithRAndDetonatesWhenTheyExplode) {
  // The last two cases plant a tracked bomb that has just exploded, then forbid the nuke through
  // the flow state or the god mode flag. The list must end up empty, yet the boss part keeps all
  // 50 hit points: tracking is abandoned, not carried out late.
  const NukeCase cases[] = {
      {.name = "fired with R held",
       .pressed = kButtonA,
       .held = kButtonA | kButtonR,
       .pending_after = {0},
       .special_delay = 4},
      {.name = "fired with A alone", .pressed = kButtonA, .held = kButtonA, .special_delay = 4},
      {.name = "both bombs older than the frame",
       .pressed = kButtonA,
       .held = kButtonA | kButtonR,
       .before = {0, 1}},
      {.name = "two fired in one frame",
       .pressed = kButtonA,
       .held = kButtonA | kButtonR,
       .before = {},
       .pending_after = {0, 1},
       .special_delay = 4},
      {.name = "tracked once",
       .pressed = kButtonA,
       .held = kButtonA | kButtonR,
       .pending = {0},
       .pending_after = {0},
       .special_delay = 4},
      {.name = "exploded into the null shape",
       .pending = {0},
       .ends = {{0, BombEnd::kNullShape}},
       .detonations = 1},
      {.name = "exploded into the explosion strategy",
       .pending = {0},
       .ends = {{0, BombEnd::kExplosion}},
       .detonations = 1},
      {.name = "two explode in one tick",
       .pending = {0, 1},
       .ends = {{0, BombEnd::kExplosion}, {1, BombEnd::kNullShape}},
       .detonations = 2},
      {.name = "vanished without exploding",
       .pending = {0, 1},
       .ends = {{0, BombEnd::kRemoved}},
       .pending_after = {1}},
      {.name = "the others keep their order",
       .pending = {1, 0},
       .ends = {{1, BombEnd::kExplosion}},
       .pending_after = {0},
       .detonations = 1},
      {.name = "untracked bomb explodes", .ends = {{0, BombEnd::kExplosion}}},
      {.name = "training flight",
       .flow = GameFlowState::kTraining,
       .pressed = kButtonA,
       .held = kButtonA | kButtonR,
       .pending_after = {0},
       .special_delay = 4},
      {.name = "on the planet map",
       .flow = GameFlowState::kPlanetMap,
       .pressed = kButtonA,
       .held = kButtonA | kButtonR,
       .pending = {0},
       .ends = {{0, BombEnd::kExplosion}}},
      {.name = "god mode off",
       .god_mode = false,
       .pressed = kButtonA,
       .held = kButtonA | kButtonR,
       .pending = {0},
       .ends = {{0, BombEnd::kExplosion}}},
  };
  for (const NukeCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
    GameSimulation& game = rig.game;
    game.flow_state = c.flow;
    game.god_mode = c.god_mode;
    // A boss part counts the detonations: 10 hit points each.
    const uint16_t boss = add_object(game, shape(rig, "BOSS_2_0"), 50);
    // A braced list is evaluated from left to right, so index 0 is the bomb that was allocated
    // first.
    const std::vector<uint16_t> bombs = {add_object(game, shape(rig, "NUKE")),
                                         add_object(game, shape(rig, "NUKE"))};
    std::vector<uint16_t> before;
    for (const size_t bomb : c.before) before.push_back(bombs[bomb]);
    for (const size_t bomb : c.pending) game.pending_nuke_handles.push_back(bombs[bomb]);
    for (const auto& [bomb, end] : c.ends) {
      switch (end) {
        case BombEnd::kNullShape:
          // The bomb stays in the active list and only its shape changes, so it has to be
          // recognized by its handle and not by the bomb shape.
          game.pool.at(bombs[bomb]).shape = shape(rig, "NULLSHAPE");
          break;
        case BombEnd::kExplosion:
          game.pool.at(bombs[bomb]).strategy = rig.address("NUKEEXP_STRAT");
          break;
        case BombEnd::kRemoved:
          // The handle remains in the pending list although its object is gone, which is the
          // situation the service must notice.
          game.pool.remove(bombs[bomb]);
          break;
      }
    }

    // The last argument is the set of bombs from before the frame. A bomb that is in the pool but
    // not in that set counts as newly fired, which is why the ends are applied first and the call
    // comes last.
    Access::service_god_nuke(game, {.held = c.held, .pressed = c.pressed}, before);
    std::vector<uint16_t> pending_after;
    for (const size_t bomb : c.pending_after) pending_after.push_back(bombs[bomb]);
    EXPECT_EQ(game.pending_nuke_handles, pending_after);
    // Two explosions in one tick must each do their damage: 50 - 10 * 2 = 30. Starting at 50
    // leaves room for that without reaching zero, where further hits could no longer be counted.
    EXPECT_EQ(game.pool.read_base_byte(boss, kHitPointsByte), 50 - 10 * c.detonations);
    EXPECT_EQ(rig.byte("SPECIALDELAY"), c.special_delay);
  }
}

// The expected flag bytes default to 0, so a spared target is checked for being left entirely
// unmarked and not merely for keeping its hit points.
struct TargetCase {
  const char* name;
  const char* shape;  // a shape symbol; nullptr for an ordinary enemy's shape
  uint8_t hit_points;
  bool exploding = false;  // running the bomb's explosion strategy
  bool kept = false;       // bit 7 of the keep byte
  uint8_t hit_points_after;
  uint8_t hit_flags_after = 0;     // byte $1D
  uint8_t damage_flags_after = 0;  // byte $1E
  uint8_t depth_after = 0;         // byte $09
};

TEST(GodMode, NukeStripsEveryTargetButTheSparedOnes) {
  // An ordinary enemy loses everything and gets the damage flag; a boss part loses 10 and gets no
  // damage flag. With 7 hit points the result stops at 0, where plain byte arithmetic would wrap
  // to 253. A count with bit 7 set, such as 128, is left alone.
  const TargetCase cases[] = {
      {.name = "enemy",
       .shape = nullptr,
       .hit_points = 20,
       .hit_points_after = 0,
       .hit_flags_after = 0x02,
       .damage_flags_after = 0x01,
       .depth_after = 0x10},
      {.name = "boss part with 7 hit points",
       .shape = "BOSS_2_3",
       .hit_points = 7,
       .hit_points_after = 0,
       .hit_flags_after = 0x02,
       .depth_after = 0x10},
      {.name = "boss part with 50 hit points",
       .shape = "BOSS_2_5",
       .hit_points = 50,
       .hit_points_after = 40,
       .hit_flags_after = 0x02,
       .depth_after = 0x10},
      {.name = "final boss", .shape = "VALGRITH", .hit_points = 30, .hit_points_after = 30},
      {.name = "final boss cube",
       .shape = "VALGRITHCUBE",
       .hit_points = 30,
       .hit_points_after = 30},
      {.name = "another bomb", .shape = "NUKE", .hit_points = 30, .hit_points_after = 30},
      {.name = "an exploding bomb",
       .shape = nullptr,
       .hit_points = 30,
       .exploding = true,
       .hit_points_after = 30},
      {.name = "kept", .shape = nullptr, .hit_points = 30, .kept = true, .hit_points_after = 30},
      {.name = "hit points with bit 7",
       .shape = nullptr,
       .hit_points = 128,
       .hit_points_after = 128},
  };
  for (const bool ov : {false, true}) {
    SCOPED_TRACE(ov ? "enhanced edition" : "retail");
    GameRig rig(ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail(), "LEVEL1_1");
    GameSimulation& game = rig.game;
    // The keep byte sits one byte lower in the enhanced edition's record, so using the wrong
    // offset would leave the "kept" target unprotected.
    const uint16_t keep_byte = ov ? 0x2D : 0x2E;

    // The player and the three objects the "PCBOXOBJ" words point at are spared.
    const std::vector<uint16_t> spared = game.pool.active_handles();
    // Gives each object that the level started with the same 20 hit points, so a hit shows up as 0
    // and a spared one as 20. This list has to be taken before the targets are added, or they
    // would be in it too.
    for (const uint16_t handle : spared) game.pool.write_base_byte(handle, kHitPointsByte, 20);
    const char* boxes[] = {"PCBOXOBJ_B", "PCBOXOBJ_LW", "PCBOXOBJ_RW"};
    // Index 0 is the player, so the three words receive objects 1 to 3. They hold cartridge
    // pointers, not pool handles, hence the conversion.
    for (size_t i = 0; i < 3; ++i) {
      game.map_vm.write_native_word(rig.address(boxes[i]),
                                    game.map_vm.original_object_pointer(spared[i + 1]));
    }
    std::vector<uint16_t> targets;
    for (const TargetCase& c : cases) {
      const uint16_t handle = add_object(
          game, c.shape != nullptr ? shape(rig, c.shape) : uint16_t{0x1234}, c.hit_points);
      if (c.exploding) game.pool.at(handle).strategy = rig.address("NUKEEXP_STRAT");
      if (c.kept) game.pool.write_base_byte(handle, keep_byte, 0x80);
      targets.push_back(handle);
    }

    // One detonation covers the whole table: all targets share the pool, so the cases also show
    // that a spared object does not stop the walk before the ones behind it.
    Access::detonate_god_nuke(game);
    for (size_t i = 0; i < targets.size(); ++i) {
      const TargetCase& c = cases[i];
      SCOPED_TRACE(c.name);
      const uint16_t handle = targets[i];
      EXPECT_EQ(game.pool.read_base_byte(handle, kHitPointsByte), c.hit_points_after);
      EXPECT_EQ(game.pool.read_base_byte(handle, kHitFlagsByte), c.hit_flags_after);
      EXPECT_EQ(game.pool.read_base_byte(handle, kDamageFlagsByte), c.damage_flags_after);
      EXPECT_EQ(game.pool.read_base_byte(handle, kDepthByte), c.depth_after);
    }
    // The player (the first object) and its three companions; the strategy dummy is not spared.
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(game.pool.read_base_byte(spared[i], kHitPointsByte), 20) << "spared " << i;
    }
    // Object 4 was in the level from the start as well, but no word points at it, so it is treated
    // like an ordinary enemy and goes from 20 to 0.
    EXPECT_EQ(game.pool.read_base_byte(spared[4], kHitPointsByte), 0);
  }
}

}  // namespace
}  // namespace zorvane::simulation::game_test
