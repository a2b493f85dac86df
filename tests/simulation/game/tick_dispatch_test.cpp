// Which screen owns a tick, the pause, the restart after the ending, and the input the
// cartridge sees on the title and ending screens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "simulation/game/joypad_buttons.h"
#include "tests/simulation/game/traced_game.h"
#include "tests/simulation/map/map_vm_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Boots a traced cartridge for each scenario, forces the flow state or the flags of interest, runs
// one or two ticks and judges them by the routine log, the returned result and the cartridge's own
// variables. A log with entries means that a cartridge frame or a restart routine ran; an empty
// one means that another screen or the pause took the tick. State is set after the rig is built,
// since building it boots the game and empties the log, and before tick(). Start is given here as
// both held and pressed, because the tests tell the two apart.
constexpr input::TickInput kStartPressed{.held = input::kButtonStart,
                                         .pressed = input::kButtonStart};

// Looks at the work counters alone and not at result.empty(), because a paused tick runs no frame
// and yet returns sound commands and port writes.
bool counters_zero(const GameTickResult& result) {
  return result.rom_instructions == 0 && result.strategies_run == 0 &&
         result.dead_object_sweeps == 0 && result.strategy_instructions == 0;
}

// `phases` defaults to true, so only the state that presents nothing has to spell it out.
struct DispatchCase {
  GameFlowState flow;
  bool frame;          // the cartridge frame ran
  bool counted;        // the tick counts towards the pacing pattern
  bool phases = true;  // the tick's video phases were presented
};

// The log and the result must agree on whether a frame ran, so a tick that calls routines but
// returns nothing fails. Training, level and game over also advance logic_tick_count; the title,
// the intro and the credits run frames without counting.
TEST(GameTickDispatch, EachFlowStateEitherRunsTheFrameOrHandsTheTickOver) {
  using F = GameFlowState;
  const DispatchCase cases[] = {
      {F::kPregameMenu, false, false},
      {F::kTitle, true, false},
      {F::kOvPregameMenu, false, false},
      {F::kIntro, true, false},
      {F::kControlsTestFlight, true, false},
      {F::kControlsMenu, true, false},
      {F::kTraining, true, true},
      {F::kPlanetMapFirstEntry, false, false},
      {F::kPlanetMap, false, false},
      {F::kLevel, true, true},
      {F::kStageResults, true, false},
      {F::kGameOver, true, true},
      {F::kContinueScreen, false, false},
      {F::kCredits, true, false},
      {F::kGameEnded, false, false, false},  // before the ending is reached: nothing at all
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flow));
    // A new game for each row, so that nothing an earlier tick left in RAM or in the counters
    // reaches the next state.
    TracedGame traced(false);
    GameSimulation& game = traced.rig.game;
    game.flow_state = c.flow;
    // Cleared first, so the 3 expected below comes from this tick, and a state that presents
    // nothing leaves the 0 standing.
    game.video_phases_last_tick = 0;
    const GameTickResult result = game.tick({});
    EXPECT_EQ(!traced.calls().empty(), c.frame);
    EXPECT_EQ(!result.empty(), c.frame);
    EXPECT_EQ(game.logic_tick_count, c.counted ? 1U : 0U);
    EXPECT_EQ(game.video_phases_last_tick, c.phases ? 3 : 0);
  }
}

// The two phase counters are checked in different ways: video_phases_presented starts at 2 and
// must be reset to 0, while video_phases_last_tick must not rise from 0.
TEST(GameTickDispatch, OptionsOverTheGameTakeTheTickWithoutPresentingPhases) {
  TracedGame traced(false);
  GameSimulation& game = traced.rig.game;
  game.runtime_options_running = true;
  game.video_phases_presented = 2;
  game.video_phases_last_tick = 0;
  // A running fade moves the brightness as phases are presented, so it would give away a phase
  // that slipped through.
  game.map_vm.start_display_fade(-1);
  const uint8_t brightness = game.map_vm.brightness();

  EXPECT_TRUE(game.tick({}).empty());
  EXPECT_EQ(game.video_phases_presented, 0);
  EXPECT_EQ(game.video_phases_last_tick, 0);
  EXPECT_EQ(game.map_vm.brightness(), brightness) << "the fade stands still";
  EXPECT_THAT(traced.calls(), IsEmpty());
}

