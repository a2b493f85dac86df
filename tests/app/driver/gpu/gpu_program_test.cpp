// The program on SDL's GPU renderer under Xvfb: a demo run presents the very frames of the
// Software renderer, and the first frame reports the GPU preparation the event pump carried.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/driver/program_run.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

// In a validation run (label gpu_validation) the program's devices run with the validation
// layer too, which writes its messages to this file of the scratch folder.
fs::path validation_log(const TempFolder& scratch) {
  return scratch.path() / "validation.log";
}

ProgramRun on_renderer(const TempFolder& scratch, const char* renderer) {
  ProgramRun program(scratch.path());
  program.set("SDL_VIDEO_DRIVER", "x11")
      .set("ZORVANE_TEST_SOFTWARE_GPU", "1")
      .set("ZORVANE_TEST_RENDERER", renderer)
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      // Small frames: on the native road each frame costs the software device its pixels.
      .set("ZORVANE_TEST_RENDER_SCALE", "1");
  if (const char* validation = std::getenv("ZORVANE_TEST_GPU_VALIDATION")) {
    const fs::path settings = scratch.path() / "vk_layer_settings.txt";
    std::ofstream(settings) << "khronos_validation.report_flags = error,warn,perf\n"
                            << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                            << "khronos_validation.log_filename = "
                            << validation_log(scratch).string() << "\n";
    program.set("ZORVANE_TEST_GPU_VALIDATION", validation)
        .set("VK_LAYER_SETTINGS_PATH", settings.string());
  }
  return program;
}

void expect_no_validation_messages(const TempFolder& scratch) {
  std::ifstream log(validation_log(scratch));
  const std::string messages{std::istreambuf_iterator<char>(log), {}};
  EXPECT_EQ(messages, "") << "the validation layer reported";
}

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
    ProgramRun program = on_renderer(scratch, renderers[i]);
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
    expect_no_validation_messages(scratch);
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
    ProgramRun program = on_renderer(scratch, "GPU");
    program.set("ZORVANE_TEST_FRAMES", "2").set("ZORVANE_TRACE_GPU", "1");
    if (c.blocking) program.set("ZORVANE_TEST_BLOCKING_GPU_PREPARE", "1");
    const ProgramResult result = program.run({});
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    EXPECT_THAT(result.errors, HasSubstr("actual=gpu driver=vulkan"));
    EXPECT_THAT(result.errors, ContainsRegex(c.line)) << result.errors;
    expect_no_validation_messages(scratch);
  }
}

// The renderer cycle of a test run on a machine with a GPU renderer: GPU and Software take turns
// every 8 frames, each change a new renderer, with no recovery needed and no settings written.
TEST(GpuRendererProgram, TheRendererCycleAlternatesGpuAndSoftware) {
  const TempFolder scratch;
  ProgramRun program = on_renderer(scratch, "SOFTWARE");
  program.set("ZORVANE_TEST_FRAMES", "40")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_RENDERER_CYCLE", "1");
  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_THAT(result.errors, ContainsRegex("renderer-cycle frame=8 mode=GPU\n"
                                           "(.*\n)*renderer-cycle frame=16 mode=SOFTWARE\n"
                                           "(.*\n)*renderer-cycle frame=24 mode=GPU\n"
                                           "(.*\n)*renderer-cycle frame=32 mode=SOFTWARE\n"));
  EXPECT_EQ(occurrences(result.errors, "mode=GPU actual=gpu driver=vulkan"), 2u);
  EXPECT_EQ(occurrences(result.errors, "mode=SOFTWARE actual=software"), 3u);
  EXPECT_EQ(occurrences(result.errors, "renderer-recovery: "), 0u);
  EXPECT_FALSE(fs::exists(program.data_directory() / "pregame.cfg"));
  expect_no_validation_messages(scratch);
}

}  // namespace
}  // namespace zorvane::testing
