// The event pump driven by pushed SDL events against a fake host: the hotkeys against each other,
// the slot picker's routing, the Return latch of Alt+Return, the exit confirmation, the options
// overlay, and hot-plug without a phantom press.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/driver/loop/event_pump.h"
#include "app/driver/loop/input_sampler.h"
#include "fake_loop_host.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Pushes synthetic key, gamepad and window events through SDL's own queue, runs EventPump over
// them and checks what it left in FrameLoopState, RestartState and FakeLoopHost. Held buttons take
// another road: they are words on the fake host, which sample_input reads after the pump. Tests of
// the latches alternate the two, because a latch set while pumping shows only in the pad_now of
// later samples. The clock is a plain field that a test moves by hand.
SDL_Event key(SDL_Scancode code, SDL_Keymod mod = SDL_KMOD_NONE, bool down = true) {
  SDL_Event event{};
  event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  event.key.scancode = code;
  event.key.mod = mod;
  event.key.down = down;
  return event;
}
SDL_Event key_up(SDL_Scancode code) {
  return key(code, SDL_KMOD_NONE, false);
}
// Leaves the payload zeroed, which is enough where the type is the whole message; a caller that
// needs more fills it in, as the hot-plug test does with gdevice.which.
SDL_Event of_type(SDL_EventType type) {
  SDL_Event event{};
  event.type = type;
  return event;
}

// SDL gives the left and right modifier keys separate bits, and these combinations hold only the
// left ones.
constexpr SDL_Keymod kCtrl = SDL_KMOD_LCTRL;
constexpr SDL_Keymod kCtrlAlt = SDL_KMOD_LCTRL | SDL_KMOD_LALT;
constexpr SDL_Keymod kAlt = SDL_KMOD_LALT;

// GoogleTest builds a new fixture for each test, so host, state and loop start fresh; the SDL
// event queue is global to the process and needs SetUp and TearDown.
class EventPumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    // Empties the queue so that the pump meets only the events the test pushes.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    // Set by hand because many checks ask whether the pump or the sampler has cleared it.
    loop.running = true;
    loop.restart_requested = false;
  }
  void TearDown() override { SDL_Quit(); }

  // Pushes the events and runs the pump over them, as one frame's pump does.
  void pump(const std::vector<SDL_Event>& events) {
    // The copy is needed because SDL_PushEvent takes a pointer to a non-const event. A failed
    // ASSERT here leaves only this helper, and the calling test goes on.
    for (SDL_Event event : events) ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
    // The pump object lives for one batch, so whatever must last until the next batch has to be
    // kept in state, loop or host.
    EventPump(state, loop, host, false).pump(now_ns);
  }
  // False means that sampling ended the run, as a yes to the exit confirmation or the setup reset
  // does.
  bool sample() { return sample_input(state, loop, host, {}, now_ns); }

  testing::FakeLoopHost host;
  FrameLoopState state;
  RestartState loop;
  uint64_t now_ns = 1'000'000'000;
};

