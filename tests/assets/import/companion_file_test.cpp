/*
 * Checks reading whole files, installing the asset companion and finding it under a different
 * letter case, against real files in a temporary folder. Expected failures go through error_of, so
 * a test can compare the full message, or just its fixed prefix where the rest is the platform's
 * wording. The write tests make creating the folder, opening the temporary file, writing it or
 * renaming it fail, and then look at what is left on disk. The rule behind them is that an
 * existing companion keeps its old content until a complete new file replaces it.
 */
#include "assets/import/companion_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

namespace zorvane::assets {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::TempFolder;

std::vector<uint8_t> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, so a
// missing companion shows up as a content mismatch.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns a thrown std::runtime_error into its text. Any other exception type passes through and
// fails the test, and a call that throws nothing gives "(no error)", which matches none of the
// expected messages.
template <typename Function>
std::string error_of(Function&& function) {
  try {
    function();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(ReadBinaryFile, ReadsWholeFiles) {
  TempFolder folder;
  std::vector<uint8_t> large(200'000);
  // The cast keeps the low byte, so i = 9 gives 279 - 256 = 23.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 31);
  EXPECT_EQ(read_binary_file(folder.write("large.bin", large)), large);
  EXPECT_TRUE(read_binary_file(folder.write("empty.bin", {})).empty());
}

TEST(ReadBinaryFile, MissingFileCannotBeOpened) {
  TempFolder folder;
  const fs::path missing = folder.path() / "missing.tvi";
  // Both readers must report a missing path with the same text.
  EXPECT_EQ(error_of([&] { read_binary_file(missing); }),
            "unable to open file: " + missing.string());
  EXPECT_EQ(error_of([&] { read_file_block(missing); }),
            "unable to open file: " + missing.string());
}

// Sizes on either side of the huge-page size, where the block is allocated differently.
TEST(ReadFileBlock, ReadsWholeFilesOfEverySize) {
  TempFolder folder;
  // The last size is two whole 2 MiB units plus 7 bytes, which covers a large file that does not
  // end on such a boundary.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{200'000}, (size_t{2} << 20) - 1,
                            size_t{2} << 20, (size_t{4} << 20) + 7}) {
    std::vector<uint8_t> bytes(size);
    // i * 31 alone repeats every 256 bytes, so a page read into the wrong place could still
    // compare equal. The XOR changes the pattern every 4096 bytes: byte 0 is 0, while byte 4096 is
    // 0 ^ 1 = 1.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 31) ^ (i >> 12));
    const auto block = read_file_block(folder.write("file.bin", bytes));
    const std::span<const uint8_t> read = std::as_const(*block).bytes();
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.end()), bytes) << size;
  }
}

TEST(WriteAssetCompanion, CreatesFoldersAndReplacesTheOldFile) {
  TempFolder folder;
  // Neither "a" nor "a/b" exists yet, so the first write has to create both levels.
  const fs::path destination = folder.path() / "a" / "b" / "Zorvane-Assets.BIN";
  write_asset_companion(destination, bytes_of("first"));
  EXPECT_EQ(file_text(destination), "first");
  write_asset_companion(destination, bytes_of("second, longer"));
  EXPECT_EQ(file_text(destination), "second, longer");
  EXPECT_FALSE(fs::exists(destination.string() + ".tmp"));
}

// Reports an error through the error code, as the non-throwing std::filesystem::rename does, and
// touches no file. The finished temporary file is therefore still there, and write_asset_companion
// has to delete it.
void failing_rename(const fs::path&, const fs::path&, std::error_code& error) {
  error = std::make_error_code(std::errc::device_or_resource_busy);
}

TEST(WriteAssetCompanion, FailedRenameKeepsTheOldCompanion) {
  TempFolder folder;
  const fs::path destination = folder.write("Zorvane-Assets.BIN", bytes_of("old companion"));
  const std::string message =
      error_of([&] { write_asset_companion(destination, bytes_of("new"), &failing_rename); });
  // The reason is built from the same error code, so the comparison does not depend on the
  // platform's wording.
  EXPECT_EQ(message, "unable to install asset companion: " + destination.string() + ": " +
                         std::make_error_code(std::errc::device_or_resource_busy).message());
  EXPECT_EQ(file_text(destination), "old companion");
  EXPECT_FALSE(fs::exists(destination.string() + ".tmp"));
}

