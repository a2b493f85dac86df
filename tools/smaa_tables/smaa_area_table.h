// SMAA's area table: for an edge line of known length and known crossing edges at its two ends,
// how much of a pixel along it lies beyond the smoothed line, for the pixel and for its
// neighbour across the edge. The left half holds the orthogonal lines, the right half the
// diagonal ones; seven sub-tables down the height, one per sub-sample offset (SMAA 1x reads the
// first).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zorvane::tools {

inline constexpr uint32_t kSmaaAreaWidth = 160;
inline constexpr uint32_t kSmaaAreaHeight = 560;
// Texels per line end along each axis of one crossing pattern's block.
inline constexpr uint32_t kSmaaOrthoDistances = 16;
inline constexpr uint32_t kSmaaDiagDistances = 20;

// The two areas of one texel, 0 to 1: (the pixel's share beyond the line, the share of its
// neighbour across the edge beyond the line).
using AreaPair = std::array<double, 2>;

// Crossing edges at one end of an orthogonal line, as the shader decodes them: 0 none, 1 on the
// far side of the edge, 3 on the pixel's side, 4 both.
AreaPair orthogonal_area(uint32_t left_crossing, uint32_t right_crossing, double left, double right,
                         double offset);
// Crossing edges at one end of a diagonal line: 1 the line's last step is a side of the end
// pixel (it leaves vertically), 2 the edge goes on horizontally, 0 or 3 either.
AreaPair diagonal_area(uint32_t left_crossing, uint32_t right_crossing, uint32_t left,
                       uint32_t right, std::array<double, 2> offset);

// Two bytes per texel (the pair, each times 255, rounded), row-major.
std::vector<uint8_t> smaa_area_table();

}  // namespace zorvane::tools
