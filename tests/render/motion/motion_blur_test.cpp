/*
 * Checks reconstruct_motion_blur on small images whose pixels carry a guide with depth, motion and
 * flags. Frame holds the image and guides, passes the one image as both source and underlay, and
 * keeps the result for reading back. A test paints pixels, blurs, then compares single red values
 * or the whole buffer. The cases cover streak shape and length, depth order, plain copies,
 * refusals and equal output with row workers.
 */
#include "render/motion/motion_blur.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zorvane::render {
namespace {

// shutter = interval, so a guide's motion is the splat's motion.
MotionBlurSettings settings(uint32_t samples, float radius = 32) {
  // Interval and shutter are equal, so the guide's motion is used unscaled. Tests that need
  // another flag or limit change a copy of this result.
  return {.interval = 1.0 / 60,
          .shutter = 1.0 / 60,
          .radius = radius,
          .depth_tolerance = 0.02F,
          .samples = samples};
}

struct Frame {
  uint32_t width;
  uint32_t height;
  std::vector<uint8_t> rgba;
  std::vector<MotionBlurGuide> guides;

  // Starts as opaque black at depth 1 with no motion flag, so a test has to set only the pixels it
  // cares about.
  Frame(uint32_t w, uint32_t h)
      : width(w), height(h), rgba(size_t{w} * h * 4, 0), guides(size_t{w} * h) {
    for (size_t k = 0; k < guides.size(); ++k) {
      rgba[4 * k + 3] = 255;
      guides[k] = {.depth = 1, .blurrable = true};
    }
  }
  // Replaces the whole guide, so earlier changes to that guide are lost. The motion flag follows
  // from motion_x, so 0 makes a still pixel. Alpha keeps its 255, and coordinates are not range
  // checked.
  void paint(uint32_t x, uint32_t y, uint8_t grey, float motion_x, float depth = 1) {
    const size_t k = size_t{y} * width + x;
    for (int i = 0; i < 3; ++i) rgba[4 * k + i] = grey;
    guides[k] = {
        .motion_x = motion_x, .depth = depth, .has_motion = motion_x != 0, .blurrable = true};
  }
  // Reads the result, not the input, so blur must have succeeded first. One channel is enough
  // because paint writes the same grey to all three.
  uint8_t red(uint32_t x, uint32_t y = 0) const { return blurred[4 * (size_t{y} * width + x)]; }

