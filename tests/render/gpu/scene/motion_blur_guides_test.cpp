// Motion-blur guides from composed words, depth and motion, without a device.
#include "render/gpu/scene/motion_blur_guides.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zorvane::render {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Or-ed into a HUD-tagged word, this bit turns the expected guide from an empty one into a
// blurrable one with motion.
constexpr uint32_t kWorldHud = 1U << 28;

// One pixel and its expected guide. Rows are filled by position, so the order of the fields
// matters; a row ending in {} expects a default guide.
struct GuideRow {
  const char* name;
  uint32_t word = 0;
  float depth = 0;
  std::array<float, 4> motion{};
  bool with_motion = true;
  MotionBlurGuide expected{};
};

// Floats are compared exactly: an accepted motion or depth must come through unchanged.
bool same_guide(const MotionBlurGuide& a, const MotionBlurGuide& b) {
  return a.motion_x == b.motion_x && a.motion_y == b.motion_y && a.depth == b.depth &&
         a.has_motion == b.has_motion && a.blurrable == b.blurrable;
}

TEST(MotionBlurGuides, OnePerPixel) {
  // A rejected motion sample costs the pixel only its motion, while a bad depth also zeroes the
  // depth; both stay blurrable. The motion's third value must agree with the depth within the
  // looser of two limits. At depth 1000, 1e-5 relative allows 0.01, so 1000.009 passes and 1000.02
  // fails; at depth 1 the absolute 0.001 lets 1.0009 through.
  const GuideRow rows[] = {
      {"model pixel with its motion", 0x0005, 5, {2, -3, 5, 1}, true, {2, -3, 5, true, true}},
      {"without motion asked", 0x0005, 5, {2, -3, 5, 1}, false, {0, 0, 5, false, true}},
      {"HUD pixel", 0x0105, 5, {2, -3, 5, 1}, true, {}},
      {"HUD tag from a world layer",
       0x0105 | kWorldHud,
       5,
       {2, -3, 5, 1},
       true,
       {2, -3, 5, true, true}},
      {"tag 5", 0x0505, 5, {1, 1, 5, 1}, true, {1, 1, 5, true, true}},
      {"tag 6", 0x0605, 5, {1, 1, 5, 1}, true, {}},
      {"invalid motion sample", 0x0005, 5, {2, -3, 5, 0.5F}, true, {0, 0, 5, false, true}},
      {"no depth", 0x0005, 0, {2, -3, 0, 1}, true, {0, 0, 0, false, true}},
      {"negative depth", 0x0005, -2, {2, -3, -2, 1}, true, {0, 0, 0, false, true}},
      {"infinite depth", 0x0005, kInfinity, {2, -3, 5, 1}, false, {0, 0, 0, false, true}},
      {"infinite motion", 0x0005, 5, {kInfinity, -3, 5, 1}, true, {0, 0, 5, false, true}},
      {"motion depth within 1e-5 relative",
       0x0005,
       1000,
       {4, 4, 1000.009F, 1},
       true,
       {4, 4, 1000, true, true}},
      {"motion depth too far", 0x0005, 1000, {4, 4, 1000.02F, 1}, true, {0, 0, 1000, false, true}},
      {"motion depth within 0.001 absolute",
       0x0005,
       1,
       {4, 4, 1.0009F, 1},
       true,
       {4, 4, 1, true, true}},
  };
  for (const GuideRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<uint32_t> words{row.word};
    const std::vector<float> depth{row.depth};
    const std::vector<std::array<float, 4>> motion{row.motion};
    std::vector<MotionBlurGuide> out;
    ASSERT_TRUE(motion_blur_guides(words, depth, motion, row.with_motion, out));
    // Checked with ASSERT because out[0] is read next.
    ASSERT_EQ(out.size(), 1U);
    EXPECT_TRUE(same_guide(out[0], row.expected))
        << out[0].motion_x << "," << out[0].motion_y << " depth " << out[0].depth << " motion "
        << out[0].has_motion << " blurrable " << out[0].blurrable;
  }
}

TEST(MotionBlurGuides, SpansOfDifferentLengthsChangeNothing) {
  // Filled with recognisable values, so that a refused call which cleared or resized the output
  // would show.
  std::vector<MotionBlurGuide> out(3, MotionBlurGuide{1, 2, 3, true, true});
  const std::vector<uint32_t> words(2);
  const std::vector<float> depth(2);
  const std::vector<std::array<float, 4>> motion(1);
  // One motion sample for two pixels is refused.
  EXPECT_FALSE(motion_blur_guides(words, depth, motion, true, out));
  // Empty spans are refused too, although their lengths agree.
  EXPECT_FALSE(motion_blur_guides({}, {}, {}, true, out));
  EXPECT_EQ(out.size(), 3U);
  EXPECT_EQ(out[0].depth, 3);
}

}  // namespace
}  // namespace zorvane::render
