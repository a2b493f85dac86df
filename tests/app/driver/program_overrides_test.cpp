// Settings overrides of a test run keep to the settings file's limits: a value the file would
// not hold is clamped or refused with one line, and the run goes on as with a valid one.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program_run.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The lines of `text` that name `what`.
size_t lines_naming(const std::string& text, const std::string& what) {
  size_t count = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.substr(start, end - start).find(what) != std::string::npos) ++count;
    start = end + 1;
  }
  return count;
}

// A presentation rate the raster clock cannot count (1,440 phases a second do not divide by 7,
// nor by 1,000) is no reason to end the run.
TEST(ProgramOverrides, AnUnsupportedPresentationRateDoesNotEndTheRun) {
  for (const char* rate : {"7", "1000", "0"}) {
    SCOPED_TRACE(rate);
    const TempFolder scratch;
    ProgramRun program(scratch.path());
    program.set("ZORVANE_TEST_FRAMES", "4")
        .set("ZORVANE_TEST_SKIP_PREROLL", "1")
        .set("ZORVANE_TEST_MAP", "LEVEL1_1")
        .set("ZORVANE_TEST_PRESENTATION_FPS", rate);
    const ProgramResult result = program.run({});
    EXPECT_EQ(result.exit_status, 0) << result.errors;
    EXPECT_LE(lines_naming(result.errors, "PRESENTATION_FPS"), 1u) << result.errors;
  }
}

// Values past the settings file's range reach no saved slot: a slot saved in such a run loads.
TEST(ProgramOverrides, ASlotSavedUnderOutOfRangeOverridesLoads) {
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {{"ZORVANE_TEST_TIMING_MODE", "2"},
                        {"ZORVANE_TEST_ANTI_ALIASING", "4"},
                        {"ZORVANE_TEST_ANTI_ALIASING", "65535"},
                        {"ZORVANE_TEST_CROSSHAIR_COLOUR", "8"},
                        {"ZORVANE_TEST_CROSSHAIR_COLOUR", "255"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    const TempFolder scratch;
    ProgramRun program(scratch.path());
    program.set("ZORVANE_TEST_FRAMES", "10")
        .set("ZORVANE_TEST_SKIP_PREROLL", "1")
        .set("ZORVANE_TEST_MAP", "LEVEL1_1")
        .set("ZORVANE_TEST_STATE_DIRECTORY", (scratch.path() / "states").string())
        .set("ZORVANE_TEST_STATE_ACTIONS", "3:1,6:2")
        .set(c.name, c.value);
    const ProgramResult result = program.run({});
    EXPECT_EQ(result.exit_status, 0) << result.errors;
    EXPECT_THAT(result.errors, HasSubstr("state saved slot=0"));
    EXPECT_THAT(result.errors, HasSubstr("state loaded slot=0"));
    EXPECT_THAT(result.errors, Not(HasSubstr("state operation failed")));
    const std::string name = std::string(c.name).substr(std::string("ZORVANE_TEST_").size());
    EXPECT_LE(lines_naming(result.errors, name), 1u) << result.errors;
  }
}

}  // namespace
}  // namespace zorvane::testing
