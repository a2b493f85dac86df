// The built program on the demo resource set: the command line, a missing or
// damaged cartridge, and short hidden test runs from the first start.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program_run.h"
#include "tests/support/temp_folder.h"
#include "tools/demo_resources/demo_cartridge.h"

namespace zorvane::testing {
namespace {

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
    auto after = folder_listing(program.data_directory());
    after.erase("startup.log");  // the log says why the start failed
    before.erase("startup.log");
    EXPECT_EQ(after, before);
  }
}

TEST(Program, AShortHiddenUnpacedRunImportsTheDemoAndExitsZero) {
  const TempFolder scratch;
  ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", "30");
  const ProgramResult result = program.run({});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_THAT(result.errors, Not(HasSubstr("failed")));
  EXPECT_TRUE(fs::exists(program.data_directory() / "Zorvane-Assets.BIN"));
  // A test run writes no settings.
  EXPECT_FALSE(fs::exists(program.data_directory() / "pregame.cfg"));
  std::ifstream log(program.data_directory() / "startup.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("first game/menu frame presented"));
}

}  // namespace
}  // namespace zorvane::testing