TEST(WriteAssetCompanion, RenameOntoAFolderFails) {
  TempFolder folder;
  const fs::path destination = folder.path() / "Zorvane-Assets.BIN";
  // A regular file cannot be renamed over a folder, so here the real rename fails. The entry
  // inside shows afterwards that the folder was not cleared to make room.
  fs::create_directories(destination / "inside");
  const std::string message = error_of([&] { write_asset_companion(destination, bytes_of("x")); });
  const std::string prefix = "unable to install asset companion: " + destination.string() + ": ";
  EXPECT_EQ(message.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(fs::is_directory(destination / "inside"));
  EXPECT_FALSE(fs::exists(destination.string() + ".tmp"));
}

TEST(WriteAssetCompanion, FolderCannotBeCreated) {
  TempFolder folder;
  // A regular file stands where a parent folder is needed, so "sub" cannot be created beneath it.
  const fs::path blocker = folder.write("blocker", bytes_of("a file"));
  const fs::path destination = blocker / "sub" / "Zorvane-Assets.BIN";
  const std::string message = error_of([&] { write_asset_companion(destination, bytes_of("x")); });
  const std::string prefix =
      "unable to create asset directory: " + (blocker / "sub").string() + ": ";
  EXPECT_EQ(message.substr(0, prefix.size()), prefix);
  // Some system text must follow the prefix.
  EXPECT_GT(message.size(), prefix.size());
}

TEST(WriteAssetCompanion, TemporaryFileCannotBeCreated) {
  TempFolder folder;
  const fs::path destination = folder.path() / "Zorvane-Assets.BIN";
  // A folder that already has the temporary name keeps the output file from being opened. This
  // ties the test to the name being the destination plus ".tmp".
  fs::create_directories(destination.string() + ".tmp");
  EXPECT_EQ(error_of([&] { write_asset_companion(destination, bytes_of("x")); }),
            "unable to create asset companion: " + destination.string());
}

TEST(WriteAssetCompanion, WriteFailureKeepsTheOldCompanion) {
  TempFolder folder;
  const fs::path destination = folder.write("Zorvane-Assets.BIN", bytes_of("old"));
  std::string message;
  {
    // The limit covers just the one call. The old companion is written before it, and the
    // 100,000-byte payload is far beyond 16 bytes, so the file opens but cannot be written in
    // full.
    const FileSizeLimit limit(16);
    message =
        error_of([&] { write_asset_companion(destination, std::vector<uint8_t>(100'000, 1)); });
  }
  EXPECT_EQ(message, "unable to write asset companion: " + destination.string());
  EXPECT_EQ(file_text(destination), "old");
  EXPECT_FALSE(fs::exists(destination.string() + ".tmp"));
}

TEST(ResolveCompanionCase, FindsRegularFilesIgnoringCase) {
  TempFolder folder;
  const fs::path exact = folder.path() / "Zorvane-Assets.BIN";
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::string expected;  // file name returned; empty: the path unchanged
  };
  // The ".bak" and ".BI" names are one match too long and one too short, so the whole name has to
  // agree, not a prefix of it.
  const Case cases[] = {
      {{"Zorvane-Assets.BIN"}, {}, "Zorvane-Assets.BIN"},
      {{"zorvane-assets.bin"}, {}, "zorvane-assets.bin"},
      {{"ZORVANE-ASSETS.BIN", "other.bin"}, {}, "ZORVANE-ASSETS.BIN"},
      {{"Zorvane-Assets.BIN.bak", "Zorvane-Assets.BI"}, {}, ""},
      {{}, {"zorvane-assets.bin"}, ""},  // a folder is not a companion
      {{}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.files.size() << " files, " << c.folders.size()
                                      << " folders, expecting " << c.expected);
    // A file left from an earlier case could satisfy a later one, so the folder is emptied first.
    for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
    for (const auto& name : c.files) folder.write(name, bytes_of(name));
    for (const auto& name : c.folders) fs::create_directories(folder.path() / name);
    const fs::path resolved = resolve_companion_case(exact);
    EXPECT_EQ(resolved, c.expected.empty() ? exact : folder.path() / c.expected);
  }
}

TEST(ResolveCompanionCase, FollowsLinksAndSkipsDanglingOnes) {
  TempFolder folder;
  const fs::path target = folder.write("real.bin", bytes_of("data"));
  fs::create_directories(folder.path() / "sub");
  // This link matches by name when case is ignored, but its target does not exist, so the
  // requested path must come back unchanged.
  fs::create_symlink(folder.path() / "nowhere", folder.path() / "sub" / "ZORVANE-assets.bin");
  EXPECT_EQ(resolve_companion_case(folder.path() / "sub" / "Zorvane-Assets.BIN"),
            folder.path() / "sub" / "Zorvane-Assets.BIN");
  // Both links now match by name. The one that leads to a file must win whatever order the folder
  // is listed in, and the result is the link's own path, not its target's.
  fs::create_symlink(target, folder.path() / "sub" / "zorvane-ASSETS.bin");
  EXPECT_EQ(resolve_companion_case(folder.path() / "sub" / "Zorvane-Assets.BIN"),
            folder.path() / "sub" / "zorvane-ASSETS.bin");
}

TEST(ResolveCompanionCase, MissingFolderGivesThePathUnchanged) {
  // A folder that cannot be listed must not make the lookup throw.
  const fs::path path = "/nonexistent-zorvane-folder/Zorvane-Assets.BIN";
  EXPECT_EQ(resolve_companion_case(path), path);
}

}  // namespace
}  // namespace zorvane::assets
