// The game-over screen's entry and the continue screen: its graphics, the spinning ship, the
// choice, the distance limits, the time-out and where each choice leads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/game/joypad_buttons.h"
#include "tests/simulation/game/routine_log.h"
#include "tests/simulation/game/traced_game.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::ElementsAre;
using Flow = GameFlowState;
using Phase = GameSimulation::FrontendPhase;
using namespace input;

// The same work RAM that the replaced routine below reaches as $1D00: the console mirrors the
// first 8 KB of bank $7E into the low addresses of its system banks.
constexpr uint32_t kMusicPackCall = 0x7E1D00;  // A (low byte: the mode), then X (the track)

// "MSUPLAY_L" keeps its registers (16-bit A and X) where the test can read them.
testing::GameCartridge with_music_pack_log(testing::GameCartridge cartridge) {
  // With A widened to 16 bits its store fills $1D00 and $1D01, and X goes to $1D02. SEP then
  // returns A to 8 bits before the return.
  cartridge.replace("MSUPLAY_L", "REP #$20\nSTA $1D00\nSTX $1D02\nSEP #$20\nRTL");
  return cartridge;
}

// Calls the entry step directly on a running level and checks everything it changes, without a
// tick that could add effects of its own.
TEST(GameOver, TheScreensEntry) {
  testing::GameCartridge cartridge = with_music_pack_log(testing::GameCartridge::retail());
  // The numbers are the marks the replaced routines leave in the log; the expected 1, 2, 3 is
  // therefore the order of the calls.
  log_calls(cartridge, "GAMEOVERINIT_L", 1);
  log_calls(cartridge, "DO_BGM_GAMEOVER", 2);
  log_calls(cartridge, "BG_GAMEOVER_1", 3);
  GameRig rig(cartridge, "LEVEL1_1");
  GameSimulation& game = rig.game;
  // Drops whatever construction logged, so only the entry's own calls are left to compare.
  clear_routine_log(game);
  // This and the waiting track below are planted as leftovers of the level, so that the entry
  // clearing them can be seen.
  game.map_vm.write_native_word(rig.address("LEVELFINISHED"), 10);
  game.deferred_msu_track = 9;
  const uint64_t serial = game.scene_serial;
  Access::enter_game_over(game);
  EXPECT_THAT(logged_calls(game), ElementsAre(T(1), T(2), T(3)));
  EXPECT_EQ(game.map_vm.read_native_byte(kMusicPackCall), 1) << "played once";
  EXPECT_EQ(game.map_vm.read_native_word(kMusicPackCall + 2), 40);
  EXPECT_FALSE(game.deferred_msu_track.has_value());
  EXPECT_EQ(game.flow_state, Flow::kGameOver);
  EXPECT_EQ(game.frontend_phase, Phase::kNormal);
  // A positive step brightens the picture; the continue screen's fade-out uses -1.
  EXPECT_EQ(game.map_vm.fade_step(), 1);
  EXPECT_EQ(rig.word("LEVELFINISHED"), 0);
  EXPECT_EQ(game.scene_serial, serial + 1);
  EXPECT_EQ(game.tracked_handles, game.pool.active_handles());
}

// The continue screen's graphics: the map's tiles moved to the logical background's characters
// ("VCHR_LOGBACK" $2000 minus "VCHR_PHYSBACK" $1000, over 16: $100), the continues digit over
// map entry $31D.
testing::GameCartridge continue_cartridge(bool ov) {
  testing::GameCartridge cartridge =
      with_music_pack_log(ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail());
  // The PPU addresses video memory in words, so the byte offsets the test reads are twice these:
  // characters at $2000 land at $4000, the map at $3000 lands at $6000 and the objects at $6000
  // land at $C000.
  cartridge.addresses("VCHR_LOGBACK", {0x002000}).addresses("VCHR_PHYSBACK", {0x001000});
  cartridge.addresses("VSC_BASE2", {0x003000}).addresses("VOBJ_BASE", {0x006000});
  // Longer than the 6,144 bytes the screen takes, so that the cut is visible.
  cartridge.crunched("BGKIROCCR", std::vector<uint8_t>(6200, 0x11));
  std::vector<uint8_t> map;
  // $380 entries of tile $10, stored low byte first, fill $700 bytes. Adding $100 to an entry
  // gives $0110, read back as $10, $01.
  for (int i = 0; i < 0x380; ++i) map.insert(map.end(), {0x10, 0x00});
  map.push_back(0x7F);  // an odd last byte is no entry
  cartridge.crunched("BGKIROPCR", map);
  cartridge.crunched("KOBJCCR", std::vector<uint8_t>(100, 0x44));
  std::vector<uint8_t> colours;
  // Colour i becomes $1000 + i, so each colour tells its own index: entry 5 reads $1005.
  for (uint16_t i = 0; i < 256; ++i) {
    colours.push_back(static_cast<uint8_t>(i));
    colours.push_back(0x10);
  }
  cartridge.low_data("BGKIROPAC", colours);
  return cartridge;
}

