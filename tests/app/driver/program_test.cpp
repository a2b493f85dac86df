// The built program on the demo resource set: the command line, a missing or
// damaged cartridge, and short hidden test runs from the first start.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program_run.h"
#include "tests/support/temp_folder.h"
#include "tools/demo_resources/demo_cartridge.h"

namespace zorvane::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: zorvane_pc [--fullscreen] [MAP]\n"
    "   or: zorvane_pc [--fullscreen] ROM SYMBOLS [MAP]\n";

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* failure;
  bool usage = false;
};

TEST(Program, CommandLineErrorsExitWithTheirMessageBeforeAnyImport) {
  const CommandLineCase cases[] = {
      {.name = "unknown option",
       .arguments = {"--window"},
       .failure = "zorvane_pc failed: unknown command-line option: --window\n"},
      {.name = "lone double dash",
       .arguments = {"--"},
       .failure = "zorvane_pc failed: unknown command-line option: --\n"},
      {.name = "four positionals",
       .arguments = {"a", "b", "c", "d"},
       .failure = "zorvane_pc failed: invalid command-line arguments\n",
       .usage = true},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder scratch;
    const ProgramRun program(scratch.path());
    const ProgramResult result = program.run(c.arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(result.errors, HasSubstr(c.failure));
    EXPECT_EQ(result.errors.find(kUsage) != std::string::npos, c.usage);
    // Refused before the import: no asset bundle was made.
    EXPECT_FALSE(fs::exists(program.data_directory() / "Zorvane-Assets.BIN"));
  }
}

TEST(Program, AMissingOrDamagedCartridgeExitsWithItsMessageAndLeavesTheDataAlone) {
  const TempFolder scratch;
  std::vector<uint8_t> damaged = tools::demo::canonical_cartridge();
  damaged[0x1234] ^= 0xFF;
  const fs::path damaged_rom = scratch.write("damaged.tvi", damaged);

  struct Case {
    const char* name;
    fs::path rom;
    const char* message;
  };
  const Case cases[] = {
      {"missing", scratch.path() / "absent.tvi", "zorvane_pc failed: "},
      {"damaged", damaged_rom,
       "zorvane_pc failed: the selected file is not a supported unmodified "
       "retail "
       "Zorvane/Orbathen ROM: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder home;
    ProgramRun program(home.path());
    program.set("ZORVANE_RETAIL_ROM", c.rom.string());
    // A damaged bundle and settings already there must come through unchanged.
    fs::create_directories(program.data_directory());
    std::ofstream(program.data_directory() / "Zorvane-Assets.BIN") << "ZRVNAS01 damaged";
    std::ofstream(program.data_directory() / "pregame.cfg") << "not a settings file\n";
    auto before = folder_listing(program.data_directory());
    const ProgramResult result = program.run({});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(result.errors, HasSubstr(c.message));
    std::ifstream log(program.data_directory() / "startup.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_THAT(text, HasSubstr(" ms: FAILED: "));
    auto after = folder_listing(program.data_directory());
    after.erase("startup.log");  // the log says why the start failed
    before.erase("startup.log");
    EXPECT_EQ(after, before);
  }
}

TEST(Program, AShortHiddenUnpacedRunImportsTheDemoAndExitsZero) {
  const TempFolder scratch;
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", "30")
      .set("ZORVANE_TRACE_GPU", "1")
      .set("ZORVANE_TEST_RENDERER", "SOFTWARE");
  std::vector<std::string> steps;
  const ProgramResult result = program.run({}, [&](std::string_view line) {
    constexpr std::string_view kBegin = "gpu-startup: begin ";
    if (line.starts_with(kBegin)) steps.emplace_back(line.substr(kBegin.size()));
  });
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  // Start-up's timed steps in their order, the first frame the user sees last before teardown.
  const std::vector<std::string> order = {"window-create", "msu-pack-load", "runtime-assets-load",
                                          "black-preroll-first-frame", "renderer-destroy"};
  std::vector<std::string> seen;
  for (const std::string& step : steps) {
    if (std::find(order.begin(), order.end(), step) != order.end()) seen.push_back(step);
  }
  EXPECT_EQ(seen, order);
  // A software start: creating its renderer is no GPU start-up step.
  EXPECT_THAT(steps, Not(Contains("renderer-create")));
  EXPECT_THAT(result.errors, Not(HasSubstr("failed")));
  EXPECT_TRUE(fs::exists(program.data_directory() / "Zorvane-Assets.BIN"));
  // A test run writes no settings.
  EXPECT_FALSE(fs::exists(program.data_directory() / "pregame.cfg"));
  std::ifstream log(program.data_directory() / "startup.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("first game/menu frame presented"));
}

// A map named on the command line is the first run's map: the flight of the first level, not the
// boot into the menu.
TEST(Program, AMapOnTheCommandLineIsTheFirstRunsMap) {
  struct Case {
    std::vector<std::string> arguments;
    const char* first_frame;
  };
  const Case cases[] = {{{}, "clear-frame 0 flow=0 "}, {{"LEVEL1_1"}, "clear-frame 0 flow=9 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_frame);
    const TempFolder scratch;
    ProgramRun program(scratch.path());
    program.set("ZORVANE_TEST_FRAMES", "2")
        .set("ZORVANE_TEST_SKIP_PREROLL", "1")
        .set("ZORVANE_TEST_CLEAR", "1");
    const ProgramResult result = program.run(c.arguments);
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    EXPECT_THAT(result.errors, HasSubstr(c.first_frame));
  }
}

// A save killed half-way (SIGKILL, a file-size limit) leaves its temporary folder in "states";
// the next start removes it and keeps the slot files.
TEST(Program, AStartRemovesTheFoldersOfSavesCutShort) {
  const TempFolder scratch;
  ProgramRun program(scratch.path());
  const fs::path states = program.data_directory() / "states";
  const fs::path cut_short = states / ".zkv-state-123-0";
  fs::create_directories(cut_short);
  std::ofstream(cut_short / "state.tmp") << "half a save";
  std::ofstream(states / "42-0.zkv") << "a slot";
  const fs::file_time_type hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(cut_short / "state.tmp", hour_ago);
  fs::last_write_time(cut_short, hour_ago);
  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_FALSE(fs::exists(cut_short));
  EXPECT_TRUE(fs::exists(states / "42-0.zkv"));
}

// A test run checks that the frame is drawn at the selected scale: the software renderer draws
// at most at 4, so a selection of 6 ends the run.
TEST(Program, TheRenderScaleAuditReportsOrRefusesTheScale) {
  struct Case {
    const char* index;
    bool passes;
    const char* expected;
  };
  const Case cases[] = {
      {"1", true, "render-scale-audit: selected=2 effective=2 output=512x448 dlss=0 dlss45=0\n"},
      {"5", false, "Selected render upscale was overridden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const TempFolder scratch;
    ProgramRun program(scratch.path());
    program.set("ZORVANE_TEST_FRAMES", "2")
        .set("ZORVANE_TEST_SKIP_PREROLL", "1")
        .set("ZORVANE_TEST_MAP", "LEVEL1_1")
        .set("ZORVANE_TEST_RENDER_SCALE", c.index)
        .set("ZORVANE_TEST_RENDER_SCALE_AUDIT", "1");
    const ProgramResult result = program.run({});
    EXPECT_EQ(result.exit_status == 0, c.passes) << result.errors;
    EXPECT_THAT(result.errors, HasSubstr(c.expected));
  }
}

std::vector<uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// From the pre-game menu into the first level with the pad scripted as a player would press it:
// up to OPTIONS, into CHEATS, down to the level select, right to LEVEL1_1, back out twice, down
// to START GAME and Start. Frame 100 shows the menu, frame 215 the flight.
TEST(Program, AScriptedRunPlaysFromTheMenuIntoTheFirstLevelAndCapturesItsFrames) {
  const TempFolder scratch;
  const fs::path captures = scratch.path() / "captures";
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", "220")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_PRESSES",
           "10:0x0800,20:0x0800,30:0x0800,40:0x0080,50:0x0080,60:0x0400,70:0x0100,80:0x8000,"
           "90:0x8000,100:0x0400,110:0x1000")
      .set("ZORVANE_TEST_CLEAR", "1")
      .set("ZORVANE_CAPTURE_DIR", captures.string())
      .set("ZORVANE_CAPTURE_START", "100")
      .set("ZORVANE_CAPTURE_INTERVAL", "115")
      .set("ZORVANE_CAPTURE_INDEXED_PATH", (captures / "indexed.bmp").string())
      .set("ZORVANE_CAPTURE_PATH", (captures / "final.bmp").string());
  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_THAT(result.errors, HasSubstr("clear-frame 100 flow=0 "));  // the pre-game menu
  EXPECT_THAT(result.errors, HasSubstr("clear-frame 215 flow=9 "));  // in the level

  // 24-bit BMPs of the 256 x 224 canvas: a 54-byte header and 224 rows of 768 bytes.
  constexpr size_t kBmpSize = 54 + 224 * 768;
  for (const char* name : {"000100.bmp", "000215.bmp", "indexed.bmp", "final.bmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::file_size(captures / name), kBmpSize);
  }
  EXPECT_FALSE(fs::exists(captures / "000101.bmp"));
  const std::vector<uint8_t> menu = file_bytes(captures / "000100.bmp");
  const std::vector<uint8_t> flight = file_bytes(captures / "000215.bmp");
  EXPECT_NE(menu, flight);
}

// The state actions go through the event pump as key presses: F1 opens the options over the
// flight and closes them again, and the flight goes on in flow state 9 around them.
TEST(Program, StateActionsOpenAndCloseTheOptionsOverTheFlight) {
  const TempFolder scratch;
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", "16")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_STATE_ACTIONS", "4:6,10:6")
      .set("ZORVANE_TEST_CLEAR", "1");
  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  const size_t opened = result.errors.find("runtime-options open=1 experience=0\n");
  const size_t closed = result.errors.find("runtime-options open=0 experience=0\n");
  ASSERT_NE(opened, std::string::npos) << result.errors;
  ASSERT_NE(closed, std::string::npos) << result.errors;
  EXPECT_LT(opened, closed);
  EXPECT_LT(result.errors.find("clear-frame 3 flow=9 "), opened);
  EXPECT_GT(result.errors.find("clear-frame 15 flow=9 "), closed);
}

// The options opened over the flight hold the sound: no audio period is rendered while they are
// open, and the feed takes up again once they close.
TEST(Program, TheOptionsOverTheFlightHoldTheAudioFeedUntilTheyClose) {
  const TempFolder scratch;
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", "40")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_STATE_ACTIONS", "6:6,24:6")
      .set("ZORVANE_TEST_AUDIO_SIGNATURES", "1");
  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  const std::string& log = result.errors;
  const size_t opened = log.find("runtime-options open=1 ");
  const size_t closed = log.find("runtime-options open=0 ");
  ASSERT_NE(opened, std::string::npos) << log;
  ASSERT_NE(closed, std::string::npos) << log;
  ASSERT_LT(opened, closed);
  const auto periods = [&log](size_t from, size_t to) {
    size_t count = 0;
    for (size_t at = log.find("audio-frame: ", from); at < to;
         at = log.find("audio-frame: ", at + 1)) {
      ++count;
    }
    return count;
  };
  EXPECT_GT(periods(0, opened), 0u) << "the flight is heard before the options open";
  EXPECT_EQ(periods(opened, closed), 0u) << "nothing is fed while they are open";
  EXPECT_GT(periods(closed, log.size()), 0u) << "the feed resumes once they close";
}

// A capture that cannot be written is reported once and the run goes on to its end: the
// numbered captures of every frame into a folder that cannot be made, and the final ones.
TEST(Program, AnUnwritableCaptureIsReportedOnceAndTheRunGoesOn) {
  const TempFolder scratch;
  const fs::path blocked = scratch.path() / "file-in-the-way";
  std::ofstream(blocked) << "not a folder";
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", "6")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_CAPTURE_DIR", (blocked / "frames").string())
      .set("ZORVANE_CAPTURE_INDEXED_PATH", (blocked / "indexed.bmp").string())
      .set("ZORVANE_CAPTURE_PATH", (blocked / "final.bmp").string());
  const ProgramResult result = program.run({});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  const size_t warnings = occurrences(result.errors, "warning: capture failed: ");
  // The folder, the numbered frames (once, not six times), the indexed and the final frame.
  EXPECT_EQ(warnings, 4u) << result.errors;
}

// The end-of-run traces and layer captures of a short flight: the render profile, the ending
// frame lines, the models drawn alone, the console layers apart and the two isolated layers.
TEST(Program, AFlightEndsWithItsProfileAndItsLayerCaptures) {
  const TempFolder scratch;
  const fs::path captures = scratch.path() / "layers";
  fs::create_directories(captures);
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", "12")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_UNPACED", "1")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_ENDING", "1")
      .set("ZORVANE_TRACE_PROFILE", "1")
      .set("ZORVANE_TEST_RENDER_SCALE_AUDIT", "1")
      .set("ZORVANE_TRACE_FINAL_MODEL_POSES", "1")
      .set("ZORVANE_CAPTURE_MODEL_LAYERS", (captures / "model").string())
      .set("ZORVANE_CAPTURE_TITLE_LAYERS", (captures / "title").string())
      .set("ZORVANE_CAPTURE_ISOLATED_PREFIX", (captures / "isolated").string());
  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  const std::string& log = result.errors;
  // The demo lacks the ending fixture's symbols: the fixture is skipped, its frame lines are not.
  EXPECT_THAT(log, HasSubstr("test-fixture: skipped=ZORVANE_TEST_ENDING"));
  EXPECT_THAT(log, HasSubstr("ending-frame 0 flow=9 "));
  EXPECT_THAT(log, HasSubstr("ending-frame 11 flow=9 "));
  EXPECT_THAT(log, HasSubstr("render-scale-audit: selected=1 effective=1 output=256x224 dlss=0 "
                             "dlss45=0\n"));
  EXPECT_THAT(log, HasSubstr("render-profile-us background="));
  EXPECT_THAT(log, HasSubstr("/12 cuts="));
  EXPECT_THAT(log, HasSubstr("final-model-pose: header="));
  EXPECT_THAT(log, HasSubstr("isolated-state: brightness="));
  EXPECT_THAT(log, HasSubstr("background-state: mode="));
  EXPECT_THAT(log, HasSubstr("background-native: SETBG2VOFS="));
  EXPECT_THAT(log, HasSubstr("background-palette: "));
  EXPECT_THAT(log, Not(HasSubstr("capture failed")));

  constexpr size_t kCanvasBmp = 54 + 224 * 768;
  for (const char* name : {"isolated0.bmp", "isolated1.bmp", "title.bmp", "title-bg2-expanded.bmp",
                           "title-bg2-unscrolled.bmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::file_size(captures / name), kCanvasBmp);
  }
  EXPECT_TRUE(fs::exists(captures / "title-bg2-tilemap.bmp"));
  size_t models = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(captures)) {
    if (entry.path().filename().string().rfind("model-", 0) == 0) ++models;
  }
  EXPECT_GT(models, 0u) << "the ship at least is drawn alone";
}

// Layer captures into a folder that cannot be made: each kind is reported once, the run goes on.
TEST(Program, UnwritableLayerCapturesAreReportedOnceEach) {
  const TempFolder scratch;
  const fs::path blocked = scratch.path() / "file-in-the-way";
  std::ofstream(blocked) << "not a folder";
  ProgramRun program(scratch.path());
  program
      .set("ZORVANE_TEST_FRAMES", "5")  // the ship is in the scene by the last frame
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_UNPACED", "1")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_CAPTURE_MODEL_LAYERS", (blocked / "model").string())
      .set("ZORVANE_CAPTURE_TITLE_LAYERS", (blocked / "title").string())
      .set("ZORVANE_CAPTURE_ISOLATED_PREFIX", (blocked / "isolated").string());
  const ProgramResult result = program.run({});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  const size_t warnings = occurrences(result.errors, "warning: capture failed: ");
  EXPECT_EQ(warnings, 3u) << result.errors;  // the models, the isolated and the title layers
}

}  // namespace
}  // namespace zorvane::testing
