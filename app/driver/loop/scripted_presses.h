// Scripted input of a test run: "frame:mask" entries, for the pad and for the state hotkeys.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <SDL3/SDL_events.h>

namespace zorvane::app {

struct ScriptedPress {
  uint64_t frame = 0;
  uint16_t value = 0;  // a pad mask in the console's joypad layout, or a state-action code
  friend bool operator==(const ScriptedPress&, const ScriptedPress&) = default;
};

// A comma-separated list of frame:value entries (numbers in base 0: decimal, 0x hexadecimal or
// leading-0 octal; the value cut to 16 bits). Null or empty gives no entries; a trailing comma
// ends the list. An entry without its ':' before the next ',' throws std::runtime_error
// "ZORVANE_TEST_PRESSES must use frame:button-mask entries"; a bad number throws the standard
// conversion exceptions.
std::vector<ScriptedPress> parse_scripted_presses(const char* text);

// The buttons the presses hold on `frame`: every press with F <= frame < F + hold adds its mask.
// A press begun before `run_start`, the run's first frame, belongs to an earlier run (it may be
// the one that started this run) and holds nothing.
uint16_t scripted_buttons(std::span<const ScriptedPress> presses, uint64_t frame,
                          uint32_t hold_frames, uint64_t run_start = 0);

// The key-down event of a state action: 1-4 give F1, F2, F3 and Right arrow, 6 gives F1, any
// other value Return; values below 4 hold both Ctrl keys.
SDL_Event state_action_event(uint16_t value);

}  // namespace zorvane::app
