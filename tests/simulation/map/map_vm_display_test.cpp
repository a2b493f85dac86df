/*
 * Drives the machine's display and background state by hand, one video phase at a time, and
 * compares the results with the cartridge's RAM variables. Each test builds its own rig, so no
 * fade or scroll carries over between tests. Two write paths matter: writes through the bridge
 * change only the console's memory, and the machine takes fade or request state from there on an
 * explicit sync or restore, while the machine's own setters update both its state and the
 * variables. The fade tests then tick phases and read the level. The background tests place
 * variables at chosen symbol addresses and look at the picture registers or the script position.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/simulation/map/map_vm_rig.h"

namespace zorvane::simulation::map_vm_test {
namespace {

// The display variables as the cartridge's own code leaves them, taken into the machine.
void cartridge_display(MapVm& vm, uint8_t fadedir, uint8_t fade, uint8_t xinidisp1) {
  // The bridge writes alone would leave the machine's own fade state as it was, so the sync has to
  // come last, after all three bytes are in place.
  const MapVmSymbols& s = vm.symbols();
  vm.bridge().write8(s.fadedir, fadedir);
  vm.bridge().write8(s.fade, fade);
  vm.bridge().write8(s.xinidisp1, xinidisp1);
  vm.sync_display_from_cpu();
}

// Phases until the fade stops (at most `limit`), recording the level after each.
std::vector<int> run_fade(MapVm& vm, int limit = 40) {
  std::vector<int> levels;
  // The limit keeps a fade that never finishes from hanging the test. The level is recorded after
  // the tick, so the starting level is not in the list and the final one is.
  while (vm.fade_step() != 0 && static_cast<int>(levels.size()) < limit) {
    vm.tick_video_phase();
    levels.push_back(vm.fade_level());
  }
  return levels;
}

// One fade from a known start. The sign of the step gives the direction and its size the speed:
// step 2 adds 3 a phase, while step -2 takes off 2.
struct FadeCase {
  const char* name;
  bool start_off;
  uint8_t start_level;  // brightness set before the fade (display on)
  int8_t step;
  std::vector<int> levels;
  bool display_on_after;
};

// The last step is cut at the end of the range: from 10 a fast fade in gives 13 and then 15, not
// 16, and from 3 a fast fade out gives 1 and then 0. A finished fade-out also turns the display
// off.
TEST(MapVmFade, PhaseCounts) {
  const FadeCase cases[] = {
      {"fade in from off", true, 0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, true},
      {"fast fade in", true, 0, 2, {3, 6, 9, 12, 15}, true},
      {"fade in from level 10", false, 10, 2, {13, 15}, true},
      {"fade out from full",
       false,
       15,
       -1,
       {14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
       false},
      {"fast fade out from 3", false, 3, -2, {1, 0}, false},
      {"fast fade out from 2", false, 2, -2, {0}, false},
  };
  for (const FadeCase& c : cases) {
    MapVmRig rig;
    rig.vm.set_display_brightness(c.start_level);
    // Brightness 0 still counts as display on, so the off state is reached by running a fade-out
    // to its end. The assertion stops the test if that setup failed.
    if (c.start_off) {
      rig.vm.start_display_fade(-1);
      run_fade(rig.vm);
      ASSERT_FALSE(rig.vm.display_on()) << c.name;
    }
    rig.vm.start_display_fade(c.step);
    if (c.step > 0 && c.start_off) {
      EXPECT_EQ(rig.vm.fade_level(), 0) << c.name << ": a fade-in starts from black";
      EXPECT_TRUE(rig.vm.display_on()) << c.name;
    }
    EXPECT_EQ(run_fade(rig.vm), c.levels) << c.name;
    EXPECT_EQ(rig.vm.display_on(), c.display_on_after) << c.name;
    const MapVmSymbols& s = rig.vm.symbols();
    EXPECT_EQ(rig.vm.read_native_byte(s.fadedir), 0) << c.name;
    EXPECT_EQ(rig.vm.read_native_byte(s.fade), c.levels.back()) << c.name;
    // With the display off the variable holds 0x80, the blanking bit with no level, rather than
    // the plain level 0.
    EXPECT_EQ(rig.vm.read_native_byte(s.xinidisp1), c.display_on_after ? c.levels.back() : 0x80)
        << c.name;
    EXPECT_EQ(rig.vm.brightness(), c.display_on_after ? c.levels.back() : 0) << c.name;
  }
}

// Step -3 lowers the level by 1, but only when the game frame is even, so it runs at half the pace
// of step -1. Here frame 1 leaves 15 and frame 2 gives 14.
TEST(MapVmFade, SlowFadeOutWaitsForEvenFrames) {
  MapVmRig rig;
  const MapVmSymbols& s = rig.vm.symbols();
  rig.vm.start_display_fade(-3);
  EXPECT_EQ(rig.vm.fade_level(), 15);
  rig.vm.bridge().write8(s.gameframe, 1);
  // This is a copy of the shadow, not a reference, so the comparison after the tick can reveal a
  // write.
  const auto shadow = rig.vm.ram_shadow();
  rig.vm.tick_video_phase();
  EXPECT_EQ(rig.vm.fade_level(), 15);
  EXPECT_EQ(rig.vm.ram_shadow(), shadow) << "an odd frame writes nothing";
  rig.vm.bridge().write8(s.gameframe, 2);
  rig.vm.tick_video_phase();
  EXPECT_EQ(rig.vm.fade_level(), 14);
  EXPECT_EQ(rig.vm.read_native_byte(s.xinidisp1), 14);
}

// A fade-out counting down from its stored level of 0 would be over at once. The visible
// brightness is used instead, so the first phase goes from 9 to 8 and the display stays on.
TEST(MapVmFade, FadeOutAtLevelZeroStartsFromTheScreen) {
  MapVmRig rig;
  // The cartridge left the display on at 9 with its fade level at 0 and a fade-out running.
  cartridge_display(rig.vm, 0xFF, 0, 9);
  ASSERT_EQ(rig.vm.fade_step(), -1);
  ASSERT_EQ(rig.vm.brightness(), 9);
  rig.vm.tick_video_phase();
  EXPECT_EQ(rig.vm.fade_level(), 8);
  EXPECT_TRUE(rig.vm.display_on());
}

// The level is the low four bits, so 0x37 gives 7. Bit 7 of 0x8C means the display is off, and
// brightness then reads 0 whatever the low bits hold.
TEST(MapVmFade, DisplayFieldsFromTheCartridge) {
  MapVmRig rig;
  cartridge_display(rig.vm, 0x02, 0x37, 0x8C);
  EXPECT_EQ(rig.vm.fade_step(), 2);
  EXPECT_EQ(rig.vm.fade_level(), 7);
  EXPECT_FALSE(rig.vm.display_on());
  EXPECT_EQ(rig.vm.brightness(), 0);
}

// Setting the brightness also cancels a running fade, which is why one is started first.
TEST(MapVmFade, BrightnessIsClampedToFourBits) {
  MapVmRig rig;
  rig.vm.start_display_fade(1);
  rig.vm.set_display_brightness(31);
  EXPECT_EQ(rig.vm.fade_step(), 0);
  EXPECT_EQ(rig.vm.fade_level(), 15);
  EXPECT_EQ(rig.vm.brightness(), 15);
  EXPECT_EQ(rig.vm.read_native_byte(rig.vm.symbols().xinidisp1), 15);
  EXPECT_EQ(rig.vm.ram_shadow().at(0x2100), 15) << "INIDISP itself";
  rig.vm.start_display_fade(0);
  EXPECT_EQ(rig.vm.fade_step(), 0);
  EXPECT_EQ(rig.vm.fade_level(), 15) << "step 0 only stops the fade";
}

testing::CartridgeKit override_kit() {
  testing::CartridgeKit kit;
  kit.symbol("BG2VOFSOVERRIDE", 0x0300).symbol("BG2HOFSREQ", 0x0302).symbol("BG2VOFSREQ", 0x0304);
  return kit;
}

TEST(MapVmBackground, ScrollOverrideNeedsAllThreeVariables) {
  MapVmRig unbound;
  unbound.vm.bridge().write8(0, 1);
  EXPECT_FALSE(unbound.vm.background_scroll_override().has_value());
  EXPECT_FALSE(unbound.vm.peek_background_scroll_override().has_value());

  MapVmRig rig(override_kit());
  Wdc65816& bridge = rig.vm.bridge();
  // The requests are signed 16-bit values: 0xFFF0 is -16 and 0x0020 is 32.
  bridge.write16(0x0302, 0xFFF0);
  bridge.write16(0x0304, 0x0020);
  EXPECT_FALSE(rig.vm.background_scroll_override().has_value()) << "switch off";
  bridge.write8(0x0300, 1);
  const auto expected = std::pair<int16_t, int16_t>{-16, 32};
  EXPECT_EQ(rig.vm.background_scroll_override(), expected);
  EXPECT_EQ(rig.vm.peek_background_scroll_override(), expected);

  testing::CartridgeKit in_io;
  // Only the horizontal request moves, to 0x2140 among the console's registers. All three symbols
  // are bound and the switch is on, so the address alone makes the peek return nothing.
  in_io.symbol("BG2VOFSOVERRIDE", 0x0300).symbol("BG2HOFSREQ", 0x2140).symbol("BG2VOFSREQ", 0x0304);
  MapVmRig io(in_io);
  io.vm.bridge().write8(0x0300, 1);
  EXPECT_FALSE(io.vm.peek_background_scroll_override().has_value())
      << "a register has no side-effect-free value";
}

TEST(MapVmBackground, VideoPhaseAppliesTheOverrideDuringPlay) {
  MapVmRig rig(override_kit());
  Wdc65816& bridge = rig.vm.bridge();
  bridge.write8(0x0300, 1);
  bridge.write16(0x0302, 12);
  bridge.write16(0x0304, 34);
  // The override is complete before the first tick, so the code at address 0 is the one thing that
  // differs between the two phases: 15 leaves the register at 0, 14 lets 12 and 34 through.
  bridge.write8(0, 15);  // a request code above the play range
  rig.vm.tick_video_phase();
  EXPECT_EQ(bridge.ppu_state().bg2_hofs, 0);
  bridge.write8(0, 14);
  rig.vm.tick_video_phase();
  EXPECT_EQ(bridge.ppu_state().bg2_hofs, 12);
  EXPECT_EQ(bridge.ppu_state().bg2_vofs, 34);
}

// Each phase also carries out the bridge's own per-frame work: the ending's scroll easing.
TEST(MapVmBackground, VideoPhaseRunsTheBridgesFrameWork) {
  testing::CartridgeKit kit;
  kit.symbol("BG1HOFSBAK", 0x0310).symbol("BG1HOFSREQ", 0x0312);
  MapVmRig rig(kit);
  Wdc65816& bridge = rig.vm.bridge();
  // The saved scroll moves towards the request of 6 by 2 a phase, and the register is loaded
  // before the move. After two phases the variable is 4 and the register still 2.
  bridge.write16(0x0312, 6);
  bridge.write8(0, 26);  // an ending request code
  rig.vm.tick_video_phase();
  rig.vm.tick_video_phase();
  EXPECT_EQ(bridge.read16(0x0310), 4);
  EXPECT_EQ(bridge.ppu_state().bg1_hofs, 2) << "the register keeps the value before the step";
}

TEST(MapVmBackground, MetadataIsRefreshedThroughTheBridge) {
  testing::CartridgeKit kit;
  kit.symbol("INATUNNEL", 0x0320);
  MapVmRig rig(kit);
  Wdc65816& bridge = rig.vm.bridge();
  bridge.write8(0x2105, 0x01);  // BGMODE 1
  bridge.write8(0x0320, 1);
  rig.vm.refresh_background_metadata();
  EXPECT_TRUE(bridge.ppu_state().tunnel_background);
}

TEST(MapVmBackground, CompletionOutsideTheWaitOnlyClearsTheRequest) {
  testing::CartridgeKit kit;
  kit.byte(0x018400, 6);  // not the wait for the background
  MapVmRig rig(kit);
  rig.vm.start(0x018400, 0);
  const MapVmSymbols& s = rig.vm.symbols();
  // These writes reach only the console. The restore below makes the machine see the request flag
  // and the wait of 0x5555.
  rig.vm.bridge().write8(s.bgflags, 0x04);
  rig.vm.bridge().write16(s.bg_dmalist, 0x0777);
  rig.vm.bridge().write16(s.mapcnt, 0x5555);
  rig.vm.restore_map_state_from_native();
  ASSERT_TRUE(rig.vm.background_request());
  rig.vm.complete_background_request();
  EXPECT_FALSE(rig.vm.background_request());
  EXPECT_EQ(rig.vm.read_native_word(s.bg_dmalist), 0);
  EXPECT_EQ(rig.vm.map_pc(), 0x018400u);
  EXPECT_EQ(rig.vm.read_native_word(s.mapcnt), 0x5555) << "interpreter variables rewritten";
  // Bridge writes are not shadowed, so 0x55 here shows that the machine itself wrote the wait
  // back.
  EXPECT_EQ(rig.vm.ram_shadow().at(s.mapcnt), 0x55);
}

// The record waiting for the background is stepped over and the script runs on from behind it
// up to its end.
TEST(MapVmBackground, CompletionStepsPastTheWaitingRecord) {
  testing::CartridgeKit kit;
  // Code 100 is the record that waits for the background, and 2 behind it is the end control.
  kit.bytes(0x018400, {100, 2});
  MapVmRig rig(kit);
  rig.vm.start(0x018400, 0);
  // A negative distance raises the wait to 5 without running a record. Completion must drop that
  // wait to go on at once, and the script position then rests on the end control at 0x018401.
  rig.vm.advance_distance(-5);
  rig.vm.complete_background_request();
  EXPECT_EQ(rig.vm.map_pc(), 0x018401u);
  EXPECT_EQ(rig.vm.wait(), 0);
  EXPECT_TRUE(rig.vm.ended());
}

}  // namespace
}  // namespace zorvane::simulation::map_vm_test
