/*
 * Runs AtomicFile against real temporary folders, with its file operations going through a
 * ScopedFileIo that counts calls, records the opened names and injects failures. The usual path is
 * that the constructor opens a temporary next to the target, write() fills it, and commit()
 * flushes, closes and renames it over the target. Tests check both the call counts and the folder,
 * because a failed step has to leave the old target and no stray temporary. Failure is sticky:
 * once a step fails, later writes and the commit return false. The last three tests use the real
 * SDL operations instead.
 */
#include "app/shell/atomic_file.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/file_io_faults.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using zorvane::testing::FileIoFaults;
using zorvane::testing::folder_names;
using zorvane::testing::read_text;
using zorvane::testing::ScopedFileIo;
using zorvane::testing::TempFolder;
using zorvane::testing::write_text;

TEST(AtomicFile, ReplacesTheTargetWholeAndLeavesNoTemporary) {
  TempFolder folder;
  const fs::path target = folder.path() / "pregame.cfg";
  write_text(target, "old contents that are longer than the new ones\n");
  ScopedFileIo files;
  {
    AtomicFile file(target, files.io());
    EXPECT_TRUE(file.write("new"));
    EXPECT_TRUE(file.write(" text\n"));
    EXPECT_TRUE(file.commit());
    EXPECT_FALSE(file.commit()) << "the handle is closed after a commit";
    EXPECT_FALSE(file.write("more"));
  }
  // Read after the scope has ended, so this also shows that the destructor leaves a committed file
  // alone.
  EXPECT_EQ(read_text(target), "new text\n");
  EXPECT_THAT(folder_names(folder.path()), ElementsAre("pregame.cfg"));
  ASSERT_EQ(files.calls().opened.size(), 1u);
  // The temporary's name is the full target path plus a suffix, which puts it in the same folder.
  // A rename can only replace a file in one step within one file system.
  EXPECT_THAT(files.calls().opened[0], StartsWith(AtomicFile::utf8(target) + ".zkv-tmp-"));
}

