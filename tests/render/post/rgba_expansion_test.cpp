/*
 * Checks how a framebuffer of palette indices becomes RGBA bytes, four per pixel in row order, and
 * how RGBA rows become luma. A pixel takes its palette entry, with the index clamped to the
 * palette's end; from scale 2 on, a dither pair can average in a second entry when the layer tag
 * allows it. Expansion runs either on the calling thread or, for frames above 262,144 pixels,
 * through a RowWorkers pool, and both must give identical bytes. Some tests use hand-written
 * values, others recompute the rule pixel by pixel over pseudo-random frames.
 */
#include "render/post/rgba_expansion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "render/post/palette.h"

namespace zorvane::render {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The channels are picked to expose rounding: 10 + 101 and 31 + 0 are odd sums, so rounding down
// would give 55 and 15 instead of 56 and 16. The alphas differ widely, so a blended alpha would
// show too.
constexpr Rgba8 kFirst{10, 20, 31, 200};
constexpr Rgba8 kSecond{101, 50, 0, 9};

// Entry 0 and those from 3 up stay all zero, so a lookup at a wrong index gives neither colour.
std::array<Rgba8, 256> two_colour_palette() {
  std::array<Rgba8, 256> palette{};
  palette[1] = kFirst;
  palette[2] = kSecond;
  return palette;
}

std::vector<uint8_t> bytes(const Rgba8& c) {
  return {c.r, c.g, c.b, c.a};
}

// Copies the four bytes of pixel i. The buffer must hold at least 4 * i + 4 bytes, as nothing here
// checks the range.
std::vector<uint8_t> pixel(const std::vector<uint8_t>& rgba, size_t i) {
  return {rgba.begin() + 4 * i, rgba.begin() + 4 * i + 4};
}

TEST(RgbaExpansion, IndicesPastTheEndReadTheLastEntry) {
  Framebuffer frame(3, 1, 1);
  // With 16 entries, 15 is the last valid index and 200 lies far past it; both must read entry 15,
  // while 3 is looked up unchanged.
  frame.pixels = {200, 15, 3};
  std::vector<uint8_t> rgba;
  expand_rgba(frame, rgba);
  ASSERT_EQ(rgba.size(), 12u);
  EXPECT_EQ(pixel(rgba, 0), bytes(kPreviewPalette[15]));
  EXPECT_EQ(pixel(rgba, 1), bytes(kPreviewPalette[15]));
  EXPECT_EQ(pixel(rgba, 2), bytes(kPreviewPalette[3]));
}

TEST(RgbaExpansion, DitherPairs) {
  // (10 + 101 + 1) >> 1 = 56, (20 + 50 + 1) >> 1 = 35, (31 + 0 + 1) >> 1 = 16; alpha stays.
  const std::vector<uint8_t> blended = {56, 35, 16, 200};
  const struct {
    const char* name;
    uint32_t scale;
    bool tags;
    // The defaults describe a pixel that may blend: tag 0 and a pair naming entry 2 with the pair
    // bit set. A case overrides just what it wants to vary.
    uint8_t tag = 0;
    uint16_t pair = kDitherPair | 2;
    std::vector<uint8_t> expected;
  } cases[] = {
      {.name = "scale 1 ignores pairs", .scale = 1, .tags = false, .expected = bytes(kFirst)},
      {.name = "scale 2, tags off", .scale = 2, .tags = false, .expected = blended},
      {.name = "scale 2, model tag", .scale = 2, .tags = true, .tag = 0, .expected = blended},
      {.name = "scale 2, overlay tag",
       .scale = 2,
       .tags = true,
       .tag = 1,
       .expected = bytes(kFirst)},
      {.name = "scale 2, textured tag",
       .scale = 2,
       .tags = true,
       .tag = 4,
       .expected = bytes(kFirst)},
      {.name = "entry without the pair bit",
       .scale = 2,
       .tags = false,
       .pair = 2,
       .expected = bytes(kFirst)},
      {.name = "scale 3", .scale = 3, .tags = false, .expected = blended},
  };
  const std::array<Rgba8, 256> palette = two_colour_palette();
  for (const auto& c : cases) {
    Framebuffer frame(1, 1, c.scale);
    std::fill(frame.pixels.begin(), frame.pixels.end(), 1);
    // Each plane is enabled before it is filled, because std::fill writes only the elements that
    // exist at that moment.
    frame.enable_dither_pairs(true);
    std::fill(frame.dither_pairs.begin(), frame.dither_pairs.end(), c.pair);
    frame.enable_layer_tags(c.tags);
    if (c.tags) std::fill(frame.layer_tags.begin(), frame.layer_tags.end(), c.tag);
    std::vector<uint8_t> rgba;
    expand_rgba(frame, rgba, palette);
    EXPECT_EQ(pixel(rgba, 0), c.expected) << c.name;
  }
}

// Every pair of colour indices of a palette with the extreme channel values, each blended on its
// own pixel: channel by channel (a + b + 1) >> 1, alpha the first's, and only where the pair bit
// is set.
TEST(RgbaExpansion, EveryColourPairBlendsChannelByChannel) {
  std::array<Rgba8, 256> palette{};
  // The fixed seed makes the palette the same on each run, so a failing pair can be reproduced.
  std::mt19937 random(8);
  for (size_t k = 0; k < palette.size(); ++k) {
    // About a quarter of the channels are 0 and a quarter 255, with the rest drawn from the
    // generator. The extremes matter because 255 + 255 + 1 = 511 no longer fits in eight bits.
    const auto channel = [&] {
      const uint32_t pick = random() % 4;
      return static_cast<uint8_t>(pick == 0 ? 0 : pick == 1 ? 255 : random());
    };
    palette[k] = {channel(), channel(), channel(), channel()};
  }
  Framebuffer frame(128, 128, 2);  // 65,536 pixels: one per (first, second) pair
  frame.enable_dither_pairs(true);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    // The pixel number itself encodes the pair: the high byte is the first index and the low byte
    // the second. Pixel 0x1234 therefore shows entry 0x12 with partner 0x34.
    frame.pixels[i] = static_cast<uint8_t>(i >> 8);
    // Every third pixel lacks the pair bit but still carries a second index, which must then have
    // no effect. As 256 is not a multiple of 3, the plain pixels fall on different second indices
    // from one first index to the next.
    frame.dither_pairs[i] = static_cast<uint16_t>((i % 3 != 0 ? kDitherPair : 0) | (i & 0xFF));
  }
  std::vector<uint8_t> rgba;
  expand_rgba(frame, rgba, palette);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const Rgba8& a = palette[i >> 8];
    const Rgba8& b = palette[i & 0xFF];
    // The sum is computed as int, so it cannot wrap before the shift: 255 and 255 give 511 >> 1 =
    // 255.
    const auto half = [](uint8_t x, uint8_t y) { return static_cast<uint8_t>((x + y + 1) >> 1); };
    const std::vector<uint8_t> expected =
        i % 3 != 0 ? std::vector<uint8_t>{half(a.r, b.r), half(a.g, b.g), half(a.b, b.b), a.a}
                   : bytes(a);
    // ASSERT stops at the first wrong pixel, where EXPECT could print up to 65,536 failures.
    ASSERT_EQ(pixel(rgba, i), expected) << "first " << (i >> 8) << ", second " << (i & 0xFF);
  }
}

