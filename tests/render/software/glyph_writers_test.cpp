/*
 * Tests the two glyph writers, which draw one-bit glyphs in a single colour at a chosen size.
 * Diagonal glyphs serve as input because each source row then has its own column, so a drawn pixel
 * tells which row it came from. The same calls are made with and without a recorder, and replaying
 * the recorded commands has to give the directly drawn image.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/software/raster_commands.h"
#include "render/software/raster_replay.h"

namespace zorvane::render {
namespace {

using Pixels = std::vector<std::pair<int, int>>;

// Lists stored pixels from top to bottom and left to right, the order the expectations rely on.
// Index 0 counts as unset, so a glyph must be drawn in another colour to be seen.
Pixels set_pixels(const Framebuffer& f) {
  Pixels pixels;
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      if (f.pixels[y * f.width + x] != 0) pixels.emplace_back(x, y);
    }
  }
  return pixels;
}

// Twelve rows, row r with only column r set.
std::array<uint8_t, 24> diagonal12() {
  std::array<uint8_t, 24> bytes{};
  for (int r = 0; r < 12; ++r) {
    // Bit 15 is the leftmost column and the low byte is stored first: row 0 is 0x8000, stored as
    // 00 80, and row 9 is 0x0040, stored as 40 00.
    const auto word = static_cast<uint16_t>(0x8000U >> r);
    bytes[2 * r] = word & 0xFF;
    bytes[2 * r + 1] = word >> 8;
  }
  return bytes;
}

constexpr std::array<uint8_t, 8> kDiagonal8 = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

TEST(GlyphWriters, Glyph12SquashesTwelveRowsEvenly) {
  Framebuffer target(32, 32, 1);
  // The expected rows fit i * 11 / 7 rounded down: i = 5 gives 55 / 7 = 7 and i = 7 gives 11, so
  // the first and last source rows both survive.
  target.glyph12(2, 3, 16, diagonal12(), 7, 8);
  // Rows 0, 1, 3, 4, 6, 7, 9, 11 of the source.
  EXPECT_THAT(set_pixels(target),
              ::testing::ElementsAre(std::pair{2, 3}, std::pair{3, 4}, std::pair{5, 5},
                                     std::pair{6, 6}, std::pair{8, 7}, std::pair{9, 8},
                                     std::pair{11, 9}, std::pair{13, 10}));
  Framebuffer narrow(32, 32, 1);
  narrow.glyph12(0, 0, 3, diagonal12(), 7, 12);  // only three columns of it
  EXPECT_EQ(set_pixels(narrow).size(), 3U);
}

TEST(GlyphWriters, Glyph8StretchesToTwelve) {
  Framebuffer target(32, 32, 1);
  target.glyph8(0, 0, kDiagonal8, 9, 12);
  // Destination (j, i) shows source (8 j / 12, 8 i / 12): a stepped diagonal of 20 pixels.
  const Pixels pixels = set_pixels(target);
  // Source cells widen in turn to 2, 1, 2, 1, 2, 1, 2, 1 pixels, and each set cell becomes a
  // square: 4 * 4 + 4 * 1 = 20.
  EXPECT_EQ(pixels.size(), 20U);
  EXPECT_THAT(pixels, ::testing::Contains(std::pair{11, 11}));
  EXPECT_THAT(pixels, ::testing::Contains(std::pair{1, 0}));
  EXPECT_EQ(target.pixels[0], 9);
}

TEST(GlyphWriters, IgnoreWrongSpansAndSizes) {
  Framebuffer target(32, 32, 1);
  RasterCommands commands(32, 32);
  const std::array<uint8_t, 23> short12{};
  const std::array<uint8_t, 7> short8{};
  // The cast gives both list elements one type, without which the loop's initialiser list cannot
  // be deduced.
  for (RasterCommands* recorder : {static_cast<RasterCommands*>(nullptr), &commands}) {
    target.recorder = recorder;
    // The accepted widths lie within 1 to 16, so 0 and 17 are tried here; then come data one byte
    // short, a height of 1 and a glyph8 size of 10.
    target.glyph12(0, 0, 0, diagonal12(), 1, 12);
    target.glyph12(0, 0, 17, diagonal12(), 1, 12);
    target.glyph12(0, 0, 8, short12, 1, 12);
    target.glyph12(0, 0, 8, diagonal12(), 1, 1);
    target.glyph8(0, 0, short8, 1, 8);
    target.glyph8(0, 0, kDiagonal8, 1, 10);
  }
  EXPECT_TRUE(set_pixels(target).empty());
  EXPECT_TRUE(commands.commands.empty());
}

TEST(GlyphWriters, RecordOneCommandEachThatReplaysAsDrawn) {
  struct Case {
    const char* name;
    uint8_t current_tag;
    uint32_t command_tag;
  };
  for (const Case c : {Case{"untagged", kNoTag, 1}, Case{"dust", 3, 3}}) {
    SCOPED_TRACE(c.name);
    Framebuffer direct(40, 30, 3), recorded(40, 30, 3);
    direct.current_tag = recorded.current_tag = c.current_tag;
    RasterCommands commands(recorded.width, recorded.height);
    recorded.recorder = &commands;
    for (Framebuffer* target : {&direct, &recorded}) {
      target->glyph12(2, 3, 10, diagonal12(), 7, 9);
      target->glyph8(20, 4, kDiagonal8, 8, 12);
    }
    recorded.recorder = nullptr;
    ASSERT_EQ(commands.commands.size(), 2U);
    const RasterCommand& g16 = commands.commands[0];
    EXPECT_EQ(g16.kind(), RasterKind::kGlyph16);
    // Scaled by 3 with exclusive ends: right is (2 + 10) * 3 = 36 and bottom is (3 + 9) * 3 = 36.
    EXPECT_EQ((std::array{g16.left, g16.top, g16.right, g16.bottom}), (std::array{6, 9, 36, 36}));
    // u and v repeat the scaled origin, du is the scale and dv the unscaled height.
    EXPECT_EQ((std::array{g16.u, g16.v, g16.du, g16.dv}), (std::array{6, 9, 3, 9}));
    EXPECT_EQ(g16.even, 7U);
    EXPECT_EQ(g16.odd, 0U);
    EXPECT_EQ(g16.tag, c.command_tag);
    const RasterCommand& g8 = commands.commands[1];
    EXPECT_EQ(g8.kind(), RasterKind::kGlyph8);
    EXPECT_EQ((std::array{g8.left, g8.top, g8.right, g8.bottom}), (std::array{60, 12, 96, 48}));
    EXPECT_EQ((std::array{g8.du, g8.dv}), (std::array{3, 12}));
    // The first glyph's 24 bytes come before this one's in the data the commands share.
    EXPECT_EQ(g8.texture_offset, 24U);
    Framebuffer replayed(40, 30, 3);
    replayed.current_tag = c.current_tag;
    replay_raster_commands(commands, replayed, nullptr, true);
    EXPECT_EQ(direct.pixels, replayed.pixels);
  }
}

}  // namespace
}  // namespace zorvane::render
