/*
 * Rewrites player one's pad word in a fixed order of steps, with flags that persist from frame to
 * frame.
 */
#include "app/driver/loop/pad_gate.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {

uint16_t swap_face_buttons(uint16_t word) {
  constexpr uint16_t kLow = input::kButtonA | input::kButtonX;   // bits 7 and 6
  constexpr uint16_t kHigh = input::kButtonB | input::kButtonY;  // bits 15 and 14
  // A at bit 7 moves to bit 15, which is B, and X at bit 6 to Y at bit 14.
  const auto moved_up = static_cast<uint16_t>((word & kLow) << 8);
  const auto moved_down = static_cast<uint16_t>((word & kHigh) >> 8);
  return static_cast<uint16_t>((word & ~(kLow | kHigh)) | moved_up | moved_down);
}

uint16_t PadGate::filter(uint16_t word, bool swap, uint16_t scripted) {
  if (swap) word = swap_face_buttons(word);
  word |= scripted;
  // Comes after the scripted presses, so a scripted Start is dropped too.
  if (return_latch) word &= static_cast<uint16_t>(~input::kButtonStart);
  if (suppress_after_editor) {
    if (word == 0) suppress_after_editor = false;
    word = 0;
  }
  if (suppress_after_confirmation) {
    if (word == 0) suppress_after_confirmation = false;
    word = 0;
  }
  if (slot_picker_open || suppress_after_picker) {
    // An open picker keeps the flag, so suppression can outlast its closing.
    if (!slot_picker_open && word == 0) suppress_after_picker = false;
    word = 0;
  }
  return word;
}

}  // namespace zorvane::app
