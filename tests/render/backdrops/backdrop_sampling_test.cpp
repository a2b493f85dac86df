/*
 * Checks how a backdrop picture turns coordinates into colours, using images small enough to work
 * out each blend by hand. Helper functions pack the pixels, the tests sample them through sample,
 * sample_region or sample_projected, and the three channels are compared with a small tolerance.
 * The cases cover horizontal and vertical wrapping, the projection codes, and black for unusable
 * input. The last tests cover the two steps that change an image, the zenith fade and the upload
 * seal.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "render/backdrops/backdrop_image.h"

namespace zorvane::render {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Packs red into the lowest byte, then green and blue, with the top byte full. Arguments must stay
// within 0 to 255: nothing masks them, so a larger value would spill into the next channel.
uint32_t word(uint32_t r, uint32_t g, uint32_t b) {
  return r | g << 8 | b << 16 | 0xFF000000U;
}

// Pixels run row by row from the top. Their count is not checked against width times height, which
// a test below relies on to build an inconsistent image.
BackdropImage image(uint32_t width, uint32_t height, std::vector<uint32_t> pixels) {
  return BackdropImage{width, height, std::move(pixels), 0};
}

// Top row: black, red 100; bottom row: green 200, blue 40.
BackdropImage two_by_two() {
  return image(2, 2, {word(0, 0, 0), word(100, 0, 0), word(0, 200, 0), word(0, 0, 40)});
}

void expect_colour(const Rgb& actual, const Rgb& expected, const char* what) {
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3) << what << " ch " << i;
}

TEST(BackdropSampling, OnePixelImageGivesItsColourEverywhere) {
  const BackdropImage one = image(1, 1, {word(9, 8, 7)});
  const Rgb c{9, 8, 7};
  expect_colour(one.sample_region(0.3F, 0.9F, 1, 0), c, "region");
  expect_colour(one.sample(-2.7F, 5.5F, false), c, "sample");
  expect_colour(one.sample(0.25F, 0.5F, true), c, "wrapped");
  expect_colour(one.sample_projected(0.5F, 0.5F, 3, {}), c, "flat");
  expect_colour(one.sample_projected(7.0F, 0.1F, 0, {}), c, "panorama");
}

// Halfway round the turn the blend is a quarter of column 0 and three quarters of column 1: the
// top row gives 0.75 x 100 = 75 red, the bottom row 0.25 x 200 = 50 green and 0.75 x 40 = 30 blue.
// Midway between the rows each of these is halved. The flat centre weighs the four pixels equally,
// so red is 100 / 4 = 25.
TEST(BackdropSampling, TwoByTwoValues) {
  const BackdropImage im = two_by_two();
  struct Case {
    const char* name;
    Rgb actual;
    Rgb expected;
  };
  // Narrower than 32 columns: a one-column seam and a period of one column, so the second
  // column fades over the first across the whole turn.
  const Case cases[] = {
      {"region at the turn's start is the seam's far side",
       im.sample_region(0, 0, 2, 0),
       {100, 0, 0}},
      {"region halfway: a quarter first column", im.sample_region(0.5F, 0, 2, 0), {75, 0, 0}},
      {"region bottom row", im.sample_region(0.5F, 1, 2, 0), {0, 50, 30}},
      {"region between the rows", im.sample_region(0.5F, 0.5F, 2, 0), {37.5F, 25, 15}},
      {"region one-row band from row 1", im.sample_region(0.5F, 0.7F, 1, 1), {0, 50, 30}},
      {"flat centre", im.sample_projected(0.5F, 0.5F, 3, {}), {25, 50, 10}},
      {"flat corner", im.sample_projected(1, 0, 9, {}), {100, 0, 0}},
      {"flat clamps outside", im.sample_projected(-4, 7, 5, {}), {0, 200, 0}},
      {"upper band of a two-band image", im.sample_projected(0.5F, 1, 6, {}), {75, 0, 0}},
      {"lower band at v 3", im.sample_projected(1, 3, 7, {}), {0, 0, 40}},
      {"unknown code is a panorama", im.sample_projected(0.5F, 1, 42, {}), {0, 50, 30}},
  };
  for (const Case& c : cases) expect_colour(c.actual, c.expected, c.name);
}

TEST(BackdropSampling, BlackForBadBandsCoordinatesAndImages) {
  const BackdropImage im = two_by_two();
  const Rgb black{0, 0, 0};
  expect_colour(im.sample_region(0.5F, 0.5F, 2, 1), black, "band past the bottom");
  expect_colour(im.sample_region(0.5F, 0.5F, 0, 0), black, "no rows");
  expect_colour(im.sample_region(kNaN, 0.5F, 2, 0), black, "NaN x");
  expect_colour(im.sample_region(0.5F, kNaN, 2, 0), black, "NaN y");
  expect_colour(im.sample_projected(kNaN, 0.5F, 3, {}), black, "NaN flat");
  expect_colour(im.sample_projected(0.5F, 0.5F, 10, {}), black, "code 10 needs thirds");
  // One row for each band and no black pixel, so black here can only come from the NaN coordinate.
  const BackdropImage thirds = image(1, 3, {word(90, 0, 0), word(0, 90, 0), word(0, 0, 90)});
  const std::array<float, 3> sky_params{0, 0.3125F, 0.54F};
  expect_colour(thirds.sample_projected(0.5F, kNaN, 10, sky_params), black, "NaN v, code 10");
  expect_colour(thirds.sample_projected(kNaN, 1.5F, 10, sky_params), black, "NaN u, code 10");
  // The size calls for four pixels but one is held; sampling must give black instead of reading
  // past the vector.
  const BackdropImage broken = image(2, 2, {word(1, 1, 1)});
  expect_colour(broken.sample(0.5F, 0.5F, false), black, "inconsistent pixel count");
  expect_colour(broken.sample_projected(0.5F, 0.5F, 3, {}), black, "inconsistent flat");
}

TEST(BackdropSampling, WideImageRepeatsEveryPeriodWithoutASeam) {
  // 64 columns: seam 2, period 62; red is twice the column.
  std::vector<uint32_t> pixels;
  for (uint32_t x = 0; x < 64; ++x) pixels.push_back(word(2 * x, 0, 0));
  const BackdropImage im = image(64, 1, pixels);
  // 10/62 of a 62-column period lands on column 10, whose red is 2 x 10 = 20, and one whole turn
  // further must give the same.
  EXPECT_NEAR(im.sample_region(10.0F / 62, 0, 1, 0)[0], 20, 1e-3);
  EXPECT_NEAR(im.sample_region(1 + 10.0F / 62, 0, 1, 0)[0], 20, 1e-3);
  // At the turn's start the seam shows column 62, fading into column 2 by X = 2.
  EXPECT_NEAR(im.sample_region(0, 0, 1, 0)[0], 124, 1e-3);
  EXPECT_NEAR(im.sample_region(2.0F / 62, 0, 1, 0)[0], 4, 1e-3);
}

TEST(BackdropSampling, VerticalWrapFadesTheBottomIntoTheTop) {
  // One column, 64 rows: seam 2 rows, span 62; blue is the row.
  std::vector<uint32_t> pixels;
  for (uint32_t y = 0; y < 64; ++y) pixels.push_back(word(0, 0, y));
  const BackdropImage im = image(1, 64, pixels);
  EXPECT_NEAR(im.sample(0, 10.0F / 62, true)[2], 10, 1e-3);
  // The same coordinate gives row 62 with the wrap and row 0 without it, so only the flag decides
  // whether the seam applies.
  EXPECT_NEAR(im.sample(0, 0, true)[2], 62, 1e-3);
  EXPECT_NEAR(im.sample(0, 0, false)[2], 0, 1e-3);
}

// Both columns of a row are equal, so u cannot affect the result and each expectation depends on v
// alone.
TEST(BackdropSampling, SkyAndGroundBands) {
  // Three rows, one per band: sky red, ground green, flat blue.
  const BackdropImage im = image(2, 3,
                                 {word(90, 0, 0), word(90, 0, 0), word(0, 90, 0), word(0, 90, 0),
                                  word(0, 0, 90), word(0, 0, 90)});
  const std::array<float, 3> params{0, 0.3125F, 0.54F};
  expect_colour(im.sample_projected(0.3F, 0.8F, 10, params), {90, 0, 0}, "v 0.8 is pure sky");
  expect_colour(im.sample_projected(0.3F, 2.5F, 10, params), {0, 0, 90}, "third band");
  // Far below the horizon q is large: all ground.
  expect_colour(im.sample_projected(0.3F, 1.7F, 10, params), {0, 90, 0}, "ground");
}

TEST(BackdropSampling, ZenithOfOneRowFlattensRowZeroOnly) {
  BackdropImage im = two_by_two();
  // A non-zero seal is planted first, so that the check for 0 proves the fade clears it when the
  // pixels change.
  im.seal = 5;
  im.prepare_zenith(1);
  EXPECT_EQ(im.seal, 0U);
  EXPECT_EQ(im.pixels, (std::vector<uint32_t>{word(50, 0, 0), word(50, 0, 0), word(0, 200, 0),
                                              word(0, 0, 40)}));
  // Three rows fade from the mean of row 0 (red 50); the middle row halfway, the last kept.
  BackdropImage tall = image(2, 3,
                             {word(0, 0, 0), word(100, 0, 0), word(20, 0, 0), word(60, 0, 0),
                              word(7, 0, 0), word(9, 0, 0)});
  // Eight rows are asked of a three-row image, so the fade spans just the rows there are: the
  // middle row becomes (50 + 20) / 2 = 35 and (50 + 60) / 2 = 55.
  tall.prepare_zenith(8);
  EXPECT_EQ(tall.pixels, (std::vector<uint32_t>{word(50, 0, 0), word(50, 0, 0), word(35, 0, 0),
                                                word(55, 0, 0), word(7, 0, 0), word(9, 0, 0)}));
}

// The two images hold equal pixels, so different seals show that a seal is not derived from the
// content.
TEST(BackdropSampling, SealsAreFreshAndNonZero) {
  BackdropImage a = two_by_two();
  BackdropImage b = two_by_two();
  a.seal_for_upload();
  b.seal_for_upload();
  EXPECT_NE(a.seal, 0U);
  EXPECT_NE(b.seal, 0U);
  EXPECT_NE(a.seal, b.seal);
}

}  // namespace
}  // namespace zorvane::render
