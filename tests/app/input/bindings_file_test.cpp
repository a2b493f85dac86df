/*
 * Checks how input bindings are written to a text file and read back. A file has a header line,
 * then records: P for the keyboard player, K for a key and G for a gamepad control, where K 12 is
 * the reset key and 0 to 11 are actions. Most tests load a file over fresh defaults and compare
 * the result with defaults changed by hand, so a record that is refused must leave the default
 * alone. The others cover saving: record order, a round trip, failed writes and the path used when
 * none is given.
 */
#include <filesystem>
#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/input/input_bindings.h"
#include "app/shell/data_directory.h"
#include "tests/support/file_io_faults.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using zorvane::testing::FileIoFaults;
using zorvane::testing::folder_names;
using zorvane::testing::read_text;
using zorvane::testing::ScopedFileIo;
using zorvane::testing::TempFolder;
using zorvane::testing::write_text;

// These three helpers build the bindings that the file writes with the letters B, + and -.
GamepadBinding button(uint16_t index) {
  return {.kind = GamepadBindingKind::kButton, .index = index};
}
GamepadBinding axis_plus(uint16_t index) {
  return {.kind = GamepadBindingKind::kAxisPositive, .index = index};
}
GamepadBinding axis_minus(uint16_t index) {
  return {.kind = GamepadBindingKind::kAxisNegative, .index = index};
}

// Gamepad bindings are compared one by one so that a failure names the action concerned.
void expect_same(const InputBindings& actual, const InputBindings& expected) {
  EXPECT_EQ(actual.handheld, expected.handheld);
  EXPECT_EQ(actual.keyboard_player, expected.keyboard_player);
  EXPECT_EQ(actual.keyboard, expected.keyboard);
  EXPECT_EQ(actual.reset_key, expected.reset_key);
  for (size_t action = 0; action < kBindingActionCount; ++action) {
    EXPECT_EQ(actual.gamepad[action], expected.gamepad[action]) << "gamepad action " << action;
  }
}

// The defaults as the file changes them.
using Change = std::function<void(InputBindings&)>;

// The default change does nothing: a row without one expects the text to leave the defaults
// untouched.
struct FileCase {
  const char* name{};
  std::string text{};
  Change change = [](InputBindings&) {};
};

