/*
 * Collects key-down events and lays them over the live keyboard state until clear() is called, so
 * a short tap reads as held in every sample before that.
 */
#include "app/driver/loop/key_taps.h"

#include <algorithm>

namespace zorvane::app {

void KeyTaps::press(SDL_Scancode key) {
  if (key <= SDL_SCANCODE_UNKNOWN || key >= SDL_SCANCODE_COUNT) return;
  tapped_[key] = true;
  any_ = true;
}

std::span<const bool> KeyTaps::merged(std::span<const bool> live) {
  if (!any_) return live;
  const size_t count = std::min(live.size(), merged_.size());
  // Runs over the whole table, so a tapped key beyond the end of a shorter `live` still counts.
  for (size_t key = 0; key < merged_.size(); ++key) {
    merged_[key] = tapped_[key] || (key < count && live[key]);
  }
  return merged_;
}

bool KeyTaps::held(std::span<const bool> live, SDL_Scancode key) const {
  if (key < 0 || static_cast<size_t>(key) >= tapped_.size()) return false;
  return tapped_[key] || (static_cast<size_t>(key) < live.size() && live[key]);
}

void KeyTaps::clear() {
  if (!any_) return;
  tapped_.fill(false);
  any_ = false;
}

}  // namespace zorvane::app
