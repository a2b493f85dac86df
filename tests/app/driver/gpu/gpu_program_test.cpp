// The program on SDL's GPU renderer under Xvfb: a demo run presents the very frames of the
// Software renderer, and the first frame reports the GPU preparation the event pump carried.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/driver/gpu_program_runs.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

std::vector<char> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The numbered captures of a run: file name -> bytes.
std::map<std::string, std::vector<char>> captures_in(const fs::path& folder) {
  std::map<std::string, std::vector<char>> captures;
  for (const auto& entry : fs::directory_iterator(folder)) {
    captures[entry.path().filename().string()] = file_bytes(entry.path());
  }
  return captures;
}

TEST(GpuRendererProgram, ADemoRunCapturesTheSoftwareRenderersPictures) {
  std::map<std::string, std::vector<char>> pictures[2];
  const char* renderers[2] = {"SOFTWARE", "GPU"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(renderers[i]);
    const TempFolder scratch;
    const fs::path folder = scratch.path() / "captures";
    fs::create_directories(folder);
    ProgramRun program = software_device_run(scratch.path(), renderers[i]);
    program.set("ZORVANE_TEST_FRAMES", "90")
        .set("ZORVANE_TEST_MAP", "LEVEL1_1")
        .set("ZORVANE_CAPTURE_DIR", folder.string())
        .set("ZORVANE_CAPTURE_INTERVAL", "30");
    const ProgramResult result = program.run({});
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    EXPECT_THAT(result.errors,
                HasSubstr(std::string("mode=") + renderers[i] +
                          (i == 0 ? " actual=software" : " actual=gpu driver=vulkan")));
    pictures[i] = captures_in(folder);
    expect_no_validation_messages(scratch.path());
  }
  ASSERT_GE(pictures[0].size(), 3u);
  ASSERT_EQ(pictures[1].size(), pictures[0].size());
  for (const auto& [name, bytes] : pictures[0]) {
    ASSERT_TRUE(pictures[1].contains(name)) << name;
    EXPECT_TRUE(pictures[1][name] == bytes) << name << " differs on the GPU renderer";
  }
}

TEST(GpuRendererProgram, TheFirstFrameReportsTheGpuPreparation) {
  struct Case {
    bool blocking;
    const char* line;
  };
  const Case cases[] = {
      // The presenter shaders and at least one pipeline ran on a worker under the pump.
      {false, "gpu-preparation: jobs=([2-9]|[1-9][0-9]+) event-pumps=[1-9][0-9]*\n"},
      {true, "gpu-preparation: jobs=0 event-pumps=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocking ? "blocking" : "pumped");
    const TempFolder scratch;
    ProgramRun program = software_device_run(scratch.path(), "GPU");
    program.set("ZORVANE_TEST_FRAMES", "2").set("ZORVANE_TRACE_GPU", "1");
    if (c.blocking) program.set("ZORVANE_TEST_BLOCKING_GPU_PREPARE", "1");
    const ProgramResult result = program.run({});
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    EXPECT_THAT(result.errors, HasSubstr("actual=gpu driver=vulkan"));
    EXPECT_THAT(result.errors, ContainsRegex(c.line)) << result.errors;
    expect_no_validation_messages(scratch.path());
  }
}

// The renderer cycle of a test run on a machine with a GPU renderer: GPU and Software take turns
// every 8 frames, each change a new renderer, with no recovery needed and no settings written.
// The frames sampled while the GPU renderer runs (12, 28, 44 and 60) are presented on the native
// road and are the pictures a run on the Software renderer alone presents.
TEST(GpuRendererProgram, TheRendererCycleAlternatesGpuAndSoftware) {
  const TempFolder scratch;
  std::map<std::string, std::vector<char>> pictures[2];
  std::string errors;
  fs::path settings_file;
  for (int cycle = 0; cycle < 2; ++cycle) {
    const fs::path folder = scratch.path() / (cycle == 0 ? "software" : "cycle");
    fs::create_directories(folder);
    ProgramRun program = software_device_run(scratch.path(), "SOFTWARE");
    program.set("ZORVANE_TEST_FRAMES", "64")
        .set("ZORVANE_TEST_MAP", "LEVEL1_1")
        .set("ZORVANE_TRACE_GPU", "1")
        .set("ZORVANE_CAPTURE_DIR", folder.string())
        .set("ZORVANE_CAPTURE_START", "12")
        .set("ZORVANE_CAPTURE_INTERVAL", "16");
    if (cycle == 1) program.set("ZORVANE_TEST_RENDERER_CYCLE", "1");
    const ProgramResult result = program.run({});
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    pictures[cycle] = captures_in(folder);
    errors = result.errors;
    settings_file = program.data_directory() / "pregame.cfg";
  }
  EXPECT_THAT(errors, ContainsRegex("renderer-cycle frame=8 mode=GPU\n"
                                    "(.*\n)*renderer-cycle frame=16 mode=SOFTWARE\n"
                                    "(.*\n)*renderer-cycle frame=24 mode=GPU\n"
                                    "(.*\n)*renderer-cycle frame=32 mode=SOFTWARE\n"
                                    "(.*\n)*renderer-cycle frame=56 mode=GPU\n"));
  EXPECT_EQ(occurrences(errors, "mode=GPU actual=gpu driver=vulkan"), 4u);
  EXPECT_EQ(occurrences(errors, "mode=SOFTWARE actual=software"), 4u);
  EXPECT_EQ(occurrences(errors, "renderer-recovery: "), 0u);
  EXPECT_GE(occurrences(errors, "native-pipeline: resident raster -> composition"), 1u) << errors;
  EXPECT_FALSE(fs::exists(settings_file));
  expect_no_validation_messages(scratch.path());
  ASSERT_EQ(pictures[0].size(), 4u);
  ASSERT_EQ(pictures[1].size(), 4u);
  for (const auto& [name, bytes] : pictures[0]) {
    EXPECT_TRUE(pictures[1][name] == bytes) << name << " differs on the GPU renderer";
  }
}

}  // namespace
}  // namespace zorvane::testing
