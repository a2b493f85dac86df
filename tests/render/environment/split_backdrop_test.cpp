// The split backdrop (taps per column and per row) and the plain one (terms per column and per
// row, taps per pixel) must draw exactly what the per-pixel branch draws, for every projection code
// it takes, every style, ramps, shapes, tints and offsets; and the split row form, with picture
// rows blended once for a run of frame rows, what it draws per pixel. The plain row form, with
// polynomial sines, draws within 1 of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "render/environment/environment_pixels.h"
#include "tests/render/environment/backdrop_picture_kit.h"

namespace zorvane::render {
namespace {

// Compares three ways of drawing a backdrop over small hashed pictures, with the per-pixel
// function draw_backdrop_pixel as the measure. Case structs are turned into an EnvironmentEffects,
// make() builds a split or plain form from it, and that form then draws single pixels or whole
// rows into buffers filled beforehand with known bytes. Single-pixel draws must match exactly,
// while the plain row form may differ by 1 per channel. Row draws share one RowCache for the rows
// of a case. Two further tests pin down which effects make() accepts and which it turns away with
// an empty optional.
struct SplitCase {
  std::string name;
  // Goes into the descriptor's fourth value. It is a float, so a fractional code such as 2.5 can
  // be stored too, and a later test expects make() to refuse that one.
  float code;
  uint32_t style = 1;
  // Becomes ramp[0] alone; the other fifteen entries are the same in every case.
  uint32_t ramp = 0;
  BackdropShapes shapes{};
  float offset = 0;
  float scroll = 0.3F;
  float gain = 1;
  uint32_t scale = 2;
};

// The proof has two steps: draw_row is held against split->draw, then split->draw against
// draw_backdrop_pixel. A failure in the first loop alone therefore points at the row form or its
// cache, one in the second at the terms kept per column and per row.
TEST(SplitBackdrop, DrawsWhatThePixelBranchDraws) {
  const BackdropImage wide = test::hashed_backdrop_picture(181, 60);
  const BackdropImage narrow = test::hashed_backdrop_picture(24, 20);  // seams of one texel
  const SplitCase cases[] = {
      {.name = "panorama code 0", .code = 0},
      {.name = "panorama code 1, dusk", .code = 1, .style = 2, .ramp = 1},
      {.name = "wrapping code 2, aurora", .code = 2, .style = 3, .ramp = 2, .scale = 4},
      {.name = "wrapping code 2, night, offset", .code = 2, .style = 4, .offset = 37.5F},
      {.name = "flat code 3 in an ellipse", .code = 3, .shapes = {{{10, 40, 50, 30}, {}}}},
      {.name = "code 1 around two ellipses",
       .code = 1,
       .shapes = {{{-20, 30, 15, 10}, {40, 10, 9, 9}}},
       .gain = 1.4F,
       .scale = 1},
      {.name = "code 0, negative scroll", .code = 0, .ramp = 0x00F08C01U, .scroll = -2.7F},
  };
  for (const BackdropImage* image : {&wide, &narrow}) {
    for (const SplitCase& c : cases) {
      EnvironmentEffects e;
      // Gives the eight classes eight different regions, 0 to 7. The class pattern below stays
      // within the same range through its % 8.
      for (int32_t i = 0; i < 8; ++i) e.regions[static_cast<size_t>(i)] = i;
      e.backdrop = image;
      e.style = c.style;
      e.descriptor = {0.02F, 0.03F, -0.4F, c.code};
      e.shapes = c.shapes;
      e.horizon_offset = 30;
      e.scroll = c.scroll;
      e.gain = c.gain;
      e.backdrop_x_offset = c.offset;
      e.tints = {{{0.05F, 0.02F, 0, 0.9F}, {0, 0.04F, 0.1F, 0.8F}}};
      e.ramp[0] = c.ramp;
      // Fifteen distinct entries whose bytes never carry into one another: k = 15 gives 0xE1964B,
      // that is 225, 150 and 75, all below 256.
      for (uint32_t k = 1; k < 16; ++k) e.ramp[k] = k * 0x0F0A05U;
      const uint32_t width = 96 * c.scale, height = 72 * c.scale;
      const std::optional<SplitBackdrop> split = SplitBackdrop::make(e, width, height, c.scale);
      // Has to be an ASSERT: the optional is dereferenced below, and an empty one must end the
      // test here.
      ASSERT_TRUE(split) << c.name;
      int drawn = 0;
      // One cache for all the rows of a case, and a new one for the next case, whose picture,
      // effects or frame size differ.
      SplitBackdrop::RowCache cache;
      std::vector<int32_t> classes(width);
      std::vector<uint8_t> layer_two(width);
      std::vector<uint8_t> row_rgba(size_t{width} * 4), row_drawn(width);
      // Rows in the order a band of a row job takes them, then one jumping back up.
      std::vector<uint32_t> order;
      for (uint32_t y = 0; y < height; ++y) order.push_back(y);
      // With 144 rows the order ends 142, 143, 48. The cache then holds what row 143 left in it,
      // so this row shows whether draw_row notices that its cached picture rows no longer fit.
      order.push_back(height / 3);
      for (const uint32_t y : order) {
        for (uint32_t x = 0; x < width; ++x) {
          // Takes out columns 3, 14, 25 and so on. As 11 is no multiple of four, the gaps fall at
          // changing places within groups of four columns.
          layer_two[x] = x % 11 == 3 ? 0 : 1;
          // Classes come in blocks five columns wide and three rows high, so they also change
          // inside a group of four: columns 4 to 7 of row 0 have classes 0, 1, 1, 1. At x = 37, y
          // = 10 the class is (7 + 3) % 8 = 2.
          classes[x] = static_cast<int32_t>((x / 5 + y / 3) % 8);
        }
        // Refilled for every row because the buffer is reused. A pixel the row leaves alone then
        // still reads 1, 2, 3, the same start as `expected` below, so a stray write shows up.
        for (size_t i = 0; i < row_rgba.size(); ++i) row_rgba[i] = static_cast<uint8_t>(i % 4 + 1);
        // row_drawn is not cleared between rows, so draw_row must write the zeros as well as the
        // ones, or a mark from the row before would remain.
        split->draw_row(y, layer_two.data(), classes.data(), row_rgba.data(), row_drawn.data(),
                        cache);
        for (uint32_t x = 0; x < width; ++x) {
          uint8_t expected[3] = {1, 2, 3};
          // The mask is tested first, so for a masked pixel draw() is not called and `expected`
          // keeps 1, 2, 3.
          const bool drew = layer_two[x] != 0 && split->draw(x, y, classes[x], expected);
          ASSERT_EQ(row_drawn[x], drew ? 1 : 0) << c.name << " row at " << x << "," << y;
          for (int k = 0; k < 3; ++k)
            ASSERT_EQ(row_rgba[x * 4 + k], expected[k])
                << c.name << " row at " << x << "," << y << " channel " << k;
        }
      }
      // Covers the whole frame without the column mask, so the columns left out above are compared
      // here as well.
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          const int32_t cls = static_cast<int32_t>((x / 5 + y / 3) % 8);
          uint8_t expected[3] = {1, 2, 3}, actual[3] = {1, 2, 3};
          const bool drew =
              draw_backdrop_pixel(e, logical_pixel(x, y, width, c.scale), cls, expected);
          // The return value is compared as well as the colour: a form that paints the right bytes
          // but reports the wrong result fails.
          ASSERT_EQ(split->draw(x, y, cls, actual), drew) << c.name << " at " << x << "," << y;
          drawn += drew;
          for (int k = 0; k < 3; ++k)
            ASSERT_EQ(actual[k], expected[k])
                << c.name << " at " << x << "," << y << " channel " << k;
        }
      }
      // Two forms that both draw nothing would agree everywhere; this makes sure the case really
      // compared painted pixels.
      EXPECT_GT(drawn, 100) << c.name;
    }
  }
}

