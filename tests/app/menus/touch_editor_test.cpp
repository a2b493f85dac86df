// The touch-layout editor: drags and pinches held inside the area, the button row, closing with
// and without saving, a save that fails, and the overlay's drawing.
#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/menus/touch_layout_editor.h"
#include "app/menus/touch_overlay.h"
#include "diagnostics/trace.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/support/file_io_faults.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

// Drives the touch-layout editor with finger and button calls, then checks the layout it changed,
// the file it wrote or the pixels of the overlay. The caller owns the live TouchLayoutConfig and
// hands it to the editor by reference, and the editor changes it in place while a gesture runs.
// Positions on the screen come from a TouchOverlayLayout computed out of that config, so it must
// be computed again to show a change. open() has to come first, because it starts the editing and
// sets the layout that a cancel returns to.
constexpr float kWidth = 1280.0f;
constexpr float kHeight = 720.0f;
constexpr TouchRect kWindow{0.0f, 0.0f, kWidth, kHeight};

TouchOverlayLayout layout_for(const TouchLayoutConfig& config) {
  return TouchOverlayLayout::make(kWidth, kHeight, kWindow, config);
}

TouchPoint centre(const TouchRect& r) {
  return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f};
}

// An editor already open on a default layout, with a file in a temporary folder. The order of the
// members matters: path needs folder, file needs path, and editor takes the address of file, which
// must outlive it.
struct EditorFixture {
  testing::TempFolder folder;
  std::filesystem::path path = folder.path() / "touch-layout.cfg";
  RejectedFileKeeper file{path, nullptr, "the layout is not saved"};
  TouchLayoutConfig live;
  TouchLayoutEditor editor{&file};
  EditorFixture() { editor.open(live); }
  // Computed afresh on each call, so it follows what the last gesture did to live.
  TouchOverlayLayout layout() const { return layout_for(live); }
};

TEST(TouchGesture, ADragStopsWithTheBoxAtTheAreaEdge) {
  EditorFixture f;
  const TouchPoint start = f.layout().dpad_centre;
  f.editor.finger_down(7, start, f.layout(), f.live);
  ASSERT_EQ(f.editor.gesture.group, TouchGroup::dpad);
  // 5000 pixels is far beyond the 1280 of the area, so the box must stop with its right edge at
  // 1280 whatever its width.
  f.editor.finger_motion(7, {start.x + 5000.0f, start.y}, f.layout(), f.live);
  const TouchRect box = touch_group_box(f.layout(), TouchGroup::dpad);
  EXPECT_NEAR(box.right, kWidth, 0.01f);
  // The stored placement must stop as well, not just the drawn box. Surplus kept in it would have
  // to be dragged back before the box moved again.
  const TouchGroupPlacement stopped = f.live[TouchGroup::dpad];
  f.editor.finger_motion(7, {start.x + 9000.0f, start.y}, f.layout(), f.live);
  EXPECT_EQ(f.live[TouchGroup::dpad], stopped);
}

TEST(TouchGesture, APinchToTwiceTheDistanceDoublesTheScale) {
  EditorFixture f;
  // A start other than 1 shows that the pinch multiplies the scale it began with: the fingers go
  // from 20 to 40 pixels apart, and 0.75 x 40 / 20 = 1.5.
  f.live[TouchGroup::l_button].scale = 0.75f;
  const TouchPoint l = centre(f.layout().l_rect);
  f.editor.finger_down(1, l, f.layout(), f.live);
  f.editor.finger_down(2, {l.x + 20.0f, l.y}, f.layout(), f.live);
  ASSERT_TRUE(f.editor.gesture.second_finger_down);
  f.editor.finger_motion(2, {l.x + 40.0f, l.y}, f.layout(), f.live);
  EXPECT_FLOAT_EQ(f.live[TouchGroup::l_button].scale, 1.5f);
}

TEST(TouchGesture, BothFingersOnOnePointKeepTheStartingScale) {
  EditorFixture f;
  const TouchPoint l = centre(f.layout().l_rect);
  f.editor.finger_down(1, l, f.layout(), f.live);
  f.editor.finger_down(2, l, f.layout(), f.live);
  // The distance is zero at the start and now, so a plain ratio would be 0 / 0. The scale must
  // stay a number, and stay at 1.
  f.editor.finger_motion(2, l, f.layout(), f.live);
  EXPECT_FLOAT_EQ(f.live[TouchGroup::l_button].scale, 1.0f);
}

