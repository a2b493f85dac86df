/*
 * Answers a cut-out query in stages: reject a bad record, settle flat colours, then prove the
 * texture window lies inside the texels before one is read.
 */
#include "render/shadows/ray_material.h"

#include <cmath>
#include <cstddef>

namespace zorvane::render {

namespace {

constexpr uint32_t kMaxTextureMask = 4095;
// Below 2^31, so the floored coordinate fits the int32_t cast.
constexpr float kMaxTextureCoordinate = 1e8F;

bool texture_mask(uint32_t mask) {
  // Accepts 0, 1, 3, 7 and so on: 7 & 8 is 0, but 5 & 6 is 4. Only such masks make the AND below a
  // wrap.
  return mask <= kMaxTextureMask && (mask & (mask + 1)) == 0;
}

bool usable_coordinate(float value) {
  return std::isfinite(value) && std::abs(value) <= kMaxTextureCoordinate;
}

}  // namespace

uint32_t indexed_source_index(const RayMaterial& material, float b1, float b2, uint32_t x,
                              uint32_t y, std::span<const uint8_t> texels) {
  // Without the reserved test, kNoRayMaterial would pass as flat colour 0.
  if (material.reserved != 0 || material.textured > 1 || material.colour_base > 255) {
    return kNoPaletteIndex;
  }
  if (material.textured == 0) {
    const uint32_t colour = material.dither == 0 || (x + y) % 2 == 0 ? material.even : material.odd;
    return colour > kNoPaletteIndex ? kNoPaletteIndex : colour;
  }
  if (!texture_mask(material.u_mask) || !texture_mask(material.v_mask) ||
      material.offset > texels.size()) {
    return kNoPaletteIndex;
  }
  const uint64_t window = uint64_t{material.u_mask + 1} * (material.v_mask + 1);
  // The offset check above keeps this subtraction from wrapping.
  if (window > texels.size() - material.offset) return kNoPaletteIndex;
  const float b0 = 1.0F - b1 - b2;
  const float u = material.uv[0] * b0 + material.uv[2] * b1 + material.uv[4] * b2;
  const float v = material.uv[1] * b0 + material.uv[3] * b1 + material.uv[5] * b2;
  if (!usable_coordinate(u) || !usable_coordinate(v)) return kNoPaletteIndex;
  // The floors as signed integers, wrapped into the window by the masks.
  const auto column = static_cast<uint32_t>(static_cast<int32_t>(std::floor(u))) & material.u_mask;
  // Negative coordinates repeat too: -0.25 floors to -1, and -1 & 63 is row 63.
  const auto row = static_cast<uint32_t>(static_cast<int32_t>(std::floor(v))) & material.v_mask;
  const uint8_t texel =
      texels[size_t{material.offset} + column + size_t{row} * (material.u_mask + 1)];
  if (texel == 0) return kNoPaletteIndex;
  // The sum wraps: 250 + 10 gives 4.
  return (texel + material.colour_base) & 255;
}

}  // namespace zorvane::render
