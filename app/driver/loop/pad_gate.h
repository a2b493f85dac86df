// The last word on player one's pad before the game sees it: the A/B X/Y swap, the Return latch
// of Alt+Return, and the suppression that keeps a confirming press (closing the slot picker, the
// exit confirmation or a layout editor, loading a state) from reaching the game until every
// button is let go.
#pragma once

#include <cstdint>

namespace zorvane::app {

// A and B trade places, and X and Y.
uint16_t swap_face_buttons(uint16_t word);

struct PadGate {
  bool return_latch = false;  // set by Alt+Return, cleared once Return is up
  bool suppress_after_editor = false;
  bool suppress_after_confirmation = false;  // the exit confirmation was answered "no"
  bool suppress_after_picker = false;
  bool slot_picker_open = false;

  // Applies, in order: the swap (in game with the setting on), the scripted presses, the latch
  // (no Start), then the suppressions, each cleared by the first frame whose word is 0.
  uint16_t filter(uint16_t word, bool swap, uint16_t scripted);
};

}  // namespace zorvane::app
