/*
 * Checks a command list from intake to binning: rectangles are filtered as they are added, texel
 * bytes go into one shared buffer, and command indices are sorted into bins 64 pixels wide and one
 * row high. Bins are numbered row by row, and each bin's slice of the index array lies between two
 * neighbouring offsets. The hand-written cases pin exact offsets, while the random ones compare
 * each bin with a brute-force overlap test. Binning has to run after the last command is in, since
 * the bins hold positions in the command array.
 */
#include "render/software/raster_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace zorvane::render {
namespace {

// Sets the edges alone and leaves the other fields at their defaults. Right and bottom are
// exclusive, so rect(0, 0, 1, 1) covers one pixel.
RasterCommand rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  RasterCommand c;
  c.left = left, c.top = top, c.right = right, c.bottom = bottom;
  return c;
}

// Edges are half-open, so a rectangle ending at 0 or starting at the frame's width or height
// touches no pixel. With width 10, left = 10 is already outside, as the last column is 9.
TEST(RasterCommands, AddDropsEmptyAndOutsideRectangles) {
  struct Case {
    const char* name;
    RasterCommand command;
    bool kept = false;
  } cases[] = {
      {.name = "inside", .command = rect(0, 0, 1, 1), .kept = true},
      {.name = "overlapping every edge", .command = rect(-5, -5, 50, 50), .kept = true},
      {.name = "empty width", .command = rect(5, 0, 5, 1)},
      {.name = "reversed", .command = rect(6, 0, 5, 1)},
      {.name = "empty height", .command = rect(0, 3, 1, 3)},
      {.name = "right 0", .command = rect(-4, 0, 0, 1)},
      {.name = "bottom 0", .command = rect(0, -4, 1, 0)},
      {.name = "left at width", .command = rect(10, 0, 12, 1)},
      {.name = "top at height", .command = rect(0, 8, 1, 9)},
  };
  for (const Case& c : cases) {
    RasterCommands list(10, 8);
    list.add(c.command);
    EXPECT_EQ(list.commands.size(), c.kept ? 1U : 0U) << c.name;
  }
}

// Sharing has to depend on the bytes and not just on the address of the vector. The earlier copy
// must also stay as it was, because commands already recorded refer to it by offset.
TEST(RasterCommands, StoredTexelsAreSharedUntilTheBytesChange) {
  RasterCommands list(4, 4);
  std::vector<uint8_t> texture = {1, 2, 3};
  const uint32_t first = list.store_texels(texture);
  EXPECT_EQ(list.store_texels(texture), first);
  EXPECT_EQ(list.texels.size(), 3U);
  // The same storage now holds another texture: it must get its own copy.
  texture[1] = 9;
  const uint32_t second = list.store_texels(texture);
  EXPECT_NE(second, first);
  EXPECT_EQ(list.texels[second + 1], 9);
  EXPECT_EQ(list.texels[first + 1], 2);
}

TEST(RasterCommands, AppendedTexelsStartOnTheAlignment) {
  RasterCommands list(4, 4);
  const std::vector<uint8_t> one = {7};
  list.append_texels(one);
  // The first byte took offset 0, so the next free offset is 1 and is rounded up to 4. Three
  // padding bytes plus the new one bring the size to 5.
  EXPECT_EQ(list.append_texels(one, 4), 4U);
  EXPECT_EQ(list.texels.size(), 5U);
}

TEST(RasterCommandsBins, AnEmptyListHasOnlyZeroOffsets) {
  RasterCommands list(130, 3);
  list.bin_rows();
  // 130 columns need three tiles (64 + 64 + 2), which over 3 rows makes 9 bins. The extra entry
  // closes the last bin.
  EXPECT_EQ(list.bin_offsets, std::vector<uint32_t>(3 * 3 + 1, 0));
  EXPECT_TRUE(list.bin_commands.empty());
}

TEST(RasterCommandsBins, ACommandPastTheRightEdgeReachesOnlyTheLastTile) {
  RasterCommands list(100, 2);
  // Column 60 lies in tile 0, and the right edge has to be cut from 500 to 100. Uncut, it would
  // reach tile 7 and run on into bins of other rows or past the end.
  list.add(rect(60, 1, 500, 2));
  list.bin_rows();
  // Two tiles per row: the command is in bins 2 and 3 (row 1), nowhere else.
  EXPECT_EQ(list.bin_offsets, (std::vector<uint32_t>{0, 0, 0, 1, 2}));
  EXPECT_EQ(list.bin_commands, (std::vector<uint32_t>{0, 0}));
}