TEST(GameTickDispatch, PausedTicksOnlyKeepTheSoundGoing) {
  TracedGame traced(false);
  GameSimulation& game = traced.rig.game;
  game.paused = true;
  // Queued so that the paused tick has something to send: 0x30 must come out in its sound
  // commands.
  game.queue_sound_effect(0x30);

  const GameTickResult paused = game.tick({.held = input::kButtonA});
  EXPECT_TRUE(counters_zero(paused));
  EXPECT_THAT(paused.sound_commands, ElementsAre(0x30));
  EXPECT_FALSE(paused.apu_port_writes.empty());
  EXPECT_THAT(traced.calls(), IsEmpty());
  EXPECT_TRUE(game.paused);
  // The pad word is split over two bytes: CONT0 takes the high one and CONTL0 the low one.
  EXPECT_EQ(traced.byte("CONT0"), input::kButtonA >> 8) << "the input still reaches the pads";
  EXPECT_EQ(traced.byte("CONTL0"), input::kButtonA & 0xFF);

  // Start leaves the pause with the pause sound, which drops the waiting effects; the tick that
  // unpauses runs no frame.
  game.queue_sound_effect(0x31);
  const GameTickResult unpaused = game.tick(kStartPressed);
  EXPECT_FALSE(game.paused);
  EXPECT_TRUE(counters_zero(unpaused));
  // Command 1 belongs to leaving the pause, as 2 belongs to entering it in the next test.
  EXPECT_THAT(unpaused.sound_commands, ElementsAre(1));
  EXPECT_THAT(traced.calls(), IsEmpty());
  // Equal pointers mean an empty ring, so 0x31 cannot come out on a later tick either.
  EXPECT_EQ(traced.byte("SDSPT3"), traced.byte("SDGPT3"));
}

// A row without a `variable` changes nothing. It shows that the press alone pauses the level, so
// in the other rows the one value they set is what prevents it.
struct PauseCase {
  const char* name;
  const char* variable = nullptr;  // set to `value` before the tick
  uint8_t value = 0;
  bool pauses = false;
};

TEST(GameTickDispatch, StartPausesALevelUnlessTheGameHoldsItBack) {
  const PauseCase cases[] = {
      {.name = "free to pause", .pauses = true},
      {.name = "a wipe is running", .variable = "DOINGWIPE", .value = 1},
      {.name = "single-stepping", .variable = "SINGLESTEP", .value = 1},
      {.name = "the ship flies itself", .variable = "PSHIPFLAGS", .value = 0x20},
      {.name = "the boss forbids it", .variable = "BOSSFLAGS", .value = 0x10},
      {.name = "a strategy forbids it", .variable = "PSTRATFLAGS", .value = 0x20},
      {.name = "the screen stays black", .variable = "STAYBLACK", .value = 0},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TracedGame traced(false);
    // With 0xFF the game may pause. It goes in first because the last row overwrites it with 0,
    // the value that holds the pause back.
    traced.set_byte("STAYBLACK", 0xFF);
    if (c.variable != nullptr) traced.set_byte(c.variable, c.value);
    const GameTickResult result = traced.rig.game.tick(kStartPressed);
    EXPECT_EQ(traced.rig.game.paused, c.pauses);
    // The pause sound goes out with the frame's own interrupt work.
    EXPECT_EQ(result.sound_commands, c.pauses ? std::vector<uint8_t>{2} : std::vector<uint8_t>{});
    EXPECT_FALSE(traced.calls().empty()) << "the frame of the request runs";
  }
}

// `calls` is the whole expected log in order, so an extra routine fails a row just as an absent
// one does.
struct FrameAdvanceCase {
  const char* name;
  uint8_t freeze;  // what the pause routine leaves in "FREEZESTRATS"
  std::vector<LoggedCall> calls;
};

// The OV pause routine may let one frame through, or one frame of the ship alone.
TEST(GameTickDispatch, EnhancedPauseRoutineMayAdvanceOneFrame) {
  // All three logs open with 20, the pause routine itself. With 0 the frame follows, including the
  // strategies (8) and the object update (9); with 2 the single call 21 takes the place of both,
  // and the rest of the frame is the same.
  const FrameAdvanceCase cases[] = {
      {.name = "still paused", .freeze = 1, .calls = {T(20)}},
      {.name = "one frame",
       .freeze = 0,
       .calls = {T(20), T(2), N(3), N(4), N(8), T(9), T(10), T(11), T(12), T(13), T(14), N(16),
                 N(17)}},
      {.name = "the ship alone",
       .freeze = 2,
       .calls = {T(20), T(2), N(3), N(4), T(21), T(10), T(11), T(12), T(13), T(14), N(16), N(17)}},
  };
  for (const FrameAdvanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The replacement stores its value through a long address, so it reaches the variable whatever
    // the data bank is. It is in place before the logging is wrapped around it, which is why 20
    // still shows in the log.
    TracedGame traced(true, [&c](testing::GameCartridge& cartridge) {
      cartridge.replace("STRATDEBUG_L", "LDA #" + std::to_string(c.freeze) + "\nSTA " +
                                            long_address(cartridge.address_of("FREEZESTRATS")) +
                                            "\nRTL");
    });
    traced.rig.game.paused = true;
    traced.rig.game.tick({});
    EXPECT_THAT(traced.calls(), ElementsAreArray(c.calls));
    EXPECT_TRUE(traced.rig.game.paused);
    // Back at 1 in each row, even after the routine wrote 0 or 2: the permission covers one frame
    // and does not carry over to the next tick.
    EXPECT_EQ(traced.byte("FREEZESTRATS"), 1);
  }
}

