// SMAA's lookup tables as the build computed and embedded them: their checksums are pinned (a
// change of the generator shows here first), and the geometry they encode holds.
#include "render/gpu/effects/smaa_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "assets/crc32.h"

namespace zorvane::render {
namespace {

uint8_t area_byte(uint32_t x, uint32_t y, uint32_t channel) {
  return smaa_tables::area()[(size_t{y} * smaa_tables::kAreaWidth + x) * 2 + channel];
}

TEST(SmaaTables, TheEmbeddedTablesArePinned) {
  ASSERT_EQ(smaa_tables::area().size(), smaa_tables::kAreaBytes);
  ASSERT_EQ(smaa_tables::search().size(), smaa_tables::kSearchBytes);
  EXPECT_EQ(assets::crc32(smaa_tables::area()), 0x33F9A959U);
  EXPECT_EQ(assets::crc32(smaa_tables::search()), 0x77423453U);
}

TEST(SmaaTables, OrthogonalAreasMirrorAndNeedACrossingEdge) {
  // A line seen from its other end: the crossing codes and the distances swap places, so the
  // first sub-table's orthogonal block is symmetric about its diagonal.
  for (uint32_t y = 0; y < 80; ++y) {
    for (uint32_t x = 0; x < 80; ++x) {
      for (uint32_t c = 0; c < 2; ++c) {
        ASSERT_EQ(area_byte(x, y, c), area_byte(y, x, c)) << x << "," << y << " channel " << c;
      }
    }
  }
  // Without crossing edges at either end (the top-left 16 x 16 block of every sub-table) the
  // line is the edge itself: nothing blends.
  for (uint32_t sub = 0; sub < 7; ++sub) {
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(area_byte(x, sub * 80 + y, 0) + area_byte(x, sub * 80 + y, 1), 0);
      }
    }
  }
}

TEST(SmaaTables, DiagonalSubTablesEndAfterFiveAndSearchLengthsAreWholePixels) {
  for (uint32_t y = 5 * 80; y < smaa_tables::kAreaHeight; ++y) {
    for (uint32_t x = 80; x < smaa_tables::kAreaWidth; ++x) {
      ASSERT_EQ(area_byte(x, y, 0) + area_byte(x, y, 1), 0) << x << "," << y;
    }
  }
  EXPECT_GT(*std::max_element(smaa_tables::area().begin(), smaa_tables::area().end()), 0);
  const std::set<uint8_t> lengths(smaa_tables::search().begin(), smaa_tables::search().end());
  EXPECT_EQ(lengths, (std::set<uint8_t>{0, 127, 254}));
}

}  // namespace
}  // namespace zorvane::render
