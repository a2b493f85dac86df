// A shadow pass that fails costs the frame its shadows, never the run: the frame goes on without
// a mask, and each renderer reports its first failure once.
#pragma once

#include <array>
#include <functional>

#include "simulation/game/game_settings.h"

namespace zorvane::app {

class ShadowPassGuard {
 public:
  // Runs `pass`; true when it finished, false when it threw (no shadows this frame).
  bool run(simulation::RendererMode renderer, const std::function<void()>& pass);

 private:
  std::array<bool, 2> warned_{};  // by renderer mode
};

}  // namespace zorvane::app
