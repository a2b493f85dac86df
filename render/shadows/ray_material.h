// The 64-byte material record of one ray triangle, as the GPU ray geometry writes it and the
// hardware ray passes read it, and the cut-out rule those passes apply at a hit: the palette
// index the record shows at a point of the triangle, or none (a transparent point).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zorvane::render {

struct RayMaterial {
  std::array<float, 6> uv{};  // texture u, v of the corners 0, 1, 2
  uint32_t textured = 0;      // 0 flat, 1 textured
  uint32_t dither = 0;        // non-zero: odd pixels show `odd`
  uint32_t even = 0;          // flat colours, 0-255
  uint32_t odd = 0;
  uint32_t colour_base = 0;  // added to a texel, 0-255
  uint32_t face = 0;         // the material index used
  uint32_t offset = 0;       // first texel of the texture window
  uint32_t u_mask = 0;       // texture width - 1
  uint32_t v_mask = 0;       // texture height - 1
  uint32_t reserved = 0;     // 1: the triangle has no material

  bool operator==(const RayMaterial&) const = default;
};
static_assert(sizeof(RayMaterial) == 64);

// The record of a triangle without material.
inline constexpr RayMaterial kNoRayMaterial{.reserved = 1};

// What indexed_source_index answers for a point without a palette index.
inline constexpr uint32_t kNoPaletteIndex = 256;

// The palette index `material` shows at barycentrics (b1, b2) for pixel (x, y), with the texel
// bytes its `offset` indexes; kNoPaletteIndex for a transparent point (texel 0) or a record out
// of range. Computed in f32, as the ray kernels do.
uint32_t indexed_source_index(const RayMaterial& material, float b1, float b2, uint32_t x,
                              uint32_t y, std::span<const uint8_t> texels);

}  // namespace zorvane::render
