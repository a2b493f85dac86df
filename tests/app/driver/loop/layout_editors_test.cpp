// The HUD and touch layout editors driven by pushed SDL events through the event pump and by a
// tick's menu presses: dragging with the mouse and a finger, the button row, the clamp at the
// canvas edge, closing in place or by a new run, an APPLY that cannot save, and the row the
// options menu shows again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/driver/loop/event_pump.h"
#include "app/driver/loop/input_sampler.h"
#include "app/driver/loop/layout_editors.h"
#include "app/menus/hud_layout_editor.h"
#include "fake_editor_host.h"
#include "fake_loop_host.h"
#include "simulation/game/joypad_buttons.h"
#include "simulation/game/pregame_menu_order.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::FakeEditorHost;
using testing::kWindowHeight;
using testing::kWindowWidth;

// Drives the layout editors the way a player would, with SDL events pushed into the real queue or
// button presses handed to a tick's menu step. The events run through a fresh pump into the
// editors, which keep their progress in the shared loop state and write offsets straight into the
// fake host's profile. Tests then read that profile, the host's records of traces and returns, and
// the restart request. An editor has to be opened before events are pumped, and what the profile
// holds at that moment is what a cancel brings back.
SDL_Event mouse_button(float x, float y, bool down, SDL_MouseID which = 1) {
  SDL_Event event{};
  event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
  event.button.which = which;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.down = down;
  event.button.x = x;
  event.button.y = y;
  return event;
}
// The motion carries no button state, so a drag has to be remembered from the button-down event.
SDL_Event mouse_motion(float x, float y, SDL_MouseID which = 1) {
  SDL_Event event{};
  event.type = SDL_EVENT_MOUSE_MOTION;
  event.motion.which = which;
  event.motion.x = x;
  event.motion.y = y;
  return event;
}
// A finger at canvas pixel (x, y): SDL gives fingers in fractions of the window.
SDL_Event finger(SDL_EventType type, SDL_FingerID id, float x, float y) {
  SDL_Event event{};
  event.type = type;
  event.tfinger.fingerID = id;
  // A canvas pixel is two window pixels wide, so canvas x 25 is window x 50, then divided by the
  // window's width for SDL.
  event.tfinger.x = 2.0f * x / kWindowWidth;
  event.tfinger.y = 2.0f * y / kWindowHeight;
  return event;
}
// Just the scancode is filled in, not the keycode, so the key is recognised by its position.
SDL_Event escape() {
  SDL_Event event{};
  event.type = SDL_EVENT_KEY_DOWN;
  event.key.scancode = SDL_SCANCODE_ESCAPE;
  event.key.down = true;
  return event;
}

// Canvas pixels to window pixels for the mouse.
SDL_Event press_at(float x, float y) {
  return mouse_button(2.0f * x, 2.0f * y, true);
}
SDL_Event release_at(float x, float y) {
  return mouse_button(2.0f * x, 2.0f * y, false);
}
SDL_Event move_to(float x, float y) {
  return mouse_motion(2.0f * x, 2.0f * y);
}

// The editors are built from the other members and see later changes to them, so they are declared
// last: built after what they use and destroyed before it. Assigning a new value to state or
// editor_host inside a test keeps the same object, so the editors stay usable.
class LayoutEditorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    // Events left in the queue by start-up would otherwise be pumped along with the test's own.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    loop.running = true;
    loop.restart_requested = false;
    // An open overlay stands for the options menu lying over a running game, where an editor opens
    // and closes in place. Tests for the other route switch it off or set an editor-run flag.
    frame_host.overlay_open = frame_host.overlay_visible = true;
    // An apply writes a real file, so it goes to the temporary folder and not to a player's
    // layout.
    editor_host.touch_path = folder.path() / "touch-layout.cfg";
  }
  void TearDown() override { SDL_Quit(); }

  // Queues the whole batch before pumping, so the events are handled in order within one pump. The
  // loop copies each event because SDL_PushEvent wants a pointer to a non-const one. The pump is
  // new on each call, so a drag that spans two calls survives only through state.
  void pump(const std::vector<SDL_Event>& events) {
    for (SDL_Event event : events) ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
    EventPump pump(state, loop, frame_host, false);
    pump.set_layout_editors(&editors);
    pump.pump(0);
  }
  // Reads the host's current profile, which changes during a drag and not just on apply.
  render::HudOffset offset(size_t element) const {
    return editor_host.profiles[editor_host.profile].elements[element];
  }
  void expect_offset(size_t element, int16_t x, int16_t y) const {
    EXPECT_EQ(offset(element).x, x) << "element " << element;
    EXPECT_EQ(offset(element).y, y) << "element " << element;
  }

  testing::TempFolder folder;
  testing::FakeLoopHost frame_host;
  FakeEditorHost editor_host;
  FrameLoopState state;
  RestartState loop;
  LayoutEditors editors{state, loop, frame_host, editor_host};
};

