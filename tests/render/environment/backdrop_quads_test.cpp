// The backdrop row forms' four-pixel pieces against the pixel forms they stand for: the sample
// (row taps and bilinear blends) and the finish (style, ramp, tint, gain, rounding) give each
// pixel's values and bytes, over tables of picture shapes, projection codes, positions on and
// off the seams, styles, ramp modes, tints and gains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/environment/backdrop_taps.h"
#include "tests/render/environment/backdrop_picture_kit.h"

namespace zorvane::render {
namespace {

bool quad_same_bits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Picture vs across the range and past it, on and next to the vertical wrap's seam, zeros of
// both signs, infinities and NaN.
std::vector<float> quad_picture_vs() {
  std::vector<float> vs = {
      -0.0F, 0.0F,     1.0F,      -1.0F, 1.0F / 64, 0.999F, -2.97F,
      5.0F,  INFINITY, -INFINITY, NAN,   1e9F,      -1e9F,  0.5F + 1.0F / 1024};
  for (float v = -1.3F; v < 2.4F; v += 0.0173F) vs.push_back(v);
  return vs;
}

TEST(BackdropQuads, SampleOfFourGivesEachPixelsSample) {
  const BackdropImage pictures[] = {
      test::hashed_backdrop_picture(181, 60), test::hashed_backdrop_picture(24, 20),
      test::hashed_backdrop_picture(40, 1), test::hashed_backdrop_picture(64, 64)};
  const std::vector<float> vs = quad_picture_vs();
  int compared = 0;
  for (const BackdropImage& image : pictures) {
    for (int code = 0; code <= 3; ++code) {
      for (size_t first = 0; first + 4 <= vs.size(); ++first) {
        SplitBackdrop::Taps columns[4];
        alignas(16) float v[4];
        for (int k = 0; k < 4; ++k) {
          // Columns in and out of the seam, one not finite now and then.
          const float u = first % 29 == 5 && k == 2
                              ? NAN
                              : 0.003F * static_cast<float>(first * 7 + k * 13) - 0.2F;
          columns[k] = backdrop_taps::column_taps(image, code, u);
          // Mostly neighbouring vs, now and then one far from the others.
          const float picked = vs[first + (first % 5 == 0 ? static_cast<size_t>(k) : 0)];
          v[k] = k == 0 ? picked : picked + 0.001F * static_cast<float>(k);
        }
        for (const int wanted : {0xF, 0x5, 0x8}) {
          const texel_lanes::ColourQuad quad =
              backdrop_taps::taps_sample_quad(image, code, columns, 40.5F, _mm_load_ps(v), wanted);
          __m128 pixels[4];
          texel_lanes::pixels_of(quad, pixels);
          for (int k = 0; k < 4; ++k) {
            if ((wanted >> k & 1) == 0) continue;
            const Rgb expected = texel_lanes::to_rgb(backdrop_taps::taps_sample(
                image, columns[k], backdrop_taps::row_taps(image, code, 40.5F, v[k])));
            const Rgb actual = texel_lanes::to_rgb(pixels[k]);
            for (size_t c = 0; c < 3; ++c) {
              ASSERT_TRUE(quad_same_bits(actual[c], expected[c]))
                  << image.width << "x" << image.height << " code " << code << " v " << v[k]
                  << " pixel " << k << " channel " << c << ": " << actual[c] << " vs "
                  << expected[c];
            }
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

struct FinishCase {
  uint32_t style;
  uint32_t ramp;
  float gain = 1;
  float slope = 0;
};

TEST(BackdropQuads, FinishOfFourGivesEachPixelsBytes) {
  const FinishCase cases[] = {
      {.style = 1, .ramp = 0}, {.style = 1, .ramp = 1, .gain = 1.4F},
      {.style = 2, .ramp = 0}, {.style = 2, .ramp = 2, .slope = 0.3F},
      {.style = 3, .ramp = 1}, {.style = 3, .ramp = 0x00F08C01U, .gain = 0.5F},
      {.style = 3, .ramp = 2}, {.style = 4, .ramp = 0x00505001U, .slope = -0.2F},
      {.style = 5, .ramp = 3}, {.style = 0, .ramp = 1, .gain = 2.5F},
  };
  const float channels[] = {0, 255, 37.5F, -12, 290, 127.49F, NAN, 0.5F};
  int compared = 0;
  for (const FinishCase& c : cases) {
    EnvironmentEffects e;
    e.style = c.style;
    e.gain = c.gain;
    e.horizon_offset = 30;
    e.horizon_slope = c.slope;
    e.tints = {{{0.05F, 0.02F, 0, 0.9F}, {0, 0.04F, 0.1F, 0.8F}}};
    e.ramp[0] = c.ramp;
    for (uint32_t k = 1; k < 16; ++k) e.ramp[k] = k * 0x0F0A05U;
    const backdrop_taps::BackdropFinish finish(e);
    for (int turn = 0; turn < 600; ++turn) {
      alignas(16) float at_u[4], at_v[4], u[4], wave[4];
      __m128 colours[4];
      for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<size_t>(turn * 4 + k);
        colours[k] =
            _mm_setr_ps(channels[i % 8], channels[(i / 8 + k) % 8], channels[(i / 3 + 1) % 8], 7);
        at_u[k] = -1 + 0.0137F * static_cast<float>(i);
        at_v[k] = 0.4F + 0.0011F * static_cast<float>(i % 400);
        u[k] = -60 + 0.37F * static_cast<float>(i % 331);  // around the sloped horizon
        wave[k] = turn % 7 == 3 ? NAN : 0.25F * static_cast<float>(i % 5);
      }
      // Now and then exactly on one pixel's horizon line.
      const float y = turn % 5 == 0 ? horizon_line(e, u[turn % 4])
                                    : 10 + 0.29F * static_cast<float>(turn % 150);
      const float time = turn % 2 == 0 ? 0 : 1e4F;
      const int drawn = turn % 16, general = (turn / 16) % 16;
      backdrop_taps::BackdropFinish::Quad quad{
          .colour = texel_lanes::quad_of(colours[0], colours[1], colours[2], colours[3]),
          .at_u = _mm_load_ps(at_u),
          .at_v = _mm_load_ps(at_v),
          .u = _mm_load_ps(u),
          .drawn = drawn,
          .general = general,
          .wave = turn % 3 == 0 ? nullptr : wave};
      uint8_t actual[16], expected[16];
      for (int i = 0; i < 16; ++i) actual[i] = expected[i] = static_cast<uint8_t>(i * 17 + turn);
      finish.four(quad, time, y, actual);
      for (int k = 0; k < 4; ++k) {
        if ((drawn >> k & 1) == 0) continue;
        finish({at_u[k], at_v[k]}, time, u[k], y, (general >> k & 1) != 0, colours[k],
               expected + k * 4, quad.wave != nullptr ? &wave[k] : nullptr);
      }
      for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(actual[i], expected[i])
            << "style " << c.style << " ramp " << c.ramp << " turn " << turn << " byte " << i;
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, 6000);
}

}  // namespace
}  // namespace zorvane::render
