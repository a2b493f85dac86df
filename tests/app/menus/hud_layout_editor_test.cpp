// The HUD layout editor: which element the pointer is over, where a drag may put it, the buttons
// it hits, what it draws, and an APPLY whose save fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/menus/hud_layout_editor.h"
#include "app/menus/menu_painter.h"
#include "diagnostics/trace.h"
#include "tests/app/menus/menu_fixture.h"
#include "tests/support/file_io_faults.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

using menus_test::MenuFixture;

// Checks the HUD layout editor from pointer to saved file. Hit tests and drags are plain calls fed
// with small cases whose expected values come from each box's anchor. The drawing tests set the
// editor state in a MenuFixture, draw, and read single pixels or text back from the canvas. The
// apply tests save into a temporary folder and follow the editor state with the file: a successful
// save closes the editor, a failed one leaves it open with a notice.
struct HoverCase {
  const char* name;
  float x, y;
  bool ov = false;
  std::optional<uint8_t> element;
  render::HudLayout layout = {};
};

class HudHover : public ::testing::TestWithParam<HoverCase> {};

TEST_P(HudHover, TheSmallestBoxUnderThePointerWins) {
  const HoverCase& c = GetParam();
  EXPECT_EQ(hud_element_at(c.x, c.y, 256, c.ov, c.layout), c.element);
}

