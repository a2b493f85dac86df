/*
 * Checks where the app's files live and how older copies are brought there. Setup points the
 * environment at a temporary folder and then calls set_portable_data_directory(), after which the
 * path functions answer with places inside the preference folder. The migration tests put files
 * into the documents and bundle folders, run the migration and read the result from data(). For
 * each file name the documents copy is tried before the bundle copy, except for the input
 * bindings, and a name already taken in the data folder is left as it is.
 */
#include "app/shell/data_directory.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assets/import/data_directory.h"
#include "tests/support/file_io_faults.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;
using zorvane::testing::read_text;
using zorvane::testing::write_text;

// A home folder of its own: HOME, the XDG folders and the program folder all lie in a temporary
// folder, so nothing of the real user's is read or written.
class DataDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home());
    fs::create_directories(root() / "config");
    fs::create_directories(bundle());
    environment_.set("HOME", home().string());
    environment_.set("XDG_DATA_HOME", (root() / "data").string());
    environment_.set("XDG_CONFIG_HOME", (root() / "config").string());
    // This call needs the variables above, since it fails when no preference folder can be found.
    // The path is a roundabout spelling of bundle(). "sub" is never created, so the path has to be
    // simplified as text before files can be found under it.
    set_portable_data_directory(bundle() / "." / "sub" / "..");
  }

  // SDL keeps the first documents folder it finds for the rest of the process, so a test that
  // relies on there being none can only run in a process where no earlier test found one (CTest
  // runs each test in its own process).
  static bool documents_folder_kept() { return assets::documents_folder().has_value(); }

  fs::path root() const { return folder_.path(); }
  fs::path home() const { return root() / "home"; }
  fs::path bundle() const { return root() / "bundle"; }
  fs::path documents() const { return home() / "Documents" / "Zorvane Enhanced"; }
  // SDL builds its preference path from an organisation and an application folder, which carry the
  // same name here.
  fs::path data() const { return root() / "data" / "ZorvaneEnhanced" / "ZorvaneEnhanced"; }

  static void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    write_text(file, text);
  }

  // Members are destroyed in reverse order, so environment_ goes before the folder its values
  // point into.
  zorvane::testing::TempFolder folder_;
  zorvane::testing::ScopedEnvironment environment_;
};

TEST_F(DataDirectoryTest, FilesLiveInThePreferenceFolder) {
  EXPECT_EQ(pregame_settings_path(), data() / "pregame.cfg");
  EXPECT_EQ(zorvane_ov_save_ram_path(), data() / "zorvane-ov.srm");
  EXPECT_EQ(hud_layout_settings_path(), data() / "hud-layout.cfg");
  EXPECT_EQ(touch_layout_settings_path(), data() / "touch-layout.cfg");
  EXPECT_EQ(input_bindings_path(), data() / "input-bindings.cfg");
  EXPECT_EQ(single_instance_lock_path(), data() / "runtime.lock");
  // No step of the test creates this folder, so it comes from the calls under test.
  EXPECT_TRUE(fs::is_directory(data()));
}

TEST_F(DataDirectoryTest, RelativeFolderIsRefusedAndChangesNothing) {
  // An empty path is not absolute either, so it is refused with the same message.
  for (const char* refused : {"relative/folder", ""}) {
    SCOPED_TRACE(refused);
    EXPECT_THAT([&] { set_portable_data_directory(refused); },
                ThrowsMessage<std::invalid_argument>("Portable data directory must be absolute"));
  }
  // The refused calls threw before changing anything, so the folder from the setup still applies.
  EXPECT_EQ(pregame_settings_path(), data() / "pregame.cfg");
}

TEST_F(DataDirectoryTest, MissingPreferenceFolderNamesNoOtherSystem) {
  environment_.unset("XDG_DATA_HOME");
  // SDL falls back to HOME when XDG_DATA_HOME is unset, so both have to go.
  environment_.unset("HOME");
  EXPECT_THAT(
      [&] { set_portable_data_directory(bundle()); },
      ThrowsMessage<std::runtime_error>(StartsWith("Cannot locate writable application data: ")));
}

