// The enhanced edition's own menu, run as a task over the test cartridge's menu loop
// (game_cartridge.h): the entry, one cartridge frame per tick, the pad rules, START GAME and the
// hand-over to the controls screen, the sound service, the cartridge code's failures, and the
// save RAM the next start finds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulation/game/joypad_buttons.h"
#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Phase = GameSimulation::FrontendPhase;

// "TEST_MENU_CHOICE": what the test cartridge's menu does at its next frame (0 draws it).
constexpr uint8_t kChooseStartGame = 1;
// Written while the frame loop is running, this makes the loop return without START GAME having
// been chosen.
constexpr uint8_t kReturnFromLoop = 2;
// Written after START GAME, once the screen is dark, this makes the restart return before it
// reaches the controls screen.
constexpr uint8_t kReturnFromRestart = 3;

constexpr uint16_t kLeftRight = input::kButtonLeft | input::kButtonRight;

void enter(GameRig& rig, bool page3 = false) {
  Access::enter_ov_pregame_menu(rig.game, page3);
}

// Calls the menu's own tick directly, past the logic tick's choice by flow state, so the tests can
// read the menu's result alone.
GameTickResult menu_tick(GameRig& rig, const input::TickInput& input = {}) {
  return Access::tick_ov_pregame_menu(rig.game, input);
}

// Video phases until the fade after the entry or START GAME has run its course.
void present_until(GameSimulation& game, const std::function<bool()>& done) {
  // The limit of 200 phases turns a fade that never ends into a failed test instead of a hang.
  for (int phase = 0; phase < 200 && !done(); ++phase) game.present_frame();
  // ASSERT leaves this helper, not the test that called it; the failure is recorded and the caller
  // runs on.
  ASSERT_TRUE(done()) << "the fade did not finish";
}

// The fade-in is over when present_frame moves the phase to kNormal; from then on menu ticks run
// cartridge frames.
void present_until_running(GameRig& rig) {
  present_until(rig.game, [&] { return rig.game.frontend_phase == Phase::kNormal; });
}

// Both conditions are needed. Right after START GAME the fade has not begun and brightness is
// still 15, so the absence of a fade step alone would not show that the screen is dark.
void present_until_dark(GameRig& rig) {
  present_until(rig.game, [&] {
    return rig.game.map_vm.fade_step() == 0 && rig.game.map_vm.brightness() == 0;
  });
}

// An enhanced-edition game on its title; the menu opens from there.
struct MenuRig : GameRig {
  explicit MenuRig(const testing::GameCartridge& cartridge = testing::GameCartridge::ov())
      : GameRig(cartridge, "TITLEMAP") {}
  // The test cartridge's own count of menu frames drawn. Entering the menu makes it 1, so the
  // first tick after the fade-in makes it 2.
  uint8_t frames() const { return byte("TEST_MENU_FRAMES"); }
};

// An open menu whose cartridge frames run.
struct RunningMenu : MenuRig {
  // The order matters: the entry starts the fade, and until that has finished a menu tick runs no
  // cartridge code. The rig is left with one frame already drawn.
  RunningMenu() {
    enter(*this);
    present_until_running(*this);
  }
};

TEST(OvPregameMenu, RetailCartridgeHasNoMenu) {
  GameRig rig(testing::GameCartridge::retail(), "TITLEMAP");
  // The whole saved state is compared afterwards, so both calls must refuse the retail cartridge
  // before they write anything.
  const std::vector<uint8_t> before = rig.game.save_state();
  const auto retail_error =
      ThrowsMessage<std::logic_error>(StrEq("OV pre-game menu requested for a retail cartridge"));
  EXPECT_THAT([&] { enter(rig); }, retail_error);
  EXPECT_THAT([&] { menu_tick(rig); }, retail_error);
  EXPECT_EQ(rig.game.save_state(), before) << "nothing was touched";
}

