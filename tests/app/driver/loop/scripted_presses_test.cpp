/*
 * Covers test input given as text: a list of frame:mask entries is parsed into presses, and the
 * presses are turned into the buttons held at a given frame. A press lasts a number of frames
 * chosen by the caller, and presses that overlap are joined bit by bit. A separate table checks
 * how numbered state actions become SDL key events.
 */
#include "app/driver/loop/scripted_presses.h"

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

struct ParseCase {
  const char* name;
  const char* text;
  std::vector<ScriptedPress> expected;
};

// Both numbers follow C prefixes: 010 is octal 8, 17 is decimal and 0x1000 is hexadecimal. A mask
// of 0x12345 loses its top digit and becomes 0x2345.
const ParseCase kParseCases[] = {
    {.name = "null", .text = nullptr, .expected = {}},
    {.name = "empty", .text = "", .expected = {}},
    {.name = "two presses",
     .text = "120:0x1000,300:0x80",
     .expected = {{120, 0x1000}, {300, 0x80}}},
    {.name = "trailing comma", .text = "120:0x1000,", .expected = {{120, 0x1000}}},
    {.name = "octal and decimal", .text = "010:17", .expected = {{8, 17}}},
    {.name = "mask cut to 16 bits", .text = "1:0x12345", .expected = {{1, 0x2345}}},
};

TEST(ScriptedPresses, ParsesFrameMaskLists) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(parse_scripted_presses(c.text), ElementsAreArray(c.expected));
  }
}

TEST(ScriptedPresses, RefusesEntriesWithoutTheirColon) {
  for (const char* text : {"120", "120,300:1", ":"}) {
    SCOPED_TRACE(text);
    // This entry has its colon but no digits, so it fails in the number conversion.
    // std::invalid_argument is not a std::runtime_error, so the matcher below would not accept it.
    if (std::string(text) == ":") {
      EXPECT_THROW(parse_scripted_presses(text), std::invalid_argument);
      continue;
    }
    EXPECT_THAT([&] { parse_scripted_presses(text); },
                ThrowsMessage<std::runtime_error>(
                    StrEq("ZORVANE_TEST_PRESSES must use frame:button-mask entries")));
  }
}

TEST(ScriptedPresses, HoldForTheirFramesAndCombineWhenTheyOverlap) {
  const std::vector<ScriptedPress> presses = parse_scripted_presses("120:0x1000,300:0x80,301:1");
  struct Row {
    uint64_t frame;
    uint16_t buttons;
  };
  // With a hold of 3, a press at 120 covers 120 to 122. At 301 and 302 two presses overlap, 0x80 |
  // 1 = 0x81, and at 303 the later one remains.
  const Row rows[] = {{119, 0},    {120, 0x1000}, {122, 0x1000}, {123, 0}, {300, 0x80},
                      {301, 0x81}, {302, 0x81},   {303, 1},      {304, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frame);
    EXPECT_EQ(scripted_buttons(presses, row.frame, 3), row.buttons);
  }
  // A hold of 5 stretches the press at 120 to frame 124.
  EXPECT_EQ(scripted_buttons(presses, 124, 5), 0x1000);
  // A run that began at 301 (the press at 300 started it) holds only its own press.
  EXPECT_EQ(scripted_buttons(presses, 301, 3, 301), 1);
  // The starting frame is inclusive: a run that began at 300 keeps the press made at 300.
  EXPECT_EQ(scripted_buttons(presses, 302, 3, 300), 0x81);
}

TEST(ScriptedPresses, StateActionsBecomeKeyDownEvents) {
  struct Row {
    uint16_t value;
    SDL_Scancode scancode;
    bool ctrl;
  };
  const Row rows[] = {{1, SDL_SCANCODE_F1, true},    {2, SDL_SCANCODE_F2, true},
                      {3, SDL_SCANCODE_F3, true},    {4, SDL_SCANCODE_RIGHT, false},
                      {6, SDL_SCANCODE_F1, false},   {9, SDL_SCANCODE_RETURN, false},
                      {0, SDL_SCANCODE_RETURN, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    const SDL_Event event = state_action_event(row.value);
    EXPECT_EQ(event.type, SDL_EVENT_KEY_DOWN);
    EXPECT_TRUE(event.key.down);
    // The keycode stays 0, so the key is known by its scancode alone.
    EXPECT_EQ(event.key.key, 0u);
    EXPECT_EQ(event.key.scancode, row.scancode);
    EXPECT_EQ(event.key.mod, row.ctrl ? SDL_KMOD_CTRL : SDL_KMOD_NONE);
  }
}

}  // namespace
}  // namespace zorvane::app
