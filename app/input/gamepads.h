// Which connected gamepads the players get and in which order, their menu labels, and whether a
// handheld's built-in pad is present (it keeps the console's face-button layout in menus).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <SDL3/SDL.h>

namespace zorvane::app {

// Before SDL_Init: lets SDL report the Steam Input virtual pad and correlate XInput devices.
void configure_native_gamepad_support();

// Opens up to `count` gamepads in player order; the caller closes them with
// close_player_gamepads.
std::vector<SDL_Gamepad*> open_player_gamepads(int count);
// Closes the pads and empties the list. A rumble still running on the first pad (the one that
// rumbles) is stopped first: closing a pad does not stop its motors on every platform.
void close_player_gamepads(std::vector<SDL_Gamepad*>& gamepads, bool rumbling);
// The one pad open_player_gamepads(1) gives, or null.
SDL_Gamepad* open_preferred_gamepad();

// A short upper-case label for the options menu.
std::string gamepad_device_label(SDL_Gamepad* gamepad);

// True when a connected pad is a handheld's built-in one.
bool handheld_menu_layout_default();
// True when the machine's vendor and product names identify a handheld.
bool handheld_menu_layout_identity(std::string_view vendor, std::string_view product);

// How much a player would want this pad as their first one (higher is better).
int gamepad_preference(SDL_JoystickID id);

}  // namespace zorvane::app
