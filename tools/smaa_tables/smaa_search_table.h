// SMAA's search table: how far an edge search that stopped on a bilinear fetch of four edges
// must still go, so that the search can step two pixels at a time.
#pragma once

#include <array>
#include <cstdint>

namespace zorvane::tools {

inline constexpr uint32_t kSmaaSearchWidth = 64;
inline constexpr uint32_t kSmaaSearchHeight = 16;

// One byte per texel, row-major: 127 per pixel the search still covers (0, 127 or 254).
std::array<uint8_t, kSmaaSearchWidth * kSmaaSearchHeight> smaa_search_table();

}  // namespace zorvane::tools
