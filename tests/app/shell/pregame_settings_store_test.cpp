/*
 * Checks that a settings file the loader rejects is not lost when new settings are saved. load()
 * only remembers the rejection; the first save() after it puts a copy aside as
 * pregame.cfg.rejected and then writes the new settings. If the copy cannot be kept, saving fails
 * and the old file stays. The log is read back to check what was reported.
 */
#include "app/shell/pregame_settings_store.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/shell/startup_trace.h"
#include "tests/support/file_io_faults.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using zorvane::testing::folder_names;
using zorvane::testing::read_text;
using zorvane::testing::ScopedFileIo;
using zorvane::testing::TempFolder;
using zorvane::testing::write_text;

// A log whose clock never moves, so every line reads "0 ms: ...".
StartupClock frozen_clock() {
  return {.steady = [] { return std::chrono::steady_clock::time_point(); },
          .system = [] { return std::chrono::system_clock::time_point(); }};
}

class PregameSettingsStoreTest : public ::testing::Test {
 protected:
  fs::path settings_file() const { return folder_.path() / "pregame.cfg"; }
  fs::path rejected_file() const { return folder_.path() / "pregame.cfg.rejected"; }
  std::string log_text() const { return read_text(folder_.path() / "startup.log"); }

  TempFolder folder_;
  // Declared after folder_ because it is built from that folder's path.
  StartupTrace log_{folder_.path(), frozen_clock()};
};

TEST_F(PregameSettingsStoreTest, RejectedFileIsKeptBeforeTheFirstSave) {
  write_text(settings_file(), "ZKV_PREGAME_V15 EXPERIENCE 7\n");
  // Occupies the name beforehand, to show that the newly rejected file replaces an older one.
  write_text(rejected_file(), "an older rejected file\n");
  PregameSettingsStore store(settings_file(), &log_);
  PregameSettings settings;
  EXPECT_FALSE(store.load(settings));
  EXPECT_EQ(read_text(settings_file()), "ZKV_PREGAME_V15 EXPERIENCE 7\n")
      << "loading writes nothing";

  settings.bloom = 2;
  ASSERT_TRUE(store.save(settings));
  EXPECT_EQ(read_text(rejected_file()), "ZKV_PREGAME_V15 EXPERIENCE 7\n");
  EXPECT_THAT(log_text(),
              EndsWith("0 ms: pregame.cfg was rejected; kept as pregame.cfg.rejected\n"));
  PregameSettings reloaded;
  // Read with the plain loader, so that the check does not touch what the store remembers.
  ASSERT_TRUE(load_pregame_settings(settings_file(), reloaded));
  EXPECT_EQ(reloaded.bloom, 2);

  // Later saves replace only the settings file.
  settings.bloom = 3;
  ASSERT_TRUE(store.save(settings));
  // The store forgets the rejection once the file is kept. Otherwise this save would put the good
  // bloom 2 file over the rejected one.
  EXPECT_EQ(read_text(rejected_file()), "ZKV_PREGAME_V15 EXPERIENCE 7\n");
  EXPECT_THAT(folder_names(folder_.path()),
              ElementsAre("pregame.cfg", "pregame.cfg.rejected", "startup.log"));
}

TEST_F(PregameSettingsStoreTest, MissingOrAcceptedFileIsNotKept) {
  PregameSettingsStore store(settings_file(), &log_);
  PregameSettings settings;
  // False here means the file is missing, not rejected, so the next save has nothing to keep.
  EXPECT_FALSE(store.load(settings));
  ASSERT_TRUE(store.save(settings));
  EXPECT_TRUE(store.load(settings));
  settings.bloom = 1;
  ASSERT_TRUE(store.save(settings));
  EXPECT_FALSE(fs::exists(rejected_file()));
  EXPECT_THAT(log_text(), ::testing::Not(HasSubstr("rejected")));
}

TEST_F(PregameSettingsStoreTest, SaveThatCannotKeepTheRejectedFileWritesNothing) {
  write_text(settings_file(), "not settings");
  // A directory with something in it cannot be replaced by a file, so keeping the copy must fail.
  fs::create_directories(rejected_file() / "occupied");
  PregameSettingsStore store(settings_file(), &log_);
  PregameSettings settings;
  EXPECT_FALSE(store.load(settings));
  EXPECT_FALSE(store.save(settings));
  // The rejection is still pending after the failed attempt, so a second save does not overwrite
  // the file either.
  EXPECT_FALSE(store.save(settings));
  EXPECT_EQ(read_text(settings_file()), "not settings");
  const std::string log = log_text();
  EXPECT_THAT(log, HasSubstr("0 ms: pregame.cfg was rejected and could not be kept as "
                             "pregame.cfg.rejected; settings are not saved: "));
  // The first and last match are at the same position, so two failed saves logged a single
  // message.
  EXPECT_EQ(log.find("could not"), log.rfind("could not")) << "said once";
}

TEST_F(PregameSettingsStoreTest, RefusedRecordDoesNotMoveTheRejectedFile) {
  write_text(settings_file(), "not settings");
  // The log is optional; a null pointer stands for none.
  PregameSettingsStore store(settings_file(), nullptr);
  PregameSettings settings;
  EXPECT_FALSE(store.load(settings));
  // Settings with this value are refused, and the existing file has to stay where it is.
  settings.presentation_fps = 50;
  EXPECT_FALSE(store.save(settings));
  EXPECT_TRUE(fs::exists(settings_file()));
  ScopedFileIo files({.write_short_by = 1});
  // What was rejected is remembered per store, so this one has to load the file itself before it
  // saves.
  PregameSettingsStore failing(settings_file(), nullptr, files.io());
  EXPECT_FALSE(failing.load(settings));
  EXPECT_FALSE(failing.save(PregameSettings{}));
  EXPECT_EQ(read_text(rejected_file()), "not settings") << "kept before the write failed";
  // Both names now hold the old text: the rejected file was copied, and the failed write left the
  // original in place.
  EXPECT_EQ(read_text(settings_file()), "not settings");
}

}  // namespace
}  // namespace zorvane::app
