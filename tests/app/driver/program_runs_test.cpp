// Runs that replace runs: the pre-game menu's PREVIEW starts a preview run over a level, and START
// GAME chosen there boots the game with the menu's Start already pressed.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program_run.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;

std::string startup_log(const ProgramRun& program) {
  std::ifstream in(program.data_directory() / "startup.log");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where each of `marks` first appears after the previous one; npos once one is missing.
std::vector<size_t> in_order(const std::string& text, const std::vector<std::string>& marks) {
  std::vector<size_t> at;
  size_t from = 0;
  for (const std::string& mark : marks) {
    from = text.find(mark, from);
    at.push_back(from);
    if (from == std::string::npos) break;
    from += mark.size();
  }
  return at;
}

// Every hosted run (the menu preview and the layout editors) shows "RENDERING..." while it plays
// its level on, before the simulation it edits over is built; the loading capture keeps it.
TEST(ProgramRuns, HostedRunsShowRenderingFirstAndCaptureIt) {
  for (const char* hosted : {"ZORVANE_TEST_MENU_PREVIEW", "ZORVANE_TEST_HUD_EDITOR"}) {
    SCOPED_TRACE(hosted);
    const TempFolder scratch;
    const fs::path loading = scratch.path() / "loading.bmp";
    ProgramRun program(scratch.path());
    program.set("ZORVANE_TEST_FRAMES", "3")
        .set("ZORVANE_TEST_SKIP_PREROLL", "1")
        .set("ZORVANE_TEST_UNPACED", "1")
        .set(hosted, "1")
        .set("ZORVANE_CAPTURE_LOADING_PATH", loading.string());
    const ProgramResult result = program.run({});
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    // A 24-bit BMP of the 256 x 224 canvas of the 4:3 display, white text on black.
    ASSERT_EQ(fs::file_size(loading), 54u + 224u * 768u);
    std::ifstream file(loading, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    EXPECT_NE(std::find(bytes.begin() + 54, bytes.end(), char(0xFF)), bytes.end());
    const std::string log = startup_log(program);
    const std::vector<size_t> marks = in_order(
        log, {"preview: RENDERING indicator presented", "assets ready; creating simulation"});
    EXPECT_NE(marks.back(), std::string::npos) << log;
  }
}

// From the menu: Up to PREVIEW and A turn the preview on, which restarts into a preview run; the
// next presses, in the preview run, move Up to START GAME and press A, which boots a third run
// whose menu takes the Start at once and fades into the intro. Scripted frames count over the
// whole process, so the third run's 60 frames end the script's 102.
TEST(ProgramRuns, PreviewThenStartGameRestartsTwiceAndTheGameStarts) {
  const TempFolder scratch;
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", "102")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_UNPACED", "1")
      .set("ZORVANE_TEST_PRESSES", "10:0x0800,20:0x0080,31:0x0800,41:0x0080")
      .set("ZORVANE_TEST_CLEAR", "1");
  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  const std::string log = startup_log(program);
  EXPECT_EQ(occurrences(log, "assets ready; creating simulation"), 3u) << log;
  EXPECT_EQ(occurrences(log, "preview: RENDERING indicator presented"), 1u) << log;
  const std::vector<size_t> runs =
      in_order(log, {"assets ready; creating simulation", "preview: RENDERING indicator presented",
                     "assets ready; creating simulation", "assets ready; creating simulation"});
  EXPECT_NE(runs.back(), std::string::npos) << log;
  // The first run is the menu and ends on the press; the third reaches the intro (flow 3).
  const std::vector<size_t> frames =
      in_order(result.errors, {"clear-frame 0 flow=0 ", "clear-frame 0 ", "clear-frame 0 flow=0 ",
                               "clear-frame 59 flow=3 "});
  EXPECT_NE(frames.back(), std::string::npos) << result.errors;
  EXPECT_EQ(occurrences(result.errors, "clear-frame 59 "), 1u);
  EXPECT_THAT(result.errors, HasSubstr("scripted-input-gate: OUTDIST="));
}

// A press that restarts the run (Right changes the edition in the menu) is not played again in
// the next run: the script's frames and its limit count over the whole process, so it ends.
TEST(ProgramRuns, AScriptWhosePressRestartsTheRunEndsAtItsFrameLimit) {
  const TempFolder scratch;
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", "40")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_UNPACED", "1")
      .set("ZORVANE_TEST_PRESSES", "15:0x0100")
      .set("ZORVANE_TEST_CLEAR", "1");
  size_t runs = 0;
  const ProgramResult result = program.run_until({}, [&](std::string_view line) {
    if (line.starts_with("clear-frame 0 ")) ++runs;
    return runs > 4;  // replaying for ever
  });
  ASSERT_EQ(result.exit_status, 0) << runs << " runs\n" << result.errors;
  EXPECT_EQ(runs, 2u);
  EXPECT_EQ(occurrences(startup_log(program), "assets ready; creating simulation"), 2u);
  // 40 frames begun in all; the one the restart cut short is not presented.
  EXPECT_EQ(occurrences(result.errors, "clear-frame "), 39u) << result.errors;
}

// A test run never writes the user's files: APPLY in either layout editor takes the layout for
// the run and leaves the file alone.
TEST(ProgramRuns, LayoutEditorsOfATestRunWriteNoFile) {
  struct Case {
    const char* editor;
    const char* file;
  };
  const Case cases[] = {{"ZORVANE_TEST_HUD_EDITOR", "hud-layout.cfg"},
                        {"ZORVANE_TEST_TOUCH_EDITOR", "touch-layout.cfg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editor);
    const TempFolder scratch;
    ProgramRun program(scratch.path());
    program.set("ZORVANE_TEST_FRAMES", "8")
        .set("ZORVANE_TEST_SKIP_PREROLL", "1")
        .set("ZORVANE_TEST_UNPACED", "1")
        .set(c.editor, "1")
        .set("ZORVANE_TEST_PRESSES", "4:0x0080");
    const ProgramResult result = program.run({});
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    // Closing the editor's own run starts the next one.
    EXPECT_GE(occurrences(startup_log(program), "assets ready; creating simulation"), 2u);
    EXPECT_FALSE(fs::exists(program.data_directory() / c.file));
  }
}

}  // namespace
}  // namespace zorvane::testing
