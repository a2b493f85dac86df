/*
 * Checks how save-state bytes reach the disk and come back, working on real files in temporary
 * folders. write_atomic() prepares the new file in a `.zkv-state-` folder and renames it onto the
 * target, so a write must end with either the old file or the new one whole, and with no such
 * folder left. remove_stale_temporaries() clears what a killed write could not clear itself.
 * read_file() judges a file by its size and by whether all of it could be read, not by its
 * contents.
 */
#include "state/state_file.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/damage.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

namespace zorvane::state {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

using zorvane::testing::failure_message;

// Names of the temporary folders a write may have left in `folder`.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  // Looks at direct entries only and throws if the folder is missing, so callers pass one that
  // exists.
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    if (name.rfind(".zkv-state-", 0) == 0) names.push_back(name);
  }
  return names;
}

TEST(StateFileTest, WritesThenReadsTheSameBytes) {
  const zorvane::testing::TempFolder folder;
  const fs::path target = folder.path() / "slot1.zkv";
  const Bytes bytes = {1, 2, 3, 4, 5, 6, 7};
  write_atomic(target, bytes);
  EXPECT_EQ(read_file(target), bytes);
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST(StateFileTest, CreatesTheFolderChain) {
  const zorvane::testing::TempFolder folder;
  // None of the three folders exists yet; write_atomic() has to create them all.
  const fs::path target = folder.path() / "a" / "b" / "states" / "slot2.zkv";
  write_atomic(target, Bytes{9});
  EXPECT_EQ(read_file(target), Bytes{9});
  EXPECT_TRUE(leftovers(target.parent_path()).empty());
}

TEST(StateFileTest, ReplacesAnExistingFileCompletely) {
  const zorvane::testing::TempFolder folder;
  const fs::path target = folder.path() / "slot3.zkv";
  write_atomic(target, Bytes(1000, 0xAA));
  // Far shorter than the first write: overwriting in place without truncating would leave 998 old
  // bytes behind the new two.
  write_atomic(target, Bytes{1, 2});
  EXPECT_EQ(read_file(target), (Bytes{1, 2}));
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST(StateFileTest, TargetWithoutFolderGoesToTheCurrentDirectory) {
  const zorvane::testing::TempFolder folder;
  // The working directory belongs to the whole process, so it is put back before the checks; later
  // tests would otherwise run inside this folder.
  const fs::path previous = fs::current_path();
  fs::current_path(folder.path());
  write_atomic("bare.zkv", Bytes{4, 2});
  // Must run before the directory is restored, because the bare name is resolved against it.
  const Bytes back = read_file("bare.zkv");
  fs::current_path(previous);
  EXPECT_EQ(back, (Bytes{4, 2}));
  // The full path proves where the file landed; reading it back by its bare name alone would not.
  EXPECT_TRUE(fs::exists(folder.path() / "bare.zkv"));
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST(StateFileTest, RefusedWritesLeaveTheOldFile) {
  const zorvane::testing::TempFolder folder;
  const fs::path target = folder.path() / "slot4.zkv";
  write_atomic(target, Bytes{7, 7, 7});
  struct Case {
    const char* name;
    fs::path target;
    size_t size;
  };
  // 67,108,889 is one byte more than the largest container, 64 MiB + 24. Appending "" leaves a
  // trailing separator, so that path has an empty file name.
  const Case cases[] = {
      {"no bytes", target, 0},
      {"over the largest container", target, 67'108'889},
      {"no file name", folder.path() / "states" / "", 1},
  };
  for (const Case& c : cases) {
    const Bytes bytes(c.size);
    EXPECT_EQ(failure_message([&] { write_atomic(c.target, bytes); }), "Invalid save-state file")
        << c.name;
  }
  EXPECT_EQ(read_file(target), (Bytes{7, 7, 7}));
  // The refusal has to come before any folder is created, not just before the file is written.
  EXPECT_FALSE(fs::exists(folder.path() / "states"));
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST(StateFileTest, FailedRenameRemovesTheTemporaryFolder) {
  const zorvane::testing::TempFolder folder;
  const fs::path target = folder.path() / "occupied.zkv";
  fs::create_directories(target / "inside");  // a folder that a file cannot replace
  // The new bytes are fine here; it is the last step that fails, since a file cannot be renamed
  // onto a folder. The cleanup must still run, and the folder must keep its contents.
  EXPECT_THROW(write_atomic(target, Bytes{1}), fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

// A write the system refuses half-way (a full disk; here a file-size limit) names the slot file
// and the system's reason, and leaves the old file and no temporary folder.
TEST(StateFileTest, AFailedWriteNamesTheFileAndTheReason) {
  const zorvane::testing::TempFolder folder;
  const fs::path target = folder.path() / "slot5.zkv";
  write_atomic(target, Bytes{5, 5});
  std::string message;
  {
    // The limit is confined to this block so that the checks after it run without it. 100,000
    // bytes cross 4096 part-way through the write.
    const zorvane::testing::FileSizeLimit limit(4096);
    message = failure_message([&] { write_atomic(target, Bytes(100000, 1)); });
  }
  // "File too large" is the system's text for EFBIG; on a full disk the ending would differ.
  EXPECT_EQ(message, "Cannot write save-state file \"" + target.string() + "\": File too large");
  EXPECT_EQ(read_file(target), (Bytes{5, 5}));
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

// What a killed write leaves (its folder, with or without its file) goes once it is old; a write
// in progress, anything else in the folder and anything that is not a write's go nowhere.
TEST(StateFileTest, StaleTemporaryFoldersAreRemoved) {
  const zorvane::testing::TempFolder folder;
  const fs::path& states = folder.path();
  // One hour back has to count as old for remove_stale_temporaries().
  const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const auto make = [&](const std::string& name, const std::vector<std::string>& files,
                        bool old_files) {
    fs::create_directories(states / name);
    for (const std::string& file : files) {
      folder.write(name + "/" + file, Bytes{1});
      if (old_files) fs::last_write_time(states / name / file, old);
    }
    // Set last, because creating a file inside a folder renews the folder's own time.
    fs::last_write_time(states / name, old);
  };
  make(".zkv-state-7-0", {"state.tmp"}, true);
  make(".zkv-state-7-1", {}, true);
  // The folder is old but its file is new, so the folder's time alone must not decide.
  make(".zkv-state-7-2", {"state.tmp"}, false);  // still being written
  // The extra file is not one a write makes, so the whole folder stays, state.tmp included.
  make(".zkv-state-7-3", {"state.tmp", "notes.txt"}, true);
  make("kept", {"state.tmp"}, true);
  folder.write("123-0.zkv", Bytes{9});
  // A plain file with a matching name: only folders may be removed.
  folder.write(".zkv-state-7-4", Bytes{9});
  fs::last_write_time(states / "123-0.zkv", old);
  fs::last_write_time(states / ".zkv-state-7-4", old);

  // Counts 7-0, with its file, and 7-1, which is empty.
  EXPECT_EQ(remove_stale_temporaries(states), 2u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(states)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified. Sorted by character, '.' comes before '1' and '1' before 'k'.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".zkv-state-7-2", ".zkv-state-7-3", ".zkv-state-7-4",
                                             "123-0.zkv", "kept"}));
  // A folder that does not exist counts as nothing to remove, not as an error.
  EXPECT_EQ(remove_stale_temporaries(folder.path() / "missing"), 0u);
}

TEST(StateFileTest, UnreadableFilesFailWithTheirMessage) {
  const zorvane::testing::TempFolder folder;
  const fs::path empty = folder.write("empty.zkv", {});
  const fs::path huge = folder.write("huge.zkv", {});
  fs::resize_file(huge, 67'108'889);  // sparse: no real data is written
  const fs::path largest = folder.write("largest.zkv", {});
  // Exactly the limit, and all zero: it loads without complaint, because checking the frame is not
  // read_file()'s task.
  fs::resize_file(largest, 67'108'888);
  struct Case {
    const char* name;
    fs::path path;
    std::string message;
  };
  const Case cases[] = {
      {"missing", folder.path() / "missing.zkv", "Save-state slot is empty or unreadable"},
      {"empty", empty, "Invalid save-state file size"},
      {"one byte too large", huge, "Invalid save-state file size"},
      {"largest", largest, "<no exception>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_message([&] { read_file(c.path); }), c.message) << c.name;
  }
}

TEST(StateFileTest, FolderIsNotASlot) {
  const zorvane::testing::TempFolder folder;
  // Only the type is fixed; a filesystem_error would pass too, as it derives from runtime_error.
  EXPECT_THROW(read_file(folder.path()), std::runtime_error);
}

TEST(StateFileTest, ShortReadIsReported) {
  // Kernel attribute files claim a full page but hold a few bytes: the read comes up short.
  const fs::path attribute = "/sys/devices/system/cpu/online";
  std::error_code error;
  // The claimed size must exceed the real contents or the read would not come up short; the test
  // is skipped where no such file exists.
  if (!fs::exists(attribute, error) || fs::file_size(attribute, error) <= 16) {
    GTEST_SKIP() << "no kernel attribute file with a page-sized claim at " << attribute;
  }
  // A short read has to be an error; returning the few bytes that arrived would pass off a partial
  // file as a whole one.
  EXPECT_EQ(failure_message([&] { read_file(attribute); }),
            "Save-state file changed or could not be read completely");
}

}  // namespace
}  // namespace zorvane::state
