// The program on SDL's GPU renderer showing a demo flight frame as a stereo pair: the packed
// outputs capture at their sizes with the eyes where the output puts them, the overlay outputs
// are presented, and the SR output and an injected failure fall back to the mono frame.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/driver/golden_frames.h"
#include "tests/app/driver/program_run.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

namespace fs = std::filesystem;

struct StereoRun {
  RgbImage capture;
  std::string errors;
};

// A hidden 40-frame run of the first level on the GPU renderer in STEREO_OUTPUT `output`, its last
// presented picture captured.
StereoRun stereo_run(const char* output, const std::map<std::string, std::string>& more = {}) {
  const TempFolder scratch;
  const fs::path capture = scratch.path() / "capture.bmp";
  ProgramRun program(scratch.path());
  program.set("SDL_VIDEO_DRIVER", "x11")
      .set("ZORVANE_TEST_SOFTWARE_GPU", "1")
      .set("ZORVANE_TEST_RENDERER", "GPU")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_FRAMES", "40")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_DISPLAY_MODE", "4_3")
      .set("ZORVANE_TEST_STEREO_OUTPUT", output)
      .set("ZORVANE_TEST_STEREO_RESULT", "1")
      .set("ZORVANE_CAPTURE_PRESENTATION_PATH", capture.string());
  for (const auto& [name, value] : more) program.set(name, value);
  const ProgramResult result = program.run({});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  return {read_bmp(capture), result.errors};
}

// The w x h block of `image` at (x0, y0).
RgbImage stereo_block(const RgbImage& image, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  RgbImage out{w, h, {}};
  for (uint32_t y = 0; y < h; ++y) {
    const auto row = image.rgb.begin() + ((size_t{y0} + y) * image.width + x0) * 3;
    out.rgb.insert(out.rgb.end(), row, row + size_t{w} * 3);
  }
  return out;
}

size_t stereo_pixels_differing(const RgbImage& a, const RgbImage& b) {
  size_t count = 0;
  for (size_t i = 0; i + 2 < std::min(a.rgb.size(), b.rgb.size()); i += 3) {
    count += std::equal(a.rgb.begin() + i, a.rgb.begin() + i + 3, b.rgb.begin() + i) ? 0 : 1;
  }
  return count;
}

bool stereo_presented(const std::string& errors) {
  return errors.find("stereo presented: ") != std::string::npos &&
         errors.find("stereo failure: ") == std::string::npos;
}

// Full side by side holds the left eye then the right; crossview the same eyes swapped; full top
// and bottom the left above the right. The eyes differ where the models are (their parallax) and
// agree on most of the picture (the HUD and the far backdrop).
TEST(GpuStereoProgram, ThePackedOutputsPlaceTheEyesAsTheirFormatSays) {
  const StereoRun mono = stereo_run("0");
  ASSERT_GT(mono.capture.width, 0u) << mono.errors;
  const uint32_t w = mono.capture.width;
  const uint32_t h = mono.capture.height;

  const StereoRun side = stereo_run("2");
  ASSERT_TRUE(stereo_presented(side.errors)) << side.errors;
  ASSERT_EQ(side.capture.width, 2 * w);
  ASSERT_EQ(side.capture.height, h);
  const RgbImage left = stereo_block(side.capture, 0, 0, w, h);
  const RgbImage right = stereo_block(side.capture, w, 0, w, h);
  const size_t parallax = stereo_pixels_differing(left, right);
  EXPECT_GT(parallax, 0u) << "the models move between the eyes";
  EXPECT_LT(parallax, size_t{w} * h / 2) << "most of the picture stays";

  const StereoRun cross = stereo_run("8");
  ASSERT_EQ(cross.capture.width, 2 * w);
  EXPECT_EQ(stereo_pixels_differing(stereo_block(cross.capture, w, 0, w, h), left), 0u);
  EXPECT_EQ(stereo_pixels_differing(stereo_block(cross.capture, 0, 0, w, h), right), 0u);

  const StereoRun stacked = stereo_run("4");
  ASSERT_EQ(stacked.capture.width, w);
  ASSERT_EQ(stacked.capture.height, 2 * h);
  EXPECT_EQ(stereo_pixels_differing(stereo_block(stacked.capture, 0, 0, w, h), left), 0u);
  EXPECT_EQ(stereo_pixels_differing(stereo_block(stacked.capture, 0, h, w, h), right), 0u);

  // The SR display and an injected failure show the mono frame.
  const StereoRun sr = stereo_run("9");
  EXPECT_NE(sr.errors.find("stereo failure: SR Platform unavailable (requires D3D12 and "
                           "installed SR runtime/display)"),
            std::string::npos)
      << sr.errors;
  EXPECT_EQ(stereo_pixels_differing(sr.capture, mono.capture), 0u);
  const StereoRun failed = stereo_run("2", {{"ZORVANE_TEST_FAIL_STEREO_PRESENT", "1"}});
  EXPECT_NE(failed.errors.find("stereo failure: injected presentation failure"), std::string::npos)
      << failed.errors;
  ASSERT_EQ(failed.capture.width, w);
  EXPECT_EQ(stereo_pixels_differing(failed.capture, mono.capture), 0u);
}

// Half side by side keeps the canvas size; the anaglyph goes through the overlay drawer.
TEST(GpuStereoProgram, TheHalfAndOverlayOutputsArePresented) {
  for (const char* output : {"1", "7"}) {
    SCOPED_TRACE(output);
    const StereoRun run = stereo_run(output);
    EXPECT_TRUE(stereo_presented(run.errors)) << run.errors;
    EXPECT_GT(run.capture.width, 0u);
  }
}

}  // namespace
}  // namespace zorvane::testing
