/*
 * Checks which presented frames are saved as BMP files and what those files hold. The selection
 * rule is tried first on plain values, then through environment variables, then through a window
 * that presents solid frames. The window tests set their variables before they make the window,
 * present, and then look at the temporary folder, the trace lines or stderr.
 */
#include "app/window/presentation_capture.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "diagnostics/trace.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "window_fixture.h"

namespace zorvane::app {
namespace {

TEST(CaptureSequence, SelectsTheRangeAtTheInterval) {
  struct Case {
    CaptureSequence sequence;
    uint64_t count;
    bool selected;
  };
  // With first 5, last 9 and interval 2 the chosen counts are 5, 7 and 9. Count 11 fits the step,
  // since 11 - 5 = 6, but lies past the last. A last left at its default does not cut off count 5.
  const Case cases[] = {
      {{.enabled = false}, 1, false},
      {{.enabled = true}, 1, true},
      {{.enabled = true}, 0, false},
      {{.enabled = true, .first = 5}, 4, false},
      {{.enabled = true, .first = 5}, 5, true},
      {{.enabled = true, .first = 5, .last = 9, .interval = 2}, 7, true},
      {{.enabled = true, .first = 5, .last = 9, .interval = 2}, 8, false},
      {{.enabled = true, .first = 5, .last = 9, .interval = 2}, 11, false},
      {{.enabled = true, .first = 5, .last = 9, .interval = 2}, 9, true},  // the range's last
      {{.enabled = true, .first = 5, .last = 9}, 9, true},
      {{.enabled = true, .first = 5, .last = 9}, 10, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.sequence.selects(c.count), c.selected)
        << "first " << c.sequence.first << " last " << c.sequence.last << " interval "
        << c.sequence.interval << " count " << c.count;
  }
}

TEST(CaptureSequence, ReadFromTheEnvironment) {
  testing::ScopedEnvironment environment;
  environment.unset("ZORVANE_CAPTURE_PRESENTATION_SEQUENCE");
  EXPECT_FALSE(capture_presentation_sequence_frame(1));
  environment.set("ZORVANE_CAPTURE_PRESENTATION_SEQUENCE", "");
  environment.set("ZORVANE_CAPTURE_PRESENTATION_FIRST", "3");
  environment.set("ZORVANE_CAPTURE_PRESENTATION_LAST", "8");
  environment.set("ZORVANE_CAPTURE_PRESENTATION_INTERVAL", "0");  // counts as 1
  const CaptureSequence sequence = CaptureSequence::from_environment();
  EXPECT_EQ(sequence.first, 3u);
  EXPECT_EQ(sequence.last, 8u);
  EXPECT_EQ(sequence.interval, 1u);
  // The range is 3 to 8 with both ends included, so at interval 1 count 4 is taken and 9 is not.
  EXPECT_TRUE(capture_presentation_sequence_frame(4));
  EXPECT_FALSE(capture_presentation_sequence_frame(9));
}

// The BMP's size and the colour at one point; {0, 0} when it cannot be read.
struct Bitmap {
  int width = 0;
  int height = 0;
  SDL_Color centre{};
};

Bitmap read_bitmap(const std::filesystem::path& path) {
  Bitmap bitmap;
  SDL_Surface* surface = SDL_LoadBMP(path.string().c_str());
  // The zeros make the caller's size and colour checks fail, where going on would read through a
  // null surface.
  if (surface == nullptr) return bitmap;
  bitmap.width = surface->w;
  bitmap.height = surface->h;
  // One sample in the middle is enough for solid frames; in a 299 x 224 picture it is the pixel
  // (149, 112).
  SDL_ReadSurfacePixel(surface, surface->w / 2, surface->h / 2, &bitmap.centre.r, &bitmap.centre.g,
                       &bitmap.centre.b, &bitmap.centre.a);
  // The loaded surface belongs to this function, so it is freed once its size and colour have been
  // copied out.
  SDL_DestroySurface(surface);
  return bitmap;
}

TEST_F(WindowTest, TestRunCapturesTheFinalFrameAndTheSequence) {
  testing::TempFolder folder;
  const auto base = folder.path() / "presented.bmp";
  testing::ScopedEnvironment environment;
  environment.set("ZORVANE_TEST_FRAMES", "3");
  environment.set("ZORVANE_CAPTURE_PRESENTATION_PATH", base.string());
  environment.set("ZORVANE_CAPTURE_PRESENTATION_SEQUENCE", "1");
  environment.set("ZORVANE_CAPTURE_PRESENTATION_FIRST", "2");
  ::testing::internal::CaptureStderr();
  auto window = software_window();
  ::testing::internal::GetCapturedStderr();
  // The red value names the frame: 10, 20 and 30 are presentations 1, 2 and 3, which the saved
  // files are told apart by.
  for (uint8_t red : {10, 20, 30}) window->present_rgba(256, 224, solid_frame(256, 224, red, 5, 5));
  EXPECT_EQ(window->presented_count(), 3u);

  // Frame 1 comes before the first count of 2, so it gets no numbered file. Numbered files add
  // their suffix to the whole base name, extension included.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "presented.bmp.frame-1.bmp"));
  const Bitmap second = read_bitmap(folder.path() / "presented.bmp.frame-2.bmp");
  EXPECT_EQ(second.centre.r, 20);
  // The base path holds the last frame of the run. Its width is 224 x 4 / 3 = 298.67, rounded to
  // 299.
  const Bitmap final_frame = read_bitmap(base);
  // The canvas presentation's size: the console shape at 4:3.
  EXPECT_EQ(final_frame.width, 299);
  EXPECT_EQ(final_frame.height, 224);
  EXPECT_EQ(final_frame.centre.r, 30);
  EXPECT_EQ(final_frame.centre.g, 5);
  // Frame 3 is saved twice, as the final frame and as a member of the sequence.
  EXPECT_EQ(read_bitmap(folder.path() / "presented.bmp.frame-3.bmp").centre.r, 30);
}

TEST_F(WindowTest, UnwritableCaptureIsReportedOnceAndTheRunGoesOn) {
  testing::TempFolder folder;
  // A plain file where the capture's folder should be: nothing can be written below it.
  const auto blocker = folder.path() / "blocker";
  std::fclose(std::fopen(blocker.string().c_str(), "w"));
  testing::ScopedEnvironment environment;
  environment.set("ZORVANE_TEST_FRAMES", "3");
  environment.set("ZORVANE_CAPTURE_PRESENTATION_PATH", (blocker / "presented.bmp").string());
  environment.set("ZORVANE_CAPTURE_PRESENTATION_SEQUENCE", "1");
  ::testing::internal::CaptureStderr();
  auto window = software_window();
  ::testing::internal::GetCapturedStderr();
  // Starts after the window exists, so only lines traced while presenting are collected.
  diagnostics::ScopedCapture capture;
  for (uint8_t red : {10, 20, 30}) {
    EXPECT_NO_THROW(window->present_rgba(256, 224, solid_frame(256, 224, red, 5, 5)));
    EXPECT_TRUE(window->last_present_succeeded());
  }
  EXPECT_EQ(window->presented_count(), 3u);
  // Stops the test when there is no line, because the next check reads element 0. The sequence is
  // on for all three presents, yet the failure may be reported just once.
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].rfind("warning: capture failed: ", 0), 0u) << capture.lines()[0];
  // The failed capture left the renderer drawing to the window.
  EXPECT_EQ(SDL_GetRenderTarget(window->sdl_renderer()), nullptr);
}