// The lives box is half open in x: it starts at 15 and 41 is already outside, so it covers 15..40.
// Each name becomes part of a test name, so GoogleTest needs them unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pointer, HudHover,
    ::testing::Values(
        HoverCase{.name = "lives_left_top_inclusive", .x = 15, .y = 16, .element = 0},
        HoverCase{.name = "lives_right_exclusive", .x = 41, .y = 16, .element = std::nullopt},
        HoverCase{.name = "ov_lives_moves", .x = 26, .y = 174, .ov = true, .element = 0},
        // The comms box (60..195, 164..211) overlaps the shield (20..67, 179..203).
        HoverCase{.name = "shield_over_comms", .x = 62, .y = 190, .element = 1},
        HoverCase{.name = "comms_alone", .x = 128, .y = 190, .element = 3},
        HoverCase{.name = "boss_health", .x = 200, .y = 20, .element = 4},
        HoverCase{.name = "nothing", .x = 128, .y = 100, .element = std::nullopt},
        // Moved by the profile to 90..137 x 169..193, wholly inside comms: the offset counts.
        HoverCase{.name = "moved_shield_over_comms",
                  .x = 100,
                  .y = 180,
                  .element = 1,
                  .layout = {.elements = {{{}, {.x = 70, .y = -10}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DragCase {
  const char* name;
  size_t element;
  // Where the drag asks the top left corner of the box to go, before rounding and clamping.
  float x, y;
  // Distance from the element's anchor, the form a profile stores, and not a canvas position.
  int16_t offset_x, offset_y;
  bool ov = false;
  int32_t width = 256;
};

class HudDrag : public ::testing::TestWithParam<DragCase> {};

// The shield, anchored at 20, 179 and dragged to 30.6, 170.4, lands on 31, 170, so its offset is
// 11, -9.
TEST_P(HudDrag, RoundsAndKeepsTheBoxOnTheCanvas) {
  const DragCase& c = GetParam();
  const render::HudOffset offset = hud_drag_offset(c.element, c.x, c.y, c.width, c.ov);
  EXPECT_EQ(offset.x, c.offset_x);
  EXPECT_EQ(offset.y, c.offset_y);
}

// A drag past an edge stops at that edge: lives, anchored at 15, 16, goes no further than -15,
// -16. Element 2 gets the same 20 to the right at widths 256 and 455, so its anchor moves with the
// right edge. With ov set, lives is anchored at x 26, so x 0 gives -26. NaN fails every ordered
// comparison and could pass through a plain clamp, so it must give 0.
INSTANTIATE_TEST_SUITE_P(Pointer, HudDrag,
                         ::testing::Values(DragCase{.name = "rounded",
                                                    .element = 1,
                                                    .x = 30.6f,
                                                    .y = 170.4f,
                                                    .offset_x = 11,
                                                    .offset_y = -9},
                                           DragCase{.name = "stops_at_left_and_top",
                                                    .element = 0,
                                                    .x = -40,
                                                    .y = -40,
                                                    .offset_x = -15,
                                                    .offset_y = -16},
                                           DragCase{.name = "stops_at_right_and_bottom",
                                                    .element = 2,
                                                    .x = 900,
                                                    .y = 900,
                                                    .offset_x = 20,
                                                    .offset_y = 20},
                                           DragCase{.name = "right_edge_of_a_wide_canvas",
                                                    .element = 2,
                                                    .x = 1000,
                                                    .y = 178,
                                                    .offset_x = 20,
                                                    .offset_y = 0,
                                                    .width = 455},
                                           DragCase{.name = "ov_lives_from_its_own_anchor",
                                                    .element = 0,
                                                    .x = 0,
                                                    .y = 300,
                                                    .offset_x = -26,
                                                    .offset_y = 40,
                                                    .ov = true},
                                           DragCase{.name = "not_a_number_stays",
                                                    .element = 3,
                                                    .x = NAN,
                                                    .y = 164,
                                                    .offset_x = 0,
                                                    .offset_y = 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The spans include both ends: RESET 8..82, CANCEL 90..165, APPLY 173..247, on rows 210..223.
// CANCEL is one pixel wider than the other two, and the pixel just past each right end hits
// nothing.
TEST(HudEditorButtons, HitTheirSpansOnTheBottomBand) {
  struct Case {
    float x, y;
    HudEditorButton button;
  };
  const Case cases[] = {
      {8, 215, HudEditorButton::kReset},   {7, 215, HudEditorButton::kNone},
      {82, 215, HudEditorButton::kReset},  {83, 215, HudEditorButton::kNone},
      {90, 210, HudEditorButton::kCancel}, {165, 223, HudEditorButton::kCancel},
      {166, 215, HudEditorButton::kNone},  {173, 215, HudEditorButton::kApply},
      {247, 215, HudEditorButton::kApply}, {248, 215, HudEditorButton::kNone},
      {100, 209, HudEditorButton::kNone},  {100, 224, HudEditorButton::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hud_editor_button_at(c.x, c.y, 256), c.button) << c.x << ", " << c.y;
  }
}

// With no drag under way, the brackets go to the element under the pointer, chosen as in the hover
// cases: shield before comms where both boxes overlap.
TEST(HudEditorDrawing, BracketsBandsAndTheHoveredButton) {
  MenuFixture f;
  f.hud_editor.active = true;
  f.hud_editor.pointer_x = 62;
  f.hud_editor.pointer_y = 190;  // the shield, over the comms box
  f.draw();
  // Shield box 20..67 x 179..203: brackets at (19, 178), (68, 178), (19, 204), (68, 204).
  EXPECT_EQ(f.at(19, 178), 126);
  // Each arm is five pixels long and lies one pixel outside the box: 19..23 along the top here, so
  // 24 is blank.
  EXPECT_EQ(f.at(23, 178), 126);
  EXPECT_EQ(f.at(24, 178), 0);
  EXPECT_EQ(f.at(19, 182), 126);
  EXPECT_EQ(f.at(64, 204), 126);
  EXPECT_EQ(f.at(68, 200), 126);
  EXPECT_EQ(f.at(59, 163), 0) << "no comms bracket";
  // Bands, no menu border.
  EXPECT_EQ(f.at(0, 0), 113);
  EXPECT_EQ(f.at(255, 10), 113);
  EXPECT_EQ(f.at(12, 20), 0);
  EXPECT_EQ(f.at(86, 215), 113) << "between two buttons";
  // The menu shows a value by its low four bits: 4 slate, 10 yellow, 14 white, any other (the
  // band's 113 among them) grey. The captions take one of the three, so the band cannot hide them.
  EXPECT_THAT((std::array{4, 10, 14}), ::testing::Contains(menu_colour::kCaption & 0x0F));
  EXPECT_TRUE(
      f.shows_text("Y RESET", 8 + (75 - f.width_of("Y RESET")) / 2, 211, menu_colour::kCaption));
  EXPECT_TRUE(
      f.shows_text("A APPLY", 173 + (75 - f.width_of("A APPLY")) / 2, 211, menu_colour::kCaption));
  // The header is three texts in a row, centred as one on x 128, with 16 left for the spaces
  // between them. The first text therefore starts half the total width before 128.
  const int32_t header =
      f.width_of("HUD LAYOUT") + f.width_of("ORIGINAL") + f.width_of("4 BY 3") + 16;
  EXPECT_TRUE(f.shows_text("HUD LAYOUT", 128 - header / 2, 2, 14));
}

// A drag takes the place of hover for the brackets: the pointer is far from the boss health box,
// yet the brackets stay on it because dragged is 4. The button outline still follows the pointer.
TEST(HudEditorDrawing, TheDraggedElementKeepsItsBracketsAndAHoveredButtonIsOutlined) {
  MenuFixture f;
  f.hud_editor.active = true;
  f.hud_editor.dragged = 4;
  f.hud_editor.pointer_x = 100;
  f.hud_editor.pointer_y = 215;  // over CANCEL
  f.draw();
  // Boss health box 61..241 x 17..26.
  EXPECT_EQ(f.at(60, 16), 126);
  EXPECT_EQ(f.at(242, 27), 126);
  EXPECT_EQ(f.at(90, 210), 126) << "CANCEL outline";
  EXPECT_EQ(f.at(165, 223), 126);
  EXPECT_EQ(f.at(8, 210), 113) << "RESET not outlined";
}

TEST(HudEditorDrawing, IsDrawnOnceInAGameRunWithoutTheMenu) {
  MenuFixture f;
  f.game.flow_state = simulation::GameFlowState::kLevel;
  f.hud_editor.active = true;
  // Filled with 5 so that an editor painting into the game's frame instead of the canvas would
  // show.
  f.game_frame.pixels.assign(f.game_frame.pixels.size(), 5);
  f.draw();
  EXPECT_EQ(f.at(0, 0), 113);
  EXPECT_EQ(f.game_frame.pixels[100], 5) << "the game behind the editor is left alone";
}

TEST(HudEditorApply, AFailedSaveKeepsTheEditorOpenAndSaysSo) {
  testing::TempFolder folder;
  HudEditorState state{.active = true, .dragged = 2};
  HudLayouts profiles{};
  // A value other than the default, so the comparison at the end cannot pass on a layout that was
  // never written or read.
  profiles[0].elements[1] = {5, -3};
  // Declared before the keeper, which is given a pointer to it: locals are destroyed in reverse
  // order, so the log outlives its user.
  StartupTrace log(folder.path());
  const auto path = folder.path() / "hud-layout.cfg";
  RejectedFileKeeper file(path, &log, "the layout is not saved");
  {
    testing::ScopedFileIo failing({.open_fails = true});
    EXPECT_FALSE(apply_hud_layout_editor(state, profiles, file, failing.io()));
  }
  EXPECT_TRUE(state.active);
  EXPECT_FALSE(state.dragged.has_value());
  EXPECT_EQ(state.notice, kHudLayoutSaveFailed);
  EXPECT_NE(testing::read_text(folder.path() / "startup.log").find("hud layout: could not save"),
            std::string::npos);

  MenuFixture f;
  f.hud_editor = state;
  f.draw();
  EXPECT_TRUE(f.shows_centred(std::string(kHudLayoutSaveFailed), 196, 14));

  EXPECT_TRUE(apply_hud_layout_editor(state, profiles, file));
  EXPECT_FALSE(state.active);
  EXPECT_TRUE(state.notice.empty());
  HudLayouts read{};
  ASSERT_TRUE(load_hud_layout(path, read));
  EXPECT_EQ(read, profiles);
}

// A file refused at the start is the user's all the same: the first APPLY keeps it beside the new
// one and says so; later ones replace only the layout file.
TEST(HudEditorApply, ARefusedFileIsKeptBeforeTheFirstApply) {
  testing::TempFolder folder;
  const auto path = folder.path() / "hud-layout.cfg";
  testing::write_text(path, "ZKV_HUD_LAYOUT damaged by hand\n");
  StartupTrace log(folder.path());
  RejectedFileKeeper file(path, &log, "the layout is not saved");
  HudLayouts profiles{};
  // The load has to go through the keeper, since this is how it learns that the file on disk was
  // refused.
  EXPECT_FALSE(
      file.load([&](const std::filesystem::path& p) { return load_hud_layout(p, profiles); }));
  profiles[3].elements[2] = {7, 1};
  HudEditorState state{.active = true};
  // Capture starts after the load, so the lines checked below come from the two applies alone.
  diagnostics::ScopedCapture errors;
  ASSERT_TRUE(apply_hud_layout_editor(state, profiles, file));
  state.active = true;
  ASSERT_TRUE(apply_hud_layout_editor(state, profiles, file));
  // Still the damaged text after two applies: a second copy would have replaced it with the layout
  // written by the first.
  EXPECT_EQ(testing::read_text(folder.path() / "hud-layout.cfg.rejected"),
            "ZKV_HUD_LAYOUT damaged by hand\n");
  HudLayouts read{};
  ASSERT_TRUE(load_hud_layout(path, read));
  EXPECT_EQ(read, profiles);
  const std::string said = "hud-layout.cfg was rejected; kept as hud-layout.cfg.rejected";
  // ElementsAre demands exactly one line, so the second apply must not repeat the warning.
  EXPECT_THAT(errors.lines(), ::testing::ElementsAre("warning: " + said));
  EXPECT_THAT(testing::read_text(folder.path() / "startup.log"), ::testing::HasSubstr(said));
}

}  // namespace
}  // namespace zorvane::app