struct EntryCase {
  const char* name;
  bool page3;
  uint8_t stopcounting;
  uint8_t menuselected;
  // 0x5A here, like 0x1234 for kiroy_ptr, is the value the test plants beforehand: the first page
  // must leave both alone, while page 3 overwrites them with 3 and 2.
  uint8_t pagenumber;
  uint16_t kiroy_ptr;
  bool ship_shape;  // "KIROY_SHAPE" names the player's ship
};

TEST(OvPregameMenu, EntryOpensTheFirstPageOrPage3AndDrawsTheFirstFrame) {
  const EntryCase cases[] = {
      {.name = "first page",
       .page3 = false,
       .stopcounting = 11,
       .menuselected = 15,
       .pagenumber = 0x5A,
       .kiroy_ptr = 0x1234,
       .ship_shape = false},
      {.name = "page 3",
       .page3 = true,
       .stopcounting = 10,
       .menuselected = 1,
       .pagenumber = 3,
       .kiroy_ptr = 2,
       .ship_shape = true},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    MenuRig rig;
    GameSimulation& game = rig.game;
    // Planted values that differ from what the entry writes, so each check below tells a written
    // variable from an untouched one.
    rig.set_byte("PAGENUMBER", 0x5A);
    rig.set_word("KIROY_PTR", 0x1234);
    rig.set_word("KIROY_SHAPE", 0x4321);
    rig.set_word("M_METERS", 0x7777);
    rig.set_word("LEVELFINISHED", 0x5555);
    rig.set_byte("FPSSPEED", 4);
    rig.set_byte("NTSCPALSWAP", 1);
    rig.set_byte("GODMODE", 1);
    game.flow_frame_count = 9;
    game.phase_frame_count = 9;
    const uint64_t serial = game.scene_serial;

    enter(rig, c.page3);
    EXPECT_EQ(rig.byte("STOPCOUNTING"), c.stopcounting);
    EXPECT_EQ(rig.byte("MENUSELECTED"), c.menuselected);
    EXPECT_EQ(rig.byte("CREDITS"), 1);
    EXPECT_EQ(rig.byte("PAGENUMBER"), c.pagenumber);
    EXPECT_EQ(rig.word("KIROY_PTR"), c.kiroy_ptr);
    // Page 3 stores the low sixteen bits of ZEPH_S here; the first page leaves the planted 0x4321.
    EXPECT_EQ(rig.word("KIROY_SHAPE"),
              c.ship_shape ? static_cast<uint16_t>(rig.address("ZEPH_S")) : 0x4321);
    EXPECT_EQ(rig.word("M_METERS"), 0);
    EXPECT_EQ(rig.word("LEVELFINISHED"), 0);
    EXPECT_EQ(rig.byte("FPSSPEED"), 0);
    EXPECT_EQ(rig.byte("NTSCPALSWAP"), 0);
    EXPECT_EQ(rig.frames(), 1) << "the first source frame is drawn";
    EXPECT_TRUE(game.god_mode) << "the cartridge menu's own switch";

    EXPECT_EQ(game.flow_state, GameFlowState::kOvPregameMenu);
    EXPECT_EQ(game.frontend_phase, Phase::kOvMenuFadingIn);
    EXPECT_EQ(game.flow_frame_count, 0U);
    EXPECT_EQ(game.phase_frame_count, 0U);
    // The first frame is drawn with the screen still dark, and the fade-in then reveals a finished
    // picture.
    EXPECT_EQ(game.map_vm.brightness(), 0);
    EXPECT_EQ(game.scene_serial, serial + 1);
    const auto& vram = game.map_vm.bridge().ppu_state().vram;
    // Covers 64 bytes from 0x5F40 to 0x5F7F, read as 32 little-endian words of 0x4111: the low
    // byte 0x11 at even offsets, 0x41 after it.
    for (size_t i = 0; i < 64; i += 2) {
      ASSERT_EQ(vram[0x5F40 + i], 0x11) << i;
      ASSERT_EQ(vram[0x5F41 + i], 0x41) << i;
    }
  }
}

