// Our xBRZ pixel-art scaler, written from the published description of the algorithm: every
// 2 x 2 block of source pixels decides, from the colour gradients along its two diagonals,
// whether an edge crosses it and how strongly; each pixel then blends the corners those edges
// cut, as a corner, a diagonal, or a shallow or steep line where the edge continues into the
// neighbours. Colours are compared by a luminance-weighted YCbCr distance, alpha-aware.
#pragma once

#include <cstdint>
#include <span>

namespace zorvane::render::xbrz {

// The pixel layout of the planes; only ARGB with alpha (alpha in bits 24-31) is used here.
enum class ColorFormat : uint8_t {
  kArgb = 1,
};

struct ScalerCfg {
  double luminance_weight = 1.0;              // weight of luminance against chroma
  double equal_color_tolerance = 30.0;        // distances below this are one colour
  double dominant_direction_threshold = 3.6;  // a gradient this much weaker dominates
  double steep_direction_threshold = 2.2;     // a neighbour gradient this much weaker is a line
  double new_test_attribute = 0.0;            // reserved; no effect
};

inline constexpr uint32_t kMinFactor = 2;
inline constexpr uint32_t kMaxFactor = 6;

// Scales source rows [first_row, end_row) of a width x height plane by `factor` (2..6), writing
// exactly the target rows factor x first_row to factor x min(end_row, height) of a
// (factor x width)-wide plane, so disjoint row ranges may run in parallel. A factor out of range,
// an unknown format, an empty image or planes too short for the size write nothing.
void scale(uint32_t factor, std::span<const uint32_t> source, std::span<uint32_t> target,
           uint32_t width, uint32_t height, ColorFormat format, const ScalerCfg& cfg,
           uint32_t first_row, uint32_t end_row);

}  // namespace zorvane::render::xbrz
