// The buttons one tick of the native pre-game menu acts on, once the latch and the Left/Right
// hold have taken out what was already counted.
#pragma once

#include <cstdint>

#include "simulation/game/joypad_buttons.h"

namespace zorvane::simulation {

struct MenuKeys {
  uint16_t buttons = 0;

  bool any(uint16_t mask) const { return (buttons & mask) != 0; }
  // Most rows change with Select, Left, Right or A; buttons that open or leave a row with
  // Select or A.
  bool change() const {
    return any(input::kButtonSelect | input::kButtonLeft | input::kButtonRight | input::kButtonA);
  }
  bool activate() const { return any(input::kButtonSelect | input::kButtonA); }
  bool backwards() const { return any(input::kButtonLeft); }
  // The main rows of pages 0, 2, 3 and 5 also change with B.
  bool main_change() const { return change() || any(input::kButtonB); }
};

}  // namespace zorvane::simulation
