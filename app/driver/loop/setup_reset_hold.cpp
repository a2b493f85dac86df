/*
 * Turns per-frame pad samples into a single true, given once both buttons have stayed down for the
 * whole hold time.
 */
#include "app/driver/loop/setup_reset_hold.h"

#include "app/driver/loop/pad_gate.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {

bool SetupResetHold::update(bool eligible, uint16_t word, uint64_t now_ns) {
  constexpr uint16_t kBoth = input::kButtonL | input::kButtonR;
  if (!eligible || (word & kBoth) != kBoth) {
    since_.reset();
    done_ = false;
    return false;
  }
  if (!since_) since_ = now_ns;
  if (done_ || now_ns - *since_ < kHoldNs) return false;
  // Latched until a button is released or eligibility ends, so one long hold reports once.
  done_ = true;
  return true;
}

}  // namespace zorvane::app