TEST(OvPregameMenu, RunsOneCartridgeFrameATickOnceFadedIn) {
  MenuRig rig;
  GameSimulation& game = rig.game;
  enter(rig);
  EXPECT_EQ(menu_tick(rig).rom_instructions, 0U) << "fading in";
  EXPECT_EQ(rig.frames(), 1);

  present_until_running(rig);
  // Three ticks take the count from 1 to 4, one cartridge frame for each.
  for (uint8_t frame = 2; frame <= 4; ++frame) {
    EXPECT_GT(menu_tick(rig).rom_instructions, 0U);
    EXPECT_EQ(rig.frames(), frame);
  }
  // The tick during the fade counts as well: one fading tick and three running ones make 4, which
  // matches the frame count by coincidence of the entry's own first frame.
  EXPECT_EQ(game.flow_frame_count, 4U);

  // The logic tick hands the menu's flow state to it.
  game.tick({});
  EXPECT_EQ(rig.frames(), 5);
}

TEST(OvPregameMenu, GodModeFollowsTheSettingOrTheMenusSwitchAfterEachFrame) {
  struct Case {
    bool setting;
    uint8_t cartridge_switch;
    bool god_mode;
  };
  // God mode is on if either source asks for it, and the switch byte counts as on for 2 as well as
  // 1, so it must be tested against zero rather than compared with 1.
  for (const Case& c : {Case{false, 0, false}, Case{true, 0, true}, Case{false, 2, true}}) {
    RunningMenu rig;
    rig.game.god_mode_setting = c.setting;
    // Starts from the opposite of the expected result, so the tick has to write the flag for the
    // check to pass.
    rig.game.god_mode = !c.god_mode;
    rig.set_byte("GODMODE", c.cartridge_switch);
    menu_tick(rig);
    EXPECT_EQ(rig.game.god_mode, c.god_mode) << c.setting << " " << int{c.cartridge_switch};
  }
}

struct PadCase {
  const char* name;
  uint8_t stopcounting;
  uint8_t menuselected;
  bool left_right_seen = false;
};

// The lock needs both conditions: STOPCOUNTING at 20 and a selection of 0 or 1. Selection 2 in the
// same state, or selection 0 in state 11, lets the buttons through.
TEST(OvPregameMenu, LeftAndRightNeverReachTheCartridgeWhileItsMenuLocksThem) {
  const PadCase cases[] = {
      {.name = "locked, selection 0", .stopcounting = 20, .menuselected = 0},
      {.name = "locked, selection 1", .stopcounting = 20, .menuselected = 1},
      {.name = "locked state, selection 2",
       .stopcounting = 20,
       .menuselected = 2,
       .left_right_seen = true},
      {.name = "other state", .stopcounting = 11, .menuselected = 0, .left_right_seen = true},
  };
  // A goes along with the direction buttons, so the test also shows that the lock removes two bits
  // and not the whole pad.
  const input::TickInput input{.held = kLeftRight | input::kButtonA,
                               .pressed = input::kButtonLeft | input::kButtonA,
                               .released = input::kButtonRight};
  for (const PadCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunningMenu rig;
    rig.set_byte("STOPCOUNTING", c.stopcounting);
    rig.set_byte("MENUSELECTED", c.menuselected);
    menu_tick(rig, input);
    // The mask applies to held and newly pressed buttons alike. When locked, JOY1L and TRIG0 both
    // come down to A; otherwise they carry the input unchanged.
    const uint16_t kept = c.left_right_seen ? 0xFFFF : static_cast<uint16_t>(~kLeftRight);
    EXPECT_EQ(rig.word("JOY1L"), input.held & kept);
    EXPECT_EQ(rig.word("TRIG0"), input.pressed & kept);
  }
}

