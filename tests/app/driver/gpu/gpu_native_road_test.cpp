// The program on SDL's GPU renderer presents its frames on the window's native road: the scene
// stays on the GPU from its submission to the screen, composed with the CPU layer, the late
// layers and the deferred background there, and the presented frame read back for the capture is
// the software renderer's.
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
using ::testing::ContainsRegex;

using Switches = std::vector<std::pair<std::string, std::string>>;

struct NativeRoadRun {
  RgbImage capture;
  std::string errors;
};

// A hidden demo run of `scenario` on the renderer ("GPU" or "SOFTWARE") at render scale 1, traced
// (every frame counts as slow), with the frame the window presented last as its capture.
NativeRoadRun native_road_run(const char* renderer, const GoldenScenario& scenario,
                              const Switches& more = {}) {
  const TempFolder scratch;
  const fs::path capture = scratch.path() / "capture.bmp";
  ProgramRun program = software_device_run(scratch.path(), renderer);
  play_scenario(program, scenario);
  program.set("ZORVANE_TRACE_GPU", "1")
      .set("ZORVANE_TRACE_SLOW_FRAME_US", "1")
      .set("ZORVANE_CAPTURE_PATH", capture.string());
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
  const NativeRoadRun gpu =
      native_road_run("GPU", flight_frame(), {{"ZORVANE_TRACE_SCENE_COST", "1"}});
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
  // A slow frame on the GPU road says what its scene's submission cost.
  EXPECT_THAT(gpu.errors, ContainsRegex("slow-frame-us [^\n]* scene-encode=[1-9][0-9]* "
                                        "scene-submit=[0-9]+ draws=[1-9]"));
  // The scene counters' summary follows the run's last slow frame.
  EXPECT_THAT(gpu.errors, ContainsRegex("slow-frame-us [^\n]*\nscene-counters-distribution models "
                                        "median=[1-9]"));
  EXPECT_THAT(software.errors, ContainsRegex("slow-frame-us [^\n]* draws=0\n"));
}

// With bloom, FXAA and the HDR effect the effects chain finishes the frame on the GPU, within one
// step per channel of the software road's float passes.
TEST(GpuNativeRoad, TheEffectOptionsStayWithinOneOfTheSoftwareRenderer) {
  const Switches options{{"ZORVANE_TEST_BLOOM", "2"},
                         {"ZORVANE_TEST_AA_TYPE", "0"},
                         {"ZORVANE_TEST_ANTI_ALIASING", "2"},
                         {"ZORVANE_TEST_HDR_EFFECT", "1"}};
  const NativeRoadRun software = native_road_run("SOFTWARE", flight_frame(), options);
  const NativeRoadRun gpu = native_road_run("GPU", flight_frame(), options);
  expect_same_picture(software.capture, gpu.capture, 1);
  EXPECT_NE(gpu.errors.find("native-pipeline: resident raster -> composition -> effects"),
            std::string::npos)
      << gpu.errors;
}

// With temporal inputs each presented frame leaves its models' poses for the next one, whose
// scene then draws their motion; the picture stays the software renderer's.
TEST(GpuNativeRoad, TemporalInputsCarryTheModelsPreviousPosesFromFrameToFrame) {
  const Switches temporal{{"ZORVANE_TEST_TEMPORAL_INPUTS", "1"}};
  const NativeRoadRun software = native_road_run("SOFTWARE", flight_frame(), temporal);
  const NativeRoadRun gpu = native_road_run("GPU", flight_frame(), temporal);
  expect_same_picture(software.capture, gpu.capture);
  EXPECT_THAT(gpu.errors, ContainsRegex("temporal-inputs: serial=[0-9]+ previous=[1-9][0-9]* "
                                        "depth=[01] motion=1\n"));
  EXPECT_EQ(occurrences(software.errors, "temporal-inputs: "), 0u) << software.errors;
}

// The test's roll of the view, a camera response without shots.
const Switches kCameraBank{{"ZORVANE_TEST_CAMERA_BANK", "0.02"}};

// The turned capture is not the plain one, and the road (`resident` or `software`) turned the
// world under the HUD on every frame.
void expect_turned_on_every_frame(const NativeRoadRun& plain, const NativeRoadRun& turned,
                                  const std::string& road) {
  ASSERT_EQ(plain.capture.rgb.size(), turned.capture.rgb.size());
  EXPECT_NE(plain.capture.rgb, turned.capture.rgb);
  const std::string line = "camera-response: " + road + " world/HUD=";
  EXPECT_GT(occurrences(turned.errors, line + "1"), 0u) << turned.errors;
  EXPECT_EQ(occurrences(turned.errors, line + "0"), 0u) << turned.errors;
}