// A bad record is skipped by itself and the records after it still count. Key code 0 is accepted
// for an action but refused for the reset key. The header decides how K 2 42 is read: version 1
// leaves action 2 at its default of 52, version 2 takes the 42, and other actions take 42 under
// either.
const FileCase kFileCases[] = {
    {.name = "every key",
     .text = "ZKV_INPUT_V2\nP 1\nK 12 21\n"
             "K 0 4\nG 0 B 3\nK 1 5\nG 1 + 0\nK 2 6\nG 2 - 1\nK 3 7\nG 3 B 25\n"
             "K 4 8\nG 4 + 2\nK 5 9\nG 5 - 3\nK 6 10\nG 6 + 4\nK 7 11\nG 7 - 5\n"
             "K 8 12\nG 8 B 0\nK 9 13\nG 9 B 1\nK 10 14\nG 10 B 2\nK 11 511\nG 11 B 24\n",
     .change =
         [](InputBindings& b) {
           b.keyboard_player = 1;
           // The position in the list is the action number. 511 is the highest key code accepted.
           b.keyboard = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 511};
           b.gamepad = {button(3),    axis_plus(0),  axis_minus(1), button(25),
                        axis_plus(2), axis_minus(3), axis_plus(4),  axis_minus(5),
                        button(0),    button(1),     button(2),     button(24)};
         }},
    {.name = "the first line is the header, whatever it holds",
     .text = "K 0 40\nK 1 41\n",
     .change = [](InputBindings& b) { b.keyboard[1] = 41; }},
    {.name = "empty file", .text = ""},
    {.name = "header only", .text = "ZKV_INPUT_V2\n"},
    {.name = "scancode 512 or more, or negative",
     .text = "ZKV_INPUT_V2\nK 0 512\nK 1 -1\nK 2 99999999999999999999\nK 3 0\n",
     .change = [](InputBindings& b) { b.keyboard[3] = 0; }},
    {.name = "reset key: Escape, Left Shift and 0 are refused",
     .text = "ZKV_INPUT_V2\nK 12 41\nK 12 225\nK 12 0\nK 12 512\n"},
    {.name = "reset key: an ordinary key is taken",
     .text = "ZKV_INPUT_V2\nK 12 22\n",
     .change = [](InputBindings& b) { b.reset_key = 22; }},
    {.name = "keyboard player: 0 and 1 only",
     .text = "ZKV_INPUT_V2\nP 1\nP 2\nP -1\n",
     .change = [](InputBindings& b) { b.keyboard_player = 1; }},
    {.name = "gamepad: out-of-range buttons and axes",
     .text = "ZKV_INPUT_V2\nG 0 B 26\nG 1 + 6\nG 2 - -1\nG 3 B 25\nG 4 - 5\n",
     .change =
         [](InputBindings& b) {
           // Only the records at the upper limits, button 25 and axis 5, take effect. Button 26,
           // axis 6 and axis -1 leave actions 0 to 2 at their defaults.
           b.gamepad[3] = button(25);
           b.gamepad[4] = axis_minus(5);
         }},
    {.name = "gamepad: a number that cannot be read counts as 0",
     .text = "ZKV_INPUT_V2\nG 3 B\nG 4 + x\n",
     .change =
         [](InputBindings& b) {
           // The kind letter alone is enough to replace the binding. A key record is stricter: "K
           // 3" without a number changes nothing.
           b.gamepad[3] = button(0);
           b.gamepad[4] = axis_plus(0);
         }},
    {.name = "gamepad: unknown kind letter, missing kind", .text = "ZKV_INPUT_V2\nG 0 X 3\nG 1\n"},
    {.name = "unknown actions and letters",
     .text = "ZKV_INPUT_V2\nK 13 5\nG 12 B 1\nZ 0 1\nK x 1\nK 3\n\n   \nk 0 5\nP\n"},
    {.name = "version 1: SELECT on Backspace becomes the apostrophe",
     .text = "ZKV_INPUT_V1\nK 2 42\nK 3 42\n",
     .change = [](InputBindings& b) { b.keyboard[3] = 42; }},
    {.name = "version 1 written with CR LF line ends",
     .text = "ZKV_INPUT_V1\r\nK 2 42\r\nK 0 5\r\n",
     .change = [](InputBindings& b) { b.keyboard[0] = 5; }},
    {.name = "version 2 keeps SELECT on Backspace",
     .text = "ZKV_INPUT_V2\nK 2 42\n",
     .change = [](InputBindings& b) { b.keyboard[2] = 42; }},
    {.name = "later lines win",
     .text = "ZKV_INPUT_V2\nK 0 5\nK 0 6\nG 0 B 1\nG 0 - 2\n",
     .change =
         [](InputBindings& b) {
           b.keyboard[0] = 6;
           // An action holds one gamepad binding, so the later axis replaces the button instead of
           // joining it.
           b.gamepad[0] = axis_minus(2);
         }},
};

TEST(InputBindingsFile, LoadsEachCaseOverTheDefaults) {
  TempFolder folder;
  const fs::path file = folder.path() / "input-bindings.cfg";
  for (const FileCase& row : kFileCases) {
    SCOPED_TRACE(row.name);
    write_text(file, row.text);
    // A new object for each row, so that no binding from the previous row can hide a record that
    // was not read.
    InputBindings loaded(false);
    loaded.load(file);
    InputBindings expected(false);
    row.change(expected);
    expect_same(loaded, expected);
  }
}

TEST(InputBindingsFile, AMissingFileLeavesTheBindingsAsTheyWere) {
  TempFolder folder;
  // Both values differ from what the other tests start with, so a load that fell back to defaults
  // would be noticed.
  InputBindings bindings(true);
  bindings.keyboard[0] = 7;
  bindings.load(folder.path() / "absent.cfg");
  EXPECT_EQ(bindings.keyboard[0], 7);
  EXPECT_TRUE(bindings.handheld);
}

