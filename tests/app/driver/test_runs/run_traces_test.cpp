/*
 * Pins down the exact text that test runs print, and the rule that ends a run on the results
 * screen. Most tests fill a record or a game object, pass it to a formatter and compare the whole
 * line, so a change of field order, number base or separator shows up. Fields left out of a record
 * print its defaults, which is how absent values are covered. The results-screen test differs in
 * that it feeds one object frame by frame and its answer depends on the frames before. The tests
 * share no state, so their order does not matter.
 */
#include "app/driver/test_runs/run_traces.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/driver/input_trace.h"
#include "app/driver/test_runs/frame_captures.h"
#include "simulation/console/tavi_ppu_state.h"
#include "simulation/game/renderer_readouts.h"
#include "simulation/objects/game_object.h"

namespace zorvane::app {
namespace {

TEST(TestTraces, LineFormats) {
  // The wipe prints as active flag, slash, kind, and keeps its kind apart from the flag; the
  // circle here has a flag alone.
  EXPECT_EQ(clear_frame_line({.frame = 12,
                              .flow = 10,
                              .tally = true,
                              .visible = false,
                              .wipe_active = true,
                              .wipe_kind = 3,
                              .circle_active = false}),
            "clear-frame 12 flow=10 tally=1 visible=0 wipe=1/3 circle=0");
  // Addresses print in decimal in this line: 0x81234 is 528948 and 0x8123 is 33059. The colour and
  // circle pairs put the active flag before the value, and a negative age keeps its sign.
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
  // The measured rate has two decimals, so 59.5 prints as 59.50; the other values are whole
  // numbers.
  EXPECT_EQ(fps_matrix_line(1, 60, 1, 59.5, 600),
            "fps-matrix display=1 requested=60 pace=1 measured=59.50 frames=600");
  // Names are zero-padded to six digits, which makes them sort in frame order up to 999999. A
  // longer number keeps all its digits instead of being cut, so it cannot overwrite an earlier
  // capture.
  EXPECT_EQ(numbered_capture_name(100), "000100.bmp");
  EXPECT_EQ(numbered_capture_name(1234567), "1234567.bmp");
}

TEST(TestTraces, ObjectLines) {
  simulation::GameObject object;
  // The shape, strategy and flags are set in hex but print in decimal: 0x8430 is 33840, 0x018000
  // is 98304 and 0x81 is 129.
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
  EXPECT_EQ(object_state_line("object-state", 9, true, object),
            "object-state slot=9 player=1 shape=33840 strategy=98304 position=-5,12,300 type=2 "
            "collision=1 flags=129 hp=40");
  // Slot and generation come from the caller, the rest from the object. The printed "fire" value
  // is its collision_object, not the collision_count that the state line prints as "collision".
  EXPECT_EQ(object_owner_line(9, 17, object),
            "object-owner slot=9 generation=17 immune=3 fire=4 weapon=1");
}

TEST(TestTraces, InputScanLines) {
  // The three settings are text and are printed as handed in, so "unset" remains distinct from
  // "0".
  EXPECT_EQ(input_scan_line({.joysticks = 2,
                             .selected = 1,
                             .steam_virtual = "unset",
                             .hidapi = "1",
                             .deck_hidapi = "0"}),
            "input-scan: joysticks=2 selected=1 steam-virtual=unset hidapi=1 deck-hidapi=0");
  // Vendor and product print in decimal (0x45e is 1118, 0x2ea is 746). The name comes last because
  // it may contain spaces; everything after "name=" belongs to it.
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
  // The age defaults to -1 as well. Using -1 keeps a missing value apart from a real 0, such as
  // the black=0 in the line format test, while the strategy, colour, circle and anim fields simply
  // default to 0.
  const RevivalFrameValues none{.frame = 1, .ticks = 2};
  EXPECT_EQ(revival_frame_line(none),
            "revival-frame 1 ticks=2 strat=0 age=-1 "
            "flags=-1 stage=-1 black=-1 colour=0/0 "
            "circle=0/0 anim=0");
}

TEST(TestTraces, CoreFrameRenderStateAndReticleLines) {
  // This line is decimal throughout, so background 16 prints as 16. The middle one of the three
  // offsets is vofs, and baseY shows the -1 of a field that was not set.
  EXPECT_EQ(core_frame_line({.frame = 300,
                             .mode = 2,
                             .bg2_char = 0x4000,
                             .bg2_map = 0x3000,
                             .bg2_tile16 = true,
                             .background = 16,
                             .scroll_x = 12,
                             .scroll_y = -4,
                             .work_y = 260,
                             .host_y = 258,
                             .vertical = true,
                             .vofs = false,
                             .horizontal = true,
                             .objects = 9}),
            "core-frame 300 mode=2 bg2chr=16384 bg2scr=12288 bg2tile=1 bg=16 scroll=12,-4 "
            "workY=260 baseY=-1 hostY=258 offsets=1,0,1 objs=9");
  // Number bases are mixed here. Layers, maps and characters carry a dollar sign and are hex; bg,
  // map, wait and gameflags are hex without any mark, so bg=10 means 16 and map=38369 means
  // 0x038369. Flow, mode, scroll and dots are decimal. With no large-tile flag set, bg2tile prints
  // 8.
  EXPECT_EQ(render_state_line({.flow = 9,
                               .mode = 1,
                               .main_layers = 0x11,
                               .bg2_map = 0x3000,
                               .bg2_char = 0x4000,
                               .bg3_map = 0x1400,
                               .bg3_char = 0x2000,
                               .background = 0x10,
                               .map = 0x038369,
                               .wait = 0x178,
                               .gameflags = 0x2A,
                               .scroll_x = 5,
                               .scroll_y = -3,
                               .hofs = true,
                               .dots = 2,
                               .tunnel = true}),
            "render-state flow=9 mode=1 tm=$11 bg2sc=$3000 bg2chr=$4000 bg2tile=8 bg3sc=$1400 "
            "bg3chr=$2000 bg=10 map=38369 wait=178 gameflags=2a scroll=(5,-3) vofs=0 hofs=1 "
            "dots=2 tunnel=1 inatunnel=-1");
  EXPECT_EQ(reticle_line({.experience = 1, .colour = 3, .pixels = 64, .r = 255, .g = 8, .b = 0}),
            "reticle experience=1 colour=3 strategy=0 pixels=64 rgb=255,8,0");
  // The visible=1 part does not come from a flag: the caller passes only the frame and the
  // percentage.
  EXPECT_EQ(results_capture_line(812, 87), "results-capture: frame=812 percentage=87 visible=1");
}

TEST(TestTraces, EndingFrameAndSightLines) {
  // The background, chars, screen and palette0 values are unmarked hex, whereas the circle flags
  // are decimal, 0x13 printing as 19. The wipe edges are unsigned 16-bit, so a left edge of -1
  // prints as 65535.
  EXPECT_EQ(ending_frame_line({.frame = 41,
                               .flow = 14,
                               .background = 0x2C,
                               .mode = 1,
                               .bg2_char = 0x4000,
                               .bg2_map = 0x3C00,
                               .palette0 = 0x7FFF,
                               .scroll_x = -3,
                               .scroll_y = 260,
                               .live_x = 0,
                               .live_y = 261,
                               .boss = true,
                               .wipe_active = true,
                               .wipe_kind = 2,
                               .wipe_left = static_cast<uint16_t>(-1),
                               .wipe_right = 300,
                               .circle_active = true,
                               .circle_radius = 80,
                               .circle_flags = 0x13}),
            "ending-frame 41 flow=14 bg=2c mode=1 chars=4000 screen=3c00 palette0=7fff "
            "scroll=-3,260 live=0,261 boss=1 wipe=1/2/65535,300 circle=1/80/19");
  simulation::GameObject sight;
  sight.shape = 0x8432;
  sight.flags = 0x40;
  // Four different values, so the 8 in the line can only be the last one; the 64 before it is the
  // object's own flags, 0x40.
  sight.strategy_flags = {1, 2, 3, 0x08};
  EXPECT_EQ(sight_line(12, sight), "sight 12 shape=33842 flags=64,8");
}

// The results screen ends the run once one percentage has shown for 60 frames in a row; a
// change of percentage or the screen going away starts the count again.
TEST(TestTraces, StableResultsScreen) {
  // A step repeats one observation for a number of frames. Its flag tells the answer expected on
  // the last of them; on the earlier ones the answer must be false.
  struct Step {
    int frames;
    bool active;
    uint8_t percent;
    bool stable_on_last;
  };
  // The frame that brings a new percentage counts as its first: 41 reaches 1 and then 59 before
  // the screen goes away. After that frame the count restarts, so 59 more are not enough and the
  // 60th gives true. Without the restart, the fifth step would already turn stable on its first
  // frame.
  const Step steps[] = {
      {.frames = 59, .active = true, .percent = 40, .stable_on_last = false},
      {.frames = 1, .active = true, .percent = 41, .stable_on_last = false},  // counting again
      {.frames = 58, .active = true, .percent = 41, .stable_on_last = false},
      {.frames = 1, .active = false, .percent = 41, .stable_on_last = false},
      {.frames = 59, .active = true, .percent = 41, .stable_on_last = false},
      {.frames = 1, .active = true, .percent = 41, .stable_on_last = true},
  };
  // Declared outside the loop because the count has to carry over from step to step.
  StableResults results;
  int step = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(step++);
    bool stable = false;
    for (int i = 0; i < s.frames; ++i) {
      // Checked before each new observation, so it covers every answer of the step but the last,
      // which is compared after the loop.
      EXPECT_FALSE(stable);
      stable = results.observe({.active = s.active, .percent = s.percent});
    }
    EXPECT_EQ(stable, s.stable_on_last);
  }
  EXPECT_EQ(results.percentage(), 41U);
}

TEST(TestTraces, PictureUnitDumpJson) {
  auto ppu = std::make_unique<simulation::TaviPpuState>();
  ppu->bg_mode = 2;
  ppu->bg2_map_base = 0x3000;
  ppu->bg2_map_size = 1;
  ppu->bg2_char_base = 0x4000;
  ppu->bg2_large_tiles = true;
  ppu->bg2_hofs = -8;
  ppu->bg2_vofs = 300;
  ppu->bg2_horizontal_offsets_enabled = true;
  // The background and the palette source come from the second argument, the rest from the picture
  // unit. Numbers are decimal (0x7E2000 is 8265728), flags are 0 or 1 and not JSON booleans, the
  // scroll keeps its sign, and the text ends with a newline.
  EXPECT_EQ(ppu_dump_json(*ppu, {.background = 16, .palette_source = 0x7E2000}),
            "{\"mode\":2,\"background\":16,\"palette_source\":8265728,\"bg2_map\":12288,"
            "\"bg2_size\":1,\"bg2_char\":16384,\"bg2_tile16\":1,\"x\":-8,\"y\":300,"
            "\"horizontal\":1,\"vertical\":0}\n");
}

}  // namespace
}  // namespace zorvane::app