TEST(OvPregameMenu, TwoMenuStatesTakeThisTicksShoulderButtonsInThePreviousPadByte) {
  struct Case {
    uint8_t stopcounting;
    uint8_t cont0l;
  };
  // The previous pad byte holds $FF; L is held, R is not.
  for (const Case& c : {Case{10, 0xEF}, Case{12, 0xEF}, Case{11, 0xFF}, Case{20, 0xFF}}) {
    // In states 10 and 12 the two shoulder bits of CONT0L come from this tick's pad: L is held and
    // stays 1, R is not and drops bit 0x10, so 0xFF becomes 0xEF. In states 11 and 20 the byte
    // carried over from CONT0 is left as it was.
    RunningMenu rig;
    rig.set_byte("STOPCOUNTING", c.stopcounting);
    rig.set_byte("CONT0", 0xFF);
    menu_tick(rig, {.held = input::kButtonL});
    EXPECT_EQ(rig.byte("CONT0L"), c.cont0l) << int{c.stopcounting};
  }
}

TEST(OvPregameMenu, StartGameFadesOutThenHandsOverToTheControlsScreen) {
  RunningMenu rig;
  GameSimulation& game = rig.game;
  // Takes effect at the cartridge's next frame, so the tick below still runs cartridge code and
  // then reports the choice.
  rig.set_byte("TEST_MENU_CHOICE", kChooseStartGame);
  game.phase_frame_count = 5;
  const GameTickResult chosen = menu_tick(rig);
  EXPECT_GT(chosen.rom_instructions, 0U);
  EXPECT_EQ(game.flow_state, GameFlowState::kOvPregameMenu);
  EXPECT_EQ(game.frontend_phase, Phase::kOvMenuStartChosen);
  EXPECT_EQ(game.phase_frame_count, 0U);
  // The tick records the choice but does not start the fade; that is left to present_frame.
  EXPECT_EQ(game.map_vm.brightness(), 15);

  game.present_frame();  // the fade-out starts
  EXPECT_EQ(menu_tick(rig).rom_instructions, 0U) << "no cartridge code before the screen is dark";
  EXPECT_EQ(game.frontend_phase, Phase::kOvMenuStartChosen);

  present_until_dark(rig);
  // Planted after the menu's last frame and before the tick that resumes the task, so the zeros
  // checked below come from the restart.
  rig.set_byte("CONTEXIT", 7);
  rig.set_byte("DEFAULTTRAIN", 7);
  rig.set_byte("FPSSPEED", 3);
  rig.set_byte("GODMODE", 1);
  // Differs from the cartridge's GODMODE of 1, so the hand-over tick has to refresh the flag as an
  // ordinary menu tick does.
  game.god_mode = false;
  // One tick on the dark screen does the whole hand-over: the task resumes, runs to the briefing,
  // and the flow changes to the controls screen.
  const GameTickResult briefing = menu_tick(rig);
  EXPECT_GT(briefing.rom_instructions, 0U) << "the task ran on to the briefing";
  EXPECT_EQ(game.flow_state, GameFlowState::kControlsTestFlight);
  EXPECT_EQ(game.frontend_phase, Phase::kControlsBlack);
  EXPECT_EQ(game.flow_frame_count, 1U) << "the controls entry's 0, then the tick's own count";
  EXPECT_EQ(rig.byte("CONTEXIT"), 0);
  EXPECT_EQ(rig.byte("DEFAULTTRAIN"), 0);
  EXPECT_EQ(rig.byte("FPSSPEED"), 0);
  EXPECT_TRUE(game.god_mode);
}

struct SoundCase {
  uint8_t phases;      // video_phases_last_tick
  // Starts at 1 in each case. With no video phase there is no service and it stays 1; one service
  // takes it to 0 without sending anything yet.
  uint8_t timer;       // music_resend_timer after the tick
  // The second service falls at one share of the 51200-clock tick: 51200 / 3 gives 17066 after
  // rounding down, and 51200 / 4 gives 12800.
  uint32_t clock = 0;  // the music write's audio clock offset
  bool sent = false;   // the waiting music number went out
};

