// Holding the mapped L and R buttons for five seconds in the menus resets the whole setup (a way
// out of a configuration that no longer shows a usable picture). This times the hold.
#pragma once

#include <cstdint>
#include <optional>

namespace zorvane::app {

class SetupResetHold {
 public:
  static constexpr uint64_t kHoldNs = 5'000'000'000;

  // One frame: `eligible` when the menus show with focus and no remap screen or layout editor;
  // `word` the pad (with touch) as sampled. True once, on the frame the hold reaches 5 s.
  bool update(bool eligible, uint16_t word, uint64_t now_ns);

 private:
  std::optional<uint64_t> since_;
  bool done_ = false;
};

}  // namespace zorvane::app
