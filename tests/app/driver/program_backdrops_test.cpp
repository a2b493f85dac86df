// The built program on the demo's enhanced edition with the enhanced sky on: the backdrop the
// per-frame choice picks in the OV menu at two of its background choices and in a level whose
// background list entry the test run loads, as the render-state trace reports it; and the
// picture unit's dump beside the numbered captures.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program_run.h"
#include "tests/support/temp_folder.h"

namespace zorvane::testing {
namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;

ProgramRun enhanced_sky_run(const fs::path& scratch) {
  ProgramRun program(scratch);
  program.set("ZORVANE_TEST_FRAMES", "3")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_EXPERIENCE", "OV")
      .set("ZORVANE_TEST_ENVIRONMENT_3", "1")
      .set("ZORVANE_TRACE_RENDER_STATE", "1");
  return program;
}

TEST(ProgramBackdrops, TheOvMenuSelectsTheBackdropOfItsChoice) {
  struct Case {
    const char* choice;
    const char* selection;
  };
  const Case cases[] = {
      {"2",
       "enhanced-backdrop-selection: background=0 artwork=7 mode=1 ground=0 sky=1 ovMenu=1 "
       "horizon=112 "},                                                      // space
      {"0", "enhanced-backdrop-selection: background=0 artwork=1 mode=0 "},  // a landscape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    const TempFolder scratch;
    ProgramRun program = enhanced_sky_run(scratch.path());
    program.set("ZORVANE_TEST_OV_MENU_BACKGROUND", c.choice);
    const ProgramResult result = program.run({});
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    EXPECT_THAT(result.errors, HasSubstr("ov-menu-background: choice=" + std::string(c.choice) +
                                         " page=2 row=15\n"));
    EXPECT_THAT(result.errors, HasSubstr(c.selection));
    EXPECT_THAT(result.errors,
                HasSubstr("ov-menu-placement: choice=" + std::string(c.choice) + " mode="));
    EXPECT_THAT(result.errors, HasSubstr("render-state flow=2 "));
  }
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The level with its background list entry loaded: the space panorama is chosen, and the
// picture unit's dump lies beside the numbered capture.
TEST(ProgramBackdrops, TheLevelSelectsItsBackdropAndDumpsThePictureUnit) {
  const TempFolder scratch;
  const fs::path captures = scratch.path() / "captures";
  ProgramRun program = enhanced_sky_run(scratch.path());
  program.set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_BACKGROUND", "BG_1_2")
      .set("ZORVANE_TEST_PPU_DUMP", "1")
      .set("ZORVANE_CAPTURE_DIR", captures.string())
      .set("ZORVANE_CAPTURE_START", "1")
      .set("ZORVANE_CAPTURE_INTERVAL", "5");
  const ProgramResult result = program.run({});
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  // "BG_1_2" is the second entry of the demo's background list, 16 bytes in.
  EXPECT_THAT(result.errors,
              HasSubstr("enhanced-backdrop-selection: background=16 artwork=20 mode=2 ground=0 "
                        "sky=1 ovMenu=0 horizon=352 "));
  EXPECT_THAT(result.errors, HasSubstr("render-state flow=9 "));
  const struct {
    const char* name;
    uintmax_t size;
  } files[] = {{"000001.vram", 65536},         {"000001.cgram", 512},
               {"000001.offsets", 448},        {"000001.vertical", 448},
               {"000001.palette-source", 224}, {"000001.bmp", 54 + 224 * 768}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    ASSERT_TRUE(fs::exists(captures / file.name));
    EXPECT_EQ(fs::file_size(captures / file.name), file.size);
  }
  EXPECT_FALSE(fs::exists(captures / "000000.vram"));
  EXPECT_FALSE(fs::exists(captures / "000002.vram"));
  // Level 1 draws its layer 2 in mode 1 with 8-pixel tiles, the background list's entry 16.
  EXPECT_THAT(file_text(captures / "000001.ppu.json"),
              ::testing::MatchesRegex("\\{\"mode\":1,\"background\":16,\"palette_source\":[0-9]+,"
                                      "\"bg2_map\":12288,\"bg2_size\":[0-9]+,\"bg2_char\":16384,"
                                      "\"bg2_tile16\":0,\"x\":-?[0-9]+,\"y\":-?[0-9]+,"
                                      "\"horizontal\":0,\"vertical\":0\\}\n"));
}

}  // namespace
}  // namespace zorvane::testing
