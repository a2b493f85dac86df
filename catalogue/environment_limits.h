// The six environment options of the enhanced scenery and how many values each has.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvane::render {

inline constexpr std::array<uint8_t, 6> environment_limits = {2, 10, 4, 2, 4, 3};

// Every byte below its option's number of values.
constexpr bool valid_environment(std::span<const uint8_t, 6> environment) {
  for (size_t index = 0; index < environment.size(); ++index) {
    if (environment[index] >= environment_limits[index]) return false;
  }
  return true;
}

}  // namespace zorvane::render
