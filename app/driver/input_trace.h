// ZORVANE_TRACE_INPUT: which joysticks SDL sees when a run opens its gamepads, and which of them
// the players got.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <SDL3/SDL_gamepad.h>

namespace zorvane::app {

struct InputScan {
  int joysticks = 0;
  int selected = 0;
  std::string steam_virtual;  // the variable's value, or "unset"
  std::string hidapi;
  std::string deck_hidapi;
};
std::string input_scan_line(const InputScan& scan);

struct InputDevice {
  uint32_t id = 0;
  uint16_t vendor = 0;
  uint16_t product = 0;
  bool mapped = false;
  bool selected = false;
  std::string name;  // "unknown" when SDL has none
};
std::string input_device_line(const InputDevice& device);

// Prints the scan and one line per joystick when the switch is on.
void trace_input_devices(std::span<SDL_Gamepad* const> opened);

}  // namespace zorvane::app