// A music number waits one more service before it goes out: the second service of the tick sends
// it, stamped with that service's share of the tick's audio clock.
TEST(OvPregameMenu, SoundServiceRunsOncePerVideoPhaseOfTheLastTickInEveryPhase) {
  const SoundCase cases[] = {
      {.phases = 0, .timer = 1},
      {.phases = 1, .timer = 0},
      {.phases = 3, .timer = 0, .clock = 17066, .sent = true},
      {.phases = 4, .timer = 0, .clock = 12800, .sent = true},
  };
  // These are the two phases in which the menu waits and runs no cartridge frame; the sound must
  // go on through both.
  for (const Phase phase : {Phase::kOvMenuFadingIn, Phase::kOvMenuStartChosen}) {
    for (const SoundCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << "phase " << static_cast<int>(phase) << ", "
                                        << int{c.phases} << " video phases");
      MenuRig rig;
      GameSimulation& game = rig.game;
      enter(rig);
      // Overrides the phase the entry set, so the start-chosen phase can be tested without going
      // through START GAME.
      game.frontend_phase = phase;
      game.map_vm.set_display_brightness(15);  // not dark: the restart waits
      rig.set_byte("BGMCNT", 0);
      rig.set_byte("BGM_MUSIC", 0x05);
      // Makes the game's upload generation equal to the console's, so the services start with no
      // difference between the two.
      game.apu_upload_generation = game.map_vm.bridge().apu_upload_generation();
      game.music_resend_pending = true;
      game.music_resend_timer = 1;
      game.video_phases_last_tick = c.phases;

      const GameTickResult result = menu_tick(rig);
      EXPECT_EQ(result.rom_instructions, 0U);
      EXPECT_EQ(game.music_resend_timer, c.timer);
      if (c.sent) {
        // Checked as an ASSERT because the next lines index the first write, which would be out of
        // range in an empty list.
        ASSERT_EQ(result.apu_port_writes.size(), 1U);
        EXPECT_EQ(result.apu_port_writes[0].port, 0);
        EXPECT_EQ(result.apu_port_writes[0].value, 0x05);
        EXPECT_EQ(result.apu_port_writes[0].clock, c.clock);
      } else {
        EXPECT_THAT(result.apu_port_writes, IsEmpty());
      }
      // The flow frame count goes up in a waiting phase too, whatever the number of sound
      // services.
      EXPECT_EQ(game.flow_frame_count, 1U);
    }
  }
}

struct FailureCase {
  const char* name;
  testing::GameCartridge cartridge = testing::GameCartridge::ov();
  // Runs outside the throw check, so an error here is not taken for the expected one; just the
  // call in fail may raise the message.
  std::function<void(GameRig&)> reach;  // brings the menu to the failing step
  std::function<void(GameRig&)> fail;   // the failing call
  std::string message;
  // The state has to survive the error: a failed entry leaves the title flow in place, and a
  // failed tick leaves the menu in the phase it was in.
  GameFlowState flow;  // unchanged by the failing step
  Phase phase;
};

TEST(OvPregameMenu, CartridgeCodeThatLeavesItsFrameLoopFailsWithItsStep) {
  const FailureCase cases[] = {
      {.name = "the menu returns at once",
       .cartridge = testing::GameCartridge::ov().replace("KIROY_CONTINUE_L", "RTL"),
       .reach = [](GameRig&) {},
       .fail = [](GameRig& rig) { enter(rig); },
       .message = "Zorvane OV pre-game menu did not reach its source frame loop",
       .flow = GameFlowState::kTitle,
       .phase = Phase::kNormal},
      {.name = "START GAME before the first frame",
       .reach = [](GameRig& rig) { rig.set_byte("TEST_MENU_CHOICE", kChooseStartGame); },
       .fail = [](GameRig& rig) { enter(rig); },
       .message = "Zorvane OV pre-game menu did not draw its first source frame",
       .flow = GameFlowState::kTitle,
       .phase = Phase::kNormal},
      {.name = "the frame loop returns",
       .reach =
           [](GameRig& rig) {
             enter(rig);
             present_until_running(rig);
             // Set after the entry and the fade-in, because the entry draws a frame itself and
             // would act on the choice too early.
             rig.set_byte("TEST_MENU_CHOICE", kReturnFromLoop);
           },
       .fail = [](GameRig& rig) { menu_tick(rig); },
       .message = "Zorvane OV pre-game menu returned without choosing START GAME",
       .flow = GameFlowState::kOvPregameMenu,
       .phase = Phase::kNormal},
      {.name = "the restart returns",
       .reach =
           [](GameRig& rig) {
             enter(rig);
             present_until_running(rig);
             rig.set_byte("TEST_MENU_CHOICE", kChooseStartGame);
             // This tick takes the START GAME choice. The next choice is written after the
             // fade-out, so the resumed restart reads it and not the menu loop.
             menu_tick(rig);
             present_until_dark(rig);
             rig.set_byte("TEST_MENU_CHOICE", kReturnFromRestart);
           },
       .fail = [](GameRig& rig) { menu_tick(rig); },
       .message = "Zorvane OV restart did not reach its controller briefing",
       .flow = GameFlowState::kOvPregameMenu,
       .phase = Phase::kOvMenuStartChosen},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    MenuRig rig(c.cartridge);
    c.reach(rig);
    EXPECT_THAT([&] { c.fail(rig); }, ThrowsMessage<std::runtime_error>(StrEq(c.message)));
    EXPECT_EQ(rig.game.flow_state, c.flow);
    EXPECT_EQ(rig.game.frontend_phase, c.phase);
  }
}

