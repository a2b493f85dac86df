// The program on SDL's GPU renderer records its frames for the GPU: the indexed captures of the
// demo's golden runs (whose scenes are replayed on the CPU for the capture) are the landed golden
// pictures, the controls screen's preview and the enhanced title with its side margins are the
// software renderer's, and so are the presented frames, where the console layers come back from
// the deferred background and the overlays from their recorded raster work.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/driver/golden_frames.h"
#include "tests/app/driver/gpu_program_runs.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

namespace fs = std::filesystem;

// A hidden demo run on the renderer ("GPU" or "SOFTWARE"); with `indexed` its final canvas
// through its palette, else the frame the window presented last, at render scale 1 (on the
// native road each frame costs the software device its pixels).
RgbImage recorded_capture(const char* renderer, const GoldenScenario& scenario, bool indexed,
                          std::string* errors = nullptr) {
  const TempFolder scratch;
  const fs::path capture = scratch.path() / "capture.bmp";
  ProgramRun program = software_device_run(scratch.path(), renderer);
  play_scenario(program, scenario);
  program.set(indexed ? "ZORVANE_CAPTURE_INDEXED_PATH" : "ZORVANE_CAPTURE_PATH", capture.string());
  if (indexed) program.unset("ZORVANE_TEST_RENDER_SCALE");
  const ProgramResult result = program.run({});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  if (errors != nullptr) *errors = result.errors;
  if (std::string(renderer) == "GPU") {
    EXPECT_NE(result.errors.find("actual=gpu driver=vulkan"), std::string::npos) << result.errors;
  }
  return read_bmp(capture);
}

// The controls screen's ship in its preview window, and the enhanced title on a 16:9 canvas,
// whose side margins take the colour at the game area's edge.
const GoldenScenario kControlsPreview{
    .golden = "", .map = "CONTMAP", .frames = "40", .display_mode = "16_9"};
const GoldenScenario kOvTitleMargins{.golden = "",
                                     .map = "TITLEMAP",
                                     .frames = "40",
                                     .display_mode = "16_9",
                                     .more = {{"ZORVANE_TEST_EXPERIENCE", "OV"}}};

TEST(GpuRecordedFrames, TheIndexedCapturesAreTheGoldenPictures) {
  for (const GoldenScenario& scenario : golden_scenarios()) {
    SCOPED_TRACE(scenario.golden);
    expect_golden(ZORVANE_GOLDEN_DIR, scenario.golden, recorded_capture("GPU", scenario, true));
  }
}

TEST(GpuRecordedFrames, TheControlsPreviewAndTheOvMarginsAreTheSoftwareRenderers) {
  for (const GoldenScenario* scenario : {&kControlsPreview, &kOvTitleMargins}) {
    SCOPED_TRACE(scenario->map);
    expect_same_picture(recorded_capture("SOFTWARE", *scenario, true),
                        recorded_capture("GPU", *scenario, true));
  }
}

// Without the indexed capture the console layers go into the deferred background and come back
// behind everything the frame drew.
TEST(GpuRecordedFrames, PresentedFramesWithTheDeferredBackgroundAreTheSoftwareRenderers) {
  const GoldenScenario& radio_call = golden_scenarios()[2];
  for (const GoldenScenario* scenario : {&radio_call, &kControlsPreview, &kOvTitleMargins}) {
    SCOPED_TRACE(scenario->map);
    expect_same_picture(recorded_capture("SOFTWARE", *scenario, false),
                        recorded_capture("GPU", *scenario, false));
  }
}

// With the GPU geometry switched off the scene is not recorded, and with the GPU effects off the
// window's native road is off and keeps nothing resident (the test switch keeps the raster road
// on): the raster commands go to the run's own GPU rasteriser and are read back into the scene
// layer. The picture is the software renderer's, and "native-raster: "
// is written once, with the rasteriser's status.
TEST(GpuRecordedFrames, TheRunsRasteriserReadsTheSceneBackWithTheGeometryOff) {
  GoldenScenario radio_call = golden_scenarios()[2];
  radio_call.more.emplace_back("ZORVANE_DISABLE_GPU_GEOMETRY", "1");
  radio_call.more.emplace_back("ZORVANE_DISABLE_GPU_EFFECTS", "1");
  radio_call.more.emplace_back("ZORVANE_TEST_GPU_RASTER", "1");
  std::string software_errors;
  std::string gpu_errors;
  expect_same_picture(recorded_capture("SOFTWARE", radio_call, false, &software_errors),
                      recorded_capture("GPU", radio_call, false, &gpu_errors));
  EXPECT_EQ(occurrences(software_errors, "native-raster: "), 0u) << software_errors;
  EXPECT_EQ(occurrences(gpu_errors, "native-raster: "), 1u) << gpu_errors;
  // The rasteriser's status after a draw names its road: no failure.
  EXPECT_NE(gpu_errors.find("native-raster: GPU native scanlines"), std::string::npos)
      << gpu_errors;
}

}  // namespace
}  // namespace zorvane::testing
