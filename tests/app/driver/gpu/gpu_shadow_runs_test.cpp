// The demo's first level on SDL's GPU renderer with RAY_TRACING on and the portable shadows
// forced, as a test run asks for them: the window's portable pass leaves the mask resident, the
// last frame checks it against the CPU's, and the presented frame carries the shadows as a run
// whose CPU traces the mask (the portable pass switched off) presents them.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/driver/golden_frames.h"
#include "tests/app/driver/gpu_program_runs.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

struct ShadowRun {
  std::string errors;
  RgbImage frame;
};

// A second into the level (the ship on the low half of its path) on the GPU renderer.
ShadowRun gpu_shadow_run(bool force_portable, bool disable_portable) {
  const TempFolder scratch;
  const fs::path capture = scratch.path() / "final.bmp";
  ProgramRun program = software_device_run(scratch.path(), "GPU");
  program.unset("ZORVANE_TEST_RENDER_SCALE")
      .set("ZORVANE_TEST_FRAMES", "60")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_RAY_TRACING", "1")
      .set("ZORVANE_TRACE_GPU", "1")
      .set("ZORVANE_TEST_SHADOW_REFERENCE", "1")
      .set("ZORVANE_CAPTURE_PATH", capture.string());
  if (force_portable) program.set("ZORVANE_TEST_FORCE_PORTABLE_SHADOWS", "1");
  if (disable_portable) program.set("ZORVANE_DISABLE_PORTABLE_SHADOWS", "1");
  const ProgramResult result = program.run({});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  return {result.errors, read_bmp(capture)};
}

uint64_t shadow_run_differing(const RgbImage& a, const RgbImage& b) {
  if (a.rgb.size() != b.rgb.size()) return UINT64_MAX;
  uint64_t count = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3) {
    count += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
  }
  return count;
}

TEST(GpuShadowRuns, ForcedPortableShadowsStayResidentAndShowInTheFrame) {
  const ShadowRun resident = gpu_shadow_run(true, false);
  EXPECT_THAT(resident.errors, HasSubstr("shadow-backend: GPU resident compute shadows\n"));
  // The resident mask read back against the CPU's: only edge texels may differ.
  std::smatch reference;
  ASSERT_TRUE(std::regex_search(resident.errors, reference,
                                std::regex("shadow-reference: differing=([0-9]+)/([0-9]+)")))
      << resident.errors;
  std::smatch receivers;
  ASSERT_TRUE(std::regex_search(resident.errors, receivers,
                                std::regex("shadow-receivers: ground=([0-9]+) model=([0-9]+)")))
      << resident.errors;
  const uint64_t differing = std::stoull(reference[1].str());
  const uint64_t shadowed = std::stoull(receivers[1].str()) + std::stoull(receivers[2].str());
  std::cout << reference[0].str() << " shadowed=" << shadowed << "\n";
  ASSERT_GT(shadowed, 0u);
  EXPECT_LE(differing * 20, shadowed);
  for (const char* topic : {"shadow-float-geometry-reference: differing=",
                            "shadow-float-camera-plane-reference: differing=",
                            "shadow-float-upload-reference: differing="}) {
    EXPECT_THAT(resident.errors, HasSubstr(topic));
  }

  // Without the portable pass the CPU traces the mask; nothing is left to check against it.
  const ShadowRun cpu = gpu_shadow_run(true, true);
  EXPECT_THAT(cpu.errors, HasSubstr("shadow-backend: CPU shadows: "));
  EXPECT_THAT(cpu.errors, Not(HasSubstr("shadow-reference: differing=")));

  // The presented frames: the resident mask, read back where the frame needs it on the CPU, and
  // the CPU's mask, applied by the native road, give the same picture; no frame lost its mask.
  EXPECT_THAT(resident.errors, Not(HasSubstr("GPU shadow fallback")));
  const uint64_t apart = shadow_run_differing(resident.frame, cpu.frame);
  std::cout << "presented: resident/cpu differing=" << apart << "\n";
  EXPECT_LE(apart * 20, shadowed);
}

}  // namespace
}  // namespace zorvane::testing