// Which save routine ran: "TRIGGERDEFAULTS" writes 1, "LOADDATA" 2.
testing::GameCartridge marked_save_routines() {
  testing::GameCartridge cartridge = testing::GameCartridge::ov();
  cartridge.replace("TRIGGERDEFAULTS", "LDA #$01\nSTA $7E1F60\nRTL");
  cartridge.replace("LOADDATA", "LDA #$02\nSTA $7E1F60\nRTL");
  return cartridge;
}

// The mark is left while the rig starts up, so it can be read as soon as the rig exists.
uint8_t save_routine(const GameRig& rig) {
  return rig.game.map_vm.read_native_byte(0x7E1F60);
}

TEST(OvSaveRam, ANewSaveRamIsSignedSoThatTheNextStartLoadsIt) {
  const testing::GameCartridge cartridge = marked_save_routines();
  GameRig first(cartridge);
  EXPECT_EQ(save_routine(first), 1);
  const std::span<const uint8_t> ram = first.game.map_vm.bridge().cartridge_ram();
  // Matching exactly four bytes from 0xFFFC also fixes the size of the save RAM at 65536 bytes,
  // with the signature at its very end.
  ASSERT_THAT(ram.subspan(0xFFFC), ElementsAre('Z', 'K', 'O', 'V'));

  // Copied out because the span is a view into the first game's memory, while the next start takes
  // a vector.
  const std::vector<uint8_t> saved(ram.begin(), ram.end());
  GameRig next(cartridge, "BOOT", saved);
  EXPECT_EQ(save_routine(next), 2);
  // Loading a signed save RAM must leave the whole image as it was, signature included.
  EXPECT_THAT(next.game.map_vm.bridge().cartridge_ram(), ElementsAreArray(saved));
}

// One wrong letter, lower case, reversed order and a zero first byte: the signature must match in
// full, and a mismatch brings the defaults and a fresh signature.
TEST(OvSaveRam, AnyOtherEndingCountsAsANewSaveRam) {
  for (const char* ending : {"ZKOW", "zkov", "VOKZ", "\0KOV"}) {
    std::vector<uint8_t> image(65536, 0xAA);
    // Copies a fixed four bytes because the last ending begins with a zero byte; going by string
    // length would copy nothing for it.
    std::copy_n(ending, 4, image.begin() + 0xFFFC);
    GameRig rig(marked_save_routines(), "BOOT", image);
    EXPECT_EQ(save_routine(rig), 1) << ending;
    EXPECT_THAT(rig.game.map_vm.bridge().cartridge_ram().subspan(0xFFFC),
                ElementsAre('Z', 'K', 'O', 'V'));
  }
}

}  // namespace
}  // namespace zorvane::simulation::game_test
