/*
 * Checks which palette index a point on a triangle gets from its material, and when it gets
 * kNoPaletteIndex instead. Flat records choose between even and odd by pixel position, while
 * textured ones look up a texel in the shared kTexels bytes and add colour_base to it. Every case
 * runs through the one loop at the end, which prints the case's name on a mismatch.
 */
#include "render/shadows/ray_material.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace zorvane::render {
namespace {

// A 4 x 2 window at texel 3: row 0 = 0, 5, 6, 7; row 1 = 8, 9, 10, 11.
const std::vector<uint8_t> kTexels = {99, 99, 99, 0, 5, 6, 7, 8, 9, 10, 11};

// The corners are (u, v), (u + 1, v) and (u, v + 1), so b1 = 1 moves one texel right and b2 = 1
// one row down. Masks 3 and 1 make the window 4 x 2, and offset 3 skips the 99s.
RayMaterial window(float u, float v) {
  return {.uv = {u, v, u + 1, v, u, v + 1},
          .textured = 1,
          .colour_base = 250,
          .offset = 3,
          .u_mask = 3,
          .v_mask = 1};
}

TEST(RayMaterialCutOut, PaletteIndicesFollowTheRecord) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    RayMaterial material;
    float b1 = 0, b2 = 0;
    uint32_t x = 0, y = 0;
    uint32_t expected;
  };
  // Unchanged, window(1, 0) yields 255, so in these three records the one altered field must cause
  // the rejection.
  RayMaterial reserved = window(1, 0);
  reserved.reserved = 1;
  RayMaterial odd_mask = window(1, 0);
  odd_mask.u_mask = 2;
  // Texel (1, 0) would be byte 8 + 1 = 9, still inside the 11 bytes, so this is rejected for the
  // extent of the whole window and not for the byte read.
  RayMaterial past_texels = window(1, 0);
  past_texels.offset = 8;  // the 8-texel window runs past the 11 bytes
  // In the negative u case, -3 & 3 = 1 picks texel 9 in row 1, and 9 + 250 = 259 wraps to 3.
  const Case cases[] = {
      {.name = "flat, not dithered",
       .material = {.dither = 0, .even = 17, .odd = 18},
       .x = 1,
       .expected = 17},
      {.name = "flat, dithered, odd pixel",
       .material = {.dither = 1, .even = 17, .odd = 18},
       .x = 1,
       .expected = 18},
      {.name = "flat, dithered, even pixel",
       .material = {.dither = 1, .even = 17, .odd = 18},
       .x = 1,
       .y = 1,
       .expected = 17},
      {.name = "a colour above 256 reads as 256",
       .material = {.even = 300},
       .expected = kNoPaletteIndex},
      {.name = "texel 5 plus base 250", .material = window(1, 0), .expected = 255},
      {.name = "texel 6 plus base 250 wraps", .material = window(1, 0), .b1 = 1, .expected = 0},
      {.name = "texel 0 is transparent", .material = window(0, 0), .expected = kNoPaletteIndex},
      {.name = "negative u wraps into the window",
       .material = window(-3, 1),
       .expected = 3},                                                           // texel 9 + 250
      {.name = "second row", .material = window(3, 0), .b2 = 1, .expected = 5},  // texel 11 + 250
      {.name = "reserved", .material = reserved, .expected = kNoPaletteIndex},
      {.name = "a mask that is not 2^k - 1", .material = odd_mask, .expected = kNoPaletteIndex},
      {.name = "a window past the texels", .material = past_texels, .expected = kNoPaletteIndex},
      {.name = "u not finite", .material = window(kNaN, 0), .expected = kNoPaletteIndex},
      {.name = "u beyond 1e8", .material = window(2e8F, 0), .expected = kNoPaletteIndex},
      {.name = "textured above 1", .material = {.textured = 2}, .expected = kNoPaletteIndex},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(indexed_source_index(c.material, c.b1, c.b2, c.x, c.y, kTexels), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace zorvane::render