// Flow 0 is the pre-game menu and 9 is in game. The rows show that god mode works in both, while
// rewind needs the menu with page 0, and that adding Shift to Ctrl+Alt disables both.
TEST_F(EventPumpTest, GodModeAgainstRewind) {
  struct Case {
    const char* name;
    uint32_t flow;
    uint32_t page;
    std::vector<SDL_Event> events;
    bool god;
    bool rewind;
    std::vector<std::string> statuses;
  };
  const Case cases[] = {
      {"Ctrl+Alt+F12 in the menu is god mode, never rewind",
       0,
       0,
       {key(SDL_SCANCODE_F12, kCtrlAlt)},
       true,
       false,
       {"GOD MODE ON"}},
      {"Ctrl+Alt+F12 twice",
       9,
       0,
       {key(SDL_SCANCODE_F12, kCtrlAlt), key(SDL_SCANCODE_F12, kCtrlAlt)},
       false,
       false,
       {"GOD MODE ON", "GOD MODE OFF"}},
      {"F12 on the menu's main page is rewind",
       0,
       0,
       {key(SDL_SCANCODE_F12)},
       false,
       true,
       {"REWIND ENABLED"}},
      {"Ctrl+F12 on the main page is rewind too",
       0,
       0,
       {key(SDL_SCANCODE_F12, kCtrl)},
       false,
       true,
       {"REWIND ENABLED"}},
      {"F12 twice",
       0,
       0,
       {key(SDL_SCANCODE_F12), key(SDL_SCANCODE_F12)},
       false,
       false,
       {"REWIND ENABLED", "REWIND DISABLED"}},
      {"F12 on another page does nothing", 0, 1, {key(SDL_SCANCODE_F12)}, false, false, {}},
      {"F12 in game does nothing", 9, 0, {key(SDL_SCANCODE_F12)}, false, false, {}},
      {"Ctrl+Shift+Alt+F12 is neither",
       9,
       0,
       {key(SDL_SCANCODE_F12, SDL_KMOD_LCTRL | SDL_KMOD_LALT | SDL_KMOD_LSHIFT)},
       false,
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the host is renewed for each row, so both toggles start off; state and loop carry over,
    // which works because no row opens anything.
    host = {};
    host.flow = c.flow;
    host.page = c.page;
    pump(c.events);
    EXPECT_EQ(host.god, c.god);
    EXPECT_EQ(host.rewind, c.rewind);
    // Compares the whole list, so a missing, extra or reordered message fails, and an empty list
    // proves silence.
    EXPECT_EQ(host.statuses, c.statuses);
  }
}

TEST_F(EventPumpTest, SlotPickerTakesEveryPressWhileOpen) {
  pump({key(SDL_SCANCODE_F3, kCtrl)});
  ASSERT_TRUE(state.slot_picker_open());
  EXPECT_THAT(host.audio_paused, ElementsAre(true));

  // Left from slot 0 wraps to 9; two Rights and a Down go on to 2; other keys are swallowed.
  pump({key(SDL_SCANCODE_LEFT), key(SDL_SCANCODE_RIGHT), key(SDL_SCANCODE_RIGHT),
        key(SDL_SCANCODE_DOWN), key(SDL_SCANCODE_F12, kCtrlAlt), key(SDL_SCANCODE_SPACE)});
  // The highlight goes 0, 9, 0, 1, 2, so it wraps in both directions, and the last two keys moved
  // nothing.
  EXPECT_EQ(state.slot, 2);
  EXPECT_FALSE(host.god) << "the picker took Ctrl+Alt+F12";
  EXPECT_FALSE(state.exit_confirm_open);

  // Saving and loading act on the highlighted slot and leave the picker open.
  pump({key(SDL_SCANCODE_F1, kCtrl), key(SDL_SCANCODE_F2, kCtrl)});
  EXPECT_THAT(host.saved_slots, ElementsAre(2));
  EXPECT_THAT(host.loaded_slots, ElementsAre(2));
  EXPECT_TRUE(state.slot_picker_open());

  // Seeds an old A so that the zero expected after the next sample cannot simply be the field's
  // initial value.
  state.pad_now = input::kButtonA;
  pump({key(SDL_SCANCODE_RETURN)});
  EXPECT_FALSE(state.slot_picker_open());
  EXPECT_THAT(host.audio_paused, ElementsAre(true, false));
  // The Return that closed it does not reach the game while it is held.
  host.player_words[0] = input::kButtonA;
  ASSERT_TRUE(sample());
  EXPECT_EQ(state.pad_now, 0);
  host.player_words[0] = 0;
  // This sample with all buttons up is what ends the suppression; without it the A that follows
  // would still be held back.
  ASSERT_TRUE(sample());
  host.player_words[0] = input::kButtonA;
  ASSERT_TRUE(sample());
  EXPECT_EQ(state.pad_now, input::kButtonA);
}

// The gamepad road of the picker: each new press of the navigation word moves the highlight, and
// backwards from slot 0 wraps to 9 (a slot the next save or load can use).
TEST_F(EventPumpTest, SlotPickerAnswersTheGamepad) {
  pump({key(SDL_SCANCODE_F3, kCtrl)});
  ASSERT_TRUE(state.slot_picker_open());
  // Each tap samples the press and then the release. Without the second sample, the two Ups in a
  // row below would look like one button held down, and the highlight would move once.
  const auto tap = [&](uint16_t buttons) {
    host.gamepad_navigation_word = buttons;
    ASSERT_TRUE(sample());
    host.gamepad_navigation_word = 0;
    ASSERT_TRUE(sample());
  };
  struct Row {
    uint16_t button;
    uint8_t slot;
  };
  // The slot carries over from row to row, so their order matters: 0 goes to 9, 0, 9, 8, 9 and
  // back to 0. Left and Up step backwards, Right and Down forwards.
  const Row rows[] = {{input::kButtonLeft, 9}, {input::kButtonRight, 0}, {input::kButtonUp, 9},
                      {input::kButtonUp, 8},   {input::kButtonDown, 9},  {input::kButtonDown, 0}};
  for (const Row& row : rows) {
    tap(row.button);
    EXPECT_EQ(state.slot, row.slot) << "after button " << row.button;
  }
  // The rows end on slot 0, so this Left wraps to 9 once more before the save.
  tap(input::kButtonLeft);
  pump({key(SDL_SCANCODE_F1, kCtrl)});
  EXPECT_THAT(host.saved_slots, ElementsAre(9));
  tap(input::kButtonA);
  EXPECT_FALSE(state.slot_picker_open());
}

// The exit confirmation answers player one's pad as it answers the keys: backwards highlights
// yes, forwards no, A takes the highlighted answer and B closes it.
TEST_F(EventPumpTest, ExitConfirmationAnswersThePad) {
  struct Case {
    const char* name;
    std::vector<uint16_t> presses;
    bool open;
    bool running;
  };
  // The confirmation opens with no highlighted, so a lone accepting press closes it and the run
  // continues.
  const Case cases[] = {
      {"A on the highlighted no", {input::kButtonA}, false, true},
      {"Left then A says yes", {input::kButtonLeft, input::kButtonA}, false, false},
      {"yes, then Right for no, then A",
       {input::kButtonLeft, input::kButtonRight, input::kButtonA},
       false,
       true},
      {"yes, then Down for no, then Start",
       {input::kButtonUp, input::kButtonDown, input::kButtonStart},
       false,
       true},
      {"yes, then B", {input::kButtonLeft, input::kButtonB}, false, true},
      {"Left alone leaves it open", {input::kButtonLeft}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A row that said yes has cleared loop.running, and a row may leave the confirmation open, so
    // both are put back before Escape opens it again.
    state = {};
    loop.running = true;
    pump({key(SDL_SCANCODE_ESCAPE)});
    ASSERT_TRUE(state.exit_confirm_open);
    bool sampled = true;
    for (const uint16_t press : c.presses) {
      host.player_words[0] = press;
      sampled = sample();
      host.player_words[0] = 0;
      // The release is sampled only while the run goes on, which keeps the false returned by a yes
      // for the check below.
      if (sampled) sampled = sample();
    }
    EXPECT_EQ(sampled, c.running);
    EXPECT_EQ(state.exit_confirm_open, c.open);
    EXPECT_EQ(loop.running, c.running);
  }
}

// The press that answers "no" closes the confirmation only: Return (the pad's Start on the
// keyboard) or the pad's Start held on does not reach the game until every button is let go.
TEST_F(EventPumpTest, TheAnswerToTheExitConfirmationDoesNotReachTheGame) {
  for (const bool by_pad : {false, true}) {
    SCOPED_TRACE(by_pad ? "pad Start" : "keyboard Return");
    state = {};
    loop.running = true;
    pump({key(SDL_SCANCODE_ESCAPE)});
    ASSERT_TRUE(state.exit_confirm_open);
    // On the keyboard road the pump closes the confirmation, and the sample then sees the same
    // Return as Start. On the pad road the sample itself both takes the answer and must withhold
    // it.
    if (!by_pad) pump({key(SDL_SCANCODE_RETURN)});
    host.player_words[0] = input::kButtonStart;
    ASSERT_TRUE(sample());
    EXPECT_FALSE(state.exit_confirm_open);
    EXPECT_EQ(state.pad_now, 0) << "the answering press reached the game";
    ASSERT_TRUE(sample());
    EXPECT_EQ(state.pad_now, 0) << "held on, it is still the answer";
    host.player_words[0] = 0;
    ASSERT_TRUE(sample());
    host.player_words[0] = input::kButtonStart;
    ASSERT_TRUE(sample());
    EXPECT_EQ(state.pad_now, input::kButtonStart) << "a new press is the game's again";
    EXPECT_TRUE(loop.running);
  }
}

// Runs the same shortcut with a failing and a succeeding load: a failure must leave every seeded
// value as it was, a success resets them all.
TEST_F(EventPumpTest, ALoadStartsFromACentredScopeAStillMouseAndTheClockOfNow) {
  for (const bool loads : {false, true}) {
    SCOPED_TRACE(loads);
    state = {};
    host.load_succeeds = loads;
    state.scope_x = 10;
    state.mouse_buttons = 1;
    state.mouse_dx = 40;
    pump({key(SDL_SCANCODE_F2, kCtrl)});
    EXPECT_EQ(state.scope_x, loads ? kScopeHomeX : 10);
    EXPECT_EQ(state.mouse_buttons, loads ? 0 : 1);
    EXPECT_EQ(state.mouse_dx, loads ? 0 : 40);
    EXPECT_EQ(state.logic_clock_reset, loads);
    // The picker is never opened here, so a successful load sets this flag of the gate by itself.
    EXPECT_EQ(state.gate.suppress_after_picker, loads);
  }
}

TEST_F(EventPumpTest, SlotKeysWaitWhileTheOverlayIsOpen) {
  // Sets the pair as toggle_options would leave it, without sending the F1 that normally opens the
  // overlay.
  host.overlay_open = host.overlay_visible = true;
  pump({key(SDL_SCANCODE_F1, kCtrl), key(SDL_SCANCODE_F3, kCtrl)});
  EXPECT_THAT(host.saved_slots, IsEmpty());
  EXPECT_FALSE(state.slot_picker_open());
}

TEST_F(EventPumpTest, AltReturnLatchesStartUntilReturnIsReleased) {
  // The fake host does not derive pad words from keys, so the held Return and the Start it stands
  // for are set separately.
  host.keys = {SDL_SCANCODE_RETURN};
  host.player_words[0] = input::kButtonStart;
  pump({key(SDL_SCANCODE_RETURN, kAlt)});
  EXPECT_EQ(host.fullscreen_toggles, 1);
  ASSERT_TRUE(sample());
  EXPECT_EQ(state.pad_now, 0) << "the Return of Alt+Return reached the game as Start";

  // The player word stays at Start throughout; only the key's release changes, so the Start seen
  // at the end proves that the latch was lifted.
  host.keys.clear();
  pump({key_up(SDL_SCANCODE_RETURN)});
  host.keys = {SDL_SCANCODE_RETURN};
  ASSERT_TRUE(sample());
  EXPECT_EQ(state.pad_now, input::kButtonStart);
}

// Alt with a digit passes that digit on, 0 included; Alt+Shift+3 and a bare 1 ask for nothing.
TEST_F(EventPumpTest, WindowScaleKeys) {
  pump({key(SDL_SCANCODE_2, kAlt), key(SDL_SCANCODE_4, kAlt), key(SDL_SCANCODE_0, kAlt),
        key(SDL_SCANCODE_3, SDL_KMOD_LALT | SDL_KMOD_LSHIFT), key(SDL_SCANCODE_1)});
  EXPECT_THAT(host.window_scales, ElementsAre(2, 4, 0));
}

TEST_F(EventPumpTest, HotPlugDoesNotTurnHeldButtonsIntoPresses) {
  // A held on player one's new pad, B on player two's.
  host.player_words = {input::kButtonA, input::kButtonB, 0, 0, 0};
  SDL_Event added = of_type(SDL_EVENT_GAMEPAD_ADDED);
  added.gdevice.which = 7;
  pump({added});
  EXPECT_EQ(host.replugs, 1);
  ASSERT_TRUE(sample());
  // The plug hides only the edge. The held level still reaches the game, unlike after the picker,
  // where the button itself is withheld.
  EXPECT_EQ(state.pad_now, input::kButtonA);
  EXPECT_EQ(state.pad_edges, 0u) << "a held A became a press";
  // The state's players array starts with player two, so its index 0 answers to player_words[1].
  EXPECT_EQ(state.players[0].pressed, 0) << "a held B became a press";

  // Without the plug the same words are presses.
  FrameLoopState fresh;
  // A default state has no earlier words to compare with, so this control case shows that edges
  // are produced when no plug hides them.
  state = fresh;
  ASSERT_TRUE(sample());
  EXPECT_EQ(state.pad_edges, input::kButtonA);
  EXPECT_EQ(state.players[0].pressed, input::kButtonB);
}

TEST_F(EventPumpTest, ExitConfirmation) {
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    bool open;
    bool running;
  };
  const Case cases[] = {
      {"Escape opens it", {key(SDL_SCANCODE_ESCAPE)}, true, true},
      {"Escape again closes it", {key(SDL_SCANCODE_ESCAPE), key(SDL_SCANCODE_ESCAPE)}, false, true},
      {"Return on the highlighted no closes it",
       {key(SDL_SCANCODE_ESCAPE), key(SDL_SCANCODE_RETURN)},
       false,
       true},
      {"Left then Return says yes and ends the run",
       {key(SDL_SCANCODE_ESCAPE), key(SDL_SCANCODE_LEFT), key(SDL_SCANCODE_RETURN)},
       false,
       false},
      {"yes then Down is no again",
       {key(SDL_SCANCODE_ESCAPE), key(SDL_SCANCODE_UP), key(SDL_SCANCODE_DOWN),
        key(SDL_SCANCODE_SPACE)},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = {};
    loop.running = true;
    // The whole row goes through one pump, so a confirmation opened by one event must already
    // answer the next event of the same frame.
    pump(c.events);
    EXPECT_EQ(state.exit_confirm_open, c.open);
    EXPECT_EQ(loop.running, c.running);
    EXPECT_FALSE(loop.restart_requested);
  }
}

TEST_F(EventPumpTest, OptionsOverlayOpensInGameOnlyAndPausesAudio) {
  host.flow = 0;  // the pre-game menu is a menu already
  pump({key(SDL_SCANCODE_F1)});
  EXPECT_FALSE(host.overlay_open);
  // An overlay that did not open must not pause the audio either.
  EXPECT_THAT(host.audio_paused, IsEmpty());

  host.flow = 9;
  // Plants a press that is still pending, to show that opening the overlay discards it.
  state.pad_edges = input::kButtonA;
  pump({key(SDL_SCANCODE_F1)});
  EXPECT_TRUE(host.overlay_open);
  EXPECT_EQ(state.pad_edges, 0u);
  pump({key(SDL_SCANCODE_F1, SDL_KMOD_LSHIFT)});
  EXPECT_TRUE(host.overlay_open) << "Shift+F1 is not the overlay key";
  pump({key(SDL_SCANCODE_F1)});
  EXPECT_FALSE(host.overlay_open);
  EXPECT_THAT(host.audio_paused, ElementsAre(true, false));
}

TEST_F(EventPumpTest, ResetShortcutAndQuit) {
  pump({key(SDL_SCANCODE_R, SDL_KMOD_LCTRL | SDL_KMOD_LSHIFT), key(SDL_SCANCODE_F12, kCtrlAlt)});
  EXPECT_FALSE(loop.running);
  EXPECT_TRUE(loop.restart_requested);
  EXPECT_EQ(loop.start_map, "BOOT");
  EXPECT_FALSE(host.god) << "the pump went on after the reset";
  // The reset stopped the pump before the F12, which is still queued. Left there, it would switch
  // god mode on in the next batch and the second F12 would switch it off, failing the last check.
  SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);

  loop = {};
  loop.running = true;
  loop.restart_requested = false;
  pump({of_type(SDL_EVENT_QUIT), key(SDL_SCANCODE_F12, kCtrlAlt)});
  EXPECT_FALSE(loop.running);
  EXPECT_FALSE(loop.restart_requested);
  EXPECT_TRUE(host.god) << "a quit still drains the queue";
}

TEST_F(EventPumpTest, FocusLossLetsGoOfFingersAndBrowseKeys) {
  state.touch_fingers = {{1, input::kButtonA}};
  pump({key(SDL_SCANCODE_F7), of_type(SDL_EVENT_WINDOW_FOCUS_LOST)});
  // The single step that F7 asked for outlives the loss of focus, while whatever stands for
  // something held down is dropped.
  EXPECT_TRUE(state.step_back_pressed);
  EXPECT_EQ(state.browse_keys, 1) << "the direction stays, the held bit goes";
  EXPECT_TRUE(state.touch_fingers.empty());
  EXPECT_FALSE(state.has_focus);
}

TEST_F(EventPumpTest, SetupResetNeedsFiveSecondsOfLAndRInTheMenu) {
  host.flow = 0;
  // The reset is fed by sample_pad; the player words stay at zero.
  host.pad_word = input::kButtonL | input::kButtonR;
  const uint64_t start = now_ns;
  ASSERT_TRUE(sample());
  now_ns = start + 4'900'000'000;
  ASSERT_TRUE(sample());
  EXPECT_EQ(host.setup_resets, 0);
  EXPECT_TRUE(loop.running);
  // The hold counts from the first sample that saw both buttons, and the limit is inclusive: 4.9
  // seconds do nothing, exactly 5.0 fire.
  now_ns = start + 5'000'000'000;
  EXPECT_FALSE(sample());
  EXPECT_EQ(host.setup_resets, 1);
  EXPECT_FALSE(loop.running);
  EXPECT_TRUE(loop.restart_requested);
  EXPECT_EQ(loop.start_map, "BOOT");
}

}  // namespace
}  // namespace zorvane::app