TEST_F(LayoutEditorsTest, AMouseDragMovesTheElementAndStopsItAtTheCanvasEdge) {
  editors.open_hud();
  // The shield's box is (20, 179) 48 x 25; grabbed 5 pixels in.
  pump({press_at(25, 184), move_to(35, 174)});
  // The drag went from (25, 184) to (35, 174), which is +10 and -10. The grab point inside the box
  // is kept, so the box does not jump to put its corner under the pointer.
  EXPECT_EQ(state.hud_editor.view.dragged, std::optional<uint8_t>(1));
  expect_offset(1, 10, -10);
  pump({move_to(-400, 900)});
  expect_offset(1, -20, 20);  // the box's left edge at 0, its bottom at 224
  // After the release a further motion must leave the element where it was, and the editor itself
  // stays open.
  pump({release_at(5, 220), move_to(100, 100)});
  EXPECT_FALSE(state.hud_editor.dragging());
  expect_offset(1, -20, 20);
  EXPECT_TRUE(state.hud_editor.active());
}

// With ov set, element 0 of profile 6 is measured from (26, 174). The clamp gives -26 and 40, so
// the top ends at 214 and the box is 10 pixels high; clamping from another anchor would give other
// numbers.
TEST_F(LayoutEditorsTest, TheOvLivesBoxMovesFromItsOwnAnchor) {
  editor_host.ov = true;
  editor_host.profile = 6;
  editors.open_hud();
  pump({press_at(30, 178), move_to(-100, 500)});
  expect_offset(0, -26, 40);  // from (26, 174): left edge 0, bottom 224
}

TEST_F(LayoutEditorsTest, MiceMadeUpFromTouchesNeverMoveAnElement) {
  editors.open_hud();
  // SDL can make mouse events out of touches, and those would move an element a second time beside
  // the finger events. Window (50, 368) is canvas (25, 184), a point on the shield, so a real
  // mouse there would start a drag.
  pump({mouse_button(50, 368, true, SDL_TOUCH_MOUSEID), mouse_motion(90, 300, SDL_TOUCH_MOUSEID)});
  EXPECT_FALSE(state.hud_editor.dragging());
  expect_offset(1, 0, 0);
}

TEST_F(LayoutEditorsTest, OnlyTheFirstFingerDrags) {
  editors.open_hud();
  // Finger 7 owns the drag, so its move of +2, -4 counts, while finger 8 neither takes over nor
  // moves anything.
  pump({finger(SDL_EVENT_FINGER_DOWN, 7, 25, 184), finger(SDL_EVENT_FINGER_DOWN, 8, 150, 20),
        finger(SDL_EVENT_FINGER_MOTION, 8, 160, 30), finger(SDL_EVENT_FINGER_MOTION, 7, 27, 180)});
  EXPECT_EQ(state.hud_editor.view.dragged, std::optional<uint8_t>(1));
  expect_offset(1, 2, -4);
  expect_offset(4, 0, 0);
  // Lifting the other finger must not end the drag; lifting finger 7 does, and it also frees the
  // place for the next finger.
  pump({finger(SDL_EVENT_FINGER_UP, 8, 0, 0)});
  EXPECT_TRUE(state.hud_editor.dragging());
  pump({finger(SDL_EVENT_FINGER_UP, 7, 0, 0)});
  EXPECT_FALSE(state.hud_editor.dragging());
  EXPECT_FALSE(state.hud_editor.finger_tracked);
}