TEST(AtomicFile, EmptyPayloadReplacesTheTargetWithAnEmptyFile) {
  TempFolder folder;
  const fs::path target = folder.path() / "marker";
  write_text(target, "something");
  ScopedFileIo files;
  AtomicFile file(target, files.io());
  // Writing nothing still counts as success, so the commit goes ahead and the 9 old bytes become
  // 0.
  EXPECT_TRUE(file.write(""));
  EXPECT_EQ(files.calls().write, 0) << "an empty view is not handed to the write operation";
  EXPECT_TRUE(file.commit());
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(AtomicFile, ShortWriteFailsEveryLaterStepAndKeepsTheTarget) {
  TempFolder folder;
  const fs::path target = folder.path() / "save.srm";
  write_text(target, "progress");
  // A write that is even one byte short of the six requested counts as failed.
  ScopedFileIo files(FileIoFaults{.write_short_by = 1});
  AtomicFile file(target, files.io());
  EXPECT_FALSE(file.write("abcdef"));
  // With the fault lifted, the second write can only fail because the object remembers the first
  // failure. The write count staying at 1 shows that the operation was not called again.
  files.faults().write_short_by = 0;
  EXPECT_FALSE(file.write("ghi")) << "a failed file stays failed";
  EXPECT_EQ(files.calls().write, 1);
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(files.calls().flush, 0);
  EXPECT_EQ(files.calls().close, 1);
  EXPECT_EQ(files.calls().rename, 0);
  EXPECT_EQ(read_text(target), "progress");
  // The object is still alive here, so the temporary is removed on failure and not left for the
  // destructor.
  EXPECT_THAT(folder_names(folder.path()), ElementsAre("save.srm"));
}

// Each failing step of a commit keeps the old file and removes the temporary one.
struct CommitFault {
  const char* name;
  FileIoFaults faults;
  // Rename calls expected: 0 when an earlier step fails, 1 when the rename itself is tried and
  // fails.
  int renames = 0;
};

TEST(AtomicFile, FailedCommitStepKeepsTheTarget) {
  const CommitFault cases[] = {
      {.name = "flush", .faults = {.flush_fails = true}},
      {.name = "close", .faults = {.close_fails = true}},
      {.name = "rename", .faults = {.rename_fails = true}, .renames = 1},
  };
  for (const CommitFault& row : cases) {
    SCOPED_TRACE(row.name);
    // Folder, counters and faults are made anew for each row, so the counts below belong to one
    // commit.
    TempFolder folder;
    const fs::path target = folder.path() / "hud-layout.cfg";
    write_text(target, "old");
    ScopedFileIo files(row.faults);
    AtomicFile file(target, files.io());
    EXPECT_TRUE(file.write("new"));
    EXPECT_FALSE(file.commit());
    // The handle is closed once in each row, even after a failed flush, and a close that fails is
    // not tried again.
    EXPECT_EQ(files.calls().close, 1);
    EXPECT_EQ(files.calls().rename, row.renames);
    EXPECT_EQ(read_text(target), "old");
    EXPECT_THAT(folder_names(folder.path()), ElementsAre("hud-layout.cfg"));
  }
}

TEST(AtomicFile, OpenFailureThatIsNoNameClashGivesUpAtOnce) {
  TempFolder folder;
  const fs::path target = folder.path() / "pregame.cfg";
  ScopedFileIo files(FileIoFaults{.open_fails = true});
  AtomicFile file(target, files.io());
  // Only a name clash is worth another attempt. Any other open error would meet the next name too,
  // so one call is made, not 64.
  EXPECT_EQ(files.calls().open, 1);
  // The constructor reports nothing itself; a caller learns of the failed open from write() and
  // commit().
  EXPECT_FALSE(file.write("x"));
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(files.calls().rename, 0);
  EXPECT_FALSE(fs::exists(target));
}

TEST(AtomicFile, NameClashesTryTheNextNumber) {
  TempFolder folder;
  const fs::path target = folder.path() / "pregame.cfg";
  // The first 63 opens clash, so the 64th, which is the last one allowed, has to succeed.
  ScopedFileIo files(FileIoFaults{.clashes = 63});
  {
    AtomicFile file(target, files.io());
    EXPECT_EQ(files.calls().open, 64);
    EXPECT_TRUE(file.write("kept"));
    EXPECT_TRUE(file.commit());
  }
  EXPECT_EQ(read_text(target), "kept");
  // Every attempt took a fresh name.
  std::vector<std::string> names = files.calls().opened;
  // std::unique compares only neighbours, so equal names must be sorted next to each other first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST(AtomicFile, SixtyFourNameClashesLeaveTheObjectInert) {
  TempFolder folder;
  const fs::path target = folder.path() / "pregame.cfg";
  write_text(target, "old");
  // One clash more than the limit can absorb: all 64 attempts are used up and no file is open.
  ScopedFileIo files(FileIoFaults{.clashes = 64});
  AtomicFile file(target, files.io());
  EXPECT_EQ(files.calls().open, 64);
  EXPECT_FALSE(file.write("new"));
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(read_text(target), "old");
}

TEST(AtomicFile, DirectoryAndLinkTargetsAreNeverReplaced) {
  TempFolder folder;
  const fs::path directory = folder.path() / "directory";
  fs::create_directory(directory);
  const fs::path pointed = folder.path() / "pointed";
  write_text(pointed, "pointed at");
  const fs::path link = folder.path() / "link";
  fs::create_symlink(pointed, link);
  // A dangling link looks missing to a check that follows links, so it has to be recognised as a
  // link itself.
  const fs::path dangling = folder.path() / "dangling";
  fs::create_symlink(folder.path() / "nowhere", dangling);

  for (const fs::path& target : {directory, link, dangling}) {
    SCOPED_TRACE(target.filename().string());
    ScopedFileIo files;
    AtomicFile file(target, files.io());
    // The target is refused during construction, before a temporary is created.
    EXPECT_EQ(files.calls().open, 0);
    EXPECT_FALSE(file.write("new"));
    EXPECT_FALSE(file.commit());
  }
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_text(pointed), "pointed at");
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));
}

TEST(AtomicFile, TargetThatBecomesADirectoryBeforeCommitIsKept) {
  TempFolder folder;
  const fs::path target = folder.path() / "pregame.cfg";
  ScopedFileIo files;
  AtomicFile file(target, files.io());
  EXPECT_TRUE(file.write("new"));
  // The name was free when the constructor looked at it, so the refusal must come from a second
  // check inside commit(), ahead of the rename.
  fs::create_directory(target);
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(files.calls().rename, 0);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_THAT(folder_names(folder.path()), ElementsAre("pregame.cfg"));
}

TEST(AtomicFile, RegularOrMissing) {
  TempFolder folder;
  const fs::path file = folder.path() / "file";
  write_text(file, "x");
  fs::create_symlink(file, folder.path() / "link");
  EXPECT_TRUE(AtomicFile::regular_or_missing(file));
  EXPECT_TRUE(AtomicFile::regular_or_missing(folder.path() / "missing"));
  EXPECT_FALSE(AtomicFile::regular_or_missing(folder.path()));
  // The link points to a regular file and is still refused, because the link itself is judged and
  // not what it points to.
  EXPECT_FALSE(AtomicFile::regular_or_missing(folder.path() / "link"));
  // Nothing can be created below a regular file, so this path does not count as merely missing.
  EXPECT_FALSE(AtomicFile::regular_or_missing(file / "below a file"));
}

