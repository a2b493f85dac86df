// The program's stereo outputs on a flight frame: each format's picture has its size and holds
// the two eyes where the format puts them; the eyes see the model from two places while the
// screen-fixed HUD is the same in both; the overlay formats are drawn by the overlay drawer.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/app/driver/gpu/stereo_program_run.h"

namespace zorvane::testing {
namespace {

constexpr uint32_t kEyeWidth = 256;  // the 4:3 canvas at render scale 1
constexpr uint32_t kEyeHeight = 224;

std::array<uint8_t, 3> pixel_at(const RgbImage& image, uint32_t x, uint32_t y) {
  const size_t i = (size_t{y} * image.width + x) * 3;
  return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

// The eye-sized part of `image` at (x0, y0).
RgbImage eye_at(const RgbImage& image, uint32_t x0, uint32_t y0) {
  RgbImage eye{kEyeWidth, kEyeHeight, {}};
  for (uint32_t y = 0; y < kEyeHeight; ++y) {
    const auto row =
        image.rgb.begin() + static_cast<ptrdiff_t>((size_t{y0 + y} * image.width + x0) * 3);
    eye.rgb.insert(eye.rgb.end(), row, row + kEyeWidth * 3);
  }
  return eye;
}

// The first and last column in rows [top, bottom) whose colour is not the backdrop's (the
// top-left pixel), or nothing.
std::optional<std::array<uint32_t, 2>> drawn_columns(const RgbImage& eye, uint32_t top,
                                                     uint32_t bottom) {
  const std::array<uint8_t, 3> backdrop = pixel_at(eye, 0, 0);
  std::optional<std::array<uint32_t, 2>> out;
  for (uint32_t y = top; y < bottom; ++y) {
    for (uint32_t x = 0; x < eye.width; ++x) {
      if (pixel_at(eye, x, y) == backdrop) continue;
      if (!out) out = std::array<uint32_t, 2>{x, x};
      (*out)[0] = std::min((*out)[0], x);
      (*out)[1] = std::max((*out)[1], x);
    }
  }
  return out;
}

// The pixels of a half format, each squeezed from two neighbouring eye pixels by the linear
// filter, that are more than one step from their pair's mean.
size_t squeezed_off(const RgbImage& pack, const RgbImage& left, const RgbImage& right,
                    bool horizontal) {
  size_t off = 0;
  for (uint32_t y = 0; y < pack.height; ++y) {
    for (uint32_t x = 0; x < pack.width; ++x) {
      const bool second = horizontal ? x >= kEyeWidth / 2 : y >= kEyeHeight / 2;
      const RgbImage& eye = second ? right : left;
      const uint32_t ex = horizontal ? (x % (kEyeWidth / 2)) * 2 : x;
      const uint32_t ey = horizontal ? y : (y % (kEyeHeight / 2)) * 2;
      const std::array<uint8_t, 3> a = pixel_at(eye, ex, ey);
      const std::array<uint8_t, 3> b =
          horizontal ? pixel_at(eye, ex + 1, ey) : pixel_at(eye, ex, ey + 1);
      const std::array<uint8_t, 3> p = pixel_at(pack, x, y);
      for (size_t c = 0; c < 3; ++c) {
        if (std::abs(2 * int{p[c]} - int{a[c]} - int{b[c]}) > 2) {
          ++off;
          break;
        }
      }
    }
  }
  return off;
}

// Full side by side first: its eyes are the reference of every other format. The model moves
// between the eyes by its parallax, the HUD below it does not; crossview and full top/bottom
// hold the same eyes, the half formats squeeze them, the anaglyph mixes them.
TEST(GpuStereoOutputs, EachFormatHoldsTheEyesWhereItSays) {
  const StereoRun full = stereo_run("2");
  EXPECT_EQ(full.errors.find("stereo failure: "), std::string::npos) << full.errors;
  EXPECT_EQ(occurrences(full.errors, "stereo presented: 512x224"), 1u) << full.errors;
  EXPECT_EQ(occurrences(full.errors, "stereo-presentation-count: 12\n"), 1u) << full.errors;
  ASSERT_EQ(full.capture.width, 2 * kEyeWidth);
  ASSERT_EQ(full.capture.height, kEyeHeight);
  const RgbImage left = eye_at(full.capture, 0, 0);
  const RgbImage right = eye_at(full.capture, kEyeWidth, 0);

  // The model in the middle band is seen from two places: its ends lie apart by their depths'
  // parallaxes.
  const std::optional<std::array<uint32_t, 2>> left_model = drawn_columns(left, 60, 140);
  const std::optional<std::array<uint32_t, 2>> right_model = drawn_columns(right, 60, 140);
  ASSERT_TRUE(left_model && right_model);
  EXPECT_NE(*left_model, *right_model);
  EXPECT_GT(stereo_pixels_differing(left, right), 0u);
  // The HUD's gauges in the bottom band are the same in both eyes.
  ASSERT_TRUE(drawn_columns(left, 160, kEyeHeight)) << "the HUD is drawn";
  size_t hud_differing = 0;
  for (uint32_t y = 160; y < kEyeHeight; ++y) {
    for (uint32_t x = 0; x < kEyeWidth; ++x) {
      hud_differing += pixel_at(left, x, y) != pixel_at(right, x, y) ? 1 : 0;
    }
  }
  EXPECT_EQ(hud_differing, 0u);

  struct Placed {
    const char* output;
    uint32_t width, height;
    std::array<uint32_t, 2> left, right;
  };
  const Placed placed[] = {{"8", 2 * kEyeWidth, kEyeHeight, {kEyeWidth, 0}, {0, 0}},
                           {"4", kEyeWidth, 2 * kEyeHeight, {0, 0}, {0, kEyeHeight}}};
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.output);
    const StereoRun run = stereo_run(p.output);
    ASSERT_EQ(run.capture.width, p.width) << run.errors;
    ASSERT_EQ(run.capture.height, p.height);
    EXPECT_EQ(stereo_pixels_differing(eye_at(run.capture, p.left[0], p.left[1]), left), 0u);
    EXPECT_EQ(stereo_pixels_differing(eye_at(run.capture, p.right[0], p.right[1]), right), 0u);
  }
  for (const bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal ? "half side by side" : "half top/bottom");
    const StereoRun run = stereo_run(horizontal ? "1" : "3");
    ASSERT_EQ(run.capture.width, kEyeWidth) << run.errors;
    ASSERT_EQ(run.capture.height, kEyeHeight);
    EXPECT_EQ(squeezed_off(run.capture, left, right, horizontal), 0u);
  }
  // Red from the left eye, green and blue from the right.
  const StereoRun anaglyph = stereo_run("7");
  ASSERT_EQ(anaglyph.capture.width, kEyeWidth) << anaglyph.errors;
  ASSERT_EQ(anaglyph.capture.height, kEyeHeight);
  size_t mixed_wrong = 0;
  for (uint32_t y = 0; y < kEyeHeight; ++y) {
    for (uint32_t x = 0; x < kEyeWidth; ++x) {
      const std::array<uint8_t, 3> want{pixel_at(left, x, y)[0], pixel_at(right, x, y)[1],
                                        pixel_at(right, x, y)[2]};
      mixed_wrong += pixel_at(anaglyph.capture, x, y) != want ? 1 : 0;
    }
  }
  EXPECT_EQ(mixed_wrong, 0u);
}

// The interlaced formats are drawn by the overlay drawer at the window's output size, the two
// with opposite row parity.
TEST(GpuStereoOutputs, TheInterlacedFormatsFillTheOutput) {
  const StereoRun even = stereo_run("5");
  const StereoRun odd = stereo_run("6");
  EXPECT_EQ(even.errors.find("stereo failure: "), std::string::npos) << even.errors;
  ASSERT_GE(even.capture.width, kEyeWidth) << even.errors;
  ASSERT_GE(even.capture.height, kEyeHeight);
  EXPECT_EQ(occurrences(even.errors, "stereo presented: " + std::to_string(even.capture.width) +
                                         "x" + std::to_string(even.capture.height)),
            1u)
      << even.errors;
  ASSERT_EQ(odd.capture.width, even.capture.width) << odd.errors;
  ASSERT_EQ(odd.capture.height, even.capture.height);
  EXPECT_GT(stereo_pixels_differing(even.capture, odd.capture), 0u);
}

}  // namespace
}  // namespace zorvane::testing