TEST(RgbaExpansion, SecondColourIsClampedToTheSmallPalette) {
  Framebuffer frame(1, 1, 2);
  frame.enable_dither_pairs(true);
  // The low byte of 255 is past the 16-entry preview palette, so the second lookup needs the same
  // clamp as the first. The average is (0 + 255 + 1) >> 1 = 128.
  std::fill(frame.dither_pairs.begin(), frame.dither_pairs.end(), kDitherPair | 0xFF);
  std::vector<uint8_t> rgba;
  expand_rgba(frame, rgba);
  // Black (entry 0) with white (the clamped 255 reads entry 15).
  EXPECT_EQ(pixel(rgba, 0), (std::vector<uint8_t>{128, 128, 128, 255}));
}

TEST(RgbaExpansion, EmptyPaletteThrowsAndLeavesTheOutput) {
  // 360,000 pixels is above the pooling limit, so a valid palette would have brought in the
  // workers. The zero worker count at the end shows that the palette is checked before the pool
  // starts, and the three old bytes show that it is checked before the output is resized.
  const Framebuffer frame(600, 600, 1);
  RowWorkers workers;
  std::vector<uint8_t> rgba = {1, 2, 3};
  EXPECT_THAT([&] { expand_rgba(frame, rgba, {}); },
              ThrowsMessage<std::invalid_argument>(StrEq("framebuffer palette is empty")));
  EXPECT_THAT([&] { expand_rgba(frame, rgba, {}, workers); },
              ThrowsMessage<std::invalid_argument>(StrEq("framebuffer palette is empty")));
  EXPECT_THAT(rgba, ElementsAre(1, 2, 3));
  EXPECT_EQ(workers.worker_count(), 0u);
}

