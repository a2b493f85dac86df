/*
 * Checks where a stereo mode puts its two eye images and how large the result is. Modes 1 to 4 and
 * 8 pack both eyes into one image and report a rectangle for each; modes 5 to 7 are overlays, with
 * no eye rectangles and, for 5 and 6, a size taken from the physical output. Sizes a mode cannot
 * take come back as a failure text. A separate function picks the logical canvas and how SDL fits
 * it to the window.
 */
#include "app/window/stereo_layout.h"

#include <gtest/gtest.h>

namespace zorvane::app {
namespace {

using render::StereoPackRect;
using Rect = std::array<float, 4>;

// Modes 1 and 3 halve each eye along one axis, so the pack stays 256 x 224; modes 2 and 4 keep
// full eyes and double one side. The linear flag is expected just for the halving modes, where an
// eye is shrunk. Mode 8 is mode 2 with the eyes swapped.
TEST(StereoLayout, PackedModesPlaceEachEyeAndSizeThePack) {
  struct Case {
    uint32_t mode;
    StereoPackRect left, right;
    uint32_t pack_width, pack_height;
    bool linear;
  };
  const Case cases[] = {
      {1, {0, 0, 128, 224}, {128, 0, 128, 224}, 256, 224, true},
      {2, {0, 0, 256, 224}, {256, 0, 256, 224}, 512, 224, false},
      {3, {0, 0, 256, 112}, {0, 112, 256, 112}, 256, 224, true},
      {4, {0, 0, 256, 224}, {0, 224, 256, 224}, 256, 448, false},
      {8, {256, 0, 256, 224}, {0, 0, 256, 224}, 512, 224, false},  // crossview: left eye at w
  };
  for (const Case& c : cases) {
    const StereoLayout layout = stereo_layout({.mode = c.mode, .width = 256, .height = 224});
    ASSERT_TRUE(layout.failure.empty()) << c.mode;
    // Both the eye pair and its right half are optional, so this must stop the test before they
    // are dereferenced below.
    ASSERT_TRUE(layout.eyes && layout.eyes->right) << c.mode;
    EXPECT_EQ(layout.eyes->left, c.left) << c.mode;
    EXPECT_EQ(*layout.eyes->right, c.right) << c.mode;
    EXPECT_EQ(layout.pack_width, c.pack_width) << c.mode;
    EXPECT_EQ(layout.pack_height, c.pack_height) << c.mode;
    EXPECT_EQ(layout.linear, c.linear) << c.mode;
    EXPECT_FALSE(layout.overlay) << c.mode;
  }
}

// The fit uses the rounded 299:224 canvas, not exact 4:3: 1280 x 224 / 299 = 958.9, cut to 958,
// where 4:3 would give 960. The 66 rows left over put 33 above the picture. For 800 x 400 the
// width is 400 x 299 / 224 = 533.9, cut to 533.
TEST(StereoLayout, OverlayModesUseTheOutputAndTheDisplayRectangle) {
  struct Case {
    uint32_t mode;
    std::optional<std::array<uint32_t, 2>> output;
    uint32_t pack_width, pack_height;
    std::optional<Rect> rect;
  };
  const Case cases[] = {
      // 299:224 in 1280 x 1024: 958 rows, centred.
      {5, std::array<uint32_t, 2>{1280, 1024}, 1280, 1024, Rect{0, 33, 1280, 958}},
      // 800 x 400 is wider: 533 columns, centred at the integer half of 267.
      {6, std::array<uint32_t, 2>{800, 400}, 800, 400, Rect{133, 0, 533, 400}},
      {7, std::nullopt, 256, 224, std::nullopt},  // anaglyph: the eye size, the whole target
  };
  for (const Case& c : cases) {
    const StereoLayout layout = stereo_layout({.mode = c.mode,
                                               .width = 256,
                                               .height = 224,
                                               .output = c.output,
                                               .logical_width = 256,
                                               .logical_height = 224});
    ASSERT_TRUE(layout.failure.empty()) << c.mode;
    EXPECT_TRUE(layout.overlay) << c.mode;
    // An overlay reports no eye rectangles, so callers must look at the overlay flag before
    // reading them.
    EXPECT_FALSE(layout.eyes.has_value()) << c.mode;
    EXPECT_EQ(layout.pack_width, c.pack_width) << c.mode;
    EXPECT_EQ(layout.pack_height, c.pack_height) << c.mode;
    EXPECT_EQ(layout.overlay_rect, c.rect) << c.mode;
  }
  // A canvas of another shape keeps its own aspect: 320:224 in 640 x 448 fills it.
  EXPECT_EQ(stereo_display_rect(640, 448, 320, 224), (Rect{0, 0, 640, 448}));
}

// Only the side a mode halves has to be even: width for mode 1, height for mode 3. The side a mode
// doubles must still fit 32 bits: 2^31 doubles to 2^32 and fails, while 2^31 - 1 doubles to 2^32 -
// 2 and passes. Modes 5 and 6 also need an output with no zero side.
TEST(StereoLayout, SizesAModeCannotTakeFail) {
  struct Case {
    const char* name;
    StereoLayoutInput input;
    std::string_view failure;
  };
  const std::array<uint32_t, 2> output{1280, 1024};
  const Case cases[] = {
      {"odd eye width in mode 1", {.mode = 1, .width = 255, .height = 224}, "packing dimensions"},
      {"eye width 1 in mode 1", {.mode = 1, .width = 1, .height = 224}, "packing dimensions"},
      {"odd eye height in mode 3", {.mode = 3, .width = 256, .height = 223}, "packing dimensions"},
      {"odd eye width in mode 3", {.mode = 3, .width = 255, .height = 224}, ""},
      {"odd eye height in mode 1", {.mode = 1, .width = 256, .height = 223}, ""},
      {"width 2^31 in mode 2", {.mode = 2, .width = 1U << 31, .height = 1}, "packing dimensions"},
      {"width 2^31 - 1 in mode 8", {.mode = 8, .width = (1U << 31) - 1, .height = 1}, ""},
      {"height 2^31 in mode 4", {.mode = 4, .width = 1, .height = 1U << 31}, "packing dimensions"},
      {"no eye width", {.mode = 7, .width = 0, .height = 224}, "packing dimensions"},
      {"no eye height", {.mode = 2, .width = 256, .height = 0}, "packing dimensions"},
      {"mode 0", {.mode = 0, .width = 256, .height = 224}, "packing dimensions"},
      {"mode 9", {.mode = 9, .width = 256, .height = 224}, "packing dimensions"},
      {"mode 5 without an output",
       {.mode = 5, .width = 256, .height = 224},
       "physical output size"},
      {"mode 6 with an empty output",
       {.mode = 6, .width = 256, .height = 224, .output = std::array<uint32_t, 2>{0, 1024}},
       "physical output size"},
      {"mode 5 with an output", {.mode = 5, .width = 256, .height = 224, .output = output}, ""},
  };
  for (const Case& c : cases) {
    // The failure text is compared whole, so a size problem and an output problem cannot be
    // mistaken for each other.
    EXPECT_EQ(stereo_layout(c.input).failure, c.failure) << c.name;
  }
}

// The eye's width is widened to 4:3 and rounded before any doubling: 224 x 4 / 3 = 298.7 gives
// 299, then 598 for two eyes, where doubling first would give 597. At 448 rows it is 597, then
// 1194. A canvas already wider than 4:3, such as 320 x 224, keeps its width.
TEST(StereoLayout, LogicalPresentationWidensTheCanvasToTheDisplayAspect) {
  struct Case {
    uint32_t mode, logical_width, logical_height;
    bool integer_scaling;
    StereoLogicalPresentation expected;
  };
  // Integer scaling replaces letterboxing in mode 2, but mode 5 stays disabled even with the flag
  // set. Mode 7 is letterboxed although it is an overlay, unlike 5 and 6, which work in output
  // pixels.
  const Case cases[] = {
      {2, 256, 224, false, {598, 224, SDL_LOGICAL_PRESENTATION_LETTERBOX}},
      {2, 256, 224, true, {598, 224, SDL_LOGICAL_PRESENTATION_INTEGER_SCALE}},
      {8, 256, 224, false, {598, 224, SDL_LOGICAL_PRESENTATION_LETTERBOX}},
      {1, 256, 224, false, {299, 224, SDL_LOGICAL_PRESENTATION_LETTERBOX}},
      {3, 256, 224, false, {299, 224, SDL_LOGICAL_PRESENTATION_LETTERBOX}},
      {4, 256, 224, false, {299, 448, SDL_LOGICAL_PRESENTATION_LETTERBOX}},
      {5, 256, 224, true, {299, 224, SDL_LOGICAL_PRESENTATION_DISABLED}},
      {6, 256, 224, false, {299, 224, SDL_LOGICAL_PRESENTATION_DISABLED}},
      {7, 256, 224, false, {299, 224, SDL_LOGICAL_PRESENTATION_LETTERBOX}},
      {2, 512, 448, false, {1194, 448, SDL_LOGICAL_PRESENTATION_LETTERBOX}},  // 597 wide
      {2, 320, 224, false, {640, 224, SDL_LOGICAL_PRESENTATION_LETTERBOX}},   // kept as it is
  };
  for (const Case& c : cases) {
    const StereoLogicalPresentation p =
        stereo_logical_presentation(c.mode, c.logical_width, c.logical_height, c.integer_scaling);
    EXPECT_EQ(p.width, c.expected.width) << c.mode << " " << c.logical_width;
    EXPECT_EQ(p.height, c.expected.height) << c.mode << " " << c.logical_width;
    EXPECT_EQ(p.fit, c.expected.fit) << c.mode << " " << c.logical_width;
  }
}

}  // namespace
}  // namespace zorvane::app
