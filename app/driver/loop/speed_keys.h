// The speed keys: how many times faster than real time the logic runs this frame.
#pragma once

#include <cstdint>

namespace zorvane::app {

struct SpeedKeys {
  bool tab = false;
  bool ctrl = false;   // either Ctrl key
  bool shift = false;  // either Shift key
  bool grave = false;
  bool in_game = false;        // not the pre-game menu, options overlay not showing
  bool remap_waiting = false;  // the remap screen waits for a key
  bool fast_forward = false;   // a test run asked for double speed
  bool frame_debug = false;
};

// 1 normally; Tab 2 (also with Shift), Tab+Ctrl 3, Tab+Ctrl+Shift 5; Ctrl+Shift+grave 20 with or
// without Tab. Tab counts only in game; no key counts while the remap screen waits for one.
uint32_t speed_multiplier(const SpeedKeys& keys);

}  // namespace zorvane::app