TEST_F(LayoutEditorsTest, TheButtonRow) {
  struct Case {
    const char* name;
    float x;
    bool open_after;
    int16_t shield_x;  // the dragged shield was at 10
    std::vector<std::string> traces;
  };
  // The buttons are placed from the canvas centre at x 128, so these presses land at 8, 83, 165
  // and 247. The one at 83 hits no button and changes nothing.
  const Case cases[] = {
      {.name = "RESET", .x = 128 - 120, .open_after = true, .shield_x = 0, .traces = {}},
      {.name = "past RESET", .x = 128 - 45, .open_after = true, .shield_x = 10, .traces = {}},
      {.name = "CANCEL",
       .x = 128 + 37,
       .open_after = false,
       .shield_x = 3,
       .traces = {"HUD cancel"}},
      {.name = "APPLY",
       .x = 128 + 119,
       .open_after = false,
       .shield_x = 10,
       .traces = {"HUD apply"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host empties the traces and returns of the case before, but it also loses the file
    // path, which has to be set again.
    editor_host = {};
    editor_host.touch_path = folder.path() / "touch-layout.cfg";
    // The shield is already at 3 when the editor opens, and the drag from 30 to 37 takes it to 10.
    // That keeps the three results apart: 0 after RESET, 3 after CANCEL, 10 after APPLY or no
    // button.
    editor_host.profiles[0].elements[1] = {3, 0};
    state = {};
    editors.open_hud();
    pump({press_at(30, 184), move_to(37, 184), release_at(37, 184), press_at(c.x, 215)});
    EXPECT_EQ(state.hud_editor.active(), c.open_after);
    EXPECT_EQ(offset(1).x, c.shield_x);
    EXPECT_EQ(editor_host.traces, c.traces);
    // Closing arms the pad gate, so a button still held from the editor does not reach the game
    // until it is released.
    EXPECT_EQ(state.gate.suppress_after_editor, !c.open_after);
    if (!c.open_after) {
      EXPECT_THAT(editor_host.returns, ElementsAre(kHudEditorRow));
    }
    EXPECT_TRUE(loop.running);
  }
}

TEST_F(LayoutEditorsTest, AnApplyThatCannotSaveKeepsTheEditorAndTheLayout) {
  editor_host.save_works = false;
  editors.open_hud();
  // The press at x 208 is on APPLY. The save is tried once and fails, and the drag of 10 stays in
  // the profile so the player's work is not lost.
  pump({press_at(25, 184), move_to(35, 184), release_at(35, 184), press_at(128 + 80, 215)});
  EXPECT_EQ(editor_host.saves, 1);
  EXPECT_TRUE(state.hud_editor.active());
  EXPECT_EQ(state.hud_editor.view.notice, kHudLayoutSaveFailed);
  expect_offset(1, 10, 0);
  // Neither the trace nor the return to the options row may happen before a save has worked.
  EXPECT_THAT(editor_host.traces, IsEmpty());
  EXPECT_THAT(editor_host.returns, IsEmpty());
  EXPECT_FALSE(state.gate.suppress_after_editor);
  // Once the file can be written again, the same press saves and closes.
  editor_host.save_works = true;
  pump({press_at(128 + 80, 215)});
  EXPECT_FALSE(state.hud_editor.active());
  EXPECT_TRUE(state.hud_editor.view.notice.empty());
}

TEST_F(LayoutEditorsTest, EscapeCancelsTheEditorNotTheGame) {
  editor_host.profiles[0].elements[3] = {4, -4};
  editors.open_hud();
  // Escape arrives in the middle of a drag, with no release before it. The cancel has to end the
  // drag and put back the offset from before opening, and the key must not also open the exit
  // question.
  pump({press_at(128, 190), move_to(100, 150), escape()});
  EXPECT_FALSE(state.hud_editor.active());
  EXPECT_FALSE(state.exit_confirm_open);
  expect_offset(3, 4, -4);
  EXPECT_THAT(editor_host.traces, ElementsAre("HUD cancel"));
}

TEST_F(LayoutEditorsTest, FocusLossDropsTheDrag) {
  editors.open_hud();
  SDL_Event focus{};
  focus.type = SDL_EVENT_WINDOW_FOCUS_LOST;
  // The motion comes from the same finger after focus is lost. Had the drag survived, the shield
  // would be at 35, -34.
  pump({finger(SDL_EVENT_FINGER_DOWN, 3, 25, 184), focus,
        finger(SDL_EVENT_FINGER_MOTION, 3, 60, 150)});
  EXPECT_FALSE(state.hud_editor.dragging());
  expect_offset(1, 0, 0);
}

TEST_F(LayoutEditorsTest, TheTickMenuButtons) {
  struct Case {
    uint16_t presses;
    bool open_after;
    int16_t shield_x;
  };
  // Y resets, B cancels back to 5, A and Start both apply, and Up does nothing.
  const Case cases[] = {
      {input::kButtonY, true, 0},      {input::kButtonB, false, 5}, {input::kButtonA, false, 9},
      {input::kButtonStart, false, 9}, {input::kButtonUp, true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.presses);
    // Set before opening, so 5 is the value a cancel restores.
    editor_host.profiles[0].elements[1] = {5, 0};
    state = {};
    editors.open_hud();
    // Written after opening, this takes the place of a drag to 9.
    editor_host.profiles[0].elements[1] = {9, 0};
    state.menu_presses = c.presses;
    // The editor claims the tick's presses even when a button means nothing to it, as with Up, so
    // the menu behind it does not act on them.
    EXPECT_TRUE(editors.menu_step(c.presses));
    EXPECT_EQ(state.menu_presses, 0);
    EXPECT_EQ(state.hud_editor.active(), c.open_after);
    EXPECT_EQ(offset(1).x, c.shield_x);
  }
  state = {};
  // With no editor open the step reports false, leaving the press to others.
  EXPECT_FALSE(editors.menu_step(input::kButtonA));
}

TEST_F(LayoutEditorsTest, ThePressThatOpenedTheEditorIsNotOneOfItsButtons) {
  state.menu_presses = input::kButtonA;
  // Opening has to use up the press. The step below reads menu_presses after this call, and an A
  // still in it would be taken as APPLY and close the editor at once.
  editors.open_hud_from_options();
  ASSERT_TRUE(editors.menu_step(state.menu_presses));
  EXPECT_TRUE(state.hud_editor.active());

  // A run made for the editor starts while A is still held: the held A is where the edges
  // start from.
  state = {};
  frame_host.navigation = input::kButtonA;
  state.hud_editor_run = true;
  editors.open_hud();
  // A is down on the very first sample, yet it gives no press, because opening the editor in its
  // own run takes the buttons already held as the starting point.
  ASSERT_TRUE(sample_input(state, loop, frame_host, {}, 0));
  EXPECT_EQ(state.menu_presses, 0);
  ASSERT_TRUE(editors.menu_step(state.menu_presses));
  EXPECT_TRUE(state.hud_editor.active());
  EXPECT_TRUE(loop.running);
  frame_host.navigation = 0;
  state = {};
  // B is the cancel button, so a leftover B would close the touch editor on its first step.
  state.menu_presses = input::kButtonB;
  editors.open_touch(kTouchControlsRow);
  ASSERT_TRUE(editors.menu_step(state.menu_presses));
  EXPECT_TRUE(state.touch_editor.active());
}

TEST_F(LayoutEditorsTest, ClosingInAnEditorRunStartsTheNextRunAtTheEditorsRow) {
  state.hud_editor_run = true;
  editors.open_hud();
  // In a run made for the editor there is no menu to return to in place, so APPLY ends the run and
  // asks for a new one that starts at BOOT and goes to the editor's row.
  pump({press_at(128 + 80, 215)});
  EXPECT_FALSE(loop.running);
  EXPECT_TRUE(loop.restart_requested);
  EXPECT_EQ(loop.start_map, "BOOT");
  EXPECT_TRUE(loop.return_to_options);
  EXPECT_EQ(loop.return_to_options_row, kHudEditorRow);
  // The flag must be off in the request, or the next run would open the editor again.
  EXPECT_FALSE(loop.hud_editor_run);
  EXPECT_THAT(editor_host.traces, IsEmpty());
}

TEST_F(LayoutEditorsTest, TheHudRowOpensInPlaceOverTheGameAndInANewRunFromTheMenu) {
  // Pulled inside the canvas first, as a drag would.
  editor_host.profiles[0].elements[4] = {50, -40};
  editors.open_hud_from_options();
  EXPECT_TRUE(state.hud_editor.active());
  expect_offset(4, 14, -17);
  // The saved copy is taken after the pull, so a cancel restores 14 and not the 50 that lay
  // outside the canvas.
  EXPECT_EQ(state.hud_editor.saved_profile.elements[4].x, 14);
  EXPECT_THAT(editor_host.traces, ElementsAre("HUD open"));
  EXPECT_TRUE(loop.running);

  state = {};
  // With no overlay there is no game to edit over, so the same call requests a run in LEVEL1_1
  // marked as an editor run and opens nothing yet.
  frame_host.overlay_open = frame_host.overlay_visible = false;
  frame_host.flow = 0;
  editors.open_hud_from_options();
  EXPECT_FALSE(state.hud_editor.active());
  EXPECT_FALSE(loop.running);
  EXPECT_TRUE(loop.restart_requested);
  EXPECT_TRUE(loop.hud_editor_run);
  EXPECT_EQ(loop.start_map, "LEVEL1_1");
}

TEST(TouchEditorReturnRow, IsARowTheOptionsPageShows) {
  // Looks the row up in the menu's own order list, so the test follows the menu if its rows
  // change.
  const auto shown = [](uint8_t row) {
    const auto& order = simulation::options_menu_order;
    return std::find(order.begin(), order.end(), row) != order.end();
  };
  EXPECT_TRUE(shown(kTouchControlsRow));
  EXPECT_TRUE(shown(kHudEditorRow));
  EXPECT_FALSE(shown(13));
  // Row 13 is not in the order list, so the touch controls row takes its place. A row that needs
  // no replacing, such as 8, comes back unchanged.
  EXPECT_EQ(touch_editor_return_row(13), kTouchControlsRow);
  EXPECT_EQ(touch_editor_return_row(200), kTouchControlsRow);
  EXPECT_EQ(touch_editor_return_row(kTouchControlsRow), kTouchControlsRow);
  EXPECT_EQ(touch_editor_return_row(8), 8);
}

TEST_F(LayoutEditorsTest, ClosingTheTouchEditorRunReturnsToAShownRow) {
  state.touch_editor_run = true;
  // The editor is opened from row 13, which the options page does not show, so the restart request
  // must name the touch controls row instead.
  editors.open_touch(13);
  ASSERT_TRUE(state.touch_editor.active());
  pump({escape()});
  EXPECT_FALSE(state.touch_editor.active());
  EXPECT_FALSE(state.exit_confirm_open);
  EXPECT_TRUE(loop.return_to_options);
  EXPECT_EQ(loop.return_to_options_row, kTouchControlsRow);
  EXPECT_EQ(loop.start_map, "BOOT");
  EXPECT_FALSE(loop.running);
  EXPECT_TRUE(state.gate.suppress_after_editor);
}

TEST_F(LayoutEditorsTest, AFingerDragsATouchGroupAndApplyOverTheGameReturnsInPlace) {
  editors.open_touch(kTouchControlsRow);
  // Taken before the drag, since moving the group would move its centre too.
  const TouchOverlayLayout layout = editor_host.touch_layout();
  const TouchPoint at = layout.dpad_centre;
  // Fingers in canvas pixels are half the window's.
  pump({finger(SDL_EVENT_FINGER_DOWN, 5, at.x / 2, at.y / 2),
        finger(SDL_EVENT_FINGER_MOTION, 5, at.x / 2 + 10, at.y / 2)});
  // The finger moves sideways only, so y must stay exactly 0, while x is just checked for its
  // direction.
  EXPECT_GT(editor_host.touch[TouchGroup::dpad].x, 0.0f);
  EXPECT_EQ(editor_host.touch[TouchGroup::dpad].y, 0.0f);
  // A copy from before APPLY, to show that applying saves the layout without altering it.
  const TouchLayoutConfig edited = editor_host.touch;
  pump({finger(SDL_EVENT_FINGER_UP, 5, 0, 0)});
  EXPECT_TRUE(editors.menu_step(input::kButtonA));
  EXPECT_FALSE(state.touch_editor.active());
  EXPECT_EQ(editor_host.touch, edited);
  EXPECT_TRUE(std::filesystem::exists(editor_host.touch_path));
  EXPECT_THAT(editor_host.traces, ElementsAre("TOUCH apply"));
  EXPECT_THAT(editor_host.returns, ElementsAre(kTouchControlsRow));
  EXPECT_TRUE(loop.running);
}

TEST_F(LayoutEditorsTest, TheRequestedRowIsShownOnceTheMenuShows) {
  loop.return_to_options = true;
  loop.return_to_options_row = kHudEditorRow;
  // While the menu is not showing, the request has to wait and not be lost.
  return_to_requested_options_row(loop, editor_host, false);
  EXPECT_THAT(editor_host.returns, IsEmpty());
  return_to_requested_options_row(loop, editor_host, true);
  // The first call with the menu showing clears the request, so this second one adds no return.
  // Without that the row would be forced back on each frame.
  return_to_requested_options_row(loop, editor_host, true);
  EXPECT_THAT(editor_host.returns, ElementsAre(kHudEditorRow));
  EXPECT_FALSE(loop.return_to_options);
}

}  // namespace
}  // namespace zorvane::app