// A frame of arbitrary indices, tags and dither pairs.
Framebuffer noisy_frame(uint32_t width, uint32_t height, uint32_t scale) {
  Framebuffer frame(width, height, scale);
  frame.enable_layer_tags(true);
  frame.enable_dither_pairs(true);
  // The seed comes from the size alone, so a given width and height always produce the same noise.
  std::mt19937 random(width * 31 + height);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = static_cast<uint8_t>(random());
    // Tags 0, 1 and 2 are mixed because only tag 0 lets a pair blend; the frame thus holds pixels
    // that must ignore their pair.
    frame.layer_tags[i] = static_cast<uint8_t>(random() % 3);
    frame.dither_pairs[i] = static_cast<uint16_t>(random() & 0x1FF);
  }
  return frame;
}

TEST(RgbaExpansion, PoolGivesTheSameBytesAndIsUsedOnlyAboveTheLimit) {
  // The limit is tested from both sides: 262,144 pixels stay on the caller and 262,145 go to the
  // pool. It counts scaled pixels, so 257 x 256 at scale 2 is 514 x 512 = 263,168.
  const struct {
    uint32_t width, height, scale;
    bool pooled;
  } cases[] = {
      {.width = 512, .height = 512, .scale = 1, .pooled = false},  // 262,144 pixels
      {.width = 5, .height = 52429, .scale = 1, .pooled = true},   // 262,145 pixels
      {.width = 256, .height = 256, .scale = 2, .pooled = false},  // 262,144 with pairs
      {.width = 257, .height = 256, .scale = 2, .pooled = true},
  };
  std::array<Rgba8, 256> palette;
  // The red channel equals the index, so no two entries are alike and a wrong lookup cannot go
  // unnoticed.
  for (size_t k = 0; k < palette.size(); ++k) {
    palette[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k * 7), static_cast<uint8_t>(~k),
                  static_cast<uint8_t>(k ^ 0x5A)};
  }
  for (const auto& c : cases) {
    const Framebuffer frame = noisy_frame(c.width, c.height, c.scale);
    std::vector<uint8_t> serial;
    expand_rgba(frame, serial, palette);
    RowWorkers lazy;  // starts only when a frame is handed to it
    // The two leftover bytes check that expansion replaces old contents and sets the size itself,
    // rather than appending.
    std::vector<uint8_t> parallel = {9, 9};
    expand_rgba(frame, parallel, palette, lazy);
    EXPECT_EQ(lazy.worker_count() != 0, c.pooled) << c.width << " x " << c.height;
    ASSERT_EQ(parallel.size(), frame.pixels.size() * 4);
    EXPECT_TRUE(parallel == serial) << c.width << " x " << c.height;
    // The small palette goes through the same clamped lookup on both roads.
    expand_rgba(frame, serial, preview_palette());
    expand_rgba(frame, parallel, preview_palette(), lazy);
    EXPECT_TRUE(parallel == serial) << c.width << " x " << c.height << " preview";
  }
}