TEST(SplitBackdrop, OnlyLevelStillPlainProjectionsSplit) {
  const BackdropImage image = test::hashed_backdrop_picture(64, 32);
  EnvironmentEffects e;
  e.backdrop = &image;
  e.style = 1;
  e.descriptor = {0.02F, 0.03F, 0, 1};
  EXPECT_TRUE(SplitBackdrop::make(e, 64, 48, 1));
  // Each copy changes a single field of effects that were just accepted, so a refusal can only
  // come from that field.
  EnvironmentEffects sloped = e, moving = e, unstyled = e;
  sloped.horizon_slope = 0.01F;
  moving.motion = 1;
  unstyled.style = 0;
  EXPECT_FALSE(SplitBackdrop::make(sloped, 64, 48, 1));
  EXPECT_FALSE(SplitBackdrop::make(moving, 64, 48, 1));
  EXPECT_FALSE(SplitBackdrop::make(unstyled, 64, 48, 1));
  // 2.5 lies between two accepted codes, so a make() that cut the code down to a whole number
  // would wrongly accept it.
  for (const float code : {4.0F, 5.0F, 6.0F, 10.0F, 2.5F}) {
    EnvironmentEffects other = e;
    other.descriptor[3] = code;
    EXPECT_FALSE(SplitBackdrop::make(other, 64, 48, 1)) << code;
  }
}