TEST(GameTickDispatch, RetailRestartAfterTheEndingStartsTheIntro) {
  for (const bool has_override : {false, true}) {
    SCOPED_TRACE(has_override ? "symbol map with the scroll override" : "retail symbol map");
    TracedGame traced(false, [has_override](testing::GameCartridge& cartridge) {
      if (has_override) cartridge.symbol("BG2VOFSOVERRIDE", 0x7E1D10);
    });
    GameSimulation& game = traced.rig.game;
    game.flow_state = GameFlowState::kGameEnded;
    game.ending_reached = true;
    game.end_sequence_running = false;
    game.final_stage_cleared = true;
    game.ending_task_active = true;
    // Written at the same address in both runs. Only the run whose symbol map names the address
    // may clear it; in the other the 7 has to survive.
    game.map_vm.write_native_byte(0x7E1D10, 7);
    // Filled so that the zero checked below proves a write, even though Start is held during this
    // tick.
    traced.set_byte("CONT0", 0xFF);

    // Start is held but not pressed, and the retail game restarts all the same; the enhanced game
    // in the next test waits for the press.
    const GameTickResult result = game.tick({.held = input::kButtonStart});
    EXPECT_TRUE(counters_zero(result));
    EXPECT_THAT(result.sound_commands, IsEmpty());
    // "INITIALISE_L", then the intro's music-pack track ("MSUPLAY_L").
    EXPECT_THAT(traced.calls(), ElementsAre(T(24), T(26)));
    EXPECT_EQ(game.flow_state, GameFlowState::kIntro);
    EXPECT_FALSE(game.ending_reached || game.final_stage_cleared || game.ending_task_active);
    EXPECT_EQ(traced.byte("CONT0"), 0) << "the pads are cleared";
    EXPECT_EQ(game.map_vm.read_native_byte(0x7E1D10), has_override ? 0 : 7);
  }
}

TEST(GameTickDispatch, EnhancedRestartAfterTheEndingOpensItsMenu) {
  TracedGame traced(true);
  GameSimulation& game = traced.rig.game;
  game.flow_state = GameFlowState::kCredits;
  game.ending_reached = true;

  EXPECT_THAT(traced.calls(), IsEmpty());
  const GameTickResult held_only = game.tick({.held = input::kButtonStart});
  EXPECT_THAT(traced.calls(), Not(IsEmpty())) << "held is not pressed: the credits run on";
  EXPECT_FALSE(held_only.empty());

  // Drops the calls of the credits frame, so that the next list holds the second tick alone.
  clear_routine_log(game);
  const GameTickResult result = game.tick(kStartPressed);
  EXPECT_TRUE(counters_zero(result));
  EXPECT_THAT(traced.calls(), ElementsAre(T(25)));  // "RANDOMIZEBG"
  EXPECT_EQ(traced.byte("FADEPALTOFXPINK"), 0x21);
  EXPECT_EQ(traced.byte("FADEPALTOPELDRA"), 0x21);
  EXPECT_EQ(traced.byte("SDPORT3"), 0xAB) << "the confirm sound waits in the ring";
}

// `seen` is compared with both variables, so a row passes only if the pressed and the held word
// are filtered alike.
struct FilterCase {
  const char* name;
  bool ov = false;
  GameFlowState flow;
  input::TickInput input;
  uint16_t seen;  // what "TRIG0" (pressed) and "JOY1L" (held) show of Start, Select and L
  bool ending_reached = false;
  bool title_background = false;
};

TEST(GameTickDispatch, TitleAndEndingKeepStartFromTheCartridge) {
  using F = GameFlowState;
  constexpr uint16_t kStart = input::kButtonStart;
  constexpr uint16_t kSelectL = input::kButtonSelect | input::kButtonL;
  // The last row presses Select, L and Start while holding Select and L, and expects L alone:
  // Start and Select are taken out and L passes. The two enhanced title rows differ in the
  // background too, and with it in place Start reaches the cartridge.
  const FilterCase cases[] = {
      {.name = "level", .flow = F::kLevel, .input = kStartPressed, .seen = kStart},
      {.name = "title", .flow = F::kTitle, .input = kStartPressed, .seen = 0},
      {.name = "enhanced title background",
       .ov = true,
       .flow = F::kTitle,
       .input = kStartPressed,
       .seen = kStart,
       .title_background = true},
      {.name = "credits", .flow = F::kCredits, .input = kStartPressed, .seen = 0},
      {.name = "game ended, ending reached",
       .ov = true,
       .flow = F::kGameEnded,
       .input = kStartPressed,
       .seen = 0,
       .ending_reached = true},
      {.name = "enhanced title, hidden combination",
       .ov = true,
       .flow = F::kTitle,
       .input = {.held = kSelectL, .pressed = kSelectL | kStart},
       .seen = input::kButtonL},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    TracedGame traced(c.ov);
    GameSimulation& game = traced.rig.game;
    game.flow_state = c.flow;
    game.ending_reached = c.ending_reached;
    game.flow_frame_count = 40;
    if (c.title_background) {
      // Uses the offset the game itself holds for the title, so the row follows that value if it
      // changes.
      MapVmTestAccess::set_background(game.map_vm, game.title_background_offset);
    }
    game.tick(c.input);
    EXPECT_EQ(traced.word("TRIG0"), c.seen);
    EXPECT_EQ(traced.word("JOY1L"), c.seen);
  }
}

}  // namespace
}  // namespace zorvane::simulation::game_test
