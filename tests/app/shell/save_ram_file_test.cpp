/*
 * Tests loading and saving of a save RAM file that must be exactly 65536 bytes long. The first
 * tests call the free load and save functions directly, with wrong sizes, missing paths and
 * injected I/O faults, and check that neither the caller's buffer nor the old file is lost. The
 * tests of OvSaveRamFile depend on call order: its load notes whether the existing file was
 * rejected, and the first save after that sets such a file aside before writing the new one.
 */
#include "app/shell/save_ram_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/shell/startup_trace.h"
#include "diagnostics/trace.h"
#include "tests/support/file_io_faults.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using zorvane::testing::FileIoFaults;
using zorvane::testing::folder_names;
using zorvane::testing::read_text;
using zorvane::testing::ScopedFileIo;
using zorvane::testing::TempFolder;

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // The value wraps at 256, so indexes 0, 1 and 37 give 3, 10 and 6. As 7 is odd, the sequence
  // repeats only after 256 bytes, which makes shifted data visible.
  for (size_t index = 0; index < size; ++index) bytes[index] = static_cast<uint8_t>(index * 7 + 3);
  return bytes;
}

struct SizeCase {
  size_t size;
  bool accepted;
};
// One byte too few and one too many enclose the single valid size. Loading and saving share the
// table so that both keep the same limit.
constexpr SizeCase kSizes[] = {{65535, false}, {65536, true}, {65537, false}, {0, false}};

TEST(SaveRamFile, LoadsOnlyAFileOfExactly64KiB) {
  for (const SizeCase& row : kSizes) {
    SCOPED_TRACE(row.size);
    TempFolder folder;
    const fs::path file = folder.write("zorvane-ov.srm", pattern(row.size));
    // Three bytes are enough to show both outcomes: a valid file replaces content and length, a
    // rejected one leaves them alone.
    std::vector<uint8_t> ram = {1, 2, 3};
    EXPECT_EQ(load_zorvane_ov_save_ram(file, ram), row.accepted);
    const std::vector<uint8_t> untouched = {1, 2, 3};
    EXPECT_EQ(ram, row.accepted ? pattern(row.size) : untouched);
  }
}

TEST(SaveRamFile, SavesOnlyASpanOfExactly64KiB) {
  for (const SizeCase& row : kSizes) {
    SCOPED_TRACE(row.size);
    TempFolder folder;
    const fs::path file = folder.write("zorvane-ov.srm", pattern(100));
    ScopedFileIo files;
    EXPECT_EQ(save_zorvane_ov_save_ram(file, pattern(row.size), files.io()), row.accepted);
    // A wrong size is refused before anything is opened, so the 100-byte file stays as it was.
    EXPECT_EQ(files.calls().open, row.accepted ? 1 : 0);
    EXPECT_EQ(fs::file_size(file), row.accepted ? 65536u : 100u);
  }
}

TEST(SaveRamFile, RoundTripIntoAMissingFolder) {
  TempFolder folder;
  const fs::path file = folder.path() / "data" / "zorvane-ov.srm";
  ASSERT_TRUE(save_zorvane_ov_save_ram(file, pattern(65536)));
  std::vector<uint8_t> ram;
  ASSERT_TRUE(load_zorvane_ov_save_ram(file, ram));
  EXPECT_EQ(ram, pattern(65536));
}

// The player's progress survives a save that fails half-way.
TEST(SaveRamFile, FailedWriteKeepsThePreviousProgress) {
  // Each fault stops the save at a different step: opening, writing, flushing or the final rename.
  const FileIoFaults faults[] = {{.write_short_by = 4096},
                                 {.flush_fails = true},
                                 {.rename_fails = true},
                                 {.open_fails = true}};
  for (const FileIoFaults& fault : faults) {
    TempFolder folder;
    const fs::path file = folder.path() / "zorvane-ov.srm";
    // Written without faults, as the progress that must survive. The faulty save below uses 0xFF
    // bytes, so the two contents cannot be confused.
    ASSERT_TRUE(save_zorvane_ov_save_ram(file, pattern(65536)));
    ScopedFileIo files(fault);
    EXPECT_FALSE(save_zorvane_ov_save_ram(file, std::vector<uint8_t>(65536, 0xFF), files.io()));
    std::vector<uint8_t> ram;
    ASSERT_TRUE(load_zorvane_ov_save_ram(file, ram));
    EXPECT_EQ(ram, pattern(65536));
    EXPECT_THAT(folder_names(folder.path()), ::testing::ElementsAre("zorvane-ov.srm"));
  }
}

