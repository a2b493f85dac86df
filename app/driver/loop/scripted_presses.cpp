/*
 * Turns scripted text into a list of presses, and works out from such a list which buttons are
 * down on a frame. A separate helper builds the key event for a state-action code.
 */
#include "app/driver/loop/scripted_presses.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorvane::app {

std::vector<ScriptedPress> parse_scripted_presses(const char* text) {
  std::vector<ScriptedPress> presses;
  if (text == nullptr) return presses;
  const std::string_view list = text;
  size_t position = 0;
  while (position < list.size()) {
    // Without a further comma the entry runs to the end of the text, and the step past it then
    // ends the loop.
    const size_t comma = std::min(list.find(',', position), list.size());
    const size_t colon = list.find(':', position);
    if (colon == std::string_view::npos || colon > comma) {
      throw std::runtime_error("ZORVANE_TEST_PRESSES must use frame:button-mask entries");
    }
    const std::string frame(list.substr(position, colon - position));
    const std::string mask(list.substr(colon + 1, comma - colon - 1));
    presses.push_back(
        {std::stoull(frame, nullptr, 0), static_cast<uint16_t>(std::stoul(mask, nullptr, 0))});
    position = comma + 1;
  }
  return presses;
}

uint16_t scripted_buttons(std::span<const ScriptedPress> presses, uint64_t frame,
                          uint32_t hold_frames, uint64_t run_start) {
  uint16_t buttons = 0;
  for (const ScriptedPress& press : presses) {
    // The test against the current frame comes before the unsigned subtraction, which would wrap
    // for a future press. With a hold of 3, a press at frame 10 covers frames 10, 11 and 12.
    if (press.frame >= run_start && press.frame <= frame && frame - press.frame < hold_frames) {
      buttons |= press.value;
    }
  }
  return buttons;
}

SDL_Event state_action_event(uint16_t value) {
  SDL_Event event{};
  event.type = SDL_EVENT_KEY_DOWN;
  event.key.type = SDL_EVENT_KEY_DOWN;
  event.key.down = true;
  event.key.key = 0;
  switch (value) {
    case 1:
    case 6:
      event.key.scancode = SDL_SCANCODE_F1;
      break;
    case 2:
      event.key.scancode = SDL_SCANCODE_F2;
      break;
    case 3:
      event.key.scancode = SDL_SCANCODE_F3;
      break;
    case 4:
      event.key.scancode = SDL_SCANCODE_RIGHT;
      break;
    default:
      event.key.scancode = SDL_SCANCODE_RETURN;
      break;
  }
  // Codes 1 and 6 share F1 and differ only in Ctrl. Code 0 also falls below 4, so it gives Ctrl
  // with Return.
  if (value < 4) event.key.mod = SDL_KMOD_CTRL;
  return event;
}

}  // namespace zorvane::app
