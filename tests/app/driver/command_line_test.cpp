/*
 * Checks the command line in its two stages: splitting the arguments into flags and positional
 * strings, then giving those strings meaning by their count alone. The first stage is driven
 * through a helper that supplies the program name, the second directly with string lists, so a
 * failure points at one stage. Both report bad input as a std::runtime_error whose whole text is
 * compared, and the second also prints its usage to stderr.
 */
#include "app/driver/command_line.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zorvane::app {
namespace {

using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Taking the vector by value lets the program name go in front without changing the caller's case.
// Unlike main's argv, the array has no null after its last entry, so the count is the only end the
// parser may rely on.
CommandLine parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "zorvane_pc");
  return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

struct ParseCase {
  const char* name;
  std::vector<const char*> arguments;
  bool fullscreen = false;
  bool leia_sr = false;
  std::vector<std::string> positional{};
};

TEST(CommandLine, FlagsAnywhereAndEverythingElsePositional) {
  const ParseCase cases[] = {
      {.name = "nothing", .arguments = {}},
      {.name = "flags around a map",
       .arguments = {"--fullscreen", "level", "--leia-sr"},
       .fullscreen = true,
       .leia_sr = true,
       .positional = {"level"}},
      {.name = "repeated flag", .arguments = {"--fullscreen", "--fullscreen"}, .fullscreen = true},
      {.name = "lone dash and empty", .arguments = {"-", ""}, .positional = {"-", ""}},
      {.name = "single-dash option", .arguments = {"-x"}, .positional = {"-x"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.fullscreen, c.fullscreen);
    EXPECT_EQ(line.leia_sr, c.leia_sr);
    EXPECT_THAT(line.positional, ElementsAreArray(c.positional));
  }
}

TEST(CommandLine, UnknownDoubleDashOptionsFail) {
  // A bare "--" is no end-of-options marker here, flags are case-sensitive, and a flag takes no
  // "=value".
  for (const char* argument : {"--window", "--", "--FULLSCREEN", "--fullscreen=1"}) {
    SCOPED_TRACE(argument);
    EXPECT_THAT(
        [&] {
          parse({"level", argument});
        },
        ThrowsMessage<std::runtime_error>(
            StrEq(std::string("unknown command-line option: ") + argument)));
  }
}

TEST(CommandLine, PositionalArgumentsByTheirCount) {
  EXPECT_FALSE(interpret_positional({}).start_map);
  const PositionalRequest map = interpret_positional({"LEVEL1_2"});
  EXPECT_EQ(map.start_map, "LEVEL1_2");
  EXPECT_FALSE(map.rom);
  const PositionalRequest pair = interpret_positional({"game.tvi", "game.sym"});
  EXPECT_FALSE(pair.start_map);
  EXPECT_EQ(pair.rom, "game.tvi");
  EXPECT_EQ(pair.symbols, "game.sym");
  // With three strings the map moves to the end, while a single string is the map itself.
  const PositionalRequest three = interpret_positional({"game.tvi", "game.sym", "LEVEL1_1"});
  EXPECT_EQ(three.start_map, "LEVEL1_1");

  ::testing::internal::CaptureStderr();
  // The capture has to start before the throwing call, because the usage is printed on the way to
  // the exception.
  EXPECT_THAT(
      [] {
        interpret_positional({"a", "b", "c", "d"});
      },
      ThrowsMessage<std::runtime_error>(StrEq("invalid command-line arguments")));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "usage: zorvane_pc [--fullscreen] [MAP]\n"
            "   or: zorvane_pc [--fullscreen] ROM SYMBOLS [MAP]\n");
}

}  // namespace
}  // namespace zorvane::app
