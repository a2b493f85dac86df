#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "render/backdrops/backdrop_image.h"
#include "resources/resource_set.h"

namespace zorvane::render {
namespace {

struct Size {
  uint32_t width;
  uint32_t height;
};

constexpr Size kPanorama{2172, 724};
constexpr Size kSquare{1254, 1254};

// Resource 200 + i; the squares hold one round body each, the panoramas wrap horizontally.
constexpr std::array<Size, 38> kSizes{{
    kPanorama, kPanorama, kPanorama,   kPanorama, kPanorama, kPanorama,   kPanorama, kPanorama,
    kPanorama, kPanorama, kPanorama,   kPanorama, kPanorama, kPanorama,   kPanorama, kPanorama,
    kPanorama, kPanorama, {2164, 727}, kPanorama, kPanorama, kPanorama,   kPanorama, kSquare,
    kSquare,   kSquare,   kSquare,     kPanorama, kPanorama, {1774, 887}, kSquare,   kPanorama,
    kPanorama, kSquare,   kPanorama,   kSquare,   kSquare,   kPanorama,
}};

// The PNG header's colour type byte: 2 RGB, 6 RGBA.
constexpr std::array<uint32_t, 3> kRgbaPictures{26, 32, 33};

uint32_t big_endian(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

// Every picture's header, and a full decode of an RGB panorama, an RGBA square and the vortex
// (decoding all 38 would cost seconds under the sanitizers).
TEST(EmbeddedBackdrops, EveryPictureHasItsSizeAndEachLayoutDecodes) {
  constexpr std::array<uint32_t, 3> kDecoded{18, 26, 29};
  for (uint32_t i = 0; i < kSizes.size(); ++i) {
    const std::span<const uint8_t> bytes = resources::find(200 + static_cast<int>(i));
    if (bytes.empty()) GTEST_SKIP() << "this build carries no backdrop pictures";
    ASSERT_GT(bytes.size(), 25U);
    const bool rgba =
        std::find(kRgbaPictures.begin(), kRgbaPictures.end(), i) != kRgbaPictures.end();
    EXPECT_EQ(big_endian(bytes, 16), kSizes[i].width) << "resource " << 200 + i;
    EXPECT_EQ(big_endian(bytes, 20), kSizes[i].height) << "resource " << 200 + i;
    EXPECT_EQ(bytes[24], 8) << "resource " << 200 + i;
    EXPECT_EQ(bytes[25], rgba ? 6 : 2) << "resource " << 200 + i;
    if (std::find(kDecoded.begin(), kDecoded.end(), i) == kDecoded.end()) continue;
    const BackdropImage image = BackdropImage::decode(bytes);
    EXPECT_EQ(image.width, kSizes[i].width) << "resource " << 200 + i;
    EXPECT_EQ(image.height, kSizes[i].height) << "resource " << 200 + i;
  }
}

}  // namespace
}  // namespace zorvane::render
