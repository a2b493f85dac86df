#include "render/software/checker_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zorvane::render {
namespace {

// The writer against Framebuffer::fill_checker_row on two copies of one image: every plane,
// byte for byte, for rows of every length up to past four whole words, both phases, clipped
// ends, pairs on and off, and one- and two-colour rows.
TEST(CheckerRows, WritesWhatTheFramebufferRowFillWrites) {
  const struct {
    uint32_t scale;
    bool tags, pairs_plane, coverage;
    uint8_t tag;
  } images[] = {
      {.scale = 1, .tags = true, .pairs_plane = true, .coverage = false, .tag = 0},
      {.scale = 1, .tags = true, .pairs_plane = true, .coverage = true, .tag = kNoTag},
      {.scale = 1, .tags = false, .pairs_plane = false, .coverage = false, .tag = 5},
      {.scale = 3, .tags = true, .pairs_plane = true, .coverage = true, .tag = 0},
  };
  const struct {
    uint8_t even, odd;
    bool pairs;
  } colours[] = {{7, 9, true}, {7, 9, false}, {4, 4, true}, {4, 4, false}};
  for (const auto& image : images) {
    Framebuffer base(40, 6, image.scale);
    base.enable_layer_tags(image.tags);
    base.enable_dither_pairs(image.pairs_plane);
    if (image.coverage) base.begin_write_coverage();
    for (size_t i = 0; i < base.pixels.size(); ++i) {
      base.pixels[i] = static_cast<uint8_t>(i * 13);
      if (image.tags) base.layer_tags[i] = static_cast<uint8_t>(i % 5);
      if (image.pairs_plane) base.dither_pairs[i] = static_cast<uint16_t>(i * 7);
    }
    base.current_tag = image.tag;
    for (const auto& colour : colours) {
      Framebuffer expected = base, actual = base;
      CheckerRows rows(actual, colour.even, colour.odd, colour.pairs);
      int32_t y = -1;
      for (int32_t x0 = -3; x0 < 20; ++x0) {
        for (int32_t length = 0; length < 41; ++length) {
          const int32_t x1 = x0 + length - 1;
          expected.fill_checker_row(x0, x1, y, colour.even, colour.odd, colour.pairs);
          rows.fill(x0, x1, y);
          y = y == 6 ? -1 : y + 1;
        }
      }
      // A row past the right edge, clipped there.
      expected.fill_checker_row(30, 45, 2, colour.even, colour.odd, colour.pairs);
      rows.fill(30, 45, 2);
      const auto where = testing::Message()
                         << "scale " << image.scale << ", colours " << int{colour.even} << "/"
                         << int{colour.odd} << (colour.pairs ? " with pairs" : "");
      EXPECT_EQ(actual.pixels, expected.pixels) << where;
      EXPECT_EQ(actual.layer_tags, expected.layer_tags) << where;
      EXPECT_EQ(actual.dither_pairs, expected.dither_pairs) << where;
      EXPECT_EQ(actual.coverage, expected.coverage) << where;
    }
  }
}

}  // namespace
}  // namespace zorvane::render
