// The HDR tone curve and chromatic aberration.
#include <gtest/gtest.h>

#include <vector>

#include "render/glow/chromatic_aberration.h"
#include "render/glow/hdr_look.h"
#include "tests/support/rgba_frame_kit.h"

namespace zorvane::render {
namespace {

using test::Colour;
using test::RgbaFrame;

TEST(HdrLook, LevelsOutsideOneToThreeDoNothing) {
  for (const uint8_t level : {0, 4, 200}) {
    RgbaFrame f = test::random_frame(8, 8, 1, level);
    const std::vector<uint8_t> before = f.rgba;
    apply_hdr_effect(f.frame, f.rgba, level, nullptr);
    EXPECT_EQ(f.rgba, before) << int{level};
  }
}

TEST(HdrLook, CurvesKeepTheEndsAndLiftTheMiddle) {
  for (const uint8_t level : {1, 2, 3}) {
    const auto& curve = hdr_curve(level);
    EXPECT_EQ(curve[0], 0) << int{level};
    EXPECT_EQ(curve[255], 255) << int{level};
    EXPECT_GT(curve[64], 64) << int{level};
    for (int i = 1; i < 256; ++i) EXPECT_GE(curve[i], curve[i - 1]) << int{level} << " " << i;
  }
  // Level 1 at 128: c = 0.50196, e = c k / (c (k - 1) + 1) = 0.53728,
  // (e x 0.8 + e^2 (3 - 2e) x 0.2) x 255 = 137.83.
  EXPECT_EQ(hdr_curve(1)[128], 138);
}

TEST(HdrLook, HudAndAlphaStay) {
  RgbaFrame f(2, 1, 1);
  f.paint(0, 0, {128, 0, 255, 9}, test::kModelTag);
  f.paint(1, 0, {128, 0, 255, 9}, test::kHudTag);
  apply_hdr_effect(f.frame, f.rgba, 1, nullptr);
  EXPECT_EQ(f.at(0, 0), (Colour{138, 0, 255, 9}));
  EXPECT_EQ(f.at(1, 0), (Colour{128, 0, 255, 9}));
}

TEST(HdrLook, PoolGivesTheSameBytes) {
  RowWorkers workers;
  workers.set_worker_count(3);
  RgbaFrame serial = test::random_frame(256, 256, 2, 4);
  RgbaFrame parallel = serial;
  apply_hdr_effect(serial.frame, serial.rgba, 3, nullptr);
  apply_hdr_effect(parallel.frame, parallel.rgba, 3, &workers);
  EXPECT_EQ(serial.rgba, parallel.rgba);
}

// A 9 x 9 frame of model pixels at scale 1: red and blue 10 x column, green 77.
RgbaFrame gradient() {
  RgbaFrame f(9, 9, 1);
  for (uint32_t y = 0; y < 9; ++y) {
    for (uint32_t x = 0; x < 9; ++x) {
      f.paint(x, y, {static_cast<uint8_t>(10 * x), 77, static_cast<uint8_t>(10 * x), 255});
    }
  }
  return f;
}

TEST(ChromaticAberration, RedSamplesOutwardBlueInward) {
  RgbaFrame f = gradient();
  std::vector<uint8_t> scratch;
  apply_chromatic_aberration(f.frame, f.rgba, scratch, 3);
  // Column 2: offset ((2.5 x 2 / 9) - 1) x 2.4 = -1.0667; red from column 0.9333 (9.33),
  // blue from column 3.0667 (30.67). Row 4 is the centre row: no vertical offset.
  EXPECT_EQ(f.at(2, 4), (Colour{9, 77, 31, 255}));
  // The centre pixel samples itself.
  EXPECT_EQ(f.at(4, 4), (Colour{40, 77, 40, 255}));
  // Green never changes.
  for (uint32_t y = 0; y < 9; ++y) {
    for (uint32_t x = 0; x < 9; ++x) EXPECT_EQ(f.at(x, y)[1], 77);
  }
}

TEST(ChromaticAberration, OnlyPolygonPixelsChange) {
  RgbaFrame f = gradient();
  f.set_tag(2, 4, test::kWorldTag);
  f.set_tag(6, 4, test::kHudTag);
  f.set_tag(1, 4, test::kTexturedTag);
  const RgbaFrame before = f;
  std::vector<uint8_t> scratch;
  apply_chromatic_aberration(f.frame, f.rgba, scratch, 3);
  EXPECT_EQ(f.at(2, 4), before.at(2, 4));
  EXPECT_EQ(f.at(6, 4), before.at(6, 4));
  EXPECT_NE(f.at(1, 4), before.at(1, 4));
  // Column 1 of row 4: offset ((1.5 x 2 / 9) - 1) x 2.4 = -1.6; red samples column -0.6, clamped
  // to 0: 0. Blue samples column 2.6: column 2, now a world pixel, lends the pixel's own blue
  // 10, column 3 gives 30: 10 x 0.4 + 30 x 0.6 = 22.
  EXPECT_EQ(f.at(1, 4), (Colour{0, 77, 22, 255}));
}

TEST(ChromaticAberration, LevelsOutsideOneToThreeDoNothing) {
  for (const uint8_t level : {0, 4}) {
    RgbaFrame f = gradient();
    const std::vector<uint8_t> before = f.rgba;
    std::vector<uint8_t> scratch;
    apply_chromatic_aberration(f.frame, f.rgba, scratch, level);
    EXPECT_EQ(f.rgba, before);
  }
}

TEST(ChromaticAberration, PoolAndInPlaceScratchGiveTheSameBytes) {
  RowWorkers workers;
  workers.set_worker_count(3);
  RgbaFrame serial = test::random_frame(60, 50, 2, 6);
  RgbaFrame parallel = serial;
  RgbaFrame in_place = serial;
  std::vector<uint8_t> scratch;
  apply_chromatic_aberration(serial.frame, serial.rgba, scratch, 2);
  apply_chromatic_aberration(parallel.frame, parallel.rgba, scratch, 2, &workers);
  apply_chromatic_aberration(in_place.frame, in_place.rgba, in_place.rgba, 2);
  EXPECT_EQ(serial.rgba, parallel.rgba);
  EXPECT_EQ(serial.rgba, in_place.rgba);
}

}  // namespace
}  // namespace zorvane::render
