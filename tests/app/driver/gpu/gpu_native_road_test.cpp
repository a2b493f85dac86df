// The program on SDL's GPU renderer presents its frames on the window's native road: the scene
// stays on the GPU from its submission to the screen, composed with the CPU layer, the late
// layers and the deferred background there, and the presented frame read back for the capture is
// the software renderer's.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/driver/golden_frames.h"
#include "tests/app/driver/program_run.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

namespace fs = std::filesystem;

using Switches = std::vector<std::pair<std::string, std::string>>;

struct NativeRoadRun {
  RgbImage capture;
  std::string errors;
};

// A hidden demo run of `scenario` on the renderer ("GPU" or "SOFTWARE") at render scale 1, traced,
// with the frame the window presented last as its capture.
NativeRoadRun native_road_run(const char* renderer, const GoldenScenario& scenario,
                              const Switches& more = {}) {
  const TempFolder scratch;
  const fs::path capture = scratch.path() / "capture.bmp";
  ProgramRun program(scratch.path());
  program.set("SDL_VIDEO_DRIVER", "x11")
      .set("ZORVANE_TEST_SOFTWARE_GPU", "1")
      .set("ZORVANE_TEST_RENDERER", renderer)
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_RENDER_SCALE", "1")
      .set("ZORVANE_TRACE_GPU", "1")
      .set("ZORVANE_TEST_FRAMES", scenario.frames)
      .set("ZORVANE_TEST_MAP", scenario.map)
      .set("ZORVANE_TEST_DISPLAY_MODE", scenario.display_mode)
      .set("ZORVANE_CAPTURE_PATH", capture.string());
  for (const auto& [name, value] : scenario.more) program.set(name, value);
  for (const auto& [name, value] : more) program.set(name, value);
  const ProgramResult result = program.run({});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  return {read_bmp(capture), result.errors};
}

const GoldenScenario& flight_frame() {
  return golden_scenarios()[1];
}

TEST(GpuNativeRoad, AFlightFrameIsPresentedNativelyAsTheSoftwareRendererPresentsIt) {
  const NativeRoadRun software = native_road_run("SOFTWARE", flight_frame());
  const NativeRoadRun gpu = native_road_run("GPU", flight_frame());
  expect_same_picture(software.capture, gpu.capture);
  // The scene stayed resident and the frames went through the native presentation; the HUD's
  // meters and the console layers came with the late layers and the deferred background.
  EXPECT_EQ(occurrences(gpu.errors, "native-raster: GPU resident"), 1u) << gpu.errors;
  EXPECT_NE(gpu.errors.find("native-pipeline: resident raster -> composition -> effects"),
            std::string::npos)
      << gpu.errors;
  EXPECT_NE(gpu.errors.find("native-pipeline: GPU late cartridge layers"), std::string::npos)
      << gpu.errors;
  EXPECT_EQ(occurrences(software.errors, "native-"), 0u) << software.errors;
}

}  // namespace
}  // namespace zorvane::testing
