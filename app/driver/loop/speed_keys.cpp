/*
 * Picks the logic speed by a chain of early returns, so an earlier test overrides those after it.
 */
#include "app/driver/loop/speed_keys.h"

namespace zorvane::app {

uint32_t speed_multiplier(const SpeedKeys& keys) {
  if (keys.frame_debug) return 1;
  if (keys.fast_forward) return 2;
  if (keys.remap_waiting) return 1;
  if (keys.ctrl && keys.shift && keys.grave) return 20;
  if (!keys.tab || !keys.in_game) return 1;
  if (keys.ctrl) return keys.shift ? 5 : 3;
  return 2;
}

}  // namespace zorvane::app
