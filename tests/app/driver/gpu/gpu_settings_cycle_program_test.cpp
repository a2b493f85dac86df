// The GPU settings cycle of a test run on the native road: at frame 240 the GPU options change
// (render scale, anti-aliasing, bloom, two environment values, vsync), and the work the renderer
// did under the old configuration is flushed and waited for before the next frame is drawn.
// Retirement is for runs that host the cartridge's frames on the GPU, so it needs
// ZORVANE_TEST_HOST_CARTRIDGE too. The title's frames stay on the native road (resident raster,
// composition, effects, presentation) but take the run's rasteriser instead of the GPU scene's
// model geometry: a quarter of the cost, for a run of 242 frames that CTest runs as a shard of
// its own.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/driver/gpu_program_runs.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

TEST(GpuSettingsCycleProgram, TheCycleRetiresThePreviousConfigurationOnce) {
  const TempFolder scratch;
  ProgramRun program = software_device_run(scratch.path(), "GPU");
  program.set("ZORVANE_TEST_FRAMES", "242")
      .set("ZORVANE_TEST_MAP", "TITLEMAP")
      .set("ZORVANE_TEST_GPU_SETTINGS_CYCLE", "1")
      .set("ZORVANE_TEST_HOST_CARTRIDGE", "1")
      .set("ZORVANE_DISABLE_GPU_GEOMETRY", "1")
      .set("ZORVANE_TRACE_GPU", "1");
  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_THAT(result.errors, ::testing::HasSubstr("native-raster: GPU resident"));
  EXPECT_THAT(result.errors, ::testing::HasSubstr("native-pipeline: resident raster -> composition "
                                                  "-> effects -> presentation"));
  EXPECT_THAT(result.errors,
              ::testing::ContainsRegex("gpu-settings-cycle: frame=240 enhanced=1\n"
                                       "(.*\n)*gpu-settings: retired previous configuration\n"));
  EXPECT_EQ(occurrences(result.errors, "gpu-settings: retired previous configuration"), 1u);
  EXPECT_EQ(occurrences(result.errors, "warning: GPU settings retirement"), 0u);
  expect_no_validation_messages(scratch.path());
}

}  // namespace
}  // namespace zorvane::testing