TEST(TouchGesture, APinchLargerThanTheAreaKeepsTheCentreInside) {
  EditorFixture f;
  const TouchOverlayLayout before = f.layout();
  // The middle of the four buttons, taken across from A and Y and down from B and X.
  const TouchPoint face{(before.button_a.x + before.button_y.x) / 2.0f,
                        (before.button_b.y + before.button_x.y) / 2.0f};
  f.editor.finger_down(1, face, before, f.live);
  ASSERT_EQ(f.editor.gesture.group, TouchGroup::face_buttons);
  f.editor.finger_down(2, {face.x, face.y + 10.0f}, before, f.live);
  f.editor.finger_motion(2, {face.x, face.y + 100.0f}, before, f.live);
  // The distance grows from 10 to 100, and no upper limit cuts the scale of 10. A box that large
  // need not fit the area, so the checks below are on its centre and not on its edges.
  EXPECT_FLOAT_EQ(f.live[TouchGroup::face_buttons].scale, 10.0f);
  const TouchOverlayLayout after = f.layout();
  const TouchRect box = touch_group_box(after, TouchGroup::face_buttons);
  const TouchPoint c = centre(box);
  EXPECT_GE(c.y, 0.0f);
  EXPECT_LE(c.y, kHeight);
  EXPECT_GE(c.x, 0.0f);
  EXPECT_LE(c.x, kWidth);
}

TEST(TouchGesture, LiftingTheFirstFingerHandsTheDragToTheSecond) {
  EditorFixture f;
  const TouchPoint l = centre(f.layout().l_rect);
  f.editor.finger_down(1, l, f.layout(), f.live);
  f.editor.finger_down(2, {l.x + 30.0f, l.y}, f.layout(), f.live);
  // The finger that stays becomes the first one under its own id, 2, so its later motions go on as
  // a drag. Lifting it too ends the gesture and clears the group.
  f.editor.finger_up(1, f.live);
  EXPECT_TRUE(f.editor.gesture.first_finger_down);
  EXPECT_EQ(f.editor.gesture.first_finger_id, 2);
  EXPECT_FALSE(f.editor.gesture.second_finger_down);
  f.editor.finger_up(2, f.live);
  EXPECT_FALSE(f.editor.gesture.first_finger_down);
  EXPECT_FALSE(f.editor.gesture.group.has_value());
}

TEST(TouchEditorButtons, ResetDuringADragIsASecondFinger) {
  EditorFixture f;
  f.live[TouchGroup::r_button] = {0.1f, 0.0f, 1.2f};
  const TouchPoint reset = centre(touch_editor_buttons(f.layout()).reset);
  f.editor.finger_down(1, centre(f.layout().l_rect), f.layout(), f.live);
  // Finger 1 already holds the L button, so this touch joins its gesture although it lands on
  // RESET. The scale of 1.2 on the R button shows that no reset took place.
  EXPECT_EQ(f.editor.finger_down(2, reset, f.layout(), f.live), TouchEditorOutcome::kNone);
  EXPECT_TRUE(f.editor.gesture.second_finger_down);
  EXPECT_FLOAT_EQ(f.live[TouchGroup::r_button].scale, 1.2f);

  EditorFixture idle;
  idle.live.legacy = true;
  idle.live[TouchGroup::r_button].scale = 1.2f;
  // With no gesture running, the same point presses RESET. It was computed from the other
  // fixture's layout, and the button row is hit there all the same.
  EXPECT_EQ(idle.editor.finger_down(1, reset, idle.layout(), idle.live),
            TouchEditorOutcome::kReset);
  // A reset clears the legacy flag along with the placements, and it leaves the editor open.
  EXPECT_EQ(idle.live, TouchLayoutConfig{});
  EXPECT_TRUE(idle.editor.editing());
}

