// The texel blend for non-negative lanes must give std::lerp's bits: every pair of byte values
// and a table of non-integer ends, at weights from 0 to 1 (the ends, the float just below 1, and
// fractions and smoothstep values as the samplers make them).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "render/backdrops/texel_lanes.h"

namespace zorvane::render {
namespace {

// Returns 84 weights in [0, 1]: six fixed ones, then two for each i from 1 to 39. The first of the
// two is the fraction of a slowly bending ramp, so for i = 1 the column 7.1437 gives 0.1437.
std::vector<float> lane_weights() {
  std::vector<float> weights{0.0F, 1.0F, std::nextafter(1.0F, 0.0F), 0.5F, 1e-7F, 0.999F};
  for (int i = 1; i < 40; ++i) {
    const float column = static_cast<float>(i) * 7.13F + 0.0137F * static_cast<float>(i * i);
    weights.push_back(column - std::floor(column));
    weights.push_back(smoothstep(static_cast<float>(i) / 40));
  }
  return weights;
}

// Reads the lowest lane. The callers fill all four lanes with the same inputs, so one lane is
// enough to compare.
float lane0(__m128 v) {
  return _mm_cvtss_f32(v);
}

void expect_same_bits(float a, float b, float t) {
  // The comparison is made on bit patterns because float equality would take -0.0 and 0.0 as the
  // same value and would reject two equal NaNs.
  const float fast =
      lane0(texel_lanes::lerp_unsigned(_mm_set1_ps(a), _mm_set1_ps(b), _mm_set1_ps(t)));
  const float plain = std::lerp(a, b, t);
  ASSERT_EQ(std::bit_cast<uint32_t>(fast), std::bit_cast<uint32_t>(plain))
      << "lerp(" << a << ", " << b << ", " << t << ")";
}

TEST(TexelLanes, UnsignedBlendGivesLerpBitsForEveryBytePair) {
  for (const float t : lane_weights()) {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b)
        expect_same_bits(static_cast<float>(a), static_cast<float>(b), t);
    }
  }
}

// The short blend of whole ends, four pairs at once, against std::lerp at every weight above
// and the smallest ones (a zero weight's sign, the least subnormal).
TEST(TexelLanes, ByteBlendGivesLerpBitsForEveryBytePair) {
  // A copy of the shared table, so the three extra weights reach this test alone.
  std::vector<float> weights = lane_weights();
  weights.push_back(-0.0F);
  weights.push_back(std::numeric_limits<float>::denorm_min());
  weights.push_back(std::numeric_limits<float>::min());
  for (const float t : weights) {
    for (int a = 0; a < 256; ++a) {
      // Steps by four to fill the lanes with b to b + 3; 256 is a multiple of four, so the last
      // group is 252 to 255.
      for (int b = 0; b < 256; b += 4) {
        const __m128 ends = _mm_setr_ps(static_cast<float>(b), static_cast<float>(b + 1),
                                        static_cast<float>(b + 2), static_cast<float>(b + 3));
        // _mm_store_ps needs a 16-byte aligned target, which a plain float array does not promise.
        alignas(16) float fast[4];
        _mm_store_ps(fast, texel_lanes::lerp_bytes(_mm_set1_ps(static_cast<float>(a)), ends,
                                                   _mm_set1_ps(t)));
        for (int k = 0; k < 4; ++k) {
          const float plain = std::lerp(static_cast<float>(a), static_cast<float>(b + k), t);
          ASSERT_EQ(std::bit_cast<uint32_t>(fast[k]), std::bit_cast<uint32_t>(plain))
              << "lerp(" << a << ", " << b + k << ", " << t << ")";
        }
      }
    }
  }
}

TEST(TexelLanes, UnsignedBlendGivesLerpBitsForBlendedEnds) {
  // 254.99998F is the float just below 255, so the blend is also tried across the smallest gap at
  // the top of the range.
  std::vector<float> ends{0.0F, 1e-30F, 0.25F, 254.99998F, 255.0F};
  uint32_t state = 12345;
  for (int i = 0; i < 400; ++i) {
    // Unsigned arithmetic wraps at 32 bits, and the fixed start gives the same 400 ends on each
    // run. The upper 24 bits fit a float exactly, so the quotient is below 1 and the end stays
    // within 0 to 255.
    state = state * 1664525U + 1013904223U;
    ends.push_back(static_cast<float>(state >> 8) / static_cast<float>(1 << 24) * 255.0F);
  }
  for (const float t : lane_weights()) {
    for (const float a : ends) {
      for (const float b : ends) expect_same_bits(a, b, t);
    }
  }
}

TEST(TexelLanes, BilinearMatchesTheLerpOfTheTexels) {
  BackdropImage image{7, 5, {}, 0};
  // Fills the 7 x 5 image row by row. Each fourth pixel is opaque black; as 7 is no multiple of 4,
  // the black ones shift from row to row: pixel 4 is column 4 of row 0, pixel 8 is column 1 of row
  // 1.
  for (uint32_t i = 0; i < 35; ++i)
    image.pixels.push_back((i % 4 == 0 ? 0U : i * 2654435761U) | 0xFF000000U);
  for (const float fx : lane_weights()) {
    for (const float fy : {0.0F, 0.3F, 0.77F, std::nextafter(1.0F, 0.0F)}) {
      // Stops one short of the edge because c + 1 and r + 1 are read as the right and lower
      // neighbours.
      for (uint32_t c = 0; c + 1 < image.width; ++c) {
        for (uint32_t r = 0; r + 1 < image.height; ++r) {
          const Rgb fast =
              texel_lanes::to_rgb(texel_lanes::bilinear(image, c, c + 1, r, r + 1, fx, fy));
          // Blends along the row first and between the rows second. The other order could round
          // differently and so miss the exact bits.
          const Rgb top = interpolate(unpack_rgb(image.pixels[r * 7 + c]),
                                      unpack_rgb(image.pixels[r * 7 + c + 1]), fx);
          const Rgb bottom = interpolate(unpack_rgb(image.pixels[(r + 1) * 7 + c]),
                                         unpack_rgb(image.pixels[(r + 1) * 7 + c + 1]), fx);
          const Rgb plain = interpolate(top, bottom, fy);
          for (size_t k = 0; k < 3; ++k)
            ASSERT_EQ(std::bit_cast<uint32_t>(fast[k]), std::bit_cast<uint32_t>(plain[k]))
                << c << "," << r << " at " << fx << "," << fy;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zorvane::render
