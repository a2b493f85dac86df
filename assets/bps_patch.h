#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::assets {

// Applies a patch in the published BPS format to `source` and returns the target. Every
// failure throws std::runtime_error; a patch made for another image says so in its message.
std::vector<uint8_t> apply_bps_patch(std::span<const uint8_t> source,
                                     std::span<const uint8_t> patch);

}  // namespace zorvane::assets
