/*
 * Turns a standard exception from a shadow pass into a false result, with one warning slot for the
 * software mode and another shared by the rest.
 */
#include "app/driver/scenery/shadow_pass_guard.h"

#include <exception>
#include <string>

#include "diagnostics/trace.h"

namespace zorvane::app {

bool ShadowPassGuard::run(simulation::RendererMode renderer, const std::function<void()>& pass) {
  try {
    pass();
    return true;
  } catch (const std::exception& error) {
    bool& warned = warned_[renderer == simulation::RendererMode::kSoftware ? 1 : 0];
    if (!warned) {
      // Writes through the reference into the member, so later failures in this slot stay silent.
      warned = true;
      diagnostics::warning(std::string("shadow pass failed on the ") +
                           (renderer == simulation::RendererMode::kSoftware ? "software" : "GPU") +
                           " renderer, frames go on without shadows: " + error.what());
    }
    return false;
  }
}

}  // namespace zorvane::app