TEST(TouchEditorButtons, RowGeometry) {
  const TouchEditorButtonRow row = touch_editor_buttons(layout_for({}));
  // 1280 wide: bw = 100 (clamped), bh = 1.5 x 66.24; row centred, 8 pixels apart.
  EXPECT_FLOAT_EQ(row.reset.left, 640.0f - 158.0f);
  // Three buttons of 100 and two gaps of 8 make 316, so the row reaches 158 to either side of the
  // middle at 640, from 482 to 798.
  EXPECT_FLOAT_EQ(row.cancel.left, row.reset.right + 8.0f);
  EXPECT_FLOAT_EQ(row.apply.right, 640.0f + 158.0f);
  EXPECT_FLOAT_EQ(row.reset.top, 5.0f);
  EXPECT_NEAR(row.reset.bottom - row.reset.top, 99.36f, 0.001f);
  EXPECT_FLOAT_EQ(row.hint.left, 490.0f);
  // The buttons end at 5 + 99.36 = 104.36, and the hint starts 4 pixels below that.
  EXPECT_NEAR(row.hint.top, 99.36f + 9.0f, 0.001f);
}

TEST(TouchEditorClose, CancelRestoresApplySaves) {
  EditorFixture f;
  const TouchLayoutConfig opened = f.live;
  f.live[TouchGroup::dpad].x = 0.5f;
  // B puts back the layout as it was at open() and writes no file.
  EXPECT_EQ(f.editor.navigation(input::kButtonB, f.live), TouchEditorOutcome::kCancelled);
  EXPECT_EQ(f.live, opened);
  EXPECT_FALSE(f.editor.editing());
  EXPECT_FALSE(std::filesystem::exists(f.path));

  // The cancel closed the editor, so it must be opened again before the next edit.
  f.editor.open(f.live);
  f.live[TouchGroup::dpad].x = 0.25f;
  const TouchPoint apply = centre(touch_editor_buttons(f.layout()).apply);
  EXPECT_EQ(f.editor.finger_down(-1, apply, f.layout(), f.live), TouchEditorOutcome::kApplied);
  // Starts out as a default layout, so the D-pad's 0.25 can only have come from the file.
  TouchLayoutConfig read;
  ASSERT_TRUE(load_touch_layout(f.path, read));
  EXPECT_EQ(read, f.live);
}

TEST(TouchEditorClose, AFailedSaveKeepsTheEditorAndTheLayoutAndSaysSo) {
  testing::TempFolder folder;
  // The fault reaches the editor through the io given to its constructor. The log in the same
  // folder is still written, and the last check reads it.
  testing::ScopedFileIo failing({.open_fails = true});
  StartupTrace log(folder.path());
  TouchLayoutConfig live;
  RejectedFileKeeper file(folder.path() / "touch-layout.cfg", &log, "the layout is not saved");
  TouchLayoutEditor editor(&file, failing.io());
  editor.open(live);
  live[TouchGroup::start_button] = {0.2f, -0.1f, 1.4f};
  const TouchLayoutConfig edited = live;
  // A asks to apply. As the save fails, the editor stays open with the edits in place, so they are
  // not lost and can be applied again.
  EXPECT_EQ(editor.navigation(input::kButtonA, live), TouchEditorOutcome::kSaveFailed);
  EXPECT_TRUE(editor.editing());
  EXPECT_EQ(live, edited);
  EXPECT_EQ(editor.notice, kTouchLayoutSaveFailed);
  EXPECT_NE(testing::read_text(folder.path() / "startup.log").find("touch layout: could not save"),
            std::string::npos);
}

// A test run's editor has no file: APPLY takes the layout and writes nothing.
TEST(TouchEditorClose, WithoutAFileApplyTakesTheLayoutAndWritesNothing) {
  TouchLayoutConfig live;
  TouchLayoutEditor editor(nullptr);
  editor.open(live);
  live[TouchGroup::dpad].x = 0.25f;
  const TouchLayoutConfig edited = live;
  EXPECT_EQ(editor.navigation(input::kButtonA, live), TouchEditorOutcome::kApplied);
  EXPECT_FALSE(editor.editing());
  EXPECT_EQ(live, edited);
}