// Large frames take the streamed road: every pixel, including those of rows that start off a
// 16-byte boundary and the last few of a chunk, against the rule worked out pixel by pixel. Small
// frames (groups of four and a tail) go through ordinary stores.
TEST(RgbaExpansion, LargeFramesFollowThePixelRuleOnBothRoads) {
  // A row of 5 pixels takes 20 bytes, so the second row starts 4 bytes past a 16-byte boundary.
  // The last two frames, 924 and 48 pixels, stay below the pooling limit.
  const struct {
    uint32_t width, height, scale;
  } cases[] = {{5, 52429, 1}, {257, 256, 2}, {33, 7, 2}, {3, 1, 4}};
  std::array<Rgba8, 256> palette;
  for (size_t k = 0; k < palette.size(); ++k) {
    palette[k] = {static_cast<uint8_t>(k * 3), static_cast<uint8_t>(k * 5),
                  static_cast<uint8_t>(~k), static_cast<uint8_t>(k ^ 0xA5)};
  }
  for (const auto& c : cases) {
    const Framebuffer frame = noisy_frame(c.width, c.height, c.scale);
    std::vector<uint8_t> expected(frame.pixels.size() * 4);
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
      const Rgba8 first = palette[frame.pixels[i]];
      const uint16_t pair = frame.dither_pairs[i];
      // All three conditions must hold for a blend: scale 2 or more, the pair bit, and layer tag
      // 0. The planes can be read even at scale 1 because noisy_frame enables them for every
      // scale.
      const bool blend = c.scale >= 2 && (pair & kDitherPair) != 0 && frame.layer_tags[i] == 0;
      const Rgba8 second = palette[pair & 0xFF];
      const auto mix = [&](uint8_t a, uint8_t b) {
        return blend ? static_cast<uint8_t>((a + b + 1) / 2) : a;
      };
      expected[4 * i] = mix(first.r, second.r);
      expected[4 * i + 1] = mix(first.g, second.g);
      expected[4 * i + 2] = mix(first.b, second.b);
      expected[4 * i + 3] = first.a;
    }
    std::vector<uint8_t> serial;
    expand_rgba(frame, serial, palette);
    EXPECT_TRUE(serial == expected) << c.width << " x " << c.height;
    RowWorkers workers;
    // An explicit count makes large frames split even on a machine whose automatic count would be
    // 1.
    workers.set_worker_count(3);
    std::vector<uint8_t> pooled;
    expand_rgba(frame, pooled, palette, workers);
    EXPECT_TRUE(pooled == expected) << c.width << " x " << c.height << " pooled";
  }
}

// The expected values fit weights of 77, 150 and 29 over 256, rounded down: red gives 77 x 255 /
// 256 = 76, green 149 and blue 28. The weights add up to 256, so white stays 255 and grey 1 stays
// 1.
TEST(RgbaExpansion, LumaRows) {
  const std::vector<uint8_t> rgba = {
      255, 255, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0,  // row 0: white, green, blue
      255, 0,   0,   0, 0, 0,   0, 0, 1, 1, 1,   0,  // row 1: red, black, dark grey
  };
  // 0xFFFF is beyond any 8-bit luma, so it marks entries not yet written. The row range excludes
  // its end: rows 0 to 1 fill just the first three entries, and the second call adds row 1 at its
  // own place without touching row 0.
  std::vector<uint16_t> luma(6, 0xFFFF);
  luma_rows(rgba, 3, 0, 1, luma);
  EXPECT_THAT(luma, ElementsAre(255, 149, 28, 0xFFFF, 0xFFFF, 0xFFFF));
  luma_rows(rgba, 3, 1, 2, luma);
  EXPECT_THAT(luma, ElementsAre(255, 149, 28, 76, 0, 1));
  std::vector<uint16_t> untouched(6, 7);
  // With width 0 there is nothing to convert, even though the range names two rows.
  luma_rows(rgba, 0, 0, 2, untouched);
  EXPECT_THAT(untouched, ::testing::Each(7));
}

}  // namespace
}  // namespace zorvane::render
