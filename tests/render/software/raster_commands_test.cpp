#include "render/software/raster_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zorvane::render {
namespace {

RasterCommand rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  RasterCommand c;
  c.left = left, c.top = top, c.right = right, c.bottom = bottom;
  return c;
}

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
  EXPECT_EQ(list.append_texels(one, 4), 4U);
  EXPECT_EQ(list.texels.size(), 5U);
}

}  // namespace
}  // namespace zorvane::render