// A camera response (here the test's roll of the view) turns the world under the HUD on the GPU
// on every flight frame, without sending a frame to the CPU road: the picture is no longer the
// unturned one.
TEST(GpuNativeRoad, TheCameraResponseTurnsTheWorldOnTheGpu) {
  const NativeRoadRun plain = native_road_run("SOFTWARE", flight_frame());
  const NativeRoadRun turned = native_road_run("GPU", flight_frame(), kCameraBank);
  expect_turned_on_every_frame(plain, turned, "resident");
  EXPECT_EQ(turned.errors.find("CPU composition for"), std::string::npos) << turned.errors;
  EXPECT_EQ(turned.errors.find("CPU scene replay"), std::string::npos) << turned.errors;
}

// On the Software renderer the same roll turns the world under the HUD in the software
// presentation, and the picture is the GPU road's within a step of the float passes.
TEST(GpuNativeRoad, TheCameraResponseTurnsTheWorldOnTheSoftwareRendererToo) {
  const NativeRoadRun plain = native_road_run("SOFTWARE", flight_frame());
  const NativeRoadRun turned = native_road_run("SOFTWARE", flight_frame(), kCameraBank);
  expect_turned_on_every_frame(plain, turned, "software");
  const NativeRoadRun gpu = native_road_run("GPU", flight_frame(), kCameraBank);
  expect_same_picture(turned.capture, gpu.capture, 1);
}

// The title and the results screens take the native road too, and give the software pictures;
// the enhanced edition's results screen with its layer-1 stars, recorded late over the scene.
TEST(GpuNativeRoad, TheTitleAndTheResultsScreenAreTheSoftwareRenderers) {
  for (const GoldenScenario* scenario :
       {&golden_scenarios()[0], &golden_scenarios()[3], &golden_scenarios()[4]}) {
    SCOPED_TRACE(scenario->golden);
    const NativeRoadRun software = native_road_run("SOFTWARE", *scenario);
    const NativeRoadRun gpu = native_road_run("GPU", *scenario);
    expect_same_picture(software.capture, gpu.capture);
    EXPECT_NE(gpu.errors.find("native-raster: GPU resident"), std::string::npos) << gpu.errors;
    EXPECT_NE(gpu.errors.find("native-pipeline: resident raster -> composition -> effects"),
              std::string::npos)
        << gpu.errors;
  }
}

// Every stage the native road gives up on, switched off or made to fail, leaves the frame to a
// CPU road that presents the software renderer's picture.
TEST(GpuNativeRoad, EveryForcedFallbackGivesTheSoftwareRenderersPicture) {
  struct Case {
    const char* variable;
    const char* present;  // a line that shows the road the frame took
    const char* absent;   // and one that must not be there (empty: none)
  };
  const Case cases[] = {
      // The scene is not recorded: the window's rasteriser keeps its raster commands resident.
      {"ZORVANE_DISABLE_GPU_GEOMETRY", "native-raster: GPU resident", "native-geometry: "},
      // The console layers are drawn into the canvas on the CPU, the rest stays native.
      {"ZORVANE_DISABLE_GPU_BACKGROUND", "native-pipeline: resident raster", "native-background: "},
      // No native road: the window presents in software.
      {"ZORVANE_DISABLE_GPU_EFFECTS", "actual=gpu driver=vulkan", "native-"},
      // The late layers or the background fail on the GPU: the frame is composed on the CPU
      // around the scene read back.
      {"ZORVANE_TEST_FAIL_LATE_GPU", "native-pipeline: GPU scene readback", ""},
      {"ZORVANE_TEST_FAIL_BACKGROUND_GPU", "native-pipeline: GPU scene readback", ""},
  };
  const NativeRoadRun software = native_road_run("SOFTWARE", flight_frame());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    const NativeRoadRun gpu = native_road_run("GPU", flight_frame(), {{c.variable, "1"}});
    expect_same_picture(software.capture, gpu.capture);
    EXPECT_NE(gpu.errors.find(c.present), std::string::npos) << gpu.errors;
    if (*c.absent != 0) {
      EXPECT_EQ(gpu.errors.find(c.absent), std::string::npos) << gpu.errors;
    }
  }
}

}  // namespace
}  // namespace zorvane::testing
