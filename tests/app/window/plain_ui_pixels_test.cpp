/*
 * Checks a cache that expands palette indices into RGBA bytes and whose update tells whether it
 * had to rebuild them. The tests pin down the expansion, the inputs that count as a change, and
 * the refusal of sizes that do not fit the index count. Where one cache takes several updates,
 * each answer depends on the one before.
 */
#include "app/window/plain_ui_pixels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace zorvane::app {
namespace {

using render::Rgba8;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(PlainUiPixels, ExpandsThroughThePaletteWithOpaqueAlpha) {
  PlainUiPixels cache;
  const std::vector<uint8_t> indices{0, 1, 2, 1};
  const std::vector<Rgba8> palette{{10, 20, 30, 0}, {40, 50, 60, 7}};
  EXPECT_TRUE(cache.update(2, 2, indices, palette));
  // Index 2 lies past the palette: opaque black.
  EXPECT_THAT(cache.rgba(),
              ElementsAre(10, 20, 30, 255, 40, 50, 60, 255, 0, 0, 0, 255, 40, 50, 60, 255));
}

TEST(PlainUiPixels, SameFrameAndColoursAreNotRebuilt) {
  PlainUiPixels cache;
  std::vector<uint8_t> indices(16, 1);
  std::vector<Rgba8> palette(256, Rgba8{1, 2, 3, 255});
  ASSERT_TRUE(cache.update(4, 4, indices, palette));
  EXPECT_FALSE(cache.update(4, 4, indices, palette));
  // Alpha is not part of the picture: a different alpha is the same colour.
  palette[1].a = 9;
  EXPECT_FALSE(cache.update(4, 4, indices, palette));
  palette[1].g = 99;
  EXPECT_TRUE(cache.update(4, 4, indices, palette));
  indices[5] = 0;
  EXPECT_TRUE(cache.update(4, 4, indices, palette));
  // Both shapes hold 16 indices, so only the width and height tell this frame from the last one.
  EXPECT_TRUE(cache.update(8, 2, indices, palette));
  cache.invalidate();
  EXPECT_TRUE(cache.update(8, 2, indices, palette));
}

TEST(PlainUiPixels, WrongExtentIsRefusedAndKeepsTheCache) {
  PlainUiPixels cache;
  const std::vector<uint8_t> indices(6, 0);
  const std::vector<Rgba8> palette{{5, 5, 5, 255}};
  ASSERT_TRUE(cache.update(3, 2, indices, palette));
  const auto mismatch =
      ThrowsMessage<std::invalid_argument>(StrEq("Plain UI pixel extent mismatch"));
  EXPECT_THAT([&] { cache.update(4, 2, indices, palette); }, mismatch);
  EXPECT_THAT([&] { cache.update(0, 2, indices, palette); }, mismatch);
  // Here the count does match, 6 x 0 = 0 indices, so a zero side has to be refused on its own
  // account.
  EXPECT_THAT([&] { cache.update(6, 0, std::vector<uint8_t>{}, palette); }, mismatch);
  EXPECT_TRUE(cache.valid());
  EXPECT_EQ(cache.width(), 3u);
  // False after three refusals: a throwing update must leave the held size, indices and colours as
  // they were.
  EXPECT_FALSE(cache.update(3, 2, indices, palette));
}

}  // namespace
}  // namespace zorvane::app