struct PlainCase {
  std::string name;
  float code;
  uint32_t motion = 0;
  float slope = 0;
  uint32_t style = 1;
  uint32_t ramp = 0;
  BackdropShapes shapes{};
  // Not 0 by default, so cases with motion are drawn away from its starting point unless they ask
  // for phase 0.
  float phase = 1.75F;
};

// A sloped horizon at 30 with the case's motion, style, ramp and shapes over `image`.
EnvironmentEffects plain_effects(const PlainCase& c, const BackdropImage* image,
                                 const BackdropDescriptor& descriptor) {
  EnvironmentEffects e;
  // Only the pointer is kept, so the picture must outlive the returned effects and whatever is
  // drawn from them.
  e.backdrop = image;
  e.style = c.style;
  e.motion = c.motion;
  e.phase = c.phase;
  // A parameter and not a constant because the two tests that call this need different values: the
  // row form's test picks its own to take v through the sky weight's band.
  e.descriptor = descriptor;
  e.shapes = c.shapes;
  e.horizon_offset = 30;
  e.horizon_slope = c.slope;
  e.scroll = 0.3F;
  e.gain = 1.2F;
  e.backdrop_x_offset = 11.25F;
  e.tints = {{{0.05F, 0.02F, 0, 0.9F}, {0, 0.04F, 0.1F, 0.8F}}};
  e.ramp[0] = c.ramp;
  for (uint32_t k = 1; k < 16; ++k) e.ramp[k] = k * 0x0F0A05U;
  return e;
}