// A file refused at the start is the user's all the same: the first APPLY keeps it beside the new
// one and says so.
TEST(TouchEditorClose, ARefusedFileIsKeptBeforeTheFirstApply) {
  testing::TempFolder folder;
  const auto path = folder.path() / "touch-layout.cfg";
  testing::write_text(path, "ZKV_TOUCH_LAYOUT cut sh");
  StartupTrace log(folder.path());
  RejectedFileKeeper file(path, &log, "the layout is not saved");
  TouchLayoutConfig live;
  // The load goes through the keeper, so the keeper learns of the refusal and can set the file
  // aside at the first save.
  EXPECT_FALSE(
      file.load([&](const std::filesystem::path& p) { return load_touch_layout(p, live); }));
  TouchLayoutEditor editor(&file);
  editor.open(live);
  live[TouchGroup::dpad].x = 0.25f;
  // Begins after the load, so the single line expected below is the one that APPLY causes.
  diagnostics::ScopedCapture errors;
  EXPECT_EQ(editor.navigation(input::kButtonA, live), TouchEditorOutcome::kApplied);
  // The old contents must survive byte for byte, although the new layout now has the original
  // name.
  EXPECT_EQ(testing::read_text(folder.path() / "touch-layout.cfg.rejected"),
            "ZKV_TOUCH_LAYOUT cut sh");
  TouchLayoutConfig read;
  ASSERT_TRUE(load_touch_layout(path, read));
  EXPECT_EQ(read, live);
  const std::string said = "touch-layout.cfg was rejected; kept as touch-layout.cfg.rejected";
  EXPECT_THAT(errors.lines(), ::testing::ElementsAre("warning: " + said));
  EXPECT_NE(testing::read_text(folder.path() / "startup.log").find(said), std::string::npos);
}

// The overlay drawn by SDL's software renderer onto a black surface.
struct SoftwareTarget {
  // The renderer draws into this surface, so the surface is made first and destroyed last.
  SDL_Surface* surface = SDL_CreateSurface(1280, 720, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ~SoftwareTarget() {
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
  }
  SDL_Color at(int x, int y) const {
    // SDL queues drawing commands, and without the flush the surface could still hold the pixels
    // from before them.
    SDL_FlushRenderer(renderer);
    SDL_Color c{};
    SDL_ReadSurfacePixel(surface, x, y, &c.r, &c.g, &c.b, &c.a);
    return c;
  }
};

TEST(TouchOverlayDrawing, EditingShowsTheButtonsAndHighlightsOnlyASelectedGroup) {
  SoftwareTarget target;
  ASSERT_NE(target.renderer, nullptr) << SDL_GetError();
  // An unusual blend mode and scale, set so that the checks after drawing can tell whether the
  // overlay put them back. The pixels below are looked up at unscaled positions, so the overlay
  // must not draw at this scale.
  SDL_SetRenderDrawBlendMode(target.renderer, SDL_BLENDMODE_MOD);
  SDL_SetRenderScale(target.renderer, 2.0f, 2.0f);
  const TouchOverlayLayout layout = layout_for({});
  const TouchRect box = touch_group_box(layout, TouchGroup::dpad);
  // Three pixels to the left of the D-pad's box, halfway down, where the highlight's outline runs.
  const int hx = static_cast<int>(std::floor(box.left - 3.0f));
  const int hy = static_cast<int>(std::lround((box.top + box.bottom) / 2.0f));

  draw_touch_overlay(target.renderer, layout, true, std::nullopt);
  SDL_BlendMode blend{};
  float sx = 0, sy = 0;
  SDL_GetRenderDrawBlendMode(target.renderer, &blend);
  SDL_GetRenderScale(target.renderer, &sx, &sy);
  EXPECT_EQ(blend, SDL_BLENDMODE_MOD);
  EXPECT_EQ(sx, 2.0f);
  // The outline's column, wherever SDL rounds it to.
  const auto reddest = [&] {
    // Takes the pixel with the most red out of three neighbouring columns. If none has any, the
    // result stays black.
    SDL_Color best{};
    for (int x = hx - 1; x <= hx + 1; ++x) {
      const SDL_Color c = target.at(x, hy);
      if (c.r > best.r) best = c;
    }
    return best;
  };
  // This has to be checked before the second drawing, which goes over the same surface without
  // clearing it.
  EXPECT_LT(reddest().r, 100) << "no highlight";
  const TouchRect apply = touch_editor_buttons(layout).apply;
  // Ten pixels below the top corner, on the button's left edge.
  const SDL_Color outline =
      target.at(static_cast<int>(apply.left), static_cast<int>(apply.top + 10));
  EXPECT_GT(outline.g, 180) << "APPLY's green outline";
  EXPECT_LT(outline.r, 120);

  draw_touch_overlay(target.renderer, layout, true, TouchGroup::dpad);
  const SDL_Color lit = reddest();
  // Strong red and green with little blue: the highlight is yellow.
  EXPECT_GT(lit.r, 200);
  EXPECT_GT(lit.g, 180);
  EXPECT_LT(lit.b, 90);
}

}  // namespace
}  // namespace zorvane::app
