// The set-up every test of the program on SDL's GPU renderer shares: a hidden test run under the
// X server of scripts/with_xvfb.sh on Mesa's software Vulkan device, and the validation layer's
// log when the suite's validation run asks for it.
#pragma once

#include <filesystem>
#include <string>

#include "tests/app/driver/program_run.h"

namespace zorvane::testing {

// A hidden test run in `scratch` on `renderer` ("GPU" or "SOFTWARE"), without the preroll, at
// render scale 1: on the native road each frame costs the software device its pixels (a caller
// that wants the configured scale unsets ZORVANE_TEST_RENDER_SCALE). In a validation run (label
// gpu_validation) the program's devices run with the validation layer too, writing its messages
// to validation_log(scratch).
ProgramRun software_device_run(const std::filesystem::path& scratch, const std::string& renderer);

std::filesystem::path validation_log(const std::filesystem::path& scratch);

// The validation layer wrote nothing (always true outside a validation run).
void expect_no_validation_messages(const std::filesystem::path& scratch);

}  // namespace zorvane::testing