TEST_F(WindowTest, DrawableCaptureHasTheOutputSize) {
  testing::TempFolder folder;
  const auto base = folder.path() / "drawable.bmp";
  testing::ScopedEnvironment environment;
  environment.set("ZORVANE_TEST_FRAMES", "1");
  environment.set("ZORVANE_CAPTURE_PRESENTATION_PATH", base.string());
  environment.set("ZORVANE_CAPTURE_PRESENTATION_DRAWABLE", "1");
  ::testing::internal::CaptureStderr();
  auto window = software_window();
  ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  // Stderr is captured a second time for this call alone; the first capture swallowed what making
  // the window printed.
  window->present_rgba(256, 224, solid_frame(256, 224, 40, 50, 60));
  const std::string line = ::testing::internal::GetCapturedStderr();
  int output_width = 0;
  int output_height = 0;
  // The expected size is asked of the renderer, so the test does not depend on a fixed output
  // size.
  SDL_GetCurrentRenderOutputSize(window->sdl_renderer(), &output_width, &output_height);
  const Bitmap bitmap = read_bitmap(base);
  EXPECT_EQ(bitmap.width, output_width);
  EXPECT_EQ(bitmap.height, output_height);
  EXPECT_EQ(bitmap.centre.b, 60);
  // A search that may only match at position 0 is a test for a prefix; the viewport's own numbers
  // are left open.
  EXPECT_EQ(line.rfind("presentation-drawable-capture: " + std::to_string(output_width) + "x" +
                           std::to_string(output_height) + " raster=256x224 viewport=",
                       0),
            0u)
      << line;
}

TEST_F(WindowTest, NoCaptureOutsideATestRun) {
  testing::TempFolder folder;
  testing::ScopedEnvironment environment;
  environment.unset("ZORVANE_TEST_FRAMES");
  environment.set("ZORVANE_CAPTURE_PRESENTATION_PATH", (folder.path() / "x.bmp").string());
  auto window = software_window();
  window->present_rgba(256, 224, solid_frame(256, 224, 1, 1, 1));
  // Without a frame count the presents are not counted either, and the path alone creates no file.
  EXPECT_EQ(window->presented_count(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace zorvane::app
