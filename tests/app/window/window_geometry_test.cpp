/*
 * Checks the arithmetic that turns a canvas size into a shown shape, a window size or a model
 * layer width, and a display mode or window shape into a canvas width. The functions are called
 * with bare numbers, so neither SDL nor a window takes part. The expected values pin the rounding
 * and the fallbacks as well as the plain results.
 */
#include "app/window/window_geometry.h"

#include <gtest/gtest.h>

namespace zorvane::app {
namespace {

using simulation::DisplayMode;

// The 8:7 sizes keep their height and take 4/3 of it as width: 224 * 4 / 3 = 298.67, shown as 299.
// The wider canvases are shown as they are.
TEST(LogicalPresentation, ConsoleShapesShowAtFourByThree) {
  struct Case {
    uint32_t width, height;
    PixelSize shown;
  };
  const Case cases[] = {
      {256, 224, {299, 224}}, {512, 448, {597, 448}}, {1024, 896, {1195, 896}},
      {400, 224, {400, 224}}, {800, 224, {800, 224}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logical_presentation_size(c.width, c.height), c.shown) << c.width << "x" << c.height;
  }
}

TEST(LogicalPresentation, IntegerScalingWinsOverFit) {
  EXPECT_EQ(presentation_fit(true, true), PresentationFit::kIntegerScale);
  EXPECT_EQ(presentation_fit(false, true), PresentationFit::kStretch);
  EXPECT_EQ(presentation_fit(false, false), PresentationFit::kLetterbox);
}

// Window scale 0 picks the factor by canvas width: 4 for 256, 3 for 360 and 400, 2 for 520. The
// 4:3 width is rounded after scaling: 224 * 4 = 896 high gives 1195 wide, where 299 * 4 would give
// 1196.
TEST(ScaledWindowSize, ScaleFollowsTheCanvasWidthOrTheChosenScale) {
  struct Case {
    const char* name;
    uint32_t width, height, frame_scale, window_scale;
    PixelSize size;
  };
  const Case cases[] = {
      {.name = "400 wide at scale 0",
       .width = 400,
       .height = 224,
       .frame_scale = 1,
       .window_scale = 0,
       .size = {1200, 672}},
      {.name = "console shape gets 4:3",
       .width = 256,
       .height = 224,
       .frame_scale = 1,
       .window_scale = 0,
       .size = {1195, 896}},
      {.name = "frame scale divides first",
       .width = 1024,
       .height = 896,
       .frame_scale = 4,
       .window_scale = 0,
       .size = {1195, 896}},
      {.name = "520 wide takes 2",
       .width = 520,
       .height = 224,
       .frame_scale = 1,
       .window_scale = 0,
       .size = {1040, 448}},
      {.name = "chosen scale 1",
       .width = 400,
       .height = 224,
       .frame_scale = 1,
       .window_scale = 1,
       .size = {400, 224}},
      {.name = "chosen scale 2 console shape",
       .width = 256,
       .height = 224,
       .frame_scale = 1,
       .window_scale = 2,
       .size = {597, 448}},
      {.name = "frame scale 0 counts as 1",
       .width = 360,
       .height = 224,
       .frame_scale = 0,
       .window_scale = 0,
       .size = {1080, 672}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaled_window_size(c.width, c.height, c.frame_scale, c.window_scale), c.size)
        << c.name;
  }
}

TEST(CanvasWidth, DisplayModeTable) {
  EXPECT_EQ(display_mode_canvas_width(DisplayMode::kStandard4By3), 256u);
  EXPECT_EQ(display_mode_canvas_width(DisplayMode::kWide16By9), 400u);
  EXPECT_EQ(display_mode_canvas_width(DisplayMode::kWide16By10), 360u);
  EXPECT_EQ(display_mode_canvas_width(DisplayMode::kUltra21By9), 520u);
  EXPECT_EQ(display_mode_canvas_width(DisplayMode::kSuper32By9), 800u);
  // A value outside the table falls back to the console width.
  EXPECT_EQ(display_mode_canvas_width(static_cast<DisplayMode>(9)), 256u);
}

// The width is 224 times the window's aspect: 224 * 2560 / 1440 is about 398.2. Results are held
// within 256 and 800, and a side of zero or less gives 400.
TEST(CanvasWidth, FitToScreenFollowsTheWindowShape) {
  EXPECT_EQ(fit_to_screen_canvas_width(2560, 1440), 398u);
  EXPECT_EQ(fit_to_screen_canvas_width(1000, 2000), 256u);
  EXPECT_EQ(fit_to_screen_canvas_width(10000, 200), 800u);
  EXPECT_EQ(fit_to_screen_canvas_width(0, 600), 400u);
  EXPECT_EQ(fit_to_screen_canvas_width(800, -1), 400u);
}

// The width is scaled to a height of 1440, as in 256 * 1440 / 224 = 1645.71. Height 0 gives 0
// instead of a division.
TEST(ModelLayer, TargetWidthRoundsHalvesAway) {
  EXPECT_EQ(model_layer_target_width(256, 224), 1646u);  // 1645.71
  EXPECT_EQ(model_layer_target_width(400, 224), 2571u);  // 2571.43
  EXPECT_EQ(model_layer_target_width(1, 2880), 1u);      // 0.5 rounds up
  EXPECT_EQ(model_layer_target_width(4, 0), 0u);
}

}  // namespace
}  // namespace zorvane::app
