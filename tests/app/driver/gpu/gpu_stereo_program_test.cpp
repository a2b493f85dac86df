// The program on SDL's GPU renderer with a stereo output: the SR output and an injected failure
// fall back to the mono frame, reported and never fatal.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/driver/gpu/stereo_program_run.h"

namespace zorvane::testing {
namespace {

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
  EXPECT_EQ(occurrences(sr.errors, "stereo-presentation-count: 0\n"), 1u) << sr.errors;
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
