/*
 * Checks the two ways a finished frame gets its surroundings back: margins beside the 256-column
 * game area filled from its edge columns, and a recorded background put back around pixels a mask
 * protects. Both work in place on an indexed framebuffer, so the tests fill it with known indices
 * first and then look for what changed. Input that does not fit either leaves the frame alone or
 * throws before writing.
 */
#include "app/driver/frame/deferred_background.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvane::app {
namespace {

render::Framebuffer frame_of(uint32_t width, uint8_t fill) {
  render::Framebuffer f(width, 8, 1);
  std::fill(f.pixels.begin(), f.pixels.end(), fill);
  return f;
}

// A 320-wide frame whose game area starts at 32, its edge columns `left` and `right`.
render::Framebuffer edged_frame(uint8_t left, uint8_t right) {
  // The game area covers columns 32 to 287, which leaves margins of 32 columns on each side: 0 to
  // 31 and 288 to 319.
  render::Framebuffer f = frame_of(320, 0);
  for (int32_t y = 0; y < 8; ++y) {
    f.set(32, y, left);
    f.set(32 + 255, y, right);
  }
  return f;
}

TEST(FrontendMargins, OneIndexDownTheEdgeFillsItsMargin) {
  render::Framebuffer f = edged_frame(5, 9);
  fill_frontend_margins(f, 32, false);
  EXPECT_EQ(f.pixels[0], 5);
  EXPECT_EQ(f.pixels[7 * 320 + 31], 5);
  EXPECT_EQ(f.pixels[288], 9);
  EXPECT_EQ(f.pixels[319], 9);
  EXPECT_EQ(f.pixels[100], 0);

  render::Framebuffer one = edged_frame(5, 9);
  // With the last argument true the left margin takes the right edge's index, 9 instead of 5.
  fill_frontend_margins(one, 32, true);
  EXPECT_EQ(one.pixels[0], 9);
}

TEST(FrontendMargins, TiesGoToTheLowerIndex) {
  render::Framebuffer f = frame_of(320, 0);
  for (int32_t y = 0; y < 8; ++y) {
    // Each edge holds four rows of 7 above four rows of 3. The 7 comes first from the top, so a
    // result of 3 shows that the lower index wins the tie and not the first one met.
    f.set(32, y, y < 4 ? 7 : 3);
    f.set(287, y, y < 4 ? 7 : 3);
  }
  fill_frontend_margins(f, 32, false);
  EXPECT_EQ(f.pixels[0], 3);
  EXPECT_EQ(f.pixels[319], 3);
}

TEST(FrontendMargins, NoMarginOrNoRoomChangesNothing) {
  render::Framebuffer f = frame_of(256, 4);
  fill_frontend_margins(f, 0, false);
  // 10 + 256 = 266 columns would be needed, but the frame has 256.
  fill_frontend_margins(f, 10, false);  // the game area would run past the edge
  EXPECT_TRUE(std::all_of(f.pixels.begin(), f.pixels.end(), [](uint8_t p) { return p == 4; }));
}

// Target pixels start at index 9 with tag 1, while a restored pixel becomes index 0 with tag 6, so
// every pixel tells whether it was restored or kept.
class RestoreBackground : public ::testing::Test {
 protected:
  RestoreBackground() {
    background_.recording.reset(16, 8);  // an empty recording restores index 0 everywhere
    background_.uncovered_tag = 6;
    target_.enable_layer_tags(true);
    std::fill(target_.pixels.begin(), target_.pixels.end(), uint8_t{9});
    std::fill(target_.layer_tags.begin(), target_.layer_tags.end(), uint8_t{1});
  }
  DeferredBackground background_;
  render::Framebuffer target_{16, 8, 1};
};

TEST_F(RestoreBackground, AnEmptyMaskRestoresTheWholeFrame) {
  restore_background(background_, target_, {});
  EXPECT_TRUE(
      std::all_of(target_.pixels.begin(), target_.pixels.end(), [](uint8_t p) { return p == 0; }));
  EXPECT_TRUE(std::all_of(target_.layer_tags.begin(), target_.layer_tags.end(),
                          [](uint8_t t) { return t == 6; }));
}

TEST_F(RestoreBackground, MaskedPixelsKeepTheirPixelAndTag) {
  // One mask byte per pixel, 16 x 8 = 128 in all; a nonzero byte keeps the pixel and zero lets the
  // background replace it.
  std::vector<uint8_t> mask(target_.pixels.size(), 0);
  mask[3] = 1;
  restore_background(background_, target_, mask);
  EXPECT_EQ(target_.pixels[3], 9);
  EXPECT_EQ(target_.layer_tags[3], 1);
  EXPECT_EQ(target_.pixels[4], 0);
  EXPECT_EQ(target_.layer_tags[4], 6);
}

TEST_F(RestoreBackground, AMaskOfAnotherSizeIsRefusedBeforeAnyChange) {
  // Five entries are neither empty nor 128. They are zero, so pixel 0 would be restored if writing
  // began before the size check; its 9 must survive the throw.
  const std::vector<uint8_t> mask(5, 0);
  EXPECT_THROW(restore_background(background_, target_, mask), std::invalid_argument);
  EXPECT_EQ(target_.pixels[0], 9);
}

}  // namespace
}  // namespace zorvane::app