// Checks every invariant of the bins against a plain overlap test per bin.
void expect_sound_bins(const RasterCommands& list, const char* name) {
  const uint32_t tiles = list.tiles_per_row();
  const size_t bins = size_t{tiles} * list.height;
  // The loop below indexes by bin, so a wrong size has to end the helper here. ASSERT returns from
  // this helper only, and the calling test goes on.
  ASSERT_EQ(list.bin_offsets.size(), bins + 1) << name;
  EXPECT_EQ(list.bin_offsets.front(), 0U) << name;
  EXPECT_EQ(list.bin_offsets.back(), list.bin_commands.size()) << name;
  for (size_t b = 0; b < bins; ++b) {
    ASSERT_LE(list.bin_offsets[b], list.bin_offsets[b + 1]) << name << " bin " << b;
    // Once binning is done, a bin's cursor must stand at the bin's end, which shows that its slice
    // was filled completely.
    EXPECT_EQ(list.bin_cursor[b], list.bin_offsets[b + 1]) << name << " bin " << b;
    std::vector<uint32_t> expected;
    // Undoes the bin numbering. At width 150 there are 3 tiles per row, so bin 7 is row 2, tile 1,
    // columns 64 to 127; tile 2 stops at 150 instead of 192.
    const int64_t y = static_cast<int64_t>(b / tiles);
    const int64_t tile_left = static_cast<int64_t>(b % tiles) * 64;
    const int64_t tile_right = std::min<int64_t>(tile_left + 64, list.width);
    for (uint32_t i = 0; i < list.commands.size(); ++i) {
      const RasterCommand& c = list.commands[i];
      // The final left < right test matters for commands that bypassed add: left 50 and right 20
      // would otherwise pass as touching tile 0. Reversed rows need no such test, since no y
      // satisfies top <= y < bottom.
      if (c.top <= y && y < c.bottom && c.left < tile_right && tile_left < c.right &&
          c.left < c.right) {
        expected.push_back(i);
      }
    }
    const std::vector<uint32_t> actual(list.bin_commands.begin() + list.bin_offsets[b],
                                       list.bin_commands.begin() + list.bin_offsets[b + 1]);
    // The expected indices were gathered in ascending order, so this also proves that a bin keeps
    // the order in which commands were added.
    EXPECT_EQ(actual, expected) << name << " bin " << b;
  }
}

TEST(RasterCommandsBins, RandomListsKeepEveryInvariant) {
  struct Case {
    const char* name;
    uint32_t width = 0;
    uint32_t height = 0;
    bool through_add = true;
  } cases[] = {
      {.name = "one tile", .width = 40, .height = 6},
      {.name = "partial last tile", .width = 150, .height = 7},
      {.name = "whole tiles", .width = 256, .height = 4},
      {.name = "hand-built list with outside commands",
       .width = 150,
       .height = 5,
       .through_add = false},
  };
  // The fixed seed keeps the generator's sequence the same from run to run.
  std::mt19937 random(25);
  for (const Case& c : cases) {
    for (int round = 0; round < 20; ++round) {
      RasterCommands list(c.width, c.height);
      const int count = static_cast<int>(random() % 40);
      const auto coordinate = [&](uint32_t size) {
        // Gives values from -100 to size + 99, so a width of 40 yields -100 to 139. Edges are
        // drawn independently, which also produces reversed and fully outside rectangles.
        return static_cast<int32_t>(random() % (size + 200)) - 100;
      };
      for (int i = 0; i < count; ++i) {
        const RasterCommand command = rect(coordinate(c.width), coordinate(c.height),
                                           coordinate(c.width), coordinate(c.height));
        if (c.through_add) {
          list.add(command);
        } else {
          // Skips the filter in add, so binning itself has to cope with empty, reversed and
          // outside commands.
          list.commands.push_back(command);
        }
      }
      list.bin_rows();
      expect_sound_bins(list, c.name);
      // Counts or indices left over from the first pass would show up here as wrong offsets or
      // repeated commands.
      list.bin_rows();  // rebuilding gives the same bins
      expect_sound_bins(list, c.name);
    }
  }
}

}  // namespace
}  // namespace zorvane::render
