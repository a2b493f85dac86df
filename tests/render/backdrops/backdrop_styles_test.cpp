#include "render/backdrops/backdrop_styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "render/backdrops/texel_lanes.h"

namespace zorvane::render {
namespace {

// Entry k: red 10 k, green 5 k, blue 255 - 10 k.
std::array<uint32_t, 16> graded_ramp(uint32_t control) {
  std::array<uint32_t, 16> ramp{};
  for (uint32_t k = 1; k < 16; ++k) ramp[k] = (10 * k) | (5 * k) << 8 | (255 - 10 * k) << 16;
  ramp[0] = control;
  return ramp;
}

Rgb entry(uint32_t k) {
  return {static_cast<float>(10 * k), static_cast<float>(5 * k), static_cast<float>(255 - 10 * k)};
}

void expect_style_colour(const Rgb& actual, const Rgb& expected, const char* what) {
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3) << what << " ch " << i;
}

TEST(BackdropStyles, RampModes) {
  const Rgb odd{12.5F, 200, 33};
  EXPECT_EQ(backdrop_ramp_colour(odd, graded_ramp(0)), odd);
  const auto luminance = graded_ramp(1);
  expect_style_colour(backdrop_ramp_colour({250, 250, 250}, luminance), entry(1), "bright");
  expect_style_colour(backdrop_ramp_colour({245, 245, 245}, luminance), entry(1),
                      "at the top bound");
  expect_style_colour(backdrop_ramp_colour({140, 140, 140}, luminance), entry(15),
                      "at the low bound");
  expect_style_colour(backdrop_ramp_colour({10, 10, 10}, luminance), entry(15), "dark");
  // Own bounds 100-200 in bits 8-23: luminance 150 is halfway, position 8.
  const auto bounded = graded_ramp(0x00C86401);
  expect_style_colour(backdrop_ramp_colour({150, 150, 150}, bounded), entry(8), "own bounds");
  // Saturation mode leaves greys whatever the ramp.
  const Rgb grey{90, 90, 90};
  EXPECT_EQ(backdrop_ramp_colour(grey, graded_ramp(2)), grey);
  // A fully saturated bright red takes ramp A's first entry.
  expect_style_colour(backdrop_ramp_colour({200, 0, 0}, graded_ramp(2)), entry(1), "warm");
  expect_style_colour(backdrop_ramp_colour({0, 0, 200}, graded_ramp(2)), entry(8), "cool");
}

// The finish's ramp in lanes gives the plain form's values exactly: every grey and a spread of
// colours (with values past the byte range and NaN), in each mode, the luminance mode with the
// default and with its own bounds (also bounds with nothing between them).
TEST(BackdropStyles, RampLanesGiveThePlainFormsValues) {
  std::vector<Rgb> colours;
  for (int g = 0; g <= 255; ++g) colours.push_back(Rgb{1.0F * g, 1.0F * g, 1.0F * g});
  for (float r = -20; r < 300; r += 37.3F) {
    for (float g = 0; g < 256; g += 51.1F) {
      for (float b = 0.25F; b < 256; b += 63.7F) colours.push_back(Rgb{r, g, b});
    }
  }
  colours.push_back(Rgb{NAN, 10, 10});
  int compared = 0;
  for (const uint32_t control : {0U, 1U, 2U, 3U, 0x00C86401U, 0x00505001U, 0x00FF0001U}) {
    std::array<uint32_t, 16> ramp = graded_ramp(control);
    ramp[7] |= 0xFF000000U;  // the entries' fourth byte is not a colour
    for (const Rgb& colour : colours) {
      const Rgb plain = backdrop_ramp_colour(colour, ramp);
      const Rgb lanes =
          texel_lanes::to_rgb(backdrop_ramp_lanes(texel_lanes::from_rgb(colour), ramp));
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(lanes[i] == plain[i] || (std::isnan(lanes[i]) && std::isnan(plain[i])))
            << "control " << control << " colour " << colour[0] << " " << colour[1] << " "
            << colour[2] << " channel " << i << ": " << lanes[i] << " vs " << plain[i];
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
}

TEST(BackdropStyles, LimbAndMoonEntries) {
  const auto ramp = graded_ramp(0);
  expect_style_colour(BackdropImage::limb_colour({255, 0, 0}, ramp), entry(1), "bright limb");
  expect_style_colour(BackdropImage::limb_colour({0, 255, 255}, ramp), entry(15), "dark limb");

  auto moons = graded_ramp(0);
  moons[6] = 2;
  struct Case {
    float red;
    float u;
    Rgb expected;
  };
  const Case cases[] = {
      {255, 0.25F, entry(7)},  {127.5F, 0.25F, entry(8)}, {0, 0.25F, entry(9)},
      {255, 0.75F, entry(10)}, {0, 0.75F, entry(11)},
  };
  for (const Case& c : cases) {
    expect_style_colour(BackdropImage::moon_colour({c.red, 0, 0}, {c.u, 2.5F}, moons), c.expected,
                        "mode 2");
  }
  // Tint only: channel x ramp[1 + variant] / 255.
  auto tinted = graded_ramp(0);
  tinted[1] = 255 | 0 << 8 | 51 << 16;
  tinted[5] = 0;
  tinted[6] = 0;
  expect_style_colour(BackdropImage::moon_colour({100, 100, 100}, {0.25F, 2.5F}, tinted),
                      {100, 0, 20}, "tint");
}

TEST(BackdropStyles, LightStyles) {
  // At v = 0.72 the sky weight r is 0.
  expect_style_colour(backdrop_style({255, 255, 255}, {0.3F, 0.72F}, 4, 0), {255, 173.4F, 127.5F},
                      "sunset on white");
  const Rgb plain{10, 20, 30};
  EXPECT_EQ(backdrop_style(plain, {0.3F, 0.5F}, 1, 0), plain);
  expect_style_colour(backdrop_style(plain, {0.3F, 0.72F}, 3, 5), {2, 5.6F, 12},
                      "aurora dims at r 0");
  expect_style_colour(backdrop_style(plain, {0.3F, 0.72F}, 2, 5), plain, "no streaks at r 0");
  for (float v = 0; v < 0.72F; v += 0.01F) {
    const Rgb s = backdrop_style({250, 250, 250}, {0.4F, v}, 3, 2);
    for (float c : s) EXPECT_LE(c, 255.0F);
  }
}

// Every style id, black, white and a mid colour, the sky weight's edges (r 1 at v 0.52, r 0 at
// 0.72) and points around them, time 0 and far on, and 400 u positions, four at a time: calls
// check(colour, style, time, u[4], v).
template <typename Check>
void for_each_style_case(Check check) {
  const Rgb colours[] = {{0, 0, 0}, {255, 255, 255}, {37.5F, 140, 222}};
  const float rows[] = {0, 0.52F, 0.6F, 0.71F, 0.72F, 1};
  const float times[] = {0, 1e4F};
  for (uint32_t style = 0; style <= 5; ++style) {
    for (const Rgb& colour : colours) {
      for (float v : rows) {
        for (float time : times) {
          for (int step = 0; step < 400; step += 4) {
            alignas(16) float u[4];
            for (int k = 0; k < 4; ++k) u[k] = -1 + 0.0137F * static_cast<float>(step + k);
            check(colour, style, time, u, v);
          }
        }
      }
    }
  }
}

// How far two colours round apart, channel by channel, kept as the largest and a count.
struct RoundedDifference {
  int largest = 0;
  int differing = 0;

  void add(const Rgb& a, const Rgb& b) {
    for (size_t i = 0; i < 3; ++i) {
      const int d = std::abs(static_cast<int>(a[i] + 0.5F) - static_cast<int>(b[i] + 0.5F));
      largest = std::max(largest, d);
      differing += d != 0;
    }
  }
};

// The fast form takes the waves' powers by squaring: on the table, it rounds to within 1 of the
// library form in each channel.
TEST(BackdropStyles, FastFormWithinOneOfTheLibraryForm) {
  RoundedDifference difference;
  for_each_style_case([&](const Rgb& colour, uint32_t style, float time, const float* u, float v) {
    for (int k = 0; k < 4; ++k) {
      const BackdropPosition at{u[k], v};
      const Rgb fast = backdrop_style_fast(colour, at, style, time);
      const Rgb library = backdrop_style(colour, at, style, time);
      difference.add(fast, library);
      for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(fast[i], library[i], 1e-3) << "style " << style << " v " << v;
    }
  });
  EXPECT_LE(difference.largest, 1);
  RecordProperty("differing_channels", difference.differing);
}

// The row forms give the aurora its wave factor from four-lane sines: on the table, the style
// with those factors rounds to within 1 of the library form in each channel.
TEST(BackdropStyles, WavedFormWithinOneOfTheLibraryForm) {
  RoundedDifference difference;
  for_each_style_case([&](const Rgb& colour, uint32_t style, float time, const float* u, float v) {
    alignas(16) float waves[4];
    _mm_store_ps(waves, aurora_wave4(_mm_load_ps(u), _mm_set1_ps(v), time));
    for (int k = 0; k < 4; ++k) {
      const BackdropPosition at{u[k], v};
      const Rgb waved = backdrop_style_waved(colour, at, style, time, waves[k]);
      const Rgb library = backdrop_style(colour, at, style, time);
      difference.add(waved, library);
      if (style == 3) {
        // The row forms' finish takes the aurora in lanes: the same values.
        const Rgb lanes = texel_lanes::to_rgb(
            backdrop_aurora_lanes(texel_lanes::from_rgb(colour), at.v, waves[k]));
        EXPECT_EQ(lanes, waved) << "v " << v << " u " << u[k];
      }
      for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(waved[i], library[i], 1e-3) << "style " << style << " v " << v;
    }
  });
  EXPECT_LE(difference.largest, 1);
  RecordProperty("largest_difference", difference.largest);
  RecordProperty("differing_channels", difference.differing);
  std::printf("aurora lane waves: largest difference %d, %d channels differ\n", difference.largest,
              difference.differing);
}

// The same float, zeros by their sign, any NaN for a NaN.
bool same_value(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// The four-pixel forms of the styles and the ramp give each pixel's values: the style table with
// four colours and four rows a quad (with the lanes' waves, and without, where the aurora takes
// its own), and every ramp mode over colours past the byte range and NaN.
TEST(BackdropStyles, QuadFormsGiveThePixelFormsValues) {
  const Rgb spread[] = {{0, 0, 0},           {255, 255, 255}, {37.5F, 140, 222},
                        {-20, 300, 128.25F}, {NAN, 10, 10},   {254.6F, 0.4F, 99}};
  int compared = 0;
  const auto check = [&](const texel_lanes::ColourQuad& quad, const Rgb(&expected)[4],
                         const char* what, uint32_t parameter) {
    __m128 pixels[4];
    texel_lanes::pixels_of(quad, pixels);
    for (int k = 0; k < 4; ++k) {
      const Rgb actual = texel_lanes::to_rgb(pixels[k]);
      for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(same_value(actual[i], expected[k][i]))
            << what << " " << parameter << " pixel " << k << " channel " << i << ": " << actual[i]
            << " vs " << expected[k][i];
      }
      ++compared;
    }
  };
  int turn = 0;
  for_each_style_case([&](const Rgb&, uint32_t style, float time, const float* u, float v) {
    Rgb colours[4];
    alignas(16) float rows[4];
    for (int k = 0; k < 4; ++k) {
      colours[k] = spread[(turn + k) % 6];
      rows[k] = v + 0.05F * static_cast<float>(k % 2) - 0.1F * static_cast<float>(k / 2);
    }
    ++turn;
    const texel_lanes::ColourQuad quad =
        texel_lanes::quad_of(texel_lanes::from_rgb(colours[0]), texel_lanes::from_rgb(colours[1]),
                             texel_lanes::from_rgb(colours[2]), texel_lanes::from_rgb(colours[3]));
    alignas(16) float waves[4];
    _mm_store_ps(waves, aurora_wave4(_mm_load_ps(u), _mm_load_ps(rows), time));
    waves[turn % 4] = turn % 3 == 0 ? NAN : 0;
    Rgb waved[4], fast[4];
    for (int k = 0; k < 4; ++k) {
      waved[k] = backdrop_style_waved(colours[k], {u[k], rows[k]}, style, time, waves[k]);
      fast[k] = backdrop_style_fast(colours[k], {u[k], rows[k]}, style, time);
    }
    const __m128 us = _mm_load_ps(u), vs = _mm_load_ps(rows);
    check(backdrop_style_quad(quad, us, vs, style, time, waves), waved, "waved style", style);
    check(backdrop_style_quad(quad, us, vs, style, time, nullptr), fast, "style", style);
  });
  std::vector<Rgb> colours(std::begin(spread), std::end(spread));
  for (int g = 0; g <= 255; ++g) colours.push_back(Rgb{1.0F * g, 0.5F * g, 255.0F - g});
  for (const uint32_t control : {0U, 1U, 2U, 3U, 0x00C86401U, 0x00505001U, 0x00FF0001U}) {
    std::array<uint32_t, 16> ramp = graded_ramp(control);
    ramp[7] |= 0xFF000000U;
    for (size_t first = 0; first + 4 <= colours.size(); first += 3) {
      Rgb expected[4];
      for (size_t k = 0; k < 4; ++k) expected[k] = backdrop_ramp_colour(colours[first + k], ramp);
      check(backdrop_ramp_quad(texel_lanes::quad_of(texel_lanes::from_rgb(colours[first]),
                                                    texel_lanes::from_rgb(colours[first + 1]),
                                                    texel_lanes::from_rgb(colours[first + 2]),
                                                    texel_lanes::from_rgb(colours[first + 3])),
                               ramp),
            expected, "ramp", control);
    }
  }
  EXPECT_GT(compared, 30000);
}

}  // namespace
}  // namespace zorvane::render
