// A short program run on the GPU renderer in one STEREO_OUTPUT, its last presented picture (the
// stereo pack, or the mono frame it fell back to) captured; shared by the stereo program suites.
#pragma once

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

struct StereoRun {
  RgbImage capture;
  std::string errors;
};

// A hidden 12-frame run of the first level on the GPU renderer in STEREO_OUTPUT `output`, its
// last presented picture captured.
inline StereoRun stereo_run(const char* output,
                            const std::map<std::string, std::string>& more = {}) {
  const TempFolder scratch;
  const std::filesystem::path capture = scratch.path() / "capture.bmp";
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

inline size_t stereo_pixels_differing(const RgbImage& a, const RgbImage& b) {
  size_t count = 0;
  for (size_t i = 0; i + 2 < std::min(a.rgb.size(), b.rgb.size()); i += 3) {
    count += std::equal(a.rgb.begin() + i, a.rgb.begin() + i + 3, b.rgb.begin() + i) ? 0 : 1;
  }
  return count;
}

}  // namespace zorvane::testing
