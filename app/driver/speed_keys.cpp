/*
 * Turns the held keys into a whole-number speed factor; the tests in speed_multiplier run from
 * highest priority down, and the first match decides.
 */
#include "app/driver/speed_keys.h"

#include <SDL3/SDL_keyboard.h>

namespace zorvane::app {

uint32_t speed_multiplier(const SpeedKeys& keys) {
  if (keys.frame_debug) return 1;
  if (keys.fast_forward) return 2;
  if (keys.remap_waiting) return 1;
  // Depends on neither tab nor in_game, so it has to come before the test that returns 1 without
  // them.
  if (keys.ctrl && keys.shift && keys.grave) return 20;
  if (!keys.tab || !keys.in_game) return 1;
  if (keys.ctrl) return keys.shift ? 5 : 3;
  return 2;
}

SpeedKeys held_speed_keys() {
  int count = 0;
  const bool* state = SDL_GetKeyboardState(&count);
  const auto down = [&](SDL_Scancode key) { return state != nullptr && key < count && state[key]; };
  return {.tab = down(SDL_SCANCODE_TAB),
          .ctrl = down(SDL_SCANCODE_LCTRL) || down(SDL_SCANCODE_RCTRL),
          .shift = down(SDL_SCANCODE_LSHIFT) || down(SDL_SCANCODE_RSHIFT),
          .grave = down(SDL_SCANCODE_GRAVE)};
}

}  // namespace zorvane::app
