// The indexed frame of a test run of the demo, captured at the run's end and compared with a
// small golden picture kept beside this test: the title screen, a flight frame on a wide
// canvas, a flight frame with a radio call and the meters, and the results screen of each
// edition (golden_frames.cpp lists the runs). After an intended change of the pictures,
// regenerate them with
//
//   ZORVANE_UPDATE_GOLDENS=1 build/test/tests/app/driver/zorvane_tests_app_driver
//       --gtest_filter='FrameGoldens.*'
//
// which writes tests/app/driver/goldens/*.png in the source tree; look at them before committing.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "program_run.h"
#include "tests/app/driver/golden_frames.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using testing::GoldenScenario;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::RgbImage;
using testing::TempFolder;

RgbImage indexed_capture(const GoldenScenario& scenario) {
  const TempFolder scratch;
  const fs::path indexed = scratch.path() / "indexed.bmp";
  ProgramRun program(scratch.path());
  testing::play_scenario(program, scenario);
  program.set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_CAPTURE_INDEXED_PATH", indexed.string());
  const ProgramResult result = program.run({});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  return testing::read_bmp(indexed);
}

const GoldenScenario& scenario(const char* golden) {
  for (const GoldenScenario& s : testing::golden_scenarios()) {
    if (s.golden == golden) return s;
  }
  throw std::logic_error(golden);
}

void expect_golden_run(const char* golden) {
  testing::expect_golden(ZORVANE_GOLDEN_DIR, golden, indexed_capture(scenario(golden)));
}

TEST(FrameGoldens, TitleScreen) {
  expect_golden_run("title");
}

TEST(FrameGoldens, FlightOnAWideCanvas) {
  const RgbImage capture = indexed_capture(scenario("flight_16_9"));
  EXPECT_GT(capture.width, 256u);
  testing::expect_golden(ZORVANE_GOLDEN_DIR, "flight_16_9", capture);
}

TEST(FrameGoldens, FlightWithModelsAndADialogue) {
  expect_golden_run("flight_dialogue");
}

TEST(FrameGoldens, RetailStageResults) {
  expect_golden_run("results_retail");
}

TEST(FrameGoldens, EnhancedStageResults) {
  expect_golden_run("results_ov");
}

}  // namespace
}  // namespace zorvane::app
