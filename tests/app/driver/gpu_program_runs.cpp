/*
 * Builds the environment for a program run on the software device, and turns the validation layer
 * on only when the test process itself has ZORVANE_TEST_GPU_VALIDATION set. The run and the later
 * check find the same log through validation_log, so both must be given the same scratch folder.
 */
#include "tests/app/driver/gpu_program_runs.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace zorvane::testing {

namespace fs = std::filesystem;

fs::path validation_log(const fs::path& scratch) {
  return scratch / "validation.log";
}

ProgramRun software_device_run(const fs::path& scratch, const std::string& renderer) {
  ProgramRun program(scratch);
  program.set("SDL_VIDEO_DRIVER", "x11")
      .set("ZORVANE_TEST_SOFTWARE_GPU", "1")
      .set("ZORVANE_TEST_RENDERER", renderer)
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_RENDER_SCALE", "1");
  if (const char* validation = std::getenv("ZORVANE_TEST_GPU_VALIDATION")) {
    const fs::path settings = scratch / "vk_layer_settings.txt";
    // The temporary stream is closed at the end of this statement, so the settings are written
    // before the caller starts the program.
    std::ofstream(settings) << "khronos_validation.report_flags = error,warn,perf\n"
                            << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                            << "khronos_validation.log_filename = "
                            << validation_log(scratch).string() << "\n";
    program.set("ZORVANE_TEST_GPU_VALIDATION", validation)
        .set("VK_LAYER_SETTINGS_PATH", settings.string());
  }
  return program;
}

void expect_no_validation_messages(const fs::path& scratch) {
  // A log that does not exist reads as an empty string, so the expectation holds without a
  // validation run.
  std::ifstream log(validation_log(scratch));
  const std::string messages{std::istreambuf_iterator<char>(log), {}};
  EXPECT_EQ(messages, "") << "the validation layer reported";
}

}  // namespace zorvane::testing
