// The front-end rules of the tick, one table row per rule: the title, the intro, the controls
// screens, the training flight and the game-over screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "simulation/game/joypad_buttons.h"
#include "tests/simulation/game/console_ram.h"

namespace zorvane::simulation::game_test {
namespace {

using input::TickInput;
using Phase = GameSimulation::FrontendPhase;
using Flow = GameFlowState;

constexpr uint16_t kB = input::kButtonB;
constexpr uint16_t kY = input::kButtonY;
constexpr uint16_t kSelect = input::kButtonSelect;
constexpr uint16_t kStart = input::kButtonStart;
constexpr uint16_t kUp = input::kButtonUp;
constexpr uint16_t kDown = input::kButtonDown;
constexpr uint16_t kA = input::kButtonA;
constexpr uint16_t kX = input::kButtonX;
constexpr uint16_t kL = input::kButtonL;
constexpr uint16_t kR = input::kButtonR;

// Sets both masks, as on the tick a button goes down, so a rule that reacts to the press and one
// that reads the held buttons both see it.
TickInput press(uint16_t buttons) {
  return {.held = buttons, .pressed = buttons};
}
// Leaves `pressed` at zero, as for a button that went down on an earlier tick. A row using it
// shows that its rule accepts held buttons: the retail intro leaves on `hold(kA)`.
TickInput hold(uint16_t buttons) {
  return {.held = buttons};
}

// Counters of the stand-in routines.
constexpr uint32_t kNextShip = 0;
// These numbers are offsets from `kCounters`. The test clears offsets 0 to 3 before a row runs, so
// a fifth counter also needs that loop's bound raised, or it would start from whatever the boot
// left there.
constexpr uint32_t kPreviousShip = 1;
constexpr uint32_t kInitialise = 2;
constexpr uint32_t kRandomBackground = 3;
// "RANDOMIZEBG" runs from work RAM; the console runs RAM code below $8000 only.
constexpr uint32_t kRandomBackgroundCode = 0x7E1D00;

// Builds the cartridge for a row, with routines the rules may call swapped for counting ones, so a
// row can check how often they ran without depending on what the real ones do.
testing::GameCartridge rules_cartridge(bool ov) {
  testing::GameCartridge cartridge = edition_cartridge(ov);
  cartridge.replace("INITIALISE_L", counting_routine(kInitialise));
  if (ov) {
    // The ship selection routines are replaced in the OV cartridge alone. `RANDOMIZEBG` only gets
    // an address here: its code lies in work RAM, which exists once the rig is built, so the test
    // writes it there later.
    cartridge.replace("SELECTNEXTSHIP_L", counting_routine(kNextShip))
        .replace("SELECTPREVSHIP_L", counting_routine(kPreviousShip))
        .addresses("RANDOMIZEBG", {kRandomBackgroundCode});
  }
  return cartridge;
}

// The OV title's background is the one the map script selected last.
void show_title_background(GameRig& rig) {
  // The order matters: the background word has to be in native memory before the map machine
  // restores its state from it.
  MapVm& vm = rig.game.map_vm;
  vm.write_native_word(vm.symbols().currentbg, rig.game.title_background_offset);
  vm.restore_map_state_from_native();
}

// One rule with its starting state and expected outcome. An outcome left out is still a check: no
// sound, no fade, music untouched, zero instructions, same flow and phase. Only `ticks_after` and
// `check` are skipped when empty. Designated initialisers must follow the order of the fields, so
// a new field has to be placed where the rows can name it in order.
struct RuleCase {
  const char* name;
  bool ov = false;
  Flow flow;
  Phase phase = Phase::kNormal;
  // The rules count the tick before they compare, so a row starts one below the tick it means: 39
  // becomes 40 and Start is accepted, while 38 becomes 39 and it is ignored.
  uint32_t ticks = 0;                             // flow_frame_count before
  // Compared as it stands, unlike the tick counter: on the game-over screen 80 is still too early
  // for Start and 81 is enough, and 1279 still waits where 1280 ends the screen.
  uint32_t phases = 0;                            // phase_frame_count
  // Several entries test what the rules remember between applications, such as a button
  // combination that must not repeat while held.
  std::vector<TickInput> inputs = {TickInput{}};  // one application of the rules each
  // Stands for the end of a fade-out: brightness 0 instead of 15. The rows that leave a screen by
  // way of a fade need it, because the flow changes once the screen is dark.
  bool dark = false;
  // Runs after the fields above have been applied, so it can override them, and before the music
  // byte is sampled.
  std::function<void(GameRig&)> setup = nullptr;

