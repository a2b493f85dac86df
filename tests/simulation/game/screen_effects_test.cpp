// The circle effect's screen centre and the colour window, decoded from the game's RAM into the
// host fields the presentation reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/simulation/game/console_ram.h"

namespace zorvane::simulation::game_test {
namespace {

// Written to the centre words beforehand, so that a test can tell when the update left them alone.
constexpr uint16_t kUntouched = 0x7777;

// A game whose camera, colours and radius are fixed, so that a circle's centre depends only on
// where place() puts its object. The nine matrix words form an identity in Q15, whose largest
// value $7FFF falls just short of 1: positive coordinates lose one unit, 10 becoming 9, while -10
// stays -10 because the result rounds down.
struct CircleRig {
  CircleRig() : rig(cartridge()) {
    // The camera at the origin looking down +z; the vanishing point at (100, 50).
    for (uint32_t i = 0; i < 9; ++i) set_word_at(rig, "WMAT11", 2 * i, i % 4 == 0 ? 0x7FFF : 0);
    rig.set_word("M_VANISHX", 100);
    rig.set_word("M_VANISHY", 50);
    rig.set_word("M_BIGX", kUntouched);
    rig.set_word("M_BIGY", kUntouched);
    rig.set_word("CIRCLEANIM", 1);
    rig.set_word("CIRCLERAD", 0x0123);
    rig.set_byte("CIRCLESRCRED", 1);
    rig.set_byte("CIRCLESRCGREEN", 2);
    rig.set_byte("CIRCLESRCBLUE", 3);
    rig.set_byte("CIRCLEAFF", 0x15);
  }

  static testing::GameCartridge cartridge() { return testing::GameCartridge::retail(); }

  // Puts the circle on an object at (x, y, z).
  void place(int16_t x, int16_t y, int16_t z, uint8_t turn = 0) {
    // "CIRCLEOBJ" takes the console's 16-bit object pointer rather than a pool handle, hence the
    // conversion at the end. The at(1) needs at least two active objects in the game.
    const uint16_t handle = rig.game.pool.active_handles().at(1);
    GameObject& object = rig.game.pool.at(handle);
    object.world_x = x;
    object.world_y = y;
    object.world_z = z;
    object.rot_y = turn;
    rig.set_word("CIRCLEOBJ", rig.game.map_vm.original_object_pointer(handle));
  }

  // Read as signed, because a centre may lie left of or above the screen, as with -2188.
  int16_t big(const char* name) const { return static_cast<int16_t>(rig.word(name)); }