// Uses the single-pixel draw() only, for which equality is exact; the tolerance of 1 belongs to
// the row form tested next.
TEST(PlainBackdrop, DrawsWhatThePixelBranchDraws) {
  const BackdropImage wide = test::hashed_backdrop_picture(181, 60);
  const BackdropImage narrow = test::hashed_backdrop_picture(24, 20);
  const PlainCase cases[] = {
      {.name = "panorama code 0, sloped", .code = 0, .slope = 0.12F},
      {.name = "code 1, swirl, aurora",
       .code = 1,
       .motion = 2,
       .slope = 0.02F,
       .style = 3,
       .ramp = 1},
      {.name = "code 1, drift, dusk, steep", .code = 1, .motion = 1, .slope = -0.6F, .style = 2},
      {.name = "wrapping code 2, swirl, night",
       .code = 2,
       .motion = 2,
       .slope = -0.05F,
       .style = 4,
       .ramp = 2},
      {.name = "wrapping code 2, level and still", .code = 2, .style = 3},
      {.name = "flat code 3 in an ellipse, drift",
       .code = 3,
       .motion = 1,
       .slope = 0.3F,
       .shapes = {{{10, 40, 50, 30}, {}}}},
      {.name = "code 1 around two ellipses, swirl at phase 0",
       .code = 1,
       .motion = 2,
       .slope = 0.01F,
       .ramp = 0x00F08C01U,
       .shapes = {{{-20, 30, 15, 10}, {40, 10, 9, 9}}},
       .phase = 0},
  };
  for (const BackdropImage* image : {&wide, &narrow}) {
    for (const PlainCase& c : cases) {
      const EnvironmentEffects e = plain_effects(c, image, {0.02F, 0.03F, -0.4F, c.code});
      constexpr uint32_t kScale = 2, width = 96 * kScale, height = 72 * kScale;
      const std::optional<PlainBackdrop> plain = PlainBackdrop::make(e, width, height, kScale);
      ASSERT_TRUE(plain) << c.name;
      int drawn = 0;
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          const int32_t cls = static_cast<int32_t>((x / 5 + y / 3) % 8);
          uint8_t expected[3] = {1, 2, 3}, actual[3] = {1, 2, 3};
          const bool drew =
              draw_backdrop_pixel(e, logical_pixel(x, y, width, kScale), cls, expected);
          ASSERT_EQ(plain->draw(x, y, cls, actual), drew) << c.name << " at " << x << "," << y;
          drawn += drew;
          for (int k = 0; k < 3; ++k)
            ASSERT_EQ(actual[k], expected[k])
                << c.name << " at " << x << "," << y << " channel " << k;
        }
      }
      EXPECT_GT(drawn, 100) << c.name;
    }
  }
}

