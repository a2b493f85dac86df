// Reading compositions back: into a framebuffer's planes, into a recording framebuffer as raster
// commands, into surface samples, and as motion-blur guides.
#include <gtest/gtest.h>

#include "render/gpu/scene/motion_blur_guides.h"
#include "render/software/raster_commands.h"
#include "render/software/raster_replay.h"
#include "tests/render/gpu/scene/composite_kit.h"
#include "tests/support/framebuffer_diff.h"

namespace zorvane::render::testing {
namespace {

using zorvane::testing::GpuDeviceTest;

// Each test composes a case on the GPU first and then reads that composition back, so compose()
// has to run before any readback call.
class CompositeReadback : public GpuDeviceTest {
 protected:
  // Composes `composite` with the shared compositor and returns the reference's result.
  CompositeResult compose(const CompositeCase& composite) {
    // Held in the fixture rather than in a local, so the GPU inputs still exist when the test
    // reads the composition back.
    rasters_ = std::make_unique<GpuCaseRasters>(device(), composite);
    // ASSERT_TRUE returns void and cannot be used in a function with a result, so after a failed
    // composition the test goes on with the reference.
    EXPECT_TRUE(compose_case(shared_compositor(), *rasters_, composite));
    return compose_reference(composite);
  }

  static Framebuffer target_for(const CompositeResult& result) {
    Framebuffer target(result.width, result.height, 1);
    target.enable_layer_tags(true);
    target.begin_write_coverage();
    target.enable_dither_pairs(true);
    // Nonzero pairs expose a readback that leaves this plane alone: FillsTheFramebufferPlanes
    // expects 0 in every pixel afterwards.
    std::fill(target.dither_pairs.begin(), target.dither_pairs.end(), 0x105);
    return target;
  }

  std::unique_ptr<GpuCaseRasters> rasters_;
};

TEST_F(CompositeReadback, FillsTheFramebufferPlanes) {
  const CompositeResult expected = compose(pattern_case(16, 12, 1, 20));
  // Under kNoTag a pixel takes the tag in bits 8 to 15 of its word; with a current tag of 3 every
  // pixel gets 3, whatever its word says.
  for (const uint8_t current_tag : {kNoTag, uint8_t{3}}) {
    Framebuffer target = target_for(expected);
    target.current_tag = current_tag;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(shared_compositor().readback(target, rgba, nullptr))
        << shared_compositor().status();
    EXPECT_EQ(rgba, expected.rgba);
    for (size_t i = 0; i < expected.words.size(); ++i) {
      const uint32_t word = expected.words[i];
      ASSERT_EQ(target.pixels[i], word & 0xFF) << i;
      ASSERT_EQ(target.layer_tags[i], current_tag == kNoTag ? (word >> 8) & 0xFF : current_tag);
      ASSERT_EQ(target.coverage[i], 1);
      ASSERT_EQ(target.dither_pairs[i], 0);
    }
  }
}

TEST_F(CompositeReadback, ARecordingFramebufferGetsOneCommandPerRun) {
  CompositeCase composite = pattern_case(32, 16, 1, 21);
  // Long runs: a CPU bar over the scene on every row.
  composite.coverage.assign(32 * 16, 0);
  for (uint32_t y = 0; y < 16; ++y) {
    // Coverage keeps the scene off columns 4 to 27, and the colour change at column 16 splits the
    // bar into two runs of 12.
    for (uint32_t x = 4; x < 28; ++x) {
      composite.coverage[y * 32 + x] = 1;
      composite.cpu_layer.pixels[y * 32 + x] = static_cast<uint8_t>(x < 16 ? 40 : 41);
      composite.cpu_layer.layer_tags[y * 32 + x] = 1;
    }
  }
  const CompositeResult expected = compose(composite);
  Framebuffer direct = target_for(expected);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(shared_compositor().readback(direct, rgba, nullptr));

  // 32 is the composition's own width; 20 gives a recorder narrower than the composition, which
  // must take only the left 20 columns.
  for (const uint32_t frame_width : {32U, 20U}) {
    SCOPED_TRACE(frame_width);
    RasterCommands recorder(frame_width, 16);
    Framebuffer recording = target_for(expected);
    recording.recorder = &recorder;
    const Framebuffer untouched = recording;
    ASSERT_TRUE(shared_compositor().readback(recording, rgba, nullptr));
    EXPECT_TRUE(first_difference(untouched, recording).empty()) << "the planes stay as they were";

    size_t runs = 0;
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < frame_width; ++x) {
        const uint32_t word = expected.words[y * 32 + x];
        // A run goes on while index and tag (the low 16 bits) stay equal, and it never crosses
        // into the next row. The flags above bit 15 do not split it.
        const bool continues =
            x > 0 && (expected.words[y * 32 + x - 1] & 0xFFFF) == (word & 0xFFFF);
        if (!continues) ++runs;
      }
    }
    EXPECT_EQ(recorder.commands.size(), runs);
    // Guards against one command per pixel. Where the bar is unbroken, a row of 32 has at most 4 +
    // 2 + 4 = 10 runs, so 160 commands against a limit of 256; at width 20 it is 96 against 160.
    EXPECT_LT(recorder.commands.size(), size_t{frame_width} * 16 / 2);

