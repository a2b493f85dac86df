// The program's temporal road on SDL's GPU renderer under Xvfb: with TAA asked for, a demo level
// hands the window its temporal inputs and the window keeps its model motion, so that the frames
// after the first of a history are resolved by TAA on the GPU instead of replayed unjittered.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/driver/gpu_program_runs.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

TEST(GpuTemporalProgram, ATaaRunResolvesItsFramesOnTheGpu) {
  const TempFolder scratch;
  ProgramRun program = software_device_run(scratch.path(), "GPU");
  program.set("ZORVANE_TEST_FRAMES", "40")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_TAA", "1")
      .set("ZORVANE_TRACE_GPU", "1");
  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_THAT(result.errors, ::testing::HasSubstr("temporal-inputs: serial="));
  EXPECT_GT(occurrences(result.errors, "taa: resolved "), 10u) << result.errors;
}

}  // namespace
}  // namespace zorvane::testing