  std::optional<Flow> flow_after = std::nullopt;  // empty: unchanged
  std::optional<Phase> phase_after = std::nullopt;
  std::optional<uint32_t> ticks_after = std::nullopt;  // empty: not checked
  std::vector<uint8_t> sounds = {};
  // When set, `BGM_MUSIC` must hold 0xF1 afterwards; otherwise it must still hold the value it had
  // after `setup`.
  bool music_stopped = false;
  // The fade step the map machine is left with after the last input; the negative values here
  // darken the screen, and 0 means no fade was started.
  int8_t fade = 0;
  // The sum over the row's inputs. A counting routine costs 4 instructions, so one ship selection
  // gives 4 and two give 8.
  uint64_t instructions = 0;
  // Runs last, for memory that has no column of its own.
  std::function<void(const GameRig&)> check = nullptr;
};

// Calls the rules directly, without running a frame, so whatever a row sees change was done by
// them or by a routine they called.
TEST(FrontendRules, OneRowPerRule) {
  // Timed rules come in pairs on both sides of their limit, for example 28 and 29 for the retail
  // intro, 43 and 44 for the OV one, and 18 and 19 for the training. Changing a limit means moving
  // both rows.
  const std::vector<RuleCase> cases = {
      // --- title ---
      {.name = "title: Start before tick 40 is ignored",
       .flow = Flow::kTitle,
       .ticks = 38,
       .inputs = {press(kStart)},
       .ticks_after = 39},
      {.name = "title: Start at tick 40 fades out to the game",
       .flow = Flow::kTitle,
       .ticks = 39,
       .inputs = {press(kStart)},
       .phase_after = Phase::kTitleStartPressed,
       .ticks_after = 40,
       .sounds = {0x10},
       .music_stopped = true,
       .fade = -3},
      {.name = "OV title: Start plays its own sound",
       .ov = true,
       .flow = Flow::kTitle,
       .ticks = 39,
       .inputs = {press(kStart)},
       .phase_after = Phase::kTitleStartPressed,
       .sounds = {0xAB},
       .music_stopped = true,
       .fade = -3},
      {.name = "title: 880 ticks without Start fade out to the intro",
       .flow = Flow::kTitle,
       .ticks = 879,
       .phase_after = Phase::kTitleTimedOut,
       .music_stopped = true,
       .fade = -3},
      {.name = "OV title: Select and L held open the menu on page 3",
       .ov = true,
       .flow = Flow::kTitle,
       .ticks = 39,
       .inputs = {hold(kSelect | kL)},
       .phase_after = Phase::kTitleHiddenCombination,
       .sounds = {0xAB},
       .fade = -3,
       .check =
           [](const GameRig& rig) {
             // The screen is not dark in this row, so these bytes must be written when the
             // combination is accepted, not when the menu opens. Unlike Start, the combination
             // leaves the music playing.
             EXPECT_EQ(rig.byte("STOPCOUNTING"), 10);
             EXPECT_EQ(rig.byte("MENUSELECTED"), 1);
             EXPECT_EQ(rig.byte("CREDITS"), 1);
             EXPECT_EQ(rig.byte("PAGENUMBER"), 3);
           }},
      {.name = "OV title background: Start is left to the cartridge",
       .ov = true,
       .flow = Flow::kTitle,
       .ticks = 100,
       .inputs = {press(kStart)},
       .setup = show_title_background},
      {.name = "OV title background: the timeout still runs",
       .ov = true,
       .flow = Flow::kTitle,
       .ticks = 879,
       .setup = show_title_background,
       .phase_after = Phase::kTitleTimedOut,
       .music_stopped = true,
       .fade = -3},
      {.name = "title: nothing moves before the screen is dark",
       .flow = Flow::kTitle,
       .phase = Phase::kTitleStartPressed},
      {.name = "retail title, dark after Start: the controls test flight",
       .flow = Flow::kTitle,
       .phase = Phase::kTitleStartPressed,
       .dark = true,
       .setup =
           [](GameRig& rig) {
             // Both bytes start non-zero so that the zeros checked below can only come from the
             // rule clearing them.
             rig.set_byte("CONTEXIT", 1);
             rig.set_byte("DEFAULTTRAIN", 1);
           },
       .flow_after = Flow::kControlsTestFlight,
       .phase_after = Phase::kControlsBlack,
       .check =
           [](const GameRig& rig) {
             EXPECT_EQ(rig.byte("CONTEXIT"), 0);
             EXPECT_EQ(rig.byte("DEFAULTTRAIN"), 0);
           }},
      {.name = "OV title, dark after Start: a new background, then the OV menu",
       .ov = true,
       .flow = Flow::kTitle,
       .phase = Phase::kTitleStartPressed,
       .dark = true,
       .flow_after = Flow::kOvPregameMenu,
       .phase_after = Phase::kOvMenuFadingIn,
       .check =
           [](const GameRig& rig) {
             EXPECT_EQ(runs(rig, kRandomBackground), 1);  // and not counted in the result
             // Tells this way into the menu from the hidden combination, which leaves 0x21 here.
             EXPECT_EQ(rig.byte("FADEPALTOFXPINK"), 0);
           }},
      {.name = "OV title, dark after the combination: the OV menu with its set-up",
       .ov = true,
       .flow = Flow::kTitle,
       .phase = Phase::kTitleHiddenCombination,
       .dark = true,
       .setup = [](GameRig& rig) { rig.set_byte("BG2VOFSOVERRIDE", 1); },
       .flow_after = Flow::kOvPregameMenu,
       .phase_after = Phase::kOvMenuFadingIn,
       .check =
           [](const GameRig& rig) {
             EXPECT_EQ(runs(rig, kRandomBackground), 1);
             EXPECT_EQ(rig.byte("BG2VOFSOVERRIDE"), 0);
             EXPECT_EQ(rig.word("KIROY_PTR"), 2);
             // The word holds the 16-bit offset of the shape, so the bank is masked off the
             // address before comparing.
             EXPECT_EQ(rig.word("KIROY_SHAPE"), rig.address("ZEPH_S") & 0xFFFF);
             EXPECT_EQ(rig.byte("FADEPALTOFXPINK"), 0x21);
             EXPECT_EQ(rig.byte("FADEPALTOPELDRA"), 0x21);
           }},
      {.name = "title timed out, dark: the intro",
       .flow = Flow::kTitle,
       .phase = Phase::kTitleTimedOut,
       .dark = true,
       .flow_after = Flow::kIntro,
       .phase_after = Phase::kNormal},
      // --- intro ---
      {.name = "retail intro: buttons before tick 30 are ignored",
       .flow = Flow::kIntro,
       .ticks = 28,
       .inputs = {press(kA)},
       .ticks_after = 29},
      {.name = "retail intro: a button at tick 30 fades out",
       .flow = Flow::kIntro,
       .ticks = 29,
       .inputs = {hold(kA)},
       .phase_after = Phase::kIntroLeaving,
       .fade = -2,
       .check = [](const GameRig& rig) { EXPECT_EQ(rig.game.map_vm.brightness(), 11); }},
      {.name = "OV intro: buttons before tick 45 are ignored",
       .ov = true,
       .flow = Flow::kIntro,
       .ticks = 43,
       .inputs = {press(kB)}},
      {.name = "OV intro: a button at tick 45 fades out",
       .ov = true,
       .flow = Flow::kIntro,
       .ticks = 44,
       .inputs = {press(kB)},
       .phase_after = Phase::kIntroLeaving,
       .fade = -2},
      {.name = "intro: the cartridge asks to leave",
       .flow = Flow::kIntro,
       .ticks = 50,
       .phases = 7,
       .setup = [](GameRig& rig) { rig.set_byte("EXITINTRO", 1); },
       .phase_after = Phase::kIntroExitRequested,
       .check = [](const GameRig& rig) { EXPECT_EQ(rig.game.phase_frame_count, 0u); }},
      {.name = "intro leaving, dark: the title",
       .flow = Flow::kIntro,
       .phase = Phase::kIntroLeaving,
       .dark = true,
       .flow_after = Flow::kTitle,
       .phase_after = Phase::kNormal},
      // --- controls test flight ---
      {.name = "OV test flight: X and R select the next ship once",
       .ov = true,
       .flow = Flow::kControlsTestFlight,
       .inputs = {hold(kX | kR), hold(kX | kR)},
       .instructions = 4,
       .check =
           [](const GameRig& rig) {
             // The second application finds `KEYRDOWN` already set and does not call the routine
             // again. The two rows that follow show when that ends: not while X stays held, but
             // after an application with no button held.
             EXPECT_EQ(runs(rig, kNextShip), 1);
             EXPECT_EQ(rig.word("KEYRDOWN"), 1);
           }},
      {.name = "OV test flight: releasing R alone does not select again",
       .ov = true,
       .flow = Flow::kControlsTestFlight,
       .inputs = {hold(kX | kR), hold(kX), hold(kX | kR)},
       .instructions = 4,
       .check = [](const GameRig& rig) { EXPECT_EQ(runs(rig, kNextShip), 1); }},
      {.name = "OV test flight: releasing X does",
       .ov = true,
       .flow = Flow::kControlsTestFlight,
       .inputs = {hold(kX | kR), hold(0), hold(kX | kR)},
       .instructions = 8,
       .check = [](const GameRig& rig) { EXPECT_EQ(runs(rig, kNextShip), 2); }},
      {.name = "OV test flight: X and L select the previous ship",
       .ov = true,
       .flow = Flow::kControlsTestFlight,
       .inputs = {hold(kX | kL)},
       .instructions = 4,
       .check =
           [](const GameRig& rig) {
             EXPECT_EQ(runs(rig, kPreviousShip), 1);
             // The left side has its own word, separate from `KEYRDOWN`.
             EXPECT_EQ(rig.word("KEYLDOWN"), 1);
           }},
      {.name = "OV test flight: B plays its sound",
       .ov = true,
       .flow = Flow::kControlsTestFlight,
       .inputs = {press(kB)},
       .sounds = {0x33}},
      {.name = "test flight: Select steps the control type",
       .flow = Flow::kControlsTestFlight,
       .inputs = {press(kSelect)},
       .setup = [](GameRig& rig) { rig.set_byte("C_TYPE", 3); },
       .sounds = {0x11},
       .check = [](const GameRig& rig) { EXPECT_EQ(rig.byte("C_TYPE"), 0); }},
      {.name = "test flight: Start after 16 ticks goes to the controls menu",
       .flow = Flow::kControlsTestFlight,
       .ticks = 15,
       .inputs = {press(kStart)},
       .setup =
           [](GameRig& rig) {
             rig.set_byte("CONTEXIT", 1);
             // Bit 0 is set beforehand to show that the rule adds bits instead of storing a value:
             // 0x01 with 0x60 gives 0x61. The way back from the controls menu clears 0xE0, so
             // there 0xE5 becomes 0x05.
             rig.set_byte("PSHIPFLAGS", 0x01);
           },
       .flow_after = Flow::kControlsMenu,
       .ticks_after = 0,
       .sounds = {0x10},
       .check =
           [](const GameRig& rig) {
             EXPECT_EQ(rig.byte("CONTEXIT"), 0);
             EXPECT_EQ(rig.byte("PSHIPFLAGS"), 0x61);  // the player's controls off
           }},
      {.name = "test flight: Start before 16 ticks is ignored",
       .flow = Flow::kControlsTestFlight,
       .ticks = 14,
       .inputs = {press(kStart)},
       .ticks_after = 15},
      // --- controls menu ---
      {.name = "controls menu: Down moves the cursor to the game",
       .flow = Flow::kControlsMenu,
       .inputs = {press(kDown)},
       .sounds = {0x11},
       .check = [](const GameRig& rig) { EXPECT_EQ(rig.byte("CONTEXIT"), 1); }},
      {.name = "controls menu: Up moves it to the training",
       .flow = Flow::kControlsMenu,
       .inputs = {press(kUp)},
       .setup = [](GameRig& rig) { rig.set_byte("CONTEXIT", 1); },
       .sounds = {0x11},
       .check = [](const GameRig& rig) { EXPECT_EQ(rig.byte("CONTEXIT"), 0); }},
      {.name = "controls menu: Select toggles it",
       .flow = Flow::kControlsMenu,
       .inputs = {press(kSelect)},
       .setup = [](GameRig& rig) { rig.set_byte("CONTEXIT", 1); },
       .sounds = {0x11},
       .check = [](const GameRig& rig) { EXPECT_EQ(rig.byte("CONTEXIT"), 0); }},
      {.name = "controls menu: a cursor that stays makes no sound",
       .flow = Flow::kControlsMenu,
       .inputs = {press(kUp)},
       .check = [](const GameRig& rig) { EXPECT_EQ(rig.byte("CONTEXIT"), 0); }},
      {.name = "controls menu: while fading in the cursor moves silently",
       .flow = Flow::kControlsMenu,
       .phase = Phase::kControlsBlack,
       .inputs = {press(kDown)},
       .check = [](const GameRig& rig) { EXPECT_EQ(rig.byte("CONTEXIT"), 1); }},
      {.name = "controls menu: X or Y goes back to the test flight",
       .flow = Flow::kControlsMenu,
       .ticks = 7,
       .inputs = {press(kY)},
       .setup = [](GameRig& rig) { rig.set_byte("PSHIPFLAGS", 0xE5); },
       .flow_after = Flow::kControlsTestFlight,
       .ticks_after = 0,
       .check = [](const GameRig& rig) { EXPECT_EQ(rig.byte("PSHIPFLAGS"), 0x05); }},
      {.name = "controls menu: A on the training fades out to it",
       .flow = Flow::kControlsMenu,
       .inputs = {press(kA)},
       .phase_after = Phase::kControlsTrainingChosen,
       .sounds = {0x10},
       .music_stopped = true,
       .fade = -1},
      {.name = "controls menu: Start on the game fades out to the first route",
       .flow = Flow::kControlsMenu,
       .inputs = {press(kStart)},
       .setup = [](GameRig& rig) { rig.set_byte("CONTEXIT", 1); },
       .phase_after = Phase::kControlsGameChosen,
       .sounds = {0x10},
       .music_stopped = true,
       .fade = -1},
      {.name = "training chosen, dark: the training flight",
       .flow = Flow::kControlsMenu,
       .phase = Phase::kControlsTrainingChosen,
       .dark = true,
       .flow_after = Flow::kTraining,
       .phase_after = Phase::kNormal},
      {.name = "game chosen, dark: the first route",
       .flow = Flow::kControlsMenu,
       .phase = Phase::kControlsGameChosen,
       .dark = true,
       .flow_after = Flow::kPlanetMapFirstEntry,
       .phase_after = Phase::kPlanetMapFadingIn},
      // --- training ---
      {.name = "training: Start after 20 ticks fades out",
       .flow = Flow::kTraining,
       .ticks = 19,
       .inputs = {press(kStart)},
       .phase_after = Phase::kTrainingLeaving,
       .ticks_after = 20,
       .music_stopped = true,
       .fade = -1},
      {.name = "training: Start before 20 ticks is ignored",
       .flow = Flow::kTraining,
       .ticks = 18,
       .inputs = {press(kStart)},
       .ticks_after = 19},
      {.name = "training left, dark: the controls menu",
       .flow = Flow::kTraining,
       .phase = Phase::kTrainingLeaving,
       .dark = true,
       .flow_after = Flow::kControlsMenu,
       .phase_after = Phase::kControlsBlack,
       .instructions = 4,
       .check =
           [](const GameRig& rig) {
             // Leaving the training runs the initialise routine once, and its 4 instructions do
             // count in the result, unlike those of the background routine on the OV title.
             EXPECT_EQ(runs(rig, kInitialise), 1);
             // The opposite of the way in from the retail title, which clears this byte.
             EXPECT_EQ(rig.byte("DEFAULTTRAIN"), 1);
           }},
      // --- game over ---
      {.name = "game over: Start at 80 video phases is ignored",
       .flow = Flow::kGameOver,
       .phases = 80,
       .inputs = {press(kStart)}},
      {.name = "game over: Start after 80 video phases fades out",
       .flow = Flow::kGameOver,
       .phases = 81,
       .inputs = {press(kStart)},
       .phase_after = Phase::kGameOverLeaving,
       .fade = -1},
      {.name = "game over: 1279 phases still wait", .flow = Flow::kGameOver, .phases = 1279},
      {.name = "game over: past 1279 phases it ends by itself",
       .flow = Flow::kGameOver,
       .phases = 1280,
       .phase_after = Phase::kGameOverLeaving,
       .fade = -1},
      {.name = "game over left, dark: the continue screen",
       .flow = Flow::kGameOver,
       .phase = Phase::kGameOverLeaving,
       .dark = true,
       .flow_after = Flow::kContinueScreen,
       .phase_after = Phase::kContinueFadingIn},
      // --- screens without rules ---
      {.name = "a level has no front-end rules",
       .flow = Flow::kLevel,
       .ticks = 5,
       .inputs = {press(kStart)},
       .ticks_after = 5},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for every row, so memory, queued sounds and fades cannot leak from one rule into
    // the next.
    GameRig rig(rules_cartridge(c.ov));
    GameSimulation& game = rig.game;
    MapVm& vm = game.map_vm;
    if (c.ov) {
      const uint32_t routine = kRandomBackgroundCode;
      // Assembled for the very address it is written to and run from.
      const testing::AssembledBlock code = testing::assemble(
          routine, counting_routine(kRandomBackground), testing::CpuMode::kWideIndex);
      for (uint32_t i = 0; i < code.bytes.size(); ++i)
        vm.write_native_byte(routine + i, code.bytes[i]);
    }
    // Building the rig boots the cartridge, and the boot itself calls `INITIALISE_L`. Clearing the
    // counters afterwards leaves only the calls made by the rules.
    for (uint32_t counter = 0; counter < 4; ++counter) vm.write_native_byte(kCounters + counter, 0);
    vm.set_display_brightness(c.dark ? 0 : 15);
    // Set after construction, because the boot leaves a flow state and counters of its own that
    // would otherwise decide which rules apply.
    game.flow_state = c.flow;
    game.frontend_phase = c.phase;
    game.flow_frame_count = c.ticks;
    game.phase_frame_count = c.phases;
    if (c.setup) c.setup(rig);
    // Read after `setup` and before the rules, so it is the value an unstopped tune must keep.
    const uint8_t music = rig.byte("BGM_MUSIC");

    // Shared by all inputs of the row, so the instruction count adds up across them.
    GameTickResult result;
    for (const TickInput& input : c.inputs) game.apply_frontend_rules(input, result);

    EXPECT_EQ(game.flow_state, c.flow_after.value_or(c.flow));
    EXPECT_EQ(game.frontend_phase, c.phase_after.value_or(c.phase));
    if (c.ticks_after) {
      EXPECT_EQ(game.flow_frame_count, *c.ticks_after);
    }
    // Compares the whole queue, so an extra, missing or reordered sound fails the row.
    EXPECT_EQ(queued_sounds(rig), c.sounds);
    EXPECT_EQ(rig.byte("BGM_MUSIC"), c.music_stopped ? 0xF1 : music);
    EXPECT_EQ(vm.fade_step(), c.fade);
    EXPECT_EQ(result.rom_instructions, c.instructions);
    if (c.check) c.check(rig);
  }
}

// The tick applies the rules after the frame, on the input the cartridge did not see.
TEST(FrontendRules, TheTickAppliesThemAfterTheFrame) {
  GameRig rig(rules_cartridge(false), "TITLEMAP");
  GameSimulation& game = rig.game;
  game.map_vm.set_display_brightness(15);
  // One below the limit: this tick brings it to 40, the first on which Start counts.
  game.flow_frame_count = 39;

  game.tick(press(kStart));

  EXPECT_EQ(game.frontend_phase, Phase::kTitleStartPressed);
  // Exactly one more than before, so a full tick advances the counter once.
  EXPECT_EQ(game.flow_frame_count, 40u);
  // The cartridge's own trigger word lacks Start although it was pressed, so its title code cannot
  // react to the same press as the rules.
  EXPECT_EQ(rig.word("TRIG0") & kStart, 0);
  EXPECT_EQ(queued_sounds(rig), std::vector<uint8_t>{0x10});
  EXPECT_EQ(rig.byte("BGM_MUSIC"), 0xF1);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