    Framebuffer replayed = target_for(expected);
    replay_raster_commands(recorder, replayed, nullptr, false);
    if (frame_width == 32) {
      EXPECT_EQ(first_difference(direct, replayed), "");
    } else {
      for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
          const size_t i = y * 32 + x;
          // Columns 20 to 31 were not recorded, so there the replay must leave what a fresh target
          // holds.
          const Framebuffer& reference = x < frame_width ? direct : target_for(expected);
          ASSERT_EQ(replayed.pixels[i], reference.pixels[i]) << x << "," << y;
          ASSERT_EQ(replayed.layer_tags[i], reference.layer_tags[i]) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(CompositeReadback, SurfacesReplaceTheDirtySamples) {
  const CompositeResult expected = compose(pattern_case(16, 12, 1, 22));
  SurfaceBuffer surfaces;
  surfaces.resize(16, 12);
  surfaces.write(15, 11, {9, 9, 9, 9}, 3);  // stale: reset unless the composition has one
  Framebuffer target = target_for(expected);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(shared_compositor().readback(target, rgba, &surfaces));
  // The box starts inverted, so the first sample found sets all four sides; x1 and y1 are
  // exclusive. With no sample at all it would stay 16, 12, 0, 0.
  uint32_t x0 = 16, y0 = 12, x1 = 0, y1 = 0;
  for (size_t i = 0; i < expected.words.size(); ++i) {
    const uint32_t word = expected.words[i];
    const auto x = static_cast<uint32_t>(i % 16);
    const auto y = static_cast<uint32_t>(i / 16);
    SurfaceSample sample;
    // Bit 24 says that the pixel has a surface, and bits 16 to 23 are the byte stored with it.
    // Pixels without the bit must read back as a default sample.
    if ((word & (1U << 24)) != 0) {
      sample = {expected.surfaces[i], static_cast<uint8_t>(word >> 16), 1};
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x + 1);
      y1 = std::max(y1, y + 1);
    }
    ASSERT_EQ(surfaces.samples[i], sample) << x << "," << y;
  }
  EXPECT_EQ(
      (std::array{surfaces.dirty_x0, surfaces.dirty_y0, surfaces.dirty_x1, surfaces.dirty_y1}),
      (std::array{x0, y0, x1, y1}));
  // An 8 x 8 buffer does not match the 16 x 12 composition, so the readback must refuse it and say
  // why.
  SurfaceBuffer small;
  small.resize(8, 8);
  EXPECT_FALSE(shared_compositor().readback(target, rgba, &small));
  EXPECT_EQ(shared_compositor().status(), "Invalid composition readback dimensions");
}

TEST_F(CompositeReadback, MotionGuidesFollowTheComposedWords) {
  const CompositeResult expected = compose(pattern_case(16, 12, 1, 23));
  for (const bool with_motion : {false, true}) {
    std::vector<MotionBlurGuide> guides;
    ASSERT_TRUE(shared_compositor().readback_motion_guides(with_motion, guides))
        << shared_compositor().status();
    std::vector<MotionBlurGuide> reference;
    // The expected guides come from the CPU function, fed with the reference's planes, so this
    // checks the composed planes and the guide rules together.
    ASSERT_TRUE(motion_blur_guides(expected.words, expected.depth, expected.motion, with_motion,
                                   reference));
    ASSERT_EQ(guides.size(), reference.size());
    // Counted so that the comparison cannot pass merely because neither side has any motion.
    size_t moving = 0;
    for (size_t i = 0; i < guides.size(); ++i) {
      EXPECT_EQ(guides[i].motion_x, reference[i].motion_x) << i;
      EXPECT_EQ(guides[i].depth, reference[i].depth) << i;
      EXPECT_EQ(guides[i].has_motion, reference[i].has_motion) << i;
      EXPECT_EQ(guides[i].blurrable, reference[i].blurrable) << i;
      moving += guides[i].has_motion;
    }
    if (with_motion) {
      EXPECT_GT(moving, 0U);
    }
  }
}

TEST_F(CompositeReadback, MotionGuidesNeedSceneDepthAndMotion) {
  CompositeCase composite = pattern_case(8, 8, 1, 24);
  // The scene keeps its other planes; taking away motion alone must be enough to make the request
  // fail.
  composite.scene.motion.clear();
  compose(composite);
  std::vector<MotionBlurGuide> guides;
  EXPECT_FALSE(shared_compositor().readback_motion_guides(true, guides));
  EXPECT_EQ(shared_compositor().status(), "Native motion/depth is not available");
  EXPECT_NE(shared_compositor().output(), GpuCompositeOutput{}) << "the composition stays valid";
}

}  // namespace
}  // namespace zorvane::render::testing