// The values planted before the entry all differ from what it must leave, so a step that did
// nothing would show.
TEST(ContinueScreen, TheScreensEntry) {
  for (const bool ov : {false, true}) {
    SCOPED_TRACE(ov ? "enhanced edition" : "retail");
    GameRig rig(continue_cartridge(ov), "LEVEL1_1");
    GameSimulation& game = rig.game;
    MapVm& vm = game.map_vm;
    vm.write_native_byte(rig.address("LIVES"), 0);
    if (ov) vm.write_native_byte(rig.address("LIVESFIVE"), 0);
    vm.write_native_word(rig.address("CREDITS"), 3);
    // $FF is the "give up" choice; the screen must open on "continue", which is 0.
    vm.write_native_byte(rig.address("KIROY_OPTION"), 0xFF);
    Access::enter_continue_screen(game);

    EXPECT_EQ(game.flow_state, Flow::kContinueScreen);
    EXPECT_EQ(game.frontend_phase, Phase::kContinueFadingIn);
    EXPECT_EQ(rig.byte("LIVES"), 4);
    if (ov) {
      EXPECT_EQ(rig.byte("LIVESFIVE"), 4);
    }
    EXPECT_EQ(rig.byte("KIROY_OPTION"), 0);
    EXPECT_EQ(rig.word("M_BIGZ"), 350);
    EXPECT_EQ(game.continue_spin_y, 4);
    EXPECT_EQ(game.continue_distance, 350);

    // The ship is the only object, and the model the console draws.
    EXPECT_EQ(game.pool.active_handles(), std::vector<uint16_t>{game.player_handle});
    // Objects and the draw state hold only the low 16 bits of the model's address, so the bank is
    // dropped here.
    const auto shape = static_cast<uint16_t>(rig.address("MY_DEMO"));
    EXPECT_EQ(game.pool.at(game.player_handle).shape, shape);
    EXPECT_EQ(game.pool.at(game.player_handle).world_z, 350);
    const NativeModelDrawState& model = vm.bridge().native_model_draw();
    EXPECT_TRUE(model.active);
    EXPECT_EQ(model.shape, shape);
    EXPECT_EQ(model.z, 350);
    EXPECT_EQ(model.vanish_x, 76);
    EXPECT_EQ(model.vanish_y, 92);

    const TaviPpuState& picture = vm.bridge().ppu_state();
    EXPECT_EQ(picture.vram[0x4000], 0x11);
    EXPECT_EQ(picture.vram[0x4000 + 6143], 0x11);
    EXPECT_EQ(picture.vram[0x4000 + 6144], 0) << "cut to 6,144 bytes";
    EXPECT_EQ(picture.vram[0x6000], 0x10);
    EXPECT_EQ(picture.vram[0x6001], 0x01) << "tile $10 + $100";
    // Entry $31D is byte $63A. $168 | $3400 is $3568, plus 3 is $356B, stored as $6B and $35.
    EXPECT_EQ(picture.vram[0x6000 + 0x63A], 0x6B) << "($100 + $68 | $3400) + 3 continues";
    EXPECT_EQ(picture.vram[0x6000 + 0x63B], 0x35);
    EXPECT_EQ(picture.vram[0x6000 + 0x700], 0x7F) << "the odd byte as it was";
    EXPECT_EQ(picture.vram[0x6000 + 0x702], 0) << "padded with zeros";
    EXPECT_EQ(picture.vram[0xC000 + 99], 0x44);
    EXPECT_EQ(picture.cgram[5], 0x1005);
    EXPECT_EQ(picture.cgram[127], 0x107F);
    // The enhanced edition rearranges colours 128 to 143. At 129 and 142 it shows the map's
    // colours from 64 entries lower ($1041 is colour 65, $104E is colour 78), while 128 and 143
    // hold values that the loaded palette does not contain. Retail takes the palette straight, so
    // colour 128 is $1080.
    if (ov) {
      EXPECT_EQ(picture.cgram[128], 0x3E13);
      EXPECT_EQ(picture.cgram[129], 0x1041);
      EXPECT_EQ(picture.cgram[142], 0x104E);
      EXPECT_EQ(picture.cgram[143], 0x456B);
    } else {
      EXPECT_EQ(picture.cgram[128], 0x1080);
      EXPECT_EQ(vm.read_native_byte(kMusicPackCall), 3) << "repeating";
      EXPECT_EQ(vm.read_native_word(kMusicPackCall + 2), 41);
    }
  }
}