// The row form works the sky motion's positions and the aurora's wave factor four columns at a
// time with polynomial sines, or with its waves by parts (the pass's form): on a table of every
// plain code, motion and style, both ends of the phase and an infinite one, the sky weight's band
// (v from above 0.52 to past 0.72 across the frame), picture widths with one-texel and wide seams
// and scales 1 to 3, it draws the pixels the per-pixel branch draws, each channel within 1 of it.
TEST(PlainBackdrop, RowFormWithinOneOfThePixelBranch) {
  const BackdropImage wide = test::hashed_backdrop_picture(181, 60);
  const BackdropImage narrow = test::hashed_backdrop_picture(24, 20);
  // A vector, since the loop below adds five cases to these seven. Style 5 is covered only by that
  // loop.
  std::vector<PlainCase> cases = {
      {.name = "panorama code 0, sloped", .code = 0, .slope = 0.12F},
      {.name = "code 1, swirl, aurora, ramp",
       .code = 1,
       .motion = 2,
       .slope = 0.02F,
       .style = 3,
       .ramp = 1},
      {.name = "code 1, drift, aurora, steep", .code = 1, .motion = 1, .slope = -0.6F, .style = 3},
      {.name = "wrapping code 2, swirl, aurora far on",
       .code = 2,
       .motion = 2,
       .slope = -0.05F,
       .style = 3,
       .ramp = 2,
       .phase = 1e4F},
      {.name = "flat code 3 in an ellipse, swirl at phase 0",
       .code = 3,
       .motion = 2,
       .slope = 0.3F,
       .style = 3,
       .shapes = {{{10, 40, 50, 30}, {}}},
       .phase = 0},
      {.name = "code 1, level and still, aurora", .code = 1, .style = 3},
      {.name = "code 1, swirl, aurora, infinite phase",
       .code = 1,
       .motion = 2,
       .slope = 0.02F,
       .style = 3,
       .phase = std::numeric_limits<float>::infinity()},
  };
  for (uint32_t style = 1; style <= 5; ++style) {
    cases.push_back({.name = "code 1, swirl, style " + std::to_string(style),
                     .code = 1,
                     .motion = 2,
                     .slope = 0.04F,
                     .style = style});
  }
  // The counters start again for each form, so the figures reported at the end belong to one form
  // and are not mixed.
  for (const bool by_parts : {false, true}) {
    int largest = 0;
    int differing = 0;
    int compared = 0;
    for (const uint32_t scale : {1U, 2U, 3U}) {
      for (const BackdropImage* image : {&wide, &narrow}) {
        for (const PlainCase& c : cases) {
          const EnvironmentEffects e = plain_effects(c, image, {0.02F, 0.006F, 0.5F, c.code});
          // 96 x scale is a multiple of four, so the widths 99, 195 and 291 each leave three
          // columns over after the last full group.
          const uint32_t width = 96 * scale + 3, height = 72 * scale;  // a partial column group
          const std::optional<PlainBackdrop> plain =
              PlainBackdrop::make(e, width, height, scale, by_parts);
          ASSERT_TRUE(plain) << c.name;
          PlainBackdrop::RowCache cache;
          std::vector<int32_t> classes(width);
          std::vector<uint8_t> layer_two(width);
          std::vector<uint8_t> row_rgba(size_t{width} * 4), row_drawn(width);
          for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
              layer_two[x] = x % 11 == 3 ? 0 : 1;
              classes[x] = static_cast<int32_t>((x / 5 + y / 3) % 8);
            }
            for (size_t i = 0; i < row_rgba.size(); ++i) row_rgba[i] = static_cast<uint8_t>(i % 4);
            plain->draw_row(y, layer_two.data(), classes.data(), row_rgba.data(), row_drawn.data(),
                            cache);
            for (uint32_t x = 0; x < width; ++x) {
              uint8_t expected[3] = {0, 1, 2};
              const bool drew =
                  layer_two[x] != 0 &&
                  draw_backdrop_pixel(e, logical_pixel(x, y, width, scale), classes[x], expected);
              ASSERT_EQ(row_drawn[x], drew ? 1 : 0) << c.name << " at " << x << "," << y;
              for (int k = 0; k < 3; ++k) {
                // Both bytes are promoted to int before the subtraction, so 3 - 4 gives -1 and
                // then 1, with no wrap to 255.
                const int d = std::abs(row_rgba[x * 4 + k] - expected[k]);
                largest = std::max(largest, d);
                differing += d != 0;
                // Counts channels, not pixels: a drawn pixel adds three.
                compared += drew ? 1 : 0;
                ASSERT_LE(d, 1) << c.name << " scale " << scale << " at " << x << "," << y
                                << " channel " << k << (by_parts ? " by parts" : "");
              }
            }
          }
        }
      }
    }
    const std::string form = by_parts ? "waves by parts" : "lane sines";
    // Kept in the test report for information only; the limit itself was already enforced per
    // channel, and a failed ASSERT returns before this point.
    RecordProperty("largest_difference_" + form, largest);
    RecordProperty("differing_channels_" + form, differing);
    std::printf("plain row form, %s: largest difference %d, %d of %d drawn channels differ\n",
                form.c_str(), largest, differing, compared);
  }
}

TEST(PlainBackdrop, OnlyPlainProjectionsTakeIt) {
  const BackdropImage image = test::hashed_backdrop_picture(64, 32);
  EnvironmentEffects e;
  e.backdrop = &image;
  e.style = 1;
  // Motion and slope are both set, either of which makes SplitBackdrop refuse; the plain form must
  // still accept codes 0 to 3 with them.
  e.motion = 2;
  e.horizon_slope = 0.2F;
  for (const float code : {0.0F, 1.0F, 2.0F, 3.0F}) {
    e.descriptor = {0.02F, 0.03F, 0, code};
    EXPECT_TRUE(PlainBackdrop::make(e, 64, 48, 1)) << code;
  }
  for (const float code : {4.0F, 5.0F, 6.0F, 9.0F, 10.0F, 2.5F}) {
    e.descriptor = {0.02F, 0.03F, 0, code};
    EXPECT_FALSE(PlainBackdrop::make(e, 64, 48, 1)) << code;
  }
  // Puts back an accepted code after the loop of refused ones, so that the refusal below is due to
  // style 0 alone.
  e.descriptor = {0.02F, 0.03F, 0, 1};
  e.style = 0;
  EXPECT_FALSE(PlainBackdrop::make(e, 64, 48, 1));
}

}  // namespace
}  // namespace zorvane::render
