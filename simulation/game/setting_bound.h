// The values one user setting may hold: a range, optionally narrowed to a set, the bits in use,
// and what a value outside becomes. The settings file, the push into the simulation, a restored
// state and the test-run overrides all judge a setting by its one bound.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zorvane::simulation {

struct SettingBound {
  // `outside` when a value outside becomes the nearer end of the range.
  static constexpr int64_t kNearest = std::numeric_limits<int64_t>::min();

  int64_t least = 0;
  int64_t most = 0;
  bool (*in_set)(int64_t) = nullptr;  // only these values of the range; null: all of them
  uint32_t mask = 0xFFFFFFFF;         // the bits in use: a value keeps only these
  int64_t outside = kNearest;
  // Applied before the value is judged (retired effect ids become their successors); null: none.
  int64_t (*successor)(int64_t) = nullptr;

  constexpr bool holds(int64_t value) const {
    return value >= least && value <= most && (in_set == nullptr || in_set(value));
  }
  // A value as the simulation keeps it: its successor when it has one, kept when the bound holds
  // it, else `outside` or the nearer end of the range; then masked to the bits in use.
  constexpr int64_t settle(int64_t value) const {
    if (successor != nullptr) value = successor(value);
    if (!holds(value)) value = outside != kNearest ? outside : std::clamp(value, least, most);
    return value & mask;
  }
};

// Off and on.
inline constexpr SettingBound kSwitchBound{.least = 0, .most = 1};
// OFF, LOW, MEDIUM and HIGH.
inline constexpr SettingBound kLevelBound{.least = 0, .most = 3};
// Percentages.
inline constexpr SettingBound kPercentBound{.least = 0, .most = 100};

}  // namespace zorvane::simulation