TEST(InputBindingsFile, WritesTheDefaultsInRecordOrder) {
  TempFolder folder;
  const fs::path file = folder.path() / "nested" / "input-bindings.cfg";
  // The folder "nested" does not exist yet, so saving has to create it.
  InputBindings(false).save(file);
  // The reset key comes before the actions, and each action writes its K record and then its G
  // record.
  EXPECT_EQ(read_text(file),
            "ZKV_INPUT_V2\nP 0\nK 12 21\n"
            "K 0 29\nG 0 B 0\nK 1 4\nG 1 B 2\nK 2 52\nG 2 B 4\nK 3 40\nG 3 B 6\n"
            "K 4 82\nG 4 B 11\nK 5 81\nG 5 B 12\nK 6 80\nG 6 B 13\nK 7 79\nG 7 B 14\n"
            "K 8 27\nG 8 B 1\nK 9 22\nG 9 B 3\nK 10 20\nG 10 B 9\nK 11 26\nG 11 B 10\n");
}

TEST(InputBindingsFile, SavedBindingsLoadBackUnchanged) {
  TempFolder folder;
  const fs::path file = folder.path() / "input-bindings.cfg";
  InputBindings edited(false);
  // Touches each kind of record: player, reset key, action key, both axis directions and a button.
  edited.keyboard_player = 1;
  edited.bind_reset_key(SDL_SCANCODE_F5);
  edited.bind_keyboard(4, SDL_SCANCODE_I);
  edited.bind_gamepad_axis(5, SDL_GAMEPAD_AXIS_LEFTY, true);
  edited.bind_gamepad_axis(6, SDL_GAMEPAD_AXIS_RIGHTX, false);
  edited.bind_gamepad_button(0, SDL_GAMEPAD_BUTTON_MISC6);
  edited.save(file);
  InputBindings loaded(false);
  loaded.load(file);
  expect_same(loaded, edited);
}

TEST(InputBindingsFile, AFailedSaveKeepsThePreviousFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "input-bindings.cfg";
  write_text(file, "ZKV_INPUT_V2\nK 0 5\n");
  // Each pass breaks a different step of saving: a write that is one short, the flush, or the
  // rename. In all three the old text must survive and the folder must hold nothing else.
  for (const FileIoFaults faults :
       {FileIoFaults{.write_short_by = 1}, FileIoFaults{.flush_fails = true},
        FileIoFaults{.rename_fails = true}}) {
    ScopedFileIo files(faults);
    InputBindings(false).save(file, files.io());
    EXPECT_EQ(read_text(file), "ZKV_INPUT_V2\nK 0 5\n");
    EXPECT_THAT(folder_names(folder.path()), ElementsAre("input-bindings.cfg"))
        << "no temporary file stays behind";
  }
  // The same save without faults, which shows that the text above stayed the same because of the
  // faults and not because saving does nothing.
  ScopedFileIo files;
  InputBindings(false).save(file, files.io());
  EXPECT_EQ(files.calls().rename, 1) << "replaced through a rename, not truncated in place";
  EXPECT_THAT(read_text(file), ::testing::StartsWith("ZKV_INPUT_V2\nP 0\n"));
}

TEST(InputBindingsFile, AnEmptyPathMeansTheDataDirectory) {
  // A home of its own, so that nothing of the real user's is touched.
  TempFolder folder;
  zorvane::testing::ScopedEnvironment environment;
  environment.set("HOME", (folder.path() / "home").string());
  environment.set("XDG_DATA_HOME", (folder.path() / "data").string());
  // A portable folder is named as well, yet the path expected below lies under XDG_DATA_HOME.
  set_portable_data_directory(folder.path() / "program");
  const fs::path file =
      folder.path() / "data" / "ZorvaneEnhanced" / "ZorvaneEnhanced" / "input-bindings.cfg";
  // This has to stop the test on a mismatch: the save below goes to whatever path the program
  // works out, which must lie inside the temporary folder.
  ASSERT_EQ(input_bindings_path(), file);

  InputBindings edited(false);
  edited.bind_keyboard(0, SDL_SCANCODE_K);
  edited.save({});
  // The line breaks on both sides make this match a whole record; 14 is SDL's scancode for K.
  EXPECT_THAT(read_text(file), ::testing::HasSubstr("\nK 0 14\n"));
  InputBindings loaded(false);
  loaded.load({});
  EXPECT_EQ(loaded.keyboard[0], SDL_SCANCODE_K);
}

}  // namespace
}  // namespace zorvane::app
