// Keys that went down since the last input sample. A key pressed and released again between two
// samples (a quick tap, or keys sent by another program) leaves no trace in the keyboard state
// the sample reads; with the taps merged in, the sample sees it held, so the press counts once.
#pragma once

#include <array>
#include <span>

#include <SDL3/SDL_scancode.h>

namespace zorvane::app {

class KeyTaps {
 public:
  // A key-down event (not a repeat).
  void press(SDL_Scancode key);
  // The live key states with every tapped key held as well; `live` itself when nothing was
  // tapped. Valid until the next call.
  std::span<const bool> merged(std::span<const bool> live);
  bool held(std::span<const bool> live, SDL_Scancode key) const;
  // The sample has taken them.
  void clear();

 private:
  std::array<bool, SDL_SCANCODE_COUNT> tapped_{};
  std::array<bool, SDL_SCANCODE_COUNT> merged_{};
  bool any_ = false;
};

}  // namespace zorvane::app
