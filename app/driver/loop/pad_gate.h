// The last word on player one's pad before the game sees it: the A/B X/Y swap, the Return latch
// of Alt+Return, and the suppression that keeps a confirming press (closing the slot picker or
// a layout editor, loading a state) from reaching the game until every button is let go.
#pragma once

#include <cstdint>

namespace zorvane::app {

inline constexpr uint16_t kPadB = 0x8000;
inline constexpr uint16_t kPadY = 0x4000;
inline constexpr uint16_t kPadSelect = 0x2000;
inline constexpr uint16_t kPadStart = 0x1000;
inline constexpr uint16_t kPadUp = 0x0800;
inline constexpr uint16_t kPadDown = 0x0400;
inline constexpr uint16_t kPadLeft = 0x0200;
inline constexpr uint16_t kPadRight = 0x0100;
inline constexpr uint16_t kPadA = 0x0080;
inline constexpr uint16_t kPadX = 0x0040;
inline constexpr uint16_t kPadL = 0x0020;
inline constexpr uint16_t kPadR = 0x0010;

// A and B trade places, and X and Y.
uint16_t swap_face_buttons(uint16_t word);

struct PadGate {
  bool return_latch = false;  // set by Alt+Return, cleared once Return is up
  bool suppress_after_editor = false;
  bool suppress_after_picker = false;
  bool slot_picker_open = false;

  // Applies, in order: the swap (in game with the setting on), the scripted presses, the latch
  // (no Start), then the two suppressions, each cleared by the first frame whose word is 0.
  uint16_t filter(uint16_t word, bool swap, uint16_t scripted);
};

}  // namespace zorvane::app