TEST(AtomicFile, MissingParentFoldersAreCreated) {
  TempFolder folder;
  // Neither "a" nor "a/b" exists yet, and the temporary needs its folder before it can be opened.
  const fs::path target = folder.path() / "a" / "b" / "touch-layout.cfg";
  ScopedFileIo files;
  AtomicFile file(target, files.io());
  EXPECT_TRUE(file.write("layout"));
  EXPECT_TRUE(file.commit());
  EXPECT_EQ(read_text(target), "layout");
}

TEST(AtomicFile, EmptyOrUnreachableTargetIsInert) {
  TempFolder folder;
  const fs::path blocker = folder.path() / "file";
  write_text(blocker, "x");
  // The second target needs a folder where a regular file already stands, so its parents cannot be
  // created.
  for (const fs::path& target : {fs::path(), blocker / "child" / "target"}) {
    SCOPED_TRACE(target.string());
    ScopedFileIo files;
    AtomicFile file(target, files.io());
    EXPECT_EQ(files.calls().open, 0);
    EXPECT_FALSE(file.commit());
  }
}

TEST(AtomicFile, DestroyedWithoutCommitRemovesTheTemporary) {
  TempFolder folder;
  const fs::path target = folder.path() / "pregame.cfg";
  write_text(target, "old");
  ScopedFileIo files;
  {
    AtomicFile file(target, files.io());
    EXPECT_TRUE(file.write("half"));
    // The old target and the temporary exist side by side until the commit.
    EXPECT_EQ(folder_names(folder.path()).size(), 2u);
  }
  // The destructor closes the handle and drops the half-written file without flushing or renaming
  // it.
  EXPECT_EQ(files.calls().close, 1);
  EXPECT_EQ(files.calls().flush, 0);
  EXPECT_EQ(files.calls().rename, 0);
  EXPECT_EQ(read_text(target), "old");
  EXPECT_THAT(folder_names(folder.path()), ElementsAre("pregame.cfg"));
}

TEST(AtomicFile, TwoOpenWritersPickDifferentTemporaries) {
  TempFolder folder;
  const fs::path target = folder.path() / "pregame.cfg";
  ScopedFileIo files;
  AtomicFile first(target, files.io());
  // Both temporaries exist at once for the same target, so a name fixed by the target alone would
  // clash.
  AtomicFile second(target, files.io());
  ASSERT_EQ(files.calls().opened.size(), 2u);
  EXPECT_NE(files.calls().opened[0], files.calls().opened[1]);
  EXPECT_TRUE(first.write("first"));
  EXPECT_TRUE(second.write("second"));
  EXPECT_TRUE(first.commit());
  EXPECT_TRUE(second.commit());
  // Each commit replaces the whole file, so the last one wins and nothing of "first" remains.
  EXPECT_EQ(read_text(target), "second");
}

TEST(AtomicFile, WritersOnSeveralThreadsEachReplaceTheirFile) {
  TempFolder folder;
  const AtomicFileIo io = sdl_atomic_file_io();
  std::vector<std::thread> threads;
  for (int index = 0; index < 4; ++index) {
    // The index is captured by value because the loop goes on changing it. The folder and io are
    // shared by reference and stay alive until the joins.
    threads.emplace_back([&, index] {
      for (int round = 0; round < 8; ++round) {
        AtomicFile file(folder.path() / ("file" + std::to_string(index)), io);
        EXPECT_TRUE(file.write(std::to_string(round)));
        EXPECT_TRUE(file.commit());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(folder_names(folder.path()), ElementsAre("file0", "file1", "file2", "file3"));
  // Rounds run from 0 to 7 in order within a thread, so the last commit leaves "7".
  EXPECT_EQ(read_text(folder.path() / "file3"), "7");
}

TEST(AtomicFile, SdlOperationsReplaceAnExistingFile) {
  TempFolder folder;
  const fs::path target = folder.path() / "pregame.cfg";
  write_text(target, "old");
  AtomicFile file(target, sdl_atomic_file_io());
  EXPECT_TRUE(file.write("new"));
  EXPECT_TRUE(file.commit());
  EXPECT_EQ(read_text(target), "new");
  EXPECT_THAT(folder_names(folder.path()), ElementsAre("pregame.cfg"));
}

TEST(AtomicFile, SdlOpenIsExclusive) {
  TempFolder folder;
  const fs::path taken = folder.path() / "taken";
  write_text(taken, "x");
  const AtomicFileIo io = sdl_atomic_file_io();
  // The "x" in the mode makes the open fail when the file exists. With "w" alone the file would be
  // emptied, and a name clash could not be noticed.
  EXPECT_EQ(io.open(AtomicFile::utf8(taken).c_str(), "wbx"), nullptr);
  EXPECT_EQ(read_text(taken), "x");
}

}  // namespace
}  // namespace zorvane::app