// The choice before and after one tick, with true meaning "give up". Unset fields mean "continue"
// and no button.
struct ChoiceCase {
  const char* name;
  bool give_up_before = false;
  uint16_t pressed = 0;
  bool give_up_after = false;
};

// The rows with two buttons fix the precedence: Down beats Up, and Up beats Select. Select
// toggles, so it is tried from both sides.
TEST(ContinueScreen, TheChoice) {
  const ChoiceCase cases[] = {
      {.name = "Down gives up", .pressed = kButtonDown, .give_up_after = true},
      {.name = "Up continues", .give_up_before = true, .pressed = kButtonUp},
      {.name = "Down wins over Up", .pressed = kButtonUp | kButtonDown, .give_up_after = true},
      {.name = "Select flips", .pressed = kButtonSelect, .give_up_after = true},
      {.name = "Select flips back", .give_up_before = true, .pressed = kButtonSelect},
      {.name = "Up wins over Select", .give_up_before = true, .pressed = kButtonUp | kButtonSelect},
      {.name = "nothing keeps it", .give_up_before = true, .give_up_after = true},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(testing::GameCartridge::retail(), "CONTINUE");
    GameSimulation& game = rig.game;
    // The screen starts out fading in; the test goes straight to the phase in which the buttons
    // count.
    game.frontend_phase = Phase::kNormal;
    // "Give up" is planted as $80 but expected as $FF even when nothing is pressed. The tick must
    // accept $80 as given up and write the choice back as $00 or $FF.
    game.map_vm.write_native_byte(rig.address("KIROY_OPTION"), c.give_up_before ? 0x80 : 0);
    Access::tick_continue_screen(game, {.pressed = c.pressed});
    EXPECT_EQ(rig.byte("KIROY_OPTION"), c.give_up_after ? 0xFF : 0x00);
  }
}

TEST(ContinueScreen, TheShipTurnsAndKeepsItsDistanceLimits) {
  GameRig rig(testing::GameCartridge::retail(), "CONTINUE");
  GameSimulation& game = rig.game;
  game.frontend_phase = Phase::kNormal;
  // The entry leaves a spin of 4 around y. Left makes it 5, and the angle then grows by the new
  // spin, to 5; Up does the same around x, from 0 to 1.
  Access::tick_continue_screen(game, {.held = kButtonLeft | kButtonUp});
  EXPECT_EQ(game.continue_spin_y, 5);
  EXPECT_EQ(game.continue_spin_x, 1);
  EXPECT_EQ(game.continue_angle_y, 5);
  EXPECT_EQ(game.continue_angle_x, 1);
  // The opposite buttons take the spins back to 4 and 0, so the y angle goes from 5 to 5 + 4 = 9
  // while x stays at 1.
  Access::tick_continue_screen(game, {.held = kButtonRight | kButtonDown});
  EXPECT_EQ(game.continue_spin_y, 4);
  EXPECT_EQ(game.continue_spin_x, 0);
  EXPECT_EQ(game.continue_angle_y, 9);
  // Stopping clears the spin and not the angle: the model stays at 1 and 9.
  Access::tick_continue_screen(game, {.held = kButtonDown, .pressed = kButtonX});
  EXPECT_EQ(game.continue_spin_x, 0) << "X stops the spin after Down turned it";
  EXPECT_EQ(game.continue_spin_y, 0);
  EXPECT_EQ(game.map_vm.bridge().native_model_draw().rotation_x, 1);
  EXPECT_EQ(game.map_vm.bridge().native_model_draw().rotation_y, 9);

  // L is held for more ticks than it takes to get from 350 to 150, so the distance has to stop at
  // the limit; R then does the same up to 970.
  for (int tick = 0; tick < 30; ++tick) Access::tick_continue_screen(game, {.held = kButtonL});
  EXPECT_EQ(game.continue_distance, 150);
  // The distance is kept in the host state, in RAM and in the model to draw, and all three have to
  // agree.
  EXPECT_EQ(rig.word("M_BIGZ"), 150);
  EXPECT_EQ(game.map_vm.bridge().native_model_draw().z, 150);
  for (int tick = 0; tick < 60; ++tick) Access::tick_continue_screen(game, {.held = kButtonR});
  EXPECT_EQ(game.continue_distance, 970);
}

