// The composition rules a person can check by eye, on small hand-made cases: which layer a pixel
// shows, how the jitter moves the CPU sample, what mosaic, coverage, topmost pixels, dither pairs
// and the margins do. Each case also equals the CPU reference.
#include <gtest/gtest.h>

#include <functional>

#include "tests/render/gpu/scene/composite_kit.h"

namespace zorvane::render::testing {
namespace {

using zorvane::testing::GpuDeviceTest;

constexpr uint32_t kRuleSide = 16;
constexpr uint32_t kDrawnMark = 1U << 26;
constexpr uint32_t kHudDrawn = 1U << 28;
constexpr uint32_t kPairBit = 1U << 31;

// A 16 x 16 case (logical, at `scale`): a CPU layer of zeros with tags on, a scene whose word at
// physical (x, y) is `scene(x, y)`, depth 2 and motion (1, 1, 2, 1) everywhere.
CompositeCase rule_case(const std::function<uint32_t(uint32_t, uint32_t)>& scene,
                        uint32_t scale = 1) {
  CompositeCase composite;
  composite.palette = distinct_palette();
  composite.source_scale = scale;
  composite.cpu_layer = Framebuffer(kRuleSide / scale, kRuleSide / scale, scale);
  composite.cpu_layer.enable_layer_tags(true);
  RasterPlanes& raster = composite.scene;
  raster.width = kRuleSide;
  raster.height = kRuleSide;
  for (uint32_t y = 0; y < kRuleSide; ++y) {
    for (uint32_t x = 0; x < kRuleSide; ++x) {
      raster.words.push_back(scene(x, y));
      raster.surfaces.push_back({0.5F, 0.25F, 1.0F, 2.0F});
      raster.depth.push_back(2.0F);
      raster.motion.push_back({1.0F, 1.0F, 2.0F, 1.0F});
    }
  }
  return composite;
}

void set_cpu(CompositeCase& composite, uint32_t x, uint32_t y, uint8_t index, uint8_t tag) {
  const size_t i = size_t{y} * composite.cpu_layer.width + x;
  composite.cpu_layer.pixels[i] = index;
  composite.cpu_layer.layer_tags[i] = tag;
}

class CompositeRules : public GpuDeviceTest {
 protected:
  // The GPU's composition, checked against the reference.
  CompositeResult compose(const CompositeCase& composite) {
    CompositeResult actual = compose_on_gpu(device(), shared_compositor(), composite);
    expect_same_composition(compose_reference(composite), actual);
    return actual;
  }
};

TEST_F(CompositeRules, JitterMovesTheCpuSampleOnlyFromAHalfPixelOn) {
  CompositeCase composite = rule_case([](uint32_t, uint32_t) { return 0U; });
  composite.coverage.assign(kRuleSide * kRuleSide, 1);  // the CPU word shows everywhere
  for (uint32_t y = 0; y < kRuleSide; ++y) {
    for (uint32_t x = 0; x < kRuleSide; ++x) set_cpu(composite, x, y, uint8_t(1 + x + 16 * y), 0);
  }
  const auto shown = [](const CompositeResult& result, uint32_t x, uint32_t y) {
    return result.words[y * kRuleSide + x] & 0xFF;
  };
  composite.jitter = {0.75F, 0.0F};
  const CompositeResult back = compose(composite);
  composite.jitter = {0.25F, 0.0F};
  const CompositeResult same = compose(composite);
  for (uint32_t y = 0; y < kRuleSide; ++y) {
    for (uint32_t x = 0; x < kRuleSide; ++x) {
      const uint32_t column = x == 0 ? 0 : x - 1;
      EXPECT_EQ(shown(back, x, y), uint8_t(1 + column + 16 * y)) << x << "," << y;
      EXPECT_EQ(shown(same, x, y), uint8_t(1 + x + 16 * y)) << x << "," << y;
    }
  }
}

TEST_F(CompositeRules, UniformLayerIgnoresTheJitter) {
  CompositeCase composite = rule_case([](uint32_t, uint32_t) { return 0U; });
  std::fill(composite.cpu_layer.pixels.begin(), composite.cpu_layer.pixels.end(), 9);
  composite.jitter = {-7.5F, 3.25F};
  const CompositeResult result = compose(composite);
  for (const uint32_t word : result.words) EXPECT_EQ(word & 0xFFFF, 0x0009U);
}

TEST_F(CompositeRules, DitherPairOfIndexZeroShowsOnlyAboveSceneScaleOne) {
  // Scene pairs of index 0 with second colour 40; the CPU layer shows 5 below them.
  const auto pairs = [](uint32_t, uint32_t) { return kPairBit | 40U << 8; };
  for (const uint32_t scale : {1U, 2U}) {
    CompositeCase composite = rule_case(pairs, scale);
    std::fill(composite.cpu_layer.pixels.begin(), composite.cpu_layer.pixels.end(), 5);
    const CompositeResult result = compose(composite);
    const Rgba8 first = composite.palette[0];
    const Rgba8 second = composite.palette[40];
    if (scale == 1) {
      EXPECT_EQ(result.words[0] & 0xFFFF, 5U);
      EXPECT_EQ(result.rgba[0], composite.palette[5].r);
    } else {
      EXPECT_EQ(result.words[0] & 0xFFFF, 0U) << "the pair's second index and tag are dropped";
      EXPECT_EQ(result.rgba[0], (first.r + second.r + 1) / 2);
      EXPECT_EQ(result.rgba[1], (first.g + second.g + 1) / 2);
      EXPECT_EQ(result.rgba[3], first.a);
    }
  }
}

TEST_F(CompositeRules, WorldOnlyKeepsHudOut) {
  // Column 0: scene HUD pixel drawn by a world layer (bit 28); column 1: a plain HUD pixel;
  // column 2: a CPU HUD pixel; column 3: a CPU HUD pixel marked topmost.
  CompositeCase composite = rule_case([](uint32_t x, uint32_t) {
    if (x == 0) return 30U | 1U << 8 | kHudDrawn;
    if (x == 1) return 31U | 1U << 8;
    return 0U;
  });
  for (uint32_t y = 0; y < kRuleSide; ++y) {
    set_cpu(composite, 1, y, 7, 0);
    set_cpu(composite, 2, y, 8, 1);
    set_cpu(composite, 3, y, 9, 1);
  }
  composite.topmost.assign(kRuleSide * kRuleSide, 0);
  for (uint32_t y = 0; y < kRuleSide; ++y) composite.topmost[y * kRuleSide + 3] = 1;
  composite.world_only = true;
  const CompositeResult result = compose(composite);
  EXPECT_EQ(result.words[0] & 0xFFFF, 0x011EU);
  EXPECT_EQ(result.words[0] & kHudDrawn, kHudDrawn) << "bit 28 is carried";
  EXPECT_EQ(result.words[1] & 0xFFFF, 0x0007U) << "the CPU value stays under a HUD scene pixel";
  EXPECT_EQ(result.words[2] & 0xFFFF, 0x0000U) << "a CPU HUD pixel gives index 0";
  EXPECT_EQ(result.words[3] & 0xFFFF, 0x0109U) << "a topmost CPU pixel is never filtered";
}

TEST_F(CompositeRules, MosaicKeepsTheSurfaceButNotDepthOrMotion) {
  CompositeCase composite = rule_case([](uint32_t x, uint32_t y) {
    return (x + y) % 3 == 0 ? 0U : (20 + x) | 0x01000000U | (x + 50) << 16;
  });
  composite.placement.mosaic = 0x11;
  composite.placement.mosaic_layer = 1;
  const CompositeResult result = compose(composite);
  size_t surfaces = 0;
  for (size_t i = 0; i < result.words.size(); ++i) {
    EXPECT_EQ(result.depth[i], 0.0F);
    EXPECT_EQ(result.motion[i], (Float4{}));
    if (result.surfaces[i] != Float4{}) ++surfaces;
  }
  EXPECT_EQ(surfaces, result.words.size());
  // Blocks of 2 x 2 show their top-left scene pixel: (3, 1) shows (2, 0).
  EXPECT_EQ(result.words[1 * kRuleSide + 3] & 0xFF, 22U);
}

TEST_F(CompositeRules, CoverageHidesSceneAndBackgroundButNotLateOrMarginsTopmostHidesAll) {
  CompositeCase composite = rule_case([](uint32_t, uint32_t) { return 33U; });
  composite.coverage.assign(kRuleSide * kRuleSide, 1);
  BackgroundPlanes background;
  background.raster.width = kRuleSide;
  background.raster.height = kRuleSide;
  background.raster.words.assign(kRuleSide * kRuleSide, 44U | kDrawnMark);
  background.margin_origin = 2;
  background.margin_width = 12;
  composite.background = background;
  RasterPlanes late;
  late.width = kRuleSide;
  late.height = kRuleSide;
  late.words.assign(kRuleSide * kRuleSide, 0);
  for (uint32_t y = 0; y < kRuleSide; ++y) late.words[y * kRuleSide + 5] = 55U | kDrawnMark;
  composite.late = late;
  set_cpu(composite, 6, 0, 66, 2);
  composite.topmost.assign(kRuleSide * kRuleSide, 0);
  composite.topmost[5] = 1;
  const CompositeResult result = compose(composite);
  EXPECT_EQ(result.words[6] & 0xFFFF, 0x0242U) << "the covered CPU pixel";
  EXPECT_EQ(result.words[7] & 0xFFFF, 0U) << "covered: neither scene nor background";
  EXPECT_EQ(result.words[kRuleSide + 5] & 0xFFFF, 55U) << "the late overlay";
  EXPECT_EQ(result.words[5] & 0xFFFF, 0U) << "topmost over the late overlay";
  // Both edges sample covered CPU pixels of index 0.
  EXPECT_EQ(result.words[0] & 0xFFFF, 0x0100U) << "the margin fill";
  EXPECT_EQ(result.depth[7], 0.0F);
}

TEST_F(CompositeRules, EdgeHistogramTiesKeepTheLowerIndex) {
  // The band's left edge column 4: eight rows of 9 and eight of 3; the right edge column 11:
  // all scene index 0 over a background of 0, so its colour is 0.
  CompositeCase composite = rule_case([](uint32_t x, uint32_t y) {
    if (x != 4) return 0U;
    return y < 8 ? 9U : 3U;
  });
  BackgroundPlanes background;
  background.raster.width = kRuleSide;
  background.raster.height = kRuleSide;
  background.raster.words.assign(kRuleSide * kRuleSide, 0);
  background.margin_origin = 4;
  background.margin_width = 8;
  composite.background = background;
  const CompositeResult result = compose(composite);
  EXPECT_EQ(result.words[0] & 0xFFFF, 0x0103U) << "left margin";
  EXPECT_EQ(result.words[15] & 0xFFFF, 0x0100U) << "right margin";
  EXPECT_EQ(result.words[4] & 0xFFFF, 9U) << "inside the band";
}

TEST_F(CompositeRules, RepairedMarginsTakeTheBandsLeftEdgeWhereTheBackgroundIsEmpty) {
  CompositeCase composite = rule_case([](uint32_t, uint32_t) { return 0U; });
  BackgroundPlanes background;
  background.raster.width = kRuleSide;
  background.raster.height = kRuleSide;
  for (uint32_t y = 0; y < kRuleSide; ++y) {
    for (uint32_t x = 0; x < kRuleSide; ++x) {
      background.raster.words.push_back(x == 4 ? 77U : (y % 2 == 0 ? 0U : 12U | kDrawnMark));
    }
  }
  background.margin_origin = 4;
  background.margin_width = 8;
  background.repair_margins = true;
  composite.background = background;
  const CompositeResult result = compose(composite);
  EXPECT_EQ(result.words[0] & 0xFFFF, 0x014DU) << "row 0: background index 0 is repaired";
  EXPECT_EQ(result.words[kRuleSide] & 0xFFFF, 12U) << "row 1: the background shows";
}

}  // namespace
}  // namespace zorvane::render::testing
