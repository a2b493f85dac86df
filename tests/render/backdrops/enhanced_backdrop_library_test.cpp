/*
 * Tests the library that fetches backdrop pictures by index, decodes them on first use and keeps
 * them. A fake provider serves tiny BMP files under ids 200 to 237, index plus 200, and counts the
 * lookups, which shows when the library reads a resource again. The tests cover stable addresses,
 * the zenith fade chosen by the asset table, and recovery after a failed decode.
 */
#include "render/backdrops/enhanced_backdrop_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "tests/render/backdrops/test_bmp.h"

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Small stand-in pictures by resource id, counting every lookup.
class FakeResources {
 public:
  // The negative height stores the rows top-down, matching the order of the triples.
  FakeResources() {
    // Two columns, two rows: red 0 and 100 on top, so the zenith row becomes red 50.
    const std::vector<uint8_t> rgb = {0, 0, 0, 100, 0, 0, 20, 0, 0, 60, 0, 0};
    for (int id = 200; id <= 237; ++id)
      files_[id] = Bmp{.width = 2, .height = -2, .rgb = rgb}.bytes();
  }

  // The callback holds a pointer to this object and returns a view into its map, so the fake must
  // outlive the library that uses it.
  EnhancedBackdropLibrary::ResourceBytes provider() {
    return [this](int id) {
      ++lookups_[id];
      return std::span<const uint8_t>(files_[id]);
    };
  }

  std::map<int, std::vector<uint8_t>> files_;
  std::map<int, int> lookups_;
};

uint32_t red(const BackdropImage& image, size_t i) {
  return image.pixels[i] & 0xFF;
}

TEST(EnhancedBackdropLibrary, DecodesOnceAndKeepsTheAddress) {
  FakeResources fake;
  EnhancedBackdropLibrary library(fake.provider());
  const BackdropImage& first = library.get_backdrop(5);
  const BackdropImage& second = library.get_backdrop(5);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(fake.lookups_[205], 1);
  EXPECT_NE(first.seal, 0U);
  EXPECT_EQ(library.index_of(&first), 5U);
  EXPECT_FALSE(library.index_of(nullptr));
  // index_of goes by address, not content: an equal copy has no index.
  const BackdropImage copy = first;  // same pixels, held outside the library
  EXPECT_FALSE(library.index_of(&copy));
}

TEST(EnhancedBackdropLibrary, ZenithOnlyWhereTheTableSaysSo) {
  FakeResources fake;
  EnhancedBackdropLibrary library(fake.provider());
  // The two asserts confirm that the table still marks one index and not the other, as the pixel
  // checks below depend on it.
  ASSERT_TRUE(enhanced_backdrop_assets[37].zenith);
  ASSERT_FALSE(enhanced_backdrop_assets[23].zenith);
  const BackdropImage& faded = library.get_backdrop(37);
  EXPECT_EQ(fake.lookups_[237], 1);
  EXPECT_EQ(red(faded, 0), 50U);
  EXPECT_EQ(red(faded, 1), 50U);
  EXPECT_EQ(red(faded, 3), 60U);  // the last of the two fading rows keeps its colour
  const BackdropImage& plain = library.get_backdrop(23);
  EXPECT_EQ(red(plain, 0), 0U);
  EXPECT_EQ(red(plain, 1), 100U);
}

TEST(EnhancedBackdropLibrary, RefusalsLeaveTheSlotEmpty) {
  FakeResources fake;
  EnhancedBackdropLibrary library(fake.provider());
  EXPECT_THAT([&] { library.get_backdrop(38); },
              ThrowsMessage<std::out_of_range>(StrEq("array::at")));
  // The good bytes are kept so the same slot can be tried again after the truncated file has been
  // refused.
  const std::vector<uint8_t> good = fake.files_[210];
  fake.files_[210] = {'B', 'M', 0};
  EXPECT_THAT([&] { library.get_backdrop(10); },
              ThrowsMessage<std::runtime_error>(StrEq("Truncated backdrop BMP")));
  fake.files_[210] = good;
  EXPECT_EQ(library.get_backdrop(10).width, 2U);
  // One lookup for the refused file and one for the good one: a failure is not remembered, so the
  // next call fetches the resource again.
  EXPECT_EQ(fake.lookups_[210], 2);
}

TEST(EnhancedBackdropLibrary, AssetTableNamesEveryPicture) {
  for (const EnhancedBackdropAsset& asset : enhanced_backdrop_assets)
    EXPECT_TRUE(asset.path.starts_with("assets/enhanced-backdrops/")) << asset.path;
  EXPECT_EQ(enhanced_backdrop_assets[18].path, "assets/enhanced-backdrops/dense-city-v1.png");
  EXPECT_FALSE(enhanced_backdrop_assets[19].zenith);
  EXPECT_TRUE(enhanced_backdrop_assets[22].zenith);
}

}  // namespace
}  // namespace zorvane::render