  bool blur(const MotionBlurSettings& s, RowWorkers* workers = nullptr) {
    return reconstruct_motion_blur(width, height, rgba, rgba, guides, s, blurred, workers);
  }
  std::vector<uint8_t> blurred;
};

TEST(MotionBlur, NoMotionGivesAnIdenticalCopy) {
  Frame frame(16, 16);
  // Greys run from 0 to 225 along the diagonal, so a shifted or mixed pixel would change the
  // bytes.
  for (uint32_t k = 0; k < 16; ++k) frame.paint(k, k, static_cast<uint8_t>(k * 15), 0);
  frame.guides[5].motion_x = 3;  // motion without the has-motion flag does not count
  ASSERT_TRUE(frame.blur(settings(9)));
  EXPECT_EQ(frame.blurred, frame.rgba);
}

TEST(MotionBlur, OnePixelStreak) {
  // A white pixel moving two pixels right over the shutter, three samples: it is seen at x = 1,
  // 2 and 3. Its neighbours each take half of it for one sample in three (1/6 in linear light,
  // 113 in sRGB); its own place keeps its colour where nothing else lands.
  Frame frame(8, 1);
  // The motion is centred on the pixel: 2 pixels over three samples gives offsets -1, 0 and 1.
  frame.paint(2, 0, 255, 2);
  ASSERT_TRUE(frame.blur(settings(3)));
  const std::vector<uint8_t> reds{frame.red(0), frame.red(1), frame.red(2), frame.red(3),
                                  frame.red(4)};
  EXPECT_EQ(reds, (std::vector<uint8_t>{0, 113, 255, 113, 0}));
  EXPECT_EQ(frame.blurred[4 * 1 + 3], 255) << "alpha stays";
}

TEST(MotionBlur, MotionIsShortenedToTwiceTheRadius) {
  Frame frame(160, 1);
  // The motion of 100 is cut to 2 * 32 = 64, which is 32 to each side: 80 - 32 = 48 and 80 + 32 =
  // 112. With 65 samples the steps are one pixel long, so both end pixels are hit exactly.
  frame.paint(80, 0, 255, 100);
  ASSERT_TRUE(frame.blur(settings(65, 32)));
  EXPECT_EQ(frame.red(47), 0);
  EXPECT_GT(frame.red(48), 0);
  EXPECT_GT(frame.red(112), 0);
  EXPECT_EQ(frame.red(113), 0);
}

TEST(MotionBlur, FarSplatsHideBehindNearOnes) {
  // A far white pixel sweeps over a near grey one that stands still, in front of a distant
  // black background; within the tolerance (depth 100 against 101.5) it shows through, beyond it
  // (103) it does not.
  for (const auto& [far_depth, shows] : {std::pair{101.5F, true}, std::pair{103.0F, false}}) {
    Frame frame(8, 1);
    // The constructor's depth of 1 would put the background in front of both painted pixels, so it
    // is moved back first.
    for (MotionBlurGuide& guide : frame.guides) guide.depth = 1000;
    // Five samples of a 4 pixel motion centred on x = 2 land on 0 to 4, so the last one meets the
    // grey pixel. The tolerance is relative: 0.02 of 100 is about 2, which admits 101.5 and
    // excludes 103.
    frame.paint(2, 0, 255, 4, far_depth);
    frame.paint(4, 0, 60, 0, 100);
    ASSERT_TRUE(frame.blur(settings(5)));
    EXPECT_EQ(frame.red(4) != 60, shows) << far_depth;
    // The streak must exist in both cases, otherwise an unchanged 60 at x = 4 could just mean that
    // nothing was blurred.
    EXPECT_GT(frame.red(3), 0);
  }
}

// These settings count as success with unchanged pixels, unlike the refusals below, which return
// false and write nothing.
TEST(MotionBlur, CopiesWithoutBlurring) {
  struct Case {
    const char* name;
    MotionBlurSettings settings;
  };
  MotionBlurSettings cut = settings(9);
  cut.bypass = true;
  MotionBlurSettings long_interval = settings(9);
  long_interval.interval = 0.26;
  MotionBlurSettings no_shutter = settings(9);
  no_shutter.shutter = 0;
  const Case cases[] = {{"cut", cut},
                        {"interval above 0.25", long_interval},
                        {"shutter 0", no_shutter},
                        {"radius 0", settings(9, 0)},
                        {"one sample", settings(1)}};
  for (const Case& c : cases) {
    Frame frame(8, 1);
    // The pixel has motion, so an identical result must come from the settings and not from a
    // still image.
    frame.paint(2, 0, 255, 2);
    ASSERT_TRUE(frame.blur(c.settings)) << c.name;
    EXPECT_EQ(frame.blurred, frame.rgba) << c.name;
  }
}

TEST(MotionBlur, RefusalsLeaveTheOutputUntouched) {
  Frame frame(8, 2);
  // A single byte of 9 serves as a marker: clearing, resizing or filling the output would all
  // show.
  std::vector<uint8_t> output{9};
  // Height is fixed at 2, so a valid call at width 8 needs 8 * 2 * 4 = 64 bytes per image and 16
  // guides. Each refusal below departs from that in one respect, apart from the zero width and
  // short source cases, which shrink several sizes together.
  const auto refuses = [&](uint32_t width, size_t source_bytes, size_t underlay_bytes,
                           size_t guides, const MotionBlurSettings& s) {
    const bool done = reconstruct_motion_blur(width, 2, std::span(frame.rgba).first(source_bytes),
                                              std::span(frame.rgba).first(underlay_bytes),
                                              std::span(frame.guides).first(guides), s, output);
    return !done && output == std::vector<uint8_t>{9};
  };
  MotionBlurSettings negative_tolerance = settings(9);
  negative_tolerance.depth_tolerance = -0.1F;
  MotionBlurSettings nan_interval = settings(9);
  // NaN compares false with any limit, so an upper bound test alone would not catch it. The
  // expected answer is a refusal, not the copy made for an interval above 0.25.
  nan_interval.interval = NAN;
  EXPECT_TRUE(refuses(0, 0, 0, 0, settings(9))) << "zero width";
  EXPECT_TRUE(refuses(8, 63, 63, 16, settings(9))) << "short source";
  EXPECT_TRUE(refuses(8, 64, 60, 16, settings(9))) << "underlay of another size";
  EXPECT_TRUE(refuses(8, 64, 64, 15, settings(9))) << "guide count";
  EXPECT_TRUE(refuses(8, 64, 64, 16, settings(66))) << "samples above 65";
  EXPECT_TRUE(refuses(8, 64, 64, 16, settings(0))) << "no samples";
  EXPECT_TRUE(refuses(8, 64, 64, 16, settings(9, 129))) << "radius above 128";
  EXPECT_TRUE(refuses(8, 64, 64, 16, negative_tolerance));
  EXPECT_TRUE(refuses(8, 64, 64, 16, nan_interval));
  // The valid call shows that the baseline itself is accepted. It has to come last because it
  // overwrites the marker that the other checks compare against.
  EXPECT_FALSE(refuses(8, 64, 64, 16, settings(9)));
}

TEST(MotionBlur, RowWorkersGiveTheSameBytes) {
  Frame frame(40, 64);
  // The fixed seed and the braced initialisers, which are evaluated left to right, give the same
  // scene on each run.
  std::mt19937 random(11);
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 40; ++x) {
      const size_t k = size_t{y} * 40 + x;
      for (int i = 0; i < 3; ++i) frame.rgba[4 * k + i] = static_cast<uint8_t>(random());
      frame.guides[k] = {.motion_x = static_cast<float>(random() % 41) - 20,
                         .motion_y = static_cast<float>(random() % 61) - 30,
                         .depth = 1 + static_cast<float>(random() % 50),
                         .has_motion = random() % 3 != 0,
                         .blurrable = random() % 8 != 0};
    }
  }
  ASSERT_TRUE(frame.blur(settings(9, 12)));
  const std::vector<uint8_t> serial = frame.blurred;
  // Guards the comparison below: if the serial run were a plain copy, matching it would prove
  // little.
  EXPECT_NE(serial, frame.rgba);
  // The 64 rows do not divide evenly by three, and vertical motion carries colour between rows, so
  // an error at a split between workers could show up here.
  for (const unsigned count : {2u, 3u}) {
    RowWorkers workers;
    workers.set_worker_count(count);
    ASSERT_TRUE(frame.blur(settings(9, 12), &workers));
    EXPECT_EQ(frame.blurred, serial) << count << " workers";
  }
}

}  // namespace
}  // namespace zorvane::render
