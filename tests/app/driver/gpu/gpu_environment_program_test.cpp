// The program on SDL's GPU renderer with the enhanced sky on: the demo's first level with the
// space panorama its background list's second entry chooses (an OV-edition background). The
// environment request, backdrop picture included, is drawn by the effects chain on the native
// road, within the environment stage's float bound of the software renderer's picture.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/driver/golden_frames.h"
#include "tests/app/driver/gpu_program_runs.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

namespace fs = std::filesystem;

struct EnvironmentRun {
  RgbImage capture;
  std::string errors;
};

// A hidden, traced 60-frame flight of LEVEL1_1 on the renderer ("GPU" or "SOFTWARE") at render
// scale 1, with the frame the window presented last as its capture; `sky` turns the enhanced sky
// on over the "BG_1_2" background.
EnvironmentRun environment_run(const char* renderer, bool sky) {
  const TempFolder scratch;
  const fs::path capture = scratch.path() / "capture.bmp";
  ProgramRun program = software_device_run(scratch.path(), renderer);
  program.set("ZORVANE_TRACE_GPU", "1")
      .set("ZORVANE_TEST_FRAMES", "60")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_EXPERIENCE", "OV")
      .set("ZORVANE_TEST_BACKGROUND", "BG_1_2")
      .set("ZORVANE_CAPTURE_PATH", capture.string());
  if (sky) program.set("ZORVANE_TEST_ENVIRONMENT_3", "1");
  const ProgramResult result = program.run({});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  return {read_bmp(capture), result.errors};
}

// The pixels where two captures of one size differ by more than `tolerance` in a channel.
std::vector<bool> environment_differences(const RgbImage& a, const RgbImage& b, int tolerance) {
  std::vector<bool> differ(a.rgb.size() / 3);
  for (size_t i = 0; i < differ.size() && i * 3 + 2 < b.rgb.size(); ++i) {
    for (size_t c = 0; c < 3; ++c)
      differ[i] = differ[i] || std::abs(a.rgb[i * 3 + c] - b.rgb[i * 3 + c]) > tolerance;
  }
  return differ;
}

// Without the sky the roads give the same picture, the layer-1 stars at the game area's edges
// included; the sky differs by no more than the environment stage's float bound.
TEST(GpuEnvironmentProgram, ASpacePanoramaIsDrawnNativelyAsTheSoftwareRendererDrawsIt) {
  const EnvironmentRun plain = environment_run("SOFTWARE", false);
  const EnvironmentRun software = environment_run("SOFTWARE", true);
  ASSERT_EQ(plain.capture.rgb.size(), software.capture.rgb.size());
  EXPECT_NE(plain.capture.rgb, software.capture.rgb) << "the panorama does not show";
  const EnvironmentRun gpu_plain = environment_run("GPU", false);
  const EnvironmentRun gpu = environment_run("GPU", true);
  ASSERT_EQ(gpu.capture.rgb.size(), software.capture.rgb.size());
  expect_same_picture(plain.capture, gpu_plain.capture);
  const std::vector<bool> sky = environment_differences(software.capture, gpu.capture, 2);
  const auto first = std::find(sky.begin(), sky.end(), true);
  const auto index = static_cast<size_t>(first - sky.begin());
  EXPECT_TRUE(first == sky.end()) << "the sky differs by more than 2 at ("
                                  << index % gpu.capture.width << ", " << index / gpu.capture.width
                                  << ") and " << std::count(first, sky.end(), true) - 1
                                  << " more pixels";
  EXPECT_NE(gpu.errors.find("native-pipeline: resident raster -> composition -> effects"),
            std::string::npos)
      << gpu.errors;
  EXPECT_EQ(occurrences(gpu.errors, "CPU composition for"), 0u) << gpu.errors;
  EXPECT_EQ(occurrences(gpu.errors, "transition/overlay composition"), 0u) << gpu.errors;
}

}  // namespace
}  // namespace zorvane::testing
