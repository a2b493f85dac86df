/*
 * Checks the exact text of the trace lines that test runs print, so that a change of field order,
 * spacing or number format shows up here. No game runs: each formatter gets a hand-filled record
 * or plain arguments and returns one line without a line end. Flags come out as 0 or 1, and
 * addresses and ids written in hex below come out in decimal. The last test leaves most of a
 * record at its defaults to pin down what those print.
 */
#include "app/driver/test_traces.h"

#include <gtest/gtest.h>

#include "app/driver/frame_captures.h"
#include "app/driver/input_trace.h"
#include "simulation/objects/game_object.h"

namespace zorvane::app {
namespace {

TEST(TestTraces, LineFormats) {
  // The wipe field joins two values, active flag and kind, as 1/3.
  EXPECT_EQ(clear_frame_line({.frame = 12,
                              .flow = 10,
                              .tally = true,
                              .visible = false,
                              .wipe_active = true,
                              .wipe_kind = 3,
                              .circle_active = false}),
            "clear-frame 12 flow=10 tally=1 visible=0 wipe=1/3 circle=0");
  // The strategy 0x81234 prints as 524288 + 4660 = 528948, and the negative age keeps its sign.
  EXPECT_EQ(revival_frame_line({.frame = 7,
                                .ticks = 40,
                                .strategy = 0x81234,
                                .age = -3,
                                .flags = 4,
                                .stage = 2,
                                .black = 0,
                                .colour_active = true,
                                .colour_red = 31,
                                .circle_active = true,
                                .circle_radius = 96,
                                .anim = 0x8123}),
            "revival-frame 7 ticks=40 strat=528948 age=-3 flags=4 stage=2 "
            "black=0 colour=1/31 "
            "circle=1/96 anim=33059");
  EXPECT_EQ(msu1_line(false, false, 0, false), "msu1 enabled=0 available=0 track=0 playing=0");
  // The measured rate has two fixed decimals, so 59.5 becomes 59.50.
  EXPECT_EQ(fps_matrix_line(1, 60, 1, 59.5, 600),
            "fps-matrix display=1 requested=60 pace=1 measured=59.50 frames=600");
  // Numbers are padded with zeros to six digits, which keeps names in frame order when sorted. A
  // longer number is not cut.
  EXPECT_EQ(numbered_capture_name(100), "000100.bmp");
  EXPECT_EQ(numbered_capture_name(1234567), "1234567.bmp");
}

TEST(TestTraces, ObjectLines) {
  simulation::GameObject object;
  object.shape = 0x8430;
  object.strategy = 0x018000;
  object.world_x = -5;
  object.world_y = 12;
  object.world_z = 300;
  object.type = 2;
  object.collision_count = 1;
  object.flags = 0x81;
  object.hp = 40;
  object.immune_object = 3;
  object.collision_object = 4;
  object.weapon = 1;
  // The collision field is the collision count, not the object collided with. Shape 0x8430 prints
  // as 33840 and flags 0x81 as 129.
  EXPECT_EQ(object_state_line("object-state", 9, true, object),
            "object-state slot=9 player=1 shape=33840 strategy=98304 position=-5,12,300 type=2 "
            "collision=1 flags=129 hp=40");
  // The object collided with appears here under the label "fire".
  EXPECT_EQ(object_owner_line(9, 17, object),
            "object-owner slot=9 generation=17 immune=3 fire=4 weapon=1");
}

TEST(TestTraces, InputScanLines) {
  // The last three values are text and pass through unchanged, so "unset" can be told apart from
  // "0".
  EXPECT_EQ(input_scan_line({.joysticks = 2,
                             .selected = 1,
                             .steam_virtual = "unset",
                             .hidapi = "1",
                             .deck_hidapi = "0"}),
            "input-scan: joysticks=2 selected=1 steam-virtual=unset hidapi=1 deck-hidapi=0");
  EXPECT_EQ(input_device_line({.id = 7,
                               .vendor = 0x45e,
                               .product = 0x2ea,
                               .mapped = true,
                               .selected = false,
                               .name = "Pad One"}),
            "input-device: id=7 vendor=1118 product=746 mapped=1 selected=0 name=Pad One");
}

// A cartridge without GAMEFLAGS, STAGECNT and STAYBLACK prints -1 for them; the
// default values of the record are what such a frame line shows.
TEST(TestTraces, MissingSymbolsPrintMinusOne) {
  // Age also defaults to -1, while strategy and animation default to 0.
  const RevivalFrameValues none{.frame = 1, .ticks = 2};
  EXPECT_EQ(revival_frame_line(none),
            "revival-frame 1 ticks=2 strat=0 age=-1 "
            "flags=-1 stage=-1 black=-1 colour=0/0 "
            "circle=0/0 anim=0");
}

}  // namespace
}  // namespace zorvane::app