// One tick at a given age of the screen, with the phase and queued sounds that must follow. No
// sounds listed means that none may be queued.
struct ConfirmCase {
  const char* name;
  uint32_t ticks_before = 0;
  uint16_t pressed = 0;
  Phase phase = Phase::kNormal;
  std::vector<uint8_t> sounds = {};
};

// The screen gives up on its 1,200th tick: 1,199 earlier ticks plus this one. With 1,198 it stays
// open, and a confirmation on the last tick beats the time-out.
TEST(ContinueScreen, ConfirmationAndTimeOut) {
  const ConfirmCase cases[] = {
      {.name = "A continues",
       .ticks_before = 5,
       .pressed = kButtonA,
       .phase = Phase::kContinueChosen,
       .sounds = {0x67}},
      {.name = "Start with Down gives up",
       .ticks_before = 5,
       .pressed = kButtonStart | kButtonDown,
       .phase = Phase::kContinueGivenUp,
       .sounds = {0x10}},
      {.name = "B on the tick of the time-out still counts",
       .ticks_before = 1199,
       .pressed = kButtonB,
       .phase = Phase::kContinueChosen,
       .sounds = {0x67}},
      {.name = "the time-out gives up", .ticks_before = 1199, .phase = Phase::kContinueGivenUp},
      {.name = "one tick before it", .ticks_before = 1198, .phase = Phase::kNormal},
  };
  for (const ConfirmCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(testing::GameCartridge::retail(), "CONTINUE");
    GameSimulation& game = rig.game;
    game.frontend_phase = Phase::kNormal;
    game.flow_frame_count = c.ticks_before;
    // A half-dark value, so that the 15 expected later shows that leaving the screen sets full
    // brightness.
    game.map_vm.set_display_brightness(3);
    // A fresh press appears in both fields. With Start and Down together, the tick first moves the
    // choice to "give up" and then confirms it.
    Access::tick_continue_screen(game, {.held = c.pressed, .pressed = c.pressed});
    EXPECT_EQ(game.frontend_phase, c.phase);
    EXPECT_EQ(rig.queued_sounds(), c.sounds);
    if (c.phase != Phase::kNormal) {
      EXPECT_EQ(game.map_vm.brightness(), 15);
      EXPECT_EQ(game.phase_frame_count, 0U);
    }
    if (!c.sounds.empty()) {
      EXPECT_EQ(rig.byte("BGM_MUSIC"), 0xF1);
    }
    EXPECT_EQ(rig.byte("KIROY_FRAME"), c.phase == Phase::kContinueChosen ? 1 : 0);
  }
}

// Two separate games, one per choice, since the first leaves the screen by carrying its choice
// out.
TEST(ContinueScreen, OnceDarkTheChoiceIsCarriedOut) {
  GameRig continued(testing::GameCartridge::retail(), "LEVEL1_1");
  GameSimulation& game = continued.game;
  game.route_stage = 2;  // lost in the third stage
  Access::enter_continue_screen(game);
  // The entry has already set the lives to 4. Zeroing them here shows that continuing sets them
  // again.
  game.map_vm.write_native_byte(continued.address("LIVES"), 0);
  game.frontend_phase = Phase::kContinueFadingOut;
  game.map_vm.start_display_fade(-1);
  Access::tick_continue_screen(game, {});
  EXPECT_EQ(game.flow_state, Flow::kContinueScreen) << "still fading";
  // Skips the rest of the fade; the choice is carried out only once brightness is 0.
  game.map_vm.set_display_brightness(0);
  Access::tick_continue_screen(game, {});
  EXPECT_EQ(game.flow_state, Flow::kPlanetMap);
  EXPECT_EQ(continued.byte("LIVES"), 4);
  EXPECT_EQ(continued.word("STAGE"), 2);
  // The level to replay is already chosen when the planet map appears.
  EXPECT_NE(game.pending_level_map, 0U);

  GameRig given_up(testing::GameCartridge::retail(), "CONTINUE");
  // Here the given-up phase itself, once dark, leads to the title.
  given_up.game.frontend_phase = Phase::kContinueGivenUp;
  given_up.game.map_vm.set_display_brightness(0);
  Access::tick_continue_screen(given_up.game, {});
  EXPECT_EQ(given_up.game.flow_state, Flow::kTitle);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