TEST_F(DataDirectoryTest, MigrationCopiesMissingFilesOnceDocumentsFirst) {
  // Asked before any put(), because the documents folder this test creates would itself be found
  // and the test skipped.
  if (documents_folder_kept()) GTEST_SKIP() << "SDL already holds a documents folder";
  put(documents() / "pregame.cfg", "documents");
  put(bundle() / "pregame.cfg", "bundle");
  put(documents() / "hud-layout.cfg", "documents");
  put(data() / "hud-layout.cfg", "mine");
  put(bundle() / "touch-layout.cfg", "bundle");
  // A directory is no regular file, so the documents entry is passed over and the bundle copy is
  // taken.
  fs::create_directories(documents() / "zorvane-ov.srm");
  put(bundle() / "zorvane-ov.srm", "bundle");
  // The bindings file came from the preference folder, never the documents folder.
  put(documents() / "input-bindings.cfg", "documents");
  put(bundle() / "input-bindings.cfg", "bundle");

  migrate_legacy_user_data();
  EXPECT_EQ(read_text(data() / "pregame.cfg"), "documents");
  EXPECT_EQ(read_text(data() / "hud-layout.cfg"), "mine");
  EXPECT_EQ(read_text(data() / "touch-layout.cfg"), "bundle");
  EXPECT_EQ(read_text(data() / "zorvane-ov.srm"), "bundle");
  EXPECT_EQ(read_text(data() / "input-bindings.cfg"), "bundle");

  // A newer legacy copy never replaces what the data folder holds.
  put(documents() / "touch-layout.cfg", "newer");
  migrate_legacy_user_data();
  EXPECT_EQ(read_text(data() / "touch-layout.cfg"), "bundle");
}

TEST_F(DataDirectoryTest, OnlyRegularFilesAreCopiedAndOnlyOverNothing) {
  // Two sources that must not be copied: a directory and a dangling link.
  fs::create_directories(bundle() / "pregame.cfg");
  fs::create_symlink(root() / "nowhere", bundle() / "hud-layout.cfg");
  put(bundle() / "touch-layout.cfg", "bundle");
  put(bundle() / "zorvane-ov.srm", "bundle");
  // Here the sources are good files, but the names in the data folder are taken by a directory and
  // a dangling link.
  fs::create_directories(data() / "touch-layout.cfg");
  fs::create_symlink(root() / "elsewhere", data() / "zorvane-ov.srm");

  migrate_legacy_user_data();
  EXPECT_FALSE(fs::exists(data() / "pregame.cfg"));
  // exists() on the path would follow a link and report a copied dangling link as missing, so the
  // entry itself is examined.
  EXPECT_FALSE(fs::exists(fs::symlink_status(data() / "hud-layout.cfg")));
  EXPECT_TRUE(fs::is_directory(data() / "touch-layout.cfg"));
  EXPECT_TRUE(fs::is_symlink(data() / "zorvane-ov.srm"));
  EXPECT_FALSE(fs::exists(root() / "elsewhere")) << "nothing is written through a dangling link";
}

TEST_F(DataDirectoryTest, DocumentsFolderFromTheUserDirectories) {
  if (documents_folder_kept()) GTEST_SKIP() << "SDL already holds a documents folder";
  // SDL reads this file from XDG_CONFIG_HOME and expands $HOME, so the documents folder becomes
  // home()/Papers.
  put(root() / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  put(home() / "Papers" / "Zorvane Enhanced" / "pregame.cfg", "papers");
  // A decoy in the default folder, which must lose to the configured one.
  put(documents() / "pregame.cfg", "documents");
  migrate_legacy_user_data();
  EXPECT_EQ(read_text(data() / "pregame.cfg"), "papers");
}

// An empty HOME must not turn "Documents" into a folder of the working directory.
TEST_F(DataDirectoryTest, EmptyHomeIsNoHome) {
  if (documents_folder_kept()) GTEST_SKIP() << "SDL already holds a documents folder";
  environment_.set("HOME", "");
  put(root() / "Documents" / "Zorvane Enhanced" / "pregame.cfg", "working directory");
  const fs::path previous = fs::current_path();
  // Joining an empty HOME with "Documents" would give a relative path. Running from root() makes
  // the planted file reachable that way, so such a mistake would show up as a copied file.
  fs::current_path(root());
  migrate_legacy_user_data();
  // The working directory belongs to the whole process, so it is put back before the check and
  // before the temporary folder goes away.
  fs::current_path(previous);
  EXPECT_FALSE(fs::exists(data() / "pregame.cfg"));
}

TEST_F(DataDirectoryTest, EmptyTargetOrSourcesCopyNothing) {
  put(bundle() / "pregame.cfg", "bundle");
  // The target comes first, then the two sources in order of preference.
  migrate_legacy_data({}, bundle(), bundle());
  migrate_legacy_data(root() / "target", {}, {});
  // With no source to copy from, not even the target folder is created.
  EXPECT_FALSE(fs::exists(root() / "target"));
  // One source is enough, and the missing target folders are created for the copy.
  migrate_legacy_data(root() / "target" / "deeper", bundle(), {});
  EXPECT_EQ(read_text(root() / "target" / "deeper" / "pregame.cfg"), "bundle");
}

}  // namespace
}  // namespace zorvane::app
