// SMAA's two lookup tables, computed by our own generator at build time (tools/smaa_tables) and
// carried inside the program: the area table (two bytes per texel) and the search table (one).
#pragma once

#include <cstdint>
#include <span>

namespace zorvane::render::smaa_tables {

inline constexpr uint32_t kAreaWidth = 160;
inline constexpr uint32_t kAreaHeight = 560;
inline constexpr uint32_t kAreaBytes = kAreaWidth * kAreaHeight * 2;
inline constexpr uint32_t kSearchWidth = 64;
inline constexpr uint32_t kSearchHeight = 16;
inline constexpr uint32_t kSearchBytes = kSearchWidth * kSearchHeight;

std::span<const uint8_t> area();
std::span<const uint8_t> search();

}  // namespace zorvane::render::smaa_tables
