// The list pages: each row's label and value for the settings that decide it, where the rows
// sit, the scrolling and the GPU-only tags.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/menus/menu_pages.h"
#include "tests/app/menus/menu_fixture.h"

namespace zorvane::app {
namespace {

using menus_test::MenuFixture;
using simulation::PregamePage;

// Checks the list pages of the menu in two ways. Each ListRows case changes a fresh MenuFixture,
// asks list_row_text for one row and compares the two strings, which covers how settings, renderer
// and window abilities combine into a value. The ListPages tests draw and then read the canvas for
// positions, colours, scroll arrows and panel width. A row number is an id and not a place on the
// page: START GAME is row 15 but the 13th drawn, so positions are worked out separately.
struct RowCase {
  const char* name;
  PregamePage page = PregamePage::kMain;
  uint8_t row = 0;
  // Runs before the draw and the text lookup; the default changes nothing, so such a case checks
  // the fixture's starting settings.
  std::function<void(MenuFixture&)> set = [](MenuFixture&) {};
  const char* label = "";
  const char* value = "";
};

class ListRows : public ::testing::TestWithParam<RowCase> {};

// Each setting drawn as its row: the label at the label column, the value at the value edge,
// both in the unselected colour; the cursor sits on the first row of the page.
TEST_P(ListRows, DrawTheirLabelAndValue) {
  const RowCase& c = GetParam();
  MenuFixture f;
  f.game.pregame_page = c.page;
  c.set(f);
  f.draw();
  // list_row_text takes a whole MenuFrame, so one is put together from the fixture's parts. Both
  // game and context.simulation are f.game, so the row reads the settings the case changed.
  const MenuFrame frame{.context = {.simulation = f.game,
                                    .canvas = f.canvas,
                                    .game_frame = f.game_frame,
                                    .hud_editor = f.hud_editor,
                                    .remap = f.remap,
                                    .text = f.text,
                                    .hud_layouts = f.hud_layouts,
                                    .bindings = f.bindings,
                                    .window = f.window,
                                    .updates = f.updates},
                        .game = f.game,
                        .painter = {.canvas = f.canvas, .text = f.text},
                        .renderer_name = renderer_display_name(f.game, f.text, 204)};
  const RowText text = list_row_text(frame, c.row);
  EXPECT_EQ(text.label, c.label);
  EXPECT_EQ(text.value, c.value);
}

// Stored numbers and shown text differ: render scale 9 reads 10X, a 2D filter of 9 is out of range
// and reads OFF, and a 2 shifted up by 24 bits reads MEDIUM for lens ghosts. One id can carry two
// labels: row 29 is ENHANCED SHADOWS with the software renderer and RAY TRACING otherwise, and row
// 15 turns from START GAME to RESUME once runtime_options_toggled is set. Row 19 has no entry on
// the main page, so both strings are empty.
const RowCase kRows[] = {
    {.name = "experience", .row = 0, .label = "EXPERIENCE", .value = "ORIGINAL"},
    {.name = "experience_ov",
     .row = 0,
     .set = [](MenuFixture& f) { f.game.experience = simulation::Experience::kOv; },
     .label = "EXPERIENCE",
     .value = "ZORVANE OV"},
    {.name = "experience_locked_in_game",
     .row = 0,
     .set = [](MenuFixture& f) { f.game.runtime_options_toggled = true; },
     .label = "EXPERIENCE",
     .value = "LOCKED"},
    {.name = "pace_unlocked",
     .row = 1,
     .set = [](MenuFixture& f) { f.game.timing_mode = simulation::TimingMode::kUnlocked; },
     .label = "PACE/SPEED",
     .value = "UNLOCKED 20 HZ"},
    {.name = "render_fps", .row = 2, .label = "RENDER FPS", .value = "60 FPS"},
    {.name = "display_ultra",
     .row = 3,
     .set = [](MenuFixture& f) { f.game.display_mode = simulation::DisplayMode::kUltra21By9; },
     .label = "DISPLAY",
     .value = "21 BY 9 ULTRA"},
    {.name = "renderer_software",
     .row = 4,
     .set = [](MenuFixture& f) { f.game.renderer_mode = simulation::RendererMode::kSoftware; },
     .label = "RENDERER",
     .value = "SOFTWARE"},
    {.name = "msu_missing",
     .row = 5,
     .set = [](MenuFixture& f) { f.game.msu1_available = false; },
     .label = "MSU-1 MUSIC",
     .value = "NOT FOUND"},
    {.name = "start_game", .row = 15, .label = "START GAME"},
    {.name = "resume",
     .row = 15,
     .set = [](MenuFixture& f) { f.game.runtime_options_toggled = true; },
     .label = "RESUME"},
    {.name = "filter_out_of_range_reads_off",
     .page = PregamePage::kTwoDOptions,
     .row = 8,
     .set = [](MenuFixture& f) { f.game.two_d_filter = simulation::TwoDFilterMode{9}; },
     .label = "2D FILTER",
     .value = "OFF"},
    {.name = "ground_material",
     .page = PregamePage::kTwoDOptions,
     .row = 37,
     .set = [](MenuFixture& f) { f.game.environment[1] = 9; },
     .label = "GROUND MATERIAL",
     .value = "BUBBLING LAVA"},
    {.name = "world_effect",
     .page = PregamePage::kTwoDOptions,
     .row = 13,
     .set = [](MenuFixture& f) { f.game.world_effect = 8; },
     .label = "2D COLOR / STYLE",
     .value = "SEPIA"},
    {.name = "intensity",
     .page = PregamePage::kTwoDOptions,
     .row = 24,
     .set = [](MenuFixture& f) { f.game.world_effect_intensity = 35; },
     .label = "WORLD EFFECT INTENSITY",
     .value = "35%"},
    {.name = "aa_quality_needs_gpu",
     .page = PregamePage::kThreeDOptions,
     .row = 7,
     .set = [](MenuFixture& f) { f.game.aa_type = 5; },
     .label = "AA QUALITY",
     .value = "GPU REQUIRED"},
    {.name = "taa_needs_mono",
     .page = PregamePage::kThreeDOptions,
     .row = 7,
     .set =
         [](MenuFixture& f) {
           // native_gpu is set here, so the stereo output is what blocks this AA type; the case
           // above leaves it unset and gets GPU REQUIRED.
           f.game.aa_type = 4;
           f.game.stereo_output = 2;
           f.window.native_gpu = true;
         },
     .label = "AA QUALITY",
     .value = "MONO REQUIRED"},
    {.name = "upscale_tenfold",
     .page = PregamePage::kThreeDOptions,
     .row = 9,
     .set = [](MenuFixture& f) { f.game.render_scale = simulation::RenderScale{9}; },
     .label = "RENDER UPSCALE",
     .value = "10X"},
    {.name = "fsr1_without_native_gpu",
     .page = PregamePage::kThreeDOptions,
     .row = 30,
     .set =
         [](MenuFixture& f) {
           f.game.upscaler_flag = true;
           f.game.fsr1_mode = 2;
         },
     .label = "FSR1",
     .value = "UNAVAILABLE"},
    {.name = "fsr1_native",
     .page = PregamePage::kThreeDOptions,
     .row = 30,
     .set =
         [](MenuFixture& f) {
           // Same settings as the case before plus native_gpu, which alone turns UNAVAILABLE into
           // QUALITY.
           f.game.upscaler_flag = true;
           f.game.fsr1_mode = 2;
           f.window.native_gpu = true;
         },
     .label = "FSR1",
     .value = "QUALITY"},
    {.name = "dlss_software",
     .page = PregamePage::kThreeDOptions,
     .row = 78,
     .set =
         [](MenuFixture& f) {
           f.game.dlss45_mode = 1;
           f.game.renderer_mode = simulation::RendererMode::kSoftware;
         },
     .label = "DLSS 4.5",
     .value = "GPU REQUIRED"},
    {.name = "hipoly_needs_modern",
     .page = PregamePage::kThreeDOptions,
     .row = 80,
     .label = "HIGH POLY ZEPHYLS",
     .value = "MODERN ONLY"},
    {.name = "material_inactive",
     .page = PregamePage::kThreeDOptions,
     .row = 35,
     .set = [](MenuFixture& f) { f.game.material_effect = 28; },
     .label = "3D MATERIAL - INACTIVE",
     .value = "MIRROR"},
    {.name = "shadows_software",
     .page = PregamePage::kGlobalEnhancements,
     .row = 29,
     .set = [](MenuFixture& f) { f.game.renderer_mode = simulation::RendererMode::kSoftware; },
     .label = "ENHANCED SHADOWS",
     .value = "OFF"},
    {.name = "ray_tracing_without_hardware",
     .page = PregamePage::kGlobalEnhancements,
     .row = 29,
     .label = "RAY TRACING",
     .value = "UNAVAILABLE"},
    {.name = "caustics_need_hw_rt",
     .page = PregamePage::kGlobalEnhancements,
     .row = 71,
     .label = "WATER CAUSTICS",
     .value = "NEEDS HW RT"},
    {.name = "reflections_rt_off",
     .page = PregamePage::kGlobalEnhancements,
     .row = 32,
     .set = [](MenuFixture& f) { f.window.hardware_ray_tracing = true; },
     .label = "REFLECTIVE SURFACES",
     .value = "RT OFF"},
    {.name = "reflections_software_above_three",
     .page = PregamePage::kGlobalEnhancements,
     .row = 32,
     .set =
         [](MenuFixture& f) {
           // The software renderer cannot offer this level, so the row says UNAVAILABLE instead of
           // naming it.
           f.game.renderer_mode = simulation::RendererMode::kSoftware;
           f.game.reflective_surfaces = 4;
         },
     .label = "REFLECTIVE SURFACES",
     .value = "UNAVAILABLE"},
    {.name = "motion_blur_gpu_only",
     .page = PregamePage::kGlobalEnhancements,
     .row = 77,
     .set =
         [](MenuFixture& f) {
           f.game.motion_blur = 2;
           f.game.renderer_mode = simulation::RendererMode::kSoftware;
         },
     .label = "MOTION BLUR",
     .value = "GPU ONLY"},
    {.name = "depth_of_field_bits",
     .page = PregamePage::kGlobalEnhancements,
     .row = 66,
     .set = [](MenuFixture& f) { f.game.depth_enhancements = 0b1101; },
     .label = "DEPTH OF FIELD",
     .value = "HIGH"},
    {.name = "lens_ghosts_bits",
     .page = PregamePage::kGlobalEnhancements,
     .row = 60,
     .set = [](MenuFixture& f) { f.game.global_enhancements = 2u << 24; },
     .label = "LENS GHOSTS",
     .value = "MEDIUM"},
    {.name = "no_row", .row = 19},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, ListRows, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Counting from 0, row n is drawn at y 28 + 14n, so the 13th lands at 28 + 14 * 12 = 196. The
// selected row is drawn in colour 14 and the others in 7.
TEST(ListPages, MainPageRowsStepFourteenFromTwentyEight) {
  MenuFixture f;
  f.game.pregame_row = 15;
  f.draw();
  EXPECT_TRUE(f.shows_centred("ZORVANE ENHANCED", 5, 14));
  EXPECT_TRUE(f.shows_label("EXPERIENCE", 28, 7));
  EXPECT_TRUE(f.shows_value("ORIGINAL", 28, 7));
  // START GAME is the 13th row and selected.
  EXPECT_TRUE(f.shows_label("START GAME", 28 + 14 * 12, 14));
  EXPECT_EQ(f.at(20, 28 + 14 * 12 + 5), 126) << "cursor marker";
  // The marker narrows to a point at y 201; the blank pixel one row higher tells a point from a
  // block.
  EXPECT_EQ(f.at(24, 28 + 14 * 12 + 5), 126) << "cursor marker tip";
  EXPECT_EQ(f.at(24, 28 + 14 * 12 + 4), 0);
  // Panel border.
  EXPECT_EQ(f.at(12, 20), 116);
  EXPECT_EQ(f.at(243, 222), 116);
  EXPECT_EQ(f.panel_left, 12);
  EXPECT_EQ(f.panel_right, 243);
}

// With the cursor on row 3 the title line at y 5 holds the outline's caption instead, and the
// outline reaches the outermost pixels, from 0, 0 to 255, 223.
TEST(ListPages, TheCursorOnDisplayOutlinesTheGameArea) {
  MenuFixture f;
  f.game.pregame_row = 3;
  f.draw();
  EXPECT_TRUE(f.shows_centred("OUTLINE = GAME AREA", 5, 10));
  EXPECT_EQ(f.at(0, 0), 122);
  EXPECT_EQ(f.at(255, 223), 122);
}

// The page fits without scrolling: BACK, the 13th row, lands at 40 + 14 * 12 = 208.
TEST(ListPages, TwoDOptionsHasThirteenRowsFromFortyByFourteen) {
  MenuFixture f;
  f.game.pregame_page = PregamePage::kTwoDOptions;
  f.game.pregame_row = 8;
  f.draw();
  EXPECT_TRUE(f.shows_centred("2D OPTIONS", 27, 10));
  EXPECT_TRUE(f.shows_label("2D FILTER", 40, 14));
  EXPECT_TRUE(f.shows_label("BACK", 40 + 14 * 12, 7));
  EXPECT_EQ(f.at(22, 33), 0) << "no up arrow";
}

// Fourteen rows are visible at a step of 12, from y 40 to 40 + 12 * 13 = 196. Moving to the 17th
// row therefore scrolls the first three away, which leaves an up arrow and nothing further below.
TEST(ListPages, ThreeDOptionsScrollsToItsLastRow) {
  MenuFixture f;
  f.game.pregame_page = PregamePage::kThreeDOptions;
  f.game.pregame_row = 23;  // BACK, the 17th row
  f.draw();
  // Rows 4 to 17 of the order: RENDER UPSCALE (the 4th) first at y 40, BACK last at y 196.
  EXPECT_TRUE(f.shows_label("RENDER UPSCALE", 40, 7));
  EXPECT_TRUE(f.shows_label("BACK", 196, 14));
  EXPECT_FALSE(f.shows_label("AA TYPE", 40, 7));
  EXPECT_EQ(f.at(22, 33), 14) << "up arrow";
  EXPECT_EQ(f.at(22, 212), 0) << "no down arrow";
}

// The tag replaces the row's value and is drawn in colour 4 instead of 7; a supported row keeps
// its value and colour. Rows here step by 12, so the 5th is at 40 + 48 = 88 and the 2nd at 52.
TEST(ListPages, ModernRendererTagsUnsupportedRowsGpuOnly) {
  MenuFixture f;
  f.game.gpu_renderer = 2;
  f.game.pregame_page = PregamePage::kGlobalEnhancements;
  f.game.pregame_row = 29;
  f.draw();
  // VOLUMETRIC FOG is the 5th row, SHADOW SOFTNESS (supported) the 2nd.
  EXPECT_TRUE(f.shows_value("GPU ONLY", 40 + 12 * 4, 4));
  EXPECT_TRUE(f.shows_value("MEDIUM", 40 + 12 * 1, 7));
}

TEST(ListPages, ATranslatedMenuWidensThePanelWhereThereIsRoom) {
  MenuFixture f;
  f.canvas_width = 400;
  f.game.language = 2;
  f.draw();
  EXPECT_EQ(f.panel_left, 12 - 64);
  EXPECT_EQ(f.panel_right, 243 + 64);
  // Panel edges count from origin(), so the left one may go below zero: 12 - 64 = -52. Reading the
  // canvas needs the origin added back.
  EXPECT_EQ(f.at(f.origin() - 52, 20), 116);
  EXPECT_EQ(f.at(f.origin() + 307, 222), 116);

  // The same width and language leave the left edge of the options page where it was. A second
  // fixture keeps panel_left from being a leftover of the first draw.
  MenuFixture options;
  options.canvas_width = 400;
  options.game.language = 2;
  options.game.pregame_page = PregamePage::kOptions;
  options.draw();
  EXPECT_EQ(options.panel_left, 12);
}

TEST(ListPages, NothingIsDrawnOutsideTheMenuFlow) {
  MenuFixture f;
  f.game.flow_state = simulation::GameFlowState::kLevel;
  // The 9 makes either outcome visible: it survives when the menu leaves the canvas alone, and
  // turns to 0 when the menu clears it.
  f.canvas.pixels.assign(f.canvas.pixels.size(), 9);
  f.draw();
  EXPECT_EQ(f.at(100, 100), 9);
  // The flow state is still kLevel; this flag alone lets the menu draw during a level. It is
  // separate from runtime_options_toggled, which the row cases use for LOCKED and RESUME.
  f.game.runtime_options_running = true;
  f.draw();
  EXPECT_EQ(f.at(100, 100), 0);
}

}  // namespace
}  // namespace zorvane::app
