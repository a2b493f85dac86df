/*
 * Writes a diagnostic picture of the joysticks SDL lists, marking those among the gamepads the
 * caller opened. The tracing function gathers the values from SDL and the environment, and two
 * plain formatters turn them into one summary line and one line per joystick.
 */
#include "app/driver/input_trace.h"

#include <algorithm>
#include <sstream>

#include <SDL3/SDL.h>

#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

inline diagnostics::EnvironmentSwitch kTraceInput{"ZORVANE_TRACE_INPUT"};

// SDL gives null for a hint that has no value; the fallback then stands in.
std::string hint_or(const char* name, const std::string& otherwise) {
  const char* value = SDL_GetHint(name);
  return value != nullptr ? value : otherwise;
}

}  // namespace

std::string input_scan_line(const InputScan& scan) {
  std::ostringstream out;
  out << "input-scan: joysticks=" << scan.joysticks << " selected=" << scan.selected
      << " steam-virtual=" << scan.steam_virtual << " hidapi=" << scan.hidapi
      << " deck-hidapi=" << scan.deck_hidapi;
  return out.str();
}

std::string input_device_line(const InputDevice& device) {
  std::ostringstream out;
  // The name comes last, so spaces in it cannot be mistaken for the start of another field.
  out << "input-device: id=" << device.id << " vendor=" << device.vendor
      << " product=" << device.product << " mapped=" << (device.mapped ? 1 : 0)
      << " selected=" << (device.selected ? 1 : 0) << " name=" << device.name;
  return out.str();
}

void trace_input_devices(std::span<SDL_Gamepad* const> opened) {
  if (!kTraceInput.on()) return;
  int count = 0;
  // SDL allocates this array and the caller owns it, hence the SDL_free at the end. The count
  // starts at 0, so the loop has a defined bound.
  SDL_JoystickID* ids = SDL_GetJoysticks(&count);
  InputScan scan;
  scan.joysticks = count;
  scan.selected = static_cast<int>(opened.size());
  const char* steam =
      diagnostics::environment_value("SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD");
  scan.steam_virtual = steam != nullptr ? steam : "unset";
  scan.hidapi = hint_or(SDL_HINT_JOYSTICK_HIDAPI, "1");
  // Falls back to the general HIDAPI value just read, so the order matters: with that at "0" and
  // no Deck hint, both read "0".
  scan.deck_hidapi = hint_or(SDL_HINT_JOYSTICK_HIDAPI_STEAMDECK, scan.hidapi);
  diagnostics::write_line(input_scan_line(scan));
  for (int i = 0; i < count; ++i) {
    const SDL_JoystickID id = ids[i];
    const char* name = SDL_GetJoystickNameForID(id);
    // Opened pads are matched by instance id, as their order need not be that of SDL's list.
    const bool selected = std::any_of(opened.begin(), opened.end(), [id](SDL_Gamepad* gamepad) {
      return SDL_GetGamepadID(gamepad) == id;
    });
    diagnostics::write_line(input_device_line({.id = id,
                                               .vendor = SDL_GetJoystickVendorForID(id),
                                               .product = SDL_GetJoystickProductForID(id),
                                               .mapped = SDL_IsGamepad(id),
                                               .selected = selected,
                                               .name = name != nullptr ? name : "unknown"}));
  }
  SDL_free(ids);
}

}  // namespace zorvane::app
