/*
 * Checks occlusion and focus blur by depth on small synthetic frames. Each test fills an
 * EnhanceFrame with colours and surface samples, then either asks depth_ambient for the factor of
 * one pixel or runs apply_depth_enhancements over the frame and compares the RGBA bytes with a
 * copy or a computed value. Bits 0 and 1 of the flags hold the occlusion level and bits 2 and 3
 * the blur level, so 0xF asks for both at their highest. A surface sample counts only while its
 * palette index equals that of the frame's pixel, which is why the helpers write both alike.
 */
#include "render/enhance/depth_enhancements.h"

#include <gtest/gtest.h>

#include "tests/render/enhance/enhance_kit.h"

namespace zorvane::render {
namespace {

using test::EnhanceFrame;

// The centre (8, 8) is the middle of the 16 x 16 frames most tests use. The focus distance matters
// only when the blur bits are set.
DepthEnhancements settings(uint32_t flags, float focus = 500) {
  return {.flags = flags, .centre_x = 8, .centre_y = 8, .focal_x = 256, .focus_distance = focus};
}

TEST(DepthEnhancements, LeavesTheFrameWithoutWork) {
  EnhanceFrame f(16, 16);
  test::fill_pattern(f);
  f.flat_surface(300);
  const std::vector<uint8_t> before = f.rgba;
  std::vector<uint8_t> scratch;
  apply_depth_enhancements(settings(0xF), f.frame, f.rgba, scratch, nullptr, 0, 0);
  EXPECT_EQ(f.rgba, before) << "no surfaces";
  // 0x30 sets bits 4 and 5, which lie above both level fields.
  apply_depth_enhancements(settings(0x30), f.frame, f.rgba, scratch, &f.surfaces, 0, 0);
  EXPECT_EQ(f.rgba, before) << "both levels 0";
  SurfaceBuffer empty;
  // Sized but never written, so no sample in it is marked as written.
  empty.resize(16, 16);
  apply_depth_enhancements(settings(0xF), f.frame, f.rgba, scratch, &empty, 0, 0);
  EXPECT_EQ(f.rgba, before) << "empty dirty rectangle";
}

TEST(DepthEnhancements, OverdrawnSurfacesAreNotUsed) {
  EnhanceFrame f(16, 16);
  test::fill_pattern(f);
  f.flat_surface(2000);
  // The samples keep index 5 while the pixels now show 6, so they no longer match. With depth 2000
  // and focus 40 a matching sample would be blurred strongly.
  std::fill(f.frame.pixels.begin(), f.frame.pixels.end(), uint8_t{6});  // drawn over later
  const std::vector<uint8_t> before = f.rgba;
  std::vector<uint8_t> scratch;
  apply_depth_enhancements(settings(0xF, 40), f.frame, f.rgba, scratch, &f.surfaces, 0, 0);
  EXPECT_EQ(f.rgba, before);
}

TEST(DepthEnhancements, FlatSurfaceFacingTheViewerIsNotOccluded) {
  EnhanceFrame f(16, 16);
  // Depth grows away from the viewer, so a normal of z = -1 faces the viewer. On a flat plane the
  // depth differences are 0, hence each sample's facing term is 0 and the factor is exactly 1.
  f.flat_surface(100, 0, 0, -1);
  const EnhancementImage image{
      f.rgba.data(), f.frame.layer_tags.data(), f.frame.pixels.data(), 16, 16, 1};
  const SurfaceView view{&f.surfaces, 0, 0};
  for (const uint32_t level : {1u, 2u, 3u}) {
    EXPECT_EQ(depth_ambient(settings(level), image, view, 7, 9, f.surfaces.samples[9 * 16 + 7]),
              1.0F)
        << level;
  }
}

TEST(DepthEnhancements, NearerSurroundingsOcclude) {
  // A pit: the pixel at depth 100 surrounded by surfaces 40 units nearer.
  EnhanceFrame f(16, 16);
  // The plane comes first, since it writes all samples and would overwrite the pit.
  f.flat_surface(60, 0, 0, -1);
  f.set_depth(8, 8, 100);
  const EnhancementImage image{
      f.rgba.data(), f.frame.layer_tags.data(), f.frame.pixels.data(), 16, 16, 1};
  const SurfaceView view{&f.surfaces, 0, 0};
  const float factor =
      depth_ambient(settings(3), image, view, 8, 8, f.surfaces.samples[8 * 16 + 8]);
  EXPECT_LT(factor, 1.0F);
  EXPECT_GE(factor, 0.3F) << "occlusion is capped at 0.7";
  std::vector<uint8_t> scratch;
  apply_depth_enhancements(settings(3), f.frame, f.rgba, scratch, &f.surfaces, 0, 0);
  // The grey frame starts at 200, so a factor of 0.5 would give 100; adding 0.5 before the cast
  // rounds to nearest.
  EXPECT_EQ(f.pixel(8, 8)[0], static_cast<uint8_t>(200 / 255.0F * factor * 255 + 0.5F));
  EXPECT_EQ(f.pixel(8, 8)[3], 255);
}

TEST(DepthEnhancements, OcclusionIsCappedAtSevenTenths) {
  // A pit only ten units deep but wide: every sample faces the pixel, so the occlusion before
  // the cap is well above 0.7.
  EnhanceFrame f(64, 64);
  f.flat_surface(90, 0, 0, -1);
  f.set_depth(32, 32, 100);
  const EnhancementImage image{
      f.rgba.data(), f.frame.layer_tags.data(), f.frame.pixels.data(), 64, 64, 1};
  const SurfaceView view{&f.surfaces, 0, 0};
  // At depth 100 and focal length 256 the reference clamps the sample radius to 24 pixels, so
  // around (32, 32) all samples stay inside the 64 x 64 frame.
  const DepthEnhancements pit = {.flags = 3, .centre_x = 32, .centre_y = 32, .focal_x = 256};
  EXPECT_FLOAT_EQ(depth_ambient(pit, image, view, 32, 32, f.surfaces.samples[32 * 64 + 32]),
                  1.0F - 0.7F);
}

TEST(DepthEnhancements, InFocusIsNotBlurred) {
  EnhanceFrame f(16, 16);
  test::fill_pattern(f);
  f.flat_surface(300);
  const std::vector<uint8_t> before = f.rgba;
  std::vector<uint8_t> scratch;
  apply_depth_enhancements(settings(0xC, 300), f.frame, f.rgba, scratch, &f.surfaces, 0, 0);
  EXPECT_EQ(f.rgba, before) << "focus at the surface's depth";
  // The surface is 20 units from the focus, and the tolerance is 0.12 x 280 = 33.6.
  apply_depth_enhancements(settings(0xC, 280), f.frame, f.rgba, scratch, &f.surfaces, 0, 0);
  EXPECT_EQ(f.rgba, before) << "within 12% of the focus distance";
  apply_depth_enhancements(settings(0xC, 40), f.frame, f.rgba, scratch, &f.surfaces, 0, 0);
  EXPECT_NE(f.rgba, before) << "far out of focus";
}

TEST(DepthEnhancements, SurfaceBufferOffsetAndHud) {
  EnhanceFrame f(16, 16);
  test::fill_pattern(f);
  // At offset (4, 4) the 8 x 8 buffer covers frame pixels 4 to 11 on both axes; the pixels outside
  // have no surface and must keep their bytes.
  f.surfaces.resize(8, 8);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) f.surfaces.write(x, y, {0, 0, 1, 2000}, 5);
  }
  f.frame.layer_tags[10 * 16 + 10] = 1;  // a HUD pixel inside the window
  const std::vector<uint8_t> before = f.rgba;
  std::vector<uint8_t> scratch;
  apply_depth_enhancements(settings(0xC, 40), f.frame, f.rgba, scratch, &f.surfaces, 4, 4);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const size_t k = 4 * (size_t{y} * 16 + x);
      const bool window = x >= 4 && x < 12 && y >= 4 && y < 12 && !(x == 10 && y == 10);
      if (!window) {
        EXPECT_EQ(std::vector<uint8_t>(&f.rgba[k], &f.rgba[k] + 4),
                  std::vector<uint8_t>(&before[k], &before[k] + 4))
            << x << "," << y;
      }
    }
  }
  EXPECT_NE(f.rgba, before);
}

TEST(DepthEnhancements, RowWorkersGiveTheSameBytes) {
  EnhanceFrame f(24, 48);
  test::fill_pattern(f);
  f.flat_surface(200, 0, 0, -1);
  // Scatters pixels 80 units nearer than the plane along diagonals, so that occlusion and the
  // blur's depth window both have edges to work on.
  for (uint32_t y = 0; y < 48; y += 3) f.set_depth(y % 24, y, 120);
  // Copied before the first run, so both runs start from the same bytes.
  EnhanceFrame g = f;
  std::vector<uint8_t> scratch;
  apply_depth_enhancements(settings(0xF, 60), f.frame, f.rgba, scratch, &f.surfaces, 0, 0);
  RowWorkers workers;
  workers.set_worker_count(3);
  apply_depth_enhancements(settings(0xF, 60), g.frame, g.rgba, g.rgba, &g.surfaces, 0, 0, &workers);
  EXPECT_EQ(f.rgba, g.rgba);
}

}  // namespace
}  // namespace zorvane::render
