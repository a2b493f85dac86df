/*
 * Checks a journal file that marks a GPU launch in progress: arm() writes it and disarm() takes it
 * away. Most of the guard tests inject file faults through ScopedFileIo to see what arm() reports
 * and what stays on disk. The last two hand the guard to a Window, which arms it while being
 * constructed and falls back to Software if that fails. The guard is declared before the Window
 * because the Window holds a pointer to it.
 */
#include "app/window/gpu_launch_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/window/window.h"
#include "tests/support/file_io_faults.h"
#include "tests/support/temp_folder.h"
#include "window_fixture.h"

namespace zorvane::app {
namespace {

using testing::FileIoFaults;
using testing::ScopedFileIo;
using testing::TempFolder;

TEST(GpuLaunchGuard, ArmWritesTheJournalAndDisarmRemovesIt) {
  TempFolder folder;
  ScopedFileIo files;
  const auto journal = folder.path() / std::string(kGpuRecoveryJournalName);
  GpuLaunchGuard guard(journal, true, files.io());
  EXPECT_FALSE(guard.journal_present());
  ASSERT_TRUE(guard.arm());
  EXPECT_TRUE(guard.armed());
  EXPECT_TRUE(guard.journal_present());
  EXPECT_EQ(testing::read_text(journal), kGpuRecoveryJournalText);
  EXPECT_EQ(kGpuRecoveryJournalText.size(), 61u);
  // Armed already: nothing is written again.
  EXPECT_TRUE(guard.arm());
  // One open after two arm() calls proves that the second returned true without writing.
  EXPECT_EQ(files.calls().open, 1);
  guard.disarm();
  EXPECT_FALSE(guard.armed());
  EXPECT_FALSE(std::filesystem::exists(journal));
}

// Each case gets a fresh folder, so the empty-folder check covers a partly written file under
// another name as well as the journal itself.
TEST(GpuLaunchGuard, FailedWritesReportFalseAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    FileIoFaults faults;
  };
  const Case cases[] = {
      {"read-only folder (open fails)", {.open_fails = true}},
      {"short write", {.write_short_by = 1}},
      {"flush fails", {.flush_fails = true}},
      {"close fails", {.close_fails = true}},
      {"rename fails", {.rename_fails = true}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    ScopedFileIo files(c.faults);
    GpuLaunchGuard guard(folder.path() / "journal", true, files.io());
    EXPECT_FALSE(guard.arm()) << c.name;
    EXPECT_FALSE(guard.armed()) << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << c.name;
  }
}

TEST(GpuLaunchGuard, UnusableDataFolderReportsFalse) {
  TempFolder folder;
  // A file where the folder should be: the folder can be neither found nor made.
  testing::write_text(folder.path() / "data", "");
  GpuLaunchGuard guard(folder.path() / "data" / "journal");
  EXPECT_FALSE(guard.arm());
  EXPECT_FALSE(guard.armed());
  // Disarming a guard that did not arm must be harmless.
  guard.disarm();
  EXPECT_FALSE(guard.armed());
}

TEST(GpuLaunchGuard, DisarmLeavesAFolderAtThePathAndStaysArmed) {
  TempFolder folder;
  const auto path = folder.path() / "journal";
  GpuLaunchGuard guard(path);
  ASSERT_TRUE(guard.arm());
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  // The directory is empty, so a plain filesystem remove would delete it. The guard has to check
  // what is at the path first, and it stays armed because no journal was removed.
  guard.disarm();
  EXPECT_TRUE(guard.armed());
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_FALSE(guard.journal_present());
}

TEST(GpuLaunchGuard, DisabledGuardNeverTouchesTheDisk) {
  TempFolder folder;
  ScopedFileIo files({.open_fails = true});
  GpuLaunchGuard guard(folder.path() / "journal", false, files.io());
  // Opening is set to fail, so true can only mean the write was skipped. A true arm() therefore
  // means the launch may go on, not that a journal exists; armed() tells the two apart.
  EXPECT_TRUE(guard.arm());
  EXPECT_FALSE(guard.armed());
  guard.disarm();
  EXPECT_EQ(files.calls().open, 0);
}

TEST_F(WindowTest, UnwritableJournalKeepsTheWindowOnSoftwareWithReasonOne) {
  TempFolder folder;
  ScopedFileIo files({.open_fails = true});
  GpuLaunchGuard guard(folder.path() / "journal", true, files.io());
  ::testing::internal::CaptureStderr();
  Window window(simulation::RendererMode::kGpu, nullptr, false, render::RendererBackend::kAuto,
                &guard, false, 0, 0);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(window.renderer_mode(), simulation::RendererMode::kSoftware);
  EXPECT_EQ(window.take_renderer_fallback_reason(), RendererFallbackReason::kJournalUnavailable);
  EXPECT_THAT(errors,
              ::testing::StartsWith("GPU recovery journal unavailable; remaining on Software\n"));
  EXPECT_FALSE(guard.armed());
}

TEST_F(WindowTest, JournalIsGoneOnceSoftwareIsChosenAndAfterACleanExit) {
  TempFolder folder;
  const auto journal = folder.path() / "journal";
  GpuLaunchGuard guard(journal);
  {
    ::testing::internal::CaptureStderr();
    Window window(simulation::RendererMode::kGpu, nullptr, false, render::RendererBackend::kAuto,
                  &guard, false, 0, 0);
    ::testing::internal::GetCapturedStderr();
    // The GPU request ended on Software, which removes the journal written before it.
    EXPECT_EQ(window.renderer_mode(), simulation::RendererMode::kSoftware);
    EXPECT_FALSE(guard.journal_present());
    // Armed again so that the Window's destructor, at the end of this scope, has a journal to
    // remove after a clean exit.
    ASSERT_TRUE(guard.arm());
    window.set_clean_exit(true);
  }
  EXPECT_FALSE(guard.journal_present());
}

}  // namespace
}  // namespace zorvane::app
