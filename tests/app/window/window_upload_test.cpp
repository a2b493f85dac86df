/*
 * Follows frames through the window: a presented size sets the canvas, the canvas sets the logical
 * presentation and the window size, and the pixels then go to the renderer. Bad sizes are refused
 * with the earlier canvas still in use. The tests also cover the modes that choose a canvas width
 * and the pacing wait that runs between drawing and presenting. Each starts with a new software
 * window on the 256x224 canvas.
 */
#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/window/window_geometry.h"
#include "tests/support/scoped_environment.h"
#include "window_fixture.h"

namespace zorvane::app {
namespace {

using simulation::DisplayMode;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Shared by the size checks below. It matches both the exception type and the exact text, so a
// failure from another cause does not pass for a size refusal.
const auto kSizeMismatch =
    ThrowsMessage<std::invalid_argument>(StrEq("RGBA presentation size mismatch"));

// The rectangle is only a carrier: x holds the presentation mode, y is unused, and w and h are the
// logical size. Tests that compare x are comparing modes.
SDL_Rect logical_presentation(Window& window) {
  int width = 0;
  int height = 0;
  SDL_RendererLogicalPresentation mode{};
  SDL_GetRenderLogicalPresentation(window.sdl_renderer(), &width, &height, &mode);
  return {static_cast<int>(mode), 0, width, height};
}

// The frame scale is divided out before the window is sized: 512x448 at 2 counts as 256x224, which
// is enlarged four times to 896 high and 1195 wide. The logical presentation keeps the full canvas
// height, so it is 597x448.
TEST_F(WindowTest, CanvasSizesGiveTheirPresentationAndWindow) {
  struct Case {
    const char* name;
    uint32_t width, height, frame_scale, window_scale;
    int shown_width, window_width, window_height;
  };
  const Case cases[] = {
      {.name = "400 wide",
       .width = 400,
       .height = 224,
       .frame_scale = 1,
       .window_scale = 0,
       .shown_width = 400,
       .window_width = 1200,
       .window_height = 672},
      {.name = "512x448 at scale 2",
       .width = 512,
       .height = 448,
       .frame_scale = 2,
       .window_scale = 0,
       .shown_width = 597,
       .window_width = 1195,
       .window_height = 896},
      {.name = "800 wide",
       .width = 800,
       .height = 224,
       .frame_scale = 1,
       .window_scale = 0,
       .shown_width = 800,
       .window_width = 1600,
       .window_height = 448},
      {.name = "console shape at window scale 1",
       .width = 512,
       .height = 448,
       .frame_scale = 2,
       .window_scale = 1,
       .shown_width = 597,
       .window_width = 299,
       .window_height = 224},
  };
  for (const Case& c : cases) {
    auto window = software_window();
    // Both scales have to be set before the frame is presented, because its new canvas size is
    // what resizes the window.
    window->set_frame_scale(c.frame_scale);
    window->settings().window_scale = c.window_scale;
    window->present_rgba(c.width, c.height, solid_frame(c.width, c.height, 1, 2, 3));
    EXPECT_EQ(window->logical_width(), c.width) << c.name;
    const SDL_Rect presentation = logical_presentation(*window);
    EXPECT_EQ(presentation.w, c.shown_width) << c.name;
    EXPECT_EQ(presentation.h, static_cast<int>(c.height)) << c.name;
    // Some platforms resize windows asynchronously; this waits for the pending change before the
    // size is read.
    SDL_SyncWindow(window->sdl_window());
    EXPECT_EQ(window_size(*window), std::make_pair(c.window_width, c.window_height)) << c.name;
  }
}

// Without the saved size a 400 wide canvas would make the window 1200x672.
TEST_F(WindowTest, SavedSizeWinsOverTheScaledSize) {
  auto window = software_window(900, 700);
  window->present_rgba(400, 224, solid_frame(400, 224, 1, 2, 3));
  SDL_SyncWindow(window->sdl_window());
  EXPECT_EQ(window_size(*window), std::make_pair(900, 700));
}

TEST_F(WindowTest, PresentedPixelsFillTheLogicalPresentation) {
  auto window = software_window();
  // The first frame moves the canvas to 400x224, so the frame read back below is drawn with the
  // size already settled.
  window->present_rgba(400, 224, solid_frame(400, 224, 200, 40, 10));
  // The pacing wait runs after the frame is drawn and before it is presented: read it back then.
  window->queue_pace([&] {
    // The middle of the 400x224 canvas. The frame has one colour, so scaling to the window cannot
    // change what is read.
    const SDL_Color centre = pixel_at(*window, 200, 112);
    EXPECT_EQ(centre.r, 200);
    EXPECT_EQ(centre.g, 40);
    EXPECT_EQ(centre.b, 10);
  });
  window->present_rgba(400, 224, solid_frame(400, 224, 200, 40, 10));
}

// The large sizes are chosen for their products: 0x10000 * 0x4000 pixels of four bytes make 2^32,
// which is 0 in 32 bits. 0x80000000 squared is 2^62, and four times that is 2^64, which is 0 in 64
// bits and would match the empty span.
TEST_F(WindowTest, WrongSizedFramesAreRefusedAndChangeNothing) {
  auto window = software_window();
  const auto frame = solid_frame(400, 224, 9, 9, 9);
  window->present_rgba(400, 224, frame);
  // A copy, so that the later comparison is with the bytes as they were and not with the window's
  // own storage.
  const auto before = std::vector<uint8_t>(window->rgba().begin(), window->rgba().end());

  // One byte less than the 358400 a 400x224 frame needs.
  const std::vector<uint8_t> short_frame(400 * 224 * 4 - 1);
  EXPECT_THAT([&] { window->present_rgba(400, 224, short_frame); }, kSizeMismatch);
  // Sizes whose product overflows 32 bits must not wrap round to the span's length.
  EXPECT_THAT([&] { window->present_rgba(0x10000, 0x4000, short_frame); }, kSizeMismatch);
  // Nor may four times the pixel count wrap 64 bits round to an empty frame's length.
  EXPECT_THAT([&] { window->present_rgba(0x80000000U, 0x80000000U, {}); }, kSizeMismatch);
  // A frame of another size than the canvas's cannot go to the canvas textures.
  const auto other = solid_frame(256, 224, 1, 1, 1);
  // The pixels do match the size given here, but the canvas is 400x224. Unlike present_rgba, this
  // call does not move the canvas to the frame.
  EXPECT_THAT([&] { window->present_rgba_pixels(256, 224, other, false, false, false, true); },
              kSizeMismatch);
  // Here the size matches the canvas and the pixels are too few.
  EXPECT_THAT([&] { window->present_rgba_pixels(400, 224, other, false, false, false, true); },
              kSizeMismatch);

  EXPECT_EQ(window->logical_width(), 400u);
  EXPECT_EQ(window->logical_height(), 224u);
  EXPECT_EQ(std::vector<uint8_t>(window->rgba().begin(), window->rgba().end()), before);
  EXPECT_EQ(logical_presentation(*window).w, 400);
  // The window still presents.
  window->present_rgba(400, 224, frame);
}

// The failure is a runtime_error, not the invalid_argument of a size mismatch. The old canvas has
// to remain usable, which the last frame shows by being presented without an exception.
TEST_F(WindowTest, CanvasThatCannotBeMadeLeavesTheOldOne) {
  auto window = software_window();
  window->present_rgba(400, 224, solid_frame(400, 224, 9, 9, 9));
  EXPECT_THROW(window->ensure_dimensions(0, 224), std::runtime_error);
  EXPECT_THROW(window->ensure_dimensions(20000, 224), std::runtime_error);
  EXPECT_EQ(window->logical_width(), 400u);
  EXPECT_EQ(logical_presentation(*window).w, 400);
  window->present_rgba(400, 224, solid_frame(400, 224, 9, 9, 9));
}

TEST_F(WindowTest, FitToScreenFollowsTheWindowAndStretches) {
  auto window = software_window();
  SDL_SetWindowSize(window->sdl_window(), 1280, 720);
  SDL_SyncWindow(window->sdl_window());
  int pixel_width = 0;
  int pixel_height = 0;
  // On dense displays pixels and window points differ, and the canvas follows the pixels. For
  // 1280x720 pixels the width is 224 * 1280 / 720, about 398.
  SDL_GetWindowSizeInPixels(window->sdl_window(), &pixel_width, &pixel_height);
  // canvas_width is more than a query: it also sets fit_to_window and applies the matching
  // presentation, with no frame in between. Asking for a fixed mode afterwards undoes both.
  EXPECT_EQ(window->canvas_width(DisplayMode::kFitToScreen),
            fit_to_screen_canvas_width(pixel_width, pixel_height));
  EXPECT_TRUE(window->settings().fit_to_window);
  EXPECT_EQ(logical_presentation(*window).x, SDL_LOGICAL_PRESENTATION_STRETCH);
  EXPECT_EQ(window->canvas_width(DisplayMode::kWide16By9), 400u);
  EXPECT_FALSE(window->settings().fit_to_window);
  EXPECT_EQ(logical_presentation(*window).x, SDL_LOGICAL_PRESENTATION_LETTERBOX);
}

TEST_F(WindowTest, TestCanvasWidthReplacesEveryModeButTheFirst) {
  testing::ScopedEnvironment environment;
  environment.set("ZORVANE_TEST_FRAMES", "10");
  environment.set("ZORVANE_TEST_CANVAS_WIDTH", "640");
  auto window = software_window();
  EXPECT_EQ(window->canvas_width(DisplayMode::kStandard4By3), 256u);
  EXPECT_EQ(window->canvas_width(DisplayMode::kUltra21By9), 640u);
  // The variable is read at each call, so the same window sees the new value. 900 is not accepted,
  // and the mode's own 520 comes back.
  environment.set("ZORVANE_TEST_CANVAS_WIDTH", "900");
  EXPECT_EQ(window->canvas_width(DisplayMode::kUltra21By9), 520u);
}

// The setter applies the new mode at once, so no frame has to be presented before it is read.
TEST_F(WindowTest, IntegerScalingReappliesThePresentation) {
  auto window = software_window();
  window->set_integer_scaling(true);
  EXPECT_EQ(logical_presentation(*window).x, SDL_LOGICAL_PRESENTATION_INTEGER_SCALE);
  window->set_integer_scaling(false);
  EXPECT_EQ(logical_presentation(*window).x, SDL_LOGICAL_PRESENTATION_LETTERBOX);
}

TEST_F(WindowTest, PacingWaitRunsOnceBeforeThePresent) {
  auto window = software_window();
  const auto frame = solid_frame(256, 224, 0, 0, 0);
  int runs = 0;
  window->pace_present();  // nothing queued: nothing happens
  // The wait is held by the window until the next present, which uses it up; the second frame
  // below must not run it again. It sleeps for a million nanoseconds, one millisecond, to give the
  // total a known lower bound.
  window->queue_pace([&] {
    ++runs;
    SDL_DelayNS(1000000);
  });
  window->present_rgba(256, 224, frame);
  window->present_rgba(256, 224, frame);
  EXPECT_EQ(runs, 1);
  EXPECT_GE(window->pace_total_ns(), 1000000u);
  window->queue_pace([&] { ++runs; });
  // Dropping removes the queued wait without running it and also sets the total back to zero.
  window->drop_pending_pace();
  EXPECT_EQ(window->pace_total_ns(), 0u);
  window->present_rgba(256, 224, frame);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace zorvane::app