  GameRig rig;
};

struct CentreCase {
  const char* name;
  int16_t x;
  int16_t y;
  int16_t z;  // the circle sits 30 behind its object: depth z - 30
  int16_t centre_x;
  int16_t centre_y;
};

TEST(CircleEffect, CentreProjectedFromItsObject) {
  // 256 screen units per unit of depth, then the vanishing point and 16: x 10 and y -10 project
  // to 9 and -10 through the Q15 matrix.
  const CentreCase cases[] = {
      {.name = "ahead", .x = 10, .y = -10, .z = 1030, .centre_x = 118, .centre_y = 64},
      {.name = "depth 0 divides by 1",
       .x = 10,
       .y = -10,
       .z = 30,
       .centre_x = 2420,
       .centre_y = -2494},
      {.name = "depth 1 divides by 1",
       .x = 10,
       .y = -10,
       .z = 32,
       .centre_x = 2420,
       .centre_y = -2494},
      {.name = "depth $FFFF divides by -1",
       .x = 10,
       .y = -10,
       .z = 29,
       .centre_x = -2188,
       .centre_y = 2626},
      {.name = "the projection wraps at 16 bits",
       .x = 200,
       .y = 0,
       .z = 30,
       .centre_x = -14476,  // 199 x 256 = 50944 = -14592, plus 116
       .centre_y = 66},
  };
  for (const CentreCase& c : cases) {
    SCOPED_TRACE(c.name);
    CircleRig circle;
    circle.place(c.x, c.y, c.z);
    circle.rig.game.update_circle_effect();
    // The centre has to reach both the game's own words and the host state, with the same values.
    EXPECT_EQ(circle.big("M_BIGX"), c.centre_x);
    EXPECT_EQ(circle.big("M_BIGY"), c.centre_y);
    EXPECT_EQ(circle.rig.game.circle_effect_state(), (CircleEffectState{.active = true,
                                                                        .x = c.centre_x,
                                                                        .y = c.centre_y,
                                                                        .radius = 0x0123,
                                                                        .red = 1,
                                                                        .green = 2,
                                                                        .blue = 3,
                                                                        .affect_mask = 0x15}));
  }
}

TEST(CircleEffect, TheObjectsHeadingTurnsTheOffset) {
  CircleRig circle;
  circle.place(0, 0, 1000, 0x40);  // a quarter turn: the 30 behind now lies to one side
  circle.rig.game.update_circle_effect();
  // The heading is a byte, so $40 is a quarter of a full turn. Whether the matrix makes the
  // sideways offset 29 or 30, the quotient is 7, and taking the absolute value leaves the side
  // open.
  EXPECT_EQ(std::abs(circle.big("M_BIGX") - 116), 7);  // 30 x 256 / 1000, either side
  EXPECT_EQ(circle.big("M_BIGY"), 66);
}

TEST(CircleEffect, WithoutAnObjectTheCentreIsTheMiddleOfTheScreen) {
  for (const bool free_slot : {false, true}) {
    SCOPED_TRACE(free_slot ? "pointer to a free slot" : "no pointer");
    CircleRig circle;
    GameSimulation& game = circle.rig.game;
    const uint16_t slot = game.pool.free_handles().front();
    // Object blocks are 56 bytes long and handles start at 1, so slot 1 lies at "ALBLKS" itself.
    // The pointer is well formed, but no active object is behind it.
    circle.rig.set_word(
        "CIRCLEOBJ",
        free_slot ? static_cast<uint16_t>(circle.rig.address("ALBLKS") + (slot - 1) * 56) : 0);
    game.update_circle_effect();
    // The fallback centre goes to the host fields alone; the game's own words must keep their
    // marker.
    EXPECT_EQ(game.circle_effect.x, 128);
    EXPECT_EQ(game.circle_effect.y, 112);
    EXPECT_EQ(circle.rig.word("M_BIGX"), kUntouched);
    EXPECT_EQ(circle.rig.word("M_BIGY"), kUntouched);
  }
}

TEST(CircleEffect, ActiveWhileAnimatedOutsideAWipe) {
  struct ActiveCase {
    uint16_t animation;
    uint8_t wipe;
    bool active;
  };
  for (const ActiveCase& c :
       {ActiveCase{0x0100, 0, true}, ActiveCase{1, 1, false}, ActiveCase{0, 0, false}}) {
    CircleRig circle;
    circle.rig.set_word("CIRCLEANIM", c.animation);
    circle.rig.set_byte("DOAWIPE", c.wipe);
    circle.rig.game.update_circle_effect();
    EXPECT_EQ(circle.rig.game.circle_effect.active, c.active) << c.animation << " " << int{c.wipe};
  }
}

// An eight-byte window record, where "WINDOWPTR" points, and the decoded result. The default
// record is a valid one, so a case that expects an empty window is refused for its pointer and not
// for its contents.
struct WindowCase {
  const char* name;
  int offset;  // "WINDOWPTR" minus "WINDOWARRAY"; -1: a null pointer
  std::vector<uint8_t> record = {0x25, 0x11, 0x12, 0x13, 0, 0, 0xC7, 0};
  ColourWindow expected = {};
};

TEST(ColourWindow, DecodesTheRecordTheRoutineFound) {
  // Decoded from the default record: $25 has bit 5 set and 5 in its low five bits, so red is 5 and
  // the $11 after it is ignored, while green and blue come from their own bytes. In $C7 the top
  // two bits give subtract and half, and the low six bits give layers 7.
  const ColourWindow mixed = {.valid = true,
                              .subtract = true,
                              .half = true,
                              .layers = 7,
                              .red = 5,  // bit 5 of the first byte: red is the byte itself
                              .green = 0x12,
                              .blue = 0x13};
  // Offsets that are multiples of 8 fall on a record, and of records 0 to 7 just 1, 2, 3, 5 and 6
  // count. In the last case $E9 has bits 5 to 7 set, so its low five bits, 9, serve for all three
  // colours.
  const WindowCase cases[] = {
      {.name = "record 1", .offset = 8, .expected = mixed},
      {.name = "record 2", .offset = 16, .expected = mixed},
      {.name = "record 3", .offset = 24, .expected = mixed},
      {.name = "record 5", .offset = 40, .expected = mixed},
      {.name = "record 6", .offset = 48, .expected = mixed},
      {.name = "record 0 is not a colour window", .offset = 0},
      {.name = "record 4 is not one", .offset = 32},
      {.name = "record 7 is not one", .offset = 56},
      {.name = "between records", .offset = 12},
      {.name = "no pointer", .offset = -1},
      {.name = "every colour in the first byte; adding, full, all layers",
       .offset = 8,
       .record = {0xE9, 0x11, 0x12, 0x13, 0, 0, 0x3F, 0},
       .expected = {.valid = true, .layers = 0x3F, .red = 9, .green = 9, .blue = 9}},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge = testing::GameCartridge::retail();
    // The stub keeps the real search from choosing a record of its own, so the pointer written
    // below is the one that gets decoded.
    cartridge.replace("FIND_WINDOW_PRI_L", counting_routine(0));
    GameRig rig(cartridge);
    const uint32_t array = rig.address("WINDOWARRAY");
    // Without a pointer the bytes still go to record 0, and only "WINDOWPTR" stays null.
    const uint32_t record = array + static_cast<uint32_t>(c.offset < 0 ? 0 : c.offset);
    for (uint32_t i = 0; i < c.record.size(); ++i) {
      rig.game.map_vm.write_native_byte(record + i, c.record[i]);
    }
    rig.set_word("WINDOWPTR", c.offset < 0 ? 0 : static_cast<uint16_t>(record));
    // A stale window is left in the host field, so that the refused cases show it being cleared
    // and not merely never set.
    rig.game.colour_window = {.valid = true, .layers = 1};

    EXPECT_EQ(rig.game.update_colour_window(), 4u);  // the routine ran

    EXPECT_EQ(runs(rig, 0), 1);
    EXPECT_EQ(rig.game.colour_window, c.expected);
  }
}

TEST(ColourWindow, ClearedWithoutTheWindowRoutine) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  cartridge.without("FIND_WINDOW_PRI_L");
  GameRig rig(cartridge);
  // Record 1 would count as a colour window if the routine were there; without it the pointer must
  // be ignored and the stale window reset.
  rig.set_word("WINDOWPTR", static_cast<uint16_t>(rig.address("WINDOWARRAY") + 8));
  rig.game.colour_window = {.valid = true, .layers = 1};
  EXPECT_EQ(rig.game.update_colour_window(), 0u);
  EXPECT_EQ(rig.game.colour_window, ColourWindow{});
}

}  // namespace
}  // namespace zorvane::simulation::game_test
