// The program on SDL's GPU renderer with a stereo output: the SR output and an injected failure
// fall back to the mono frame, reported and never fatal.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/pregame_settings.h"
#include "tests/app/driver/golden_frames.h"
#include "tests/app/driver/gpu_program_runs.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

namespace fs = std::filesystem;

struct StereoRun {
  RgbImage capture;
  std::string errors;
};

// A hidden 12-frame run of the first level on the GPU renderer in STEREO_OUTPUT `output`, its last
// presented picture captured.
StereoRun stereo_run(const char* output, const std::map<std::string, std::string>& more = {}) {
  const TempFolder scratch;
  const fs::path capture = scratch.path() / "capture.bmp";
  ProgramRun program = software_device_run(scratch.path(), "GPU");
  // STEREO_OUTPUT is a user setting; the test switch of that name only chooses the SR display.
  app::PregameSettings settings;
  settings.renderer_mode = 1;
  settings.stereo_output = static_cast<uint8_t>(std::stoi(output));
  EXPECT_TRUE(app::save_pregame_settings(program.data_directory() / "pregame.cfg", settings));
  program.unset("ZORVANE_TEST_RENDER_SCALE")
      .set("ZORVANE_TEST_FRAMES", "12")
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

size_t stereo_pixels_differing(const RgbImage& a, const RgbImage& b) {
  size_t count = 0;
  for (size_t i = 0; i + 2 < std::min(a.rgb.size(), b.rgb.size()); i += 3) {
    count += std::equal(a.rgb.begin() + i, a.rgb.begin() + i + 3, b.rgb.begin() + i) ? 0 : 1;
  }
  return count;
}

// The SR display and an injected failure report why and show the frame on the mono road: the
// capture is the mono run's picture.
TEST(GpuStereoProgram, TheSrOutputAndAFailedPairShowTheMonoFrame) {
  const StereoRun mono = stereo_run("0");
  ASSERT_GT(mono.capture.width, 0u) << mono.errors;
  EXPECT_EQ(mono.errors.find("stereo failure: "), std::string::npos) << mono.errors;

  const StereoRun sr = stereo_run("9");
  EXPECT_NE(sr.errors.find("stereo failure: SR Platform unavailable (requires D3D12 and "
                           "installed SR runtime/display)"),
            std::string::npos)
      << sr.errors;
  EXPECT_EQ(occurrences(sr.errors, "SR Platform unavailable: "), 1u) << sr.errors;
  ASSERT_EQ(sr.capture.width, mono.capture.width);
  EXPECT_EQ(stereo_pixels_differing(sr.capture, mono.capture), 0u);

  const StereoRun failed = stereo_run("2", {{"ZORVANE_TEST_FAIL_STEREO_PRESENT", "1"}});
  EXPECT_NE(failed.errors.find("stereo failure: injected presentation failure"), std::string::npos)
      << failed.errors;
  ASSERT_EQ(failed.capture.width, mono.capture.width);
  EXPECT_EQ(stereo_pixels_differing(failed.capture, mono.capture), 0u);
}

}  // namespace
}  // namespace zorvane::testing
