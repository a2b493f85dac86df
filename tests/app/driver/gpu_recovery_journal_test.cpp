// The GPU recovery journal at start-up: a journal left by a GPU session that never ended makes
// the next start choose Software, says so once, and is gone afterwards, so the start after that
// tries the GPU again.
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program_run.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

constexpr const char* kJournalLine =
    "GPU recovery journal found: the last GPU session did not end; starting on Software\n";
constexpr const char* kRecoveryLine =
    "renderer-recovery: Software selected; GPU can be retried in OPTIONS\n";

ProgramRun gpu_start(const TempFolder& scratch) {
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", "1")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_RENDERER", "GPU");
  return program;
}

TEST(GpuRecoveryJournal, ALeftOverJournalStartsOnSoftwareWithOneLine) {
  const TempFolder scratch;
  ProgramRun program = gpu_start(scratch);
  const fs::path journal = program.data_directory() / "gpu-recovery.journal";
  fs::create_directories(journal.parent_path());
  std::ofstream(journal) << "GPU session incomplete; use Software recovery on next launch\n";

  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(occurrences(result.errors, kJournalLine), 1u) << result.errors;
  // The first frame reports the recovery as for any GPU request that ended on Software.
  EXPECT_EQ(occurrences(result.errors, kRecoveryLine), 1u) << result.errors;
  EXPECT_THAT(result.errors, HasSubstr("renderer-picker: requested=AUTO mode=SOFTWARE"));
  // No GPU attempt was made at all.
  EXPECT_THAT(result.errors, Not(HasSubstr("SDL GPU unavailable")));
  EXPECT_FALSE(fs::exists(journal));
}

TEST(GpuRecoveryJournal, AStartWithoutAJournalLeavesNone) {
  const TempFolder scratch;
  ProgramRun program = gpu_start(scratch);
  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_THAT(result.errors, Not(HasSubstr(kJournalLine)));
  // Whatever renderer the start ended on, a clean exit removes the journal it wrote.
  EXPECT_FALSE(fs::exists(program.data_directory() / "gpu-recovery.journal"));
}

}  // namespace
}  // namespace zorvane::testing