// A file of any other size is still the player's progress: the first save keeps it beside the
// new one and says so, once.
TEST(SaveRamFile, EveryDamagedSizeIsKeptBeforeTheFirstSave) {
  const size_t damaged[] = {0, 1000, 65535, 65537, 2 * 65536};
  for (const size_t size : damaged) {
    SCOPED_TRACE(size);
    TempFolder folder;
    const fs::path file = folder.write("zorvane-ov.srm", pattern(size));
    // Declared before the handle, which is given its address and must not outlive it.
    StartupTrace log(folder.path());
    OvSaveRamFile handle(file, &log);
    std::vector<uint8_t> ram;
    EXPECT_FALSE(handle.load(ram));
    EXPECT_TRUE(ram.empty());
    // The capture starts after the load, so the expected single warning has to come from the
    // saves.
    diagnostics::ScopedCapture errors;
    ASSERT_TRUE(handle.save(std::vector<uint8_t>(65536, 0x11)));
    // The second save proves that the copy is made once: a repeated one would replace the player's
    // bytes with 0x11.
    ASSERT_TRUE(handle.save(std::vector<uint8_t>(65536, 0x22)));
    std::ifstream kept(folder.path() / "zorvane-ov.srm.rejected", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(kept), {}), pattern(size));
    ASSERT_TRUE(load_zorvane_ov_save_ram(file, ram));
    EXPECT_EQ(ram, std::vector<uint8_t>(65536, 0x22));
    const std::string said = "zorvane-ov.srm was rejected; kept as zorvane-ov.srm.rejected";
    EXPECT_THAT(errors.lines(), ::testing::ElementsAre("warning: " + said));
    // The log also holds the lines that StartupTrace writes when it is constructed, hence a
    // substring match.
    EXPECT_THAT(read_text(folder.path() / "startup.log"), ::testing::HasSubstr(said));
  }
}

TEST(SaveRamFile, AFileThatLoadsOrIsMissingIsNotKept) {
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present);
    TempFolder folder;
    const fs::path file = folder.path() / "zorvane-ov.srm";
    if (present) folder.write("zorvane-ov.srm", pattern(65536));
    OvSaveRamFile handle(file, nullptr);
    std::vector<uint8_t> ram;
    EXPECT_EQ(handle.load(ram), present);
    ASSERT_TRUE(handle.save(std::vector<uint8_t>(65536, 0x33)));
    // No ".rejected" file may appear. A missing file makes load return false too, but there is
    // nothing to keep.
    EXPECT_THAT(folder_names(folder.path()), ::testing::ElementsAre("zorvane-ov.srm"));
  }
}

TEST(SaveRamFile, EmptyPathOrMissingFile) {
  TempFolder folder;
  std::vector<uint8_t> ram = {9};
  EXPECT_FALSE(load_zorvane_ov_save_ram({}, ram));
  EXPECT_FALSE(load_zorvane_ov_save_ram(folder.path() / "missing.srm", ram));
  EXPECT_FALSE(load_zorvane_ov_save_ram(folder.path(), ram));
  EXPECT_FALSE(save_zorvane_ov_save_ram({}, pattern(65536)));
  // The parentheses matter: this is one byte of value 9, while braces would make two bytes, 1 and
  // 9.
  EXPECT_EQ(ram, std::vector<uint8_t>(1, 9));
}

}  // namespace
}  // namespace zorvane::app
