/*
 * Checks the smoothing done in memory, where one entry point serves the edge filters and the block
 * average of SSAA. A scene pairs a grey picture with layer tags; tag 0 marks pixels that may be
 * smoothed, and others keep their colour. The tests fix the blend weights, the untouched outer
 * border, the settings that must change nothing, and the result being the same for any split of
 * the rows tried here.
 */
#include "app/window/cpu_anti_aliasing.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zorvane::app {
namespace {

using render::Framebuffer;
using render::RowWorkers;

// A tagged frame (every pixel tag 0) with a grey RGBA plane set pixel by pixel.
struct AaScene {
  Framebuffer frame;
  std::vector<uint8_t> rgba;

  AaScene(uint32_t logical_width, uint32_t logical_height, uint32_t scale)
      : frame(logical_width, logical_height, scale) {
    frame.enable_layer_tags(true);
    std::fill(frame.layer_tags.begin(), frame.layer_tags.end(), uint8_t{0});
    rgba.assign(frame.pixels.size() * 4, 0);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  }
  // Coordinates are physical pixels here, so a 2 x 2 scene at scale 2 takes x and y from 0 to 3.
  void grey(uint32_t x, uint32_t y, uint8_t value) {
    const size_t i = (size_t{y} * frame.width + x) * 4;
    rgba[i] = rgba[i + 1] = rgba[i + 2] = value;
  }
  uint8_t red(uint32_t x, uint32_t y) const { return rgba[(size_t{y} * frame.width + x) * 4]; }
  void smooth(uint8_t type, uint8_t quality) {
    // The scratch buffers go in empty, so apply_fxaa has to size them itself.
    std::vector<uint8_t> reference;
    std::vector<uint16_t> luma;
    RowWorkers workers;
    apply_fxaa(frame, rgba, type, quality, reference, luma, workers);
  }
};

TEST(CpuAntiAliasing, BrightDotBlendsByTypeAndQuality) {
  struct Case {
    const char* name;
    uint8_t type, quality;
    uint8_t centre;
  };
  // With black neighbours the dot keeps weight / (weight + neighbours) of its 255, rounded down:
  // weight 6 with two gives 191, and with four gives 153. A higher quality lowers the centre
  // weight and so blurs more.
  const Case cases[] = {
      {"FXAA low: weight 6 with two neighbours", 0, 1, 255 * 6 / 8},
      {"SHARP EDGE medium: weight 2", 1, 2, 255 * 2 / 4},
      {"SOFT EDGE low: weight 6 with four", 2, 1, 255 * 6 / 10},
      {"SOFT EDGE high: weight 1", 2, 3, 255 / 5},
  };
  for (const Case& c : cases) {
    AaScene scene(5, 5, 1);
    scene.grey(2, 2, 255);
    scene.smooth(c.type, c.quality);
    EXPECT_EQ(scene.red(2, 2), c.centre) << c.name;
    EXPECT_EQ(scene.rgba[(2 * 5 + 2) * 4 + 3], 255) << c.name;
  }
}

TEST(CpuAntiAliasing, IneligiblePixelsAndNeighboursKeepTheirColour) {
  AaScene scene(5, 5, 1);
  scene.grey(2, 2, 255);
  scene.grey(1, 2, 200);
  scene.frame.layer_tags[2 * 5 + 1] = 1;  // HUD: never smoothed, and stands in as the centre
  // Type 2 at quality 1 is the low soft edge: weight 6 for the centre and four neighbours, hence
  // the divisor 10.
  scene.smooth(2, 1);
  EXPECT_EQ(scene.red(1, 2), 200);
  // Soft edge: (6 x 255 + 255 (for the HUD neighbour) + 0 + 0 + 0) / 10.
  EXPECT_EQ(scene.red(2, 2), (6 * 255 + 255) / 10);
}

TEST(CpuAntiAliasing, OuterBorderNeverChanges) {
  for (uint8_t type : {0, 1, 2}) {
    AaScene scene(16, 12, 1);
    // Seeding with the type gives the same noise on every run.
    std::mt19937 random(type);
    for (uint32_t y = 0; y < 12; ++y) {
      for (uint32_t x = 0; x < 16; ++x) scene.grey(x, y, static_cast<uint8_t>(random()));
    }
    const std::vector<uint8_t> before = scene.rgba;
    scene.smooth(type, 3);
    // Proves that the filter did run; otherwise the border checks below would pass on an untouched
    // picture.
    EXPECT_NE(scene.rgba, before) << int{type};
    for (uint32_t x = 0; x < 16; ++x) {
      EXPECT_EQ(scene.red(x, 0), before[x * 4]) << int{type};
      EXPECT_EQ(scene.red(x, 11), before[(11 * 16 + x) * 4]) << int{type};
    }
    for (uint32_t y = 0; y < 12; ++y) {
      EXPECT_EQ(scene.red(0, y), before[y * 16 * 4]) << int{type};
      EXPECT_EQ(scene.red(15, y), before[(y * 16 + 15) * 4]) << int{type};
    }
  }
}

TEST(CpuAntiAliasing, NothingToDo) {
  struct Case {
    const char* name;
    uint8_t type, quality;
    bool tags;
    uint32_t scale;
  };
  // Types 4 to 6 do nothing here even with a quality set. SSAA averages blocks of scale x scale
  // pixels, so at scale 1 a block is a single pixel and its average is itself.
  const Case cases[] = {
      {"quality 0", 0, 0, true, 1},      {"TAA", 4, 2, true, 1},
      {"SMAA", 5, 2, true, 1},           {"MSAA", 6, 2, true, 1},
      {"no layer tags", 0, 2, false, 1}, {"SSAA at scale 1", 3, 3, true, 1},
  };
  for (const Case& c : cases) {
    AaScene scene(5, 5, c.scale);
    scene.grey(2, 2, 255);
    if (!c.tags) scene.frame.enable_layer_tags(false);
    const std::vector<uint8_t> before = scene.rgba;
    scene.smooth(c.type, c.quality);
    EXPECT_EQ(scene.rgba, before) << c.name;
  }
}

TEST(CpuAntiAliasing, SsaaAveragesEligiblePixelsOfEachBlock) {
  AaScene scene(2, 2, 2);  // 4 x 4 physical, four 2 x 2 blocks
  scene.grey(0, 0, 100);
  scene.grey(1, 0, 50);
  scene.grey(0, 1, 10);
  scene.grey(1, 1, 200);
  scene.frame.layer_tags[1 * 4 + 1] = 1;  // (1, 1) is HUD: kept, and left out of the average
  scene.smooth(3, 1);
  // The three pixels with tag 0 share 160 / 3 = 53; with the HUD pixel included it would be 360 /
  // 4 = 90.
  EXPECT_EQ(scene.red(0, 0), (100 + 50 + 10) / 3);
  EXPECT_EQ(scene.red(1, 0), (100 + 50 + 10) / 3);
  EXPECT_EQ(scene.red(0, 1), (100 + 50 + 10) / 3);
  EXPECT_EQ(scene.red(1, 1), 200);
  // A neighbouring block stays black, so averages do not leak across block edges.
  EXPECT_EQ(scene.red(2, 2), 0);
}

TEST(CpuAntiAliasing, WorkersGiveTheSamePicture) {
  AaScene one(64, 56, 4);
  std::mt19937 random(7);
  for (uint32_t y = 0; y < one.frame.height; ++y) {
    for (uint32_t x = 0; x < one.frame.width; ++x) one.grey(x, y, static_cast<uint8_t>(random()));
  }
  // Copied before either run, so both start from the same noise.
  AaScene four = one;
  std::vector<uint8_t> reference;
  std::vector<uint16_t> luma;
  RowWorkers single;
  single.set_worker_count(1);
  RowWorkers several;
  several.set_worker_count(4);
  apply_fxaa(one.frame, one.rgba, 0, 2, reference, luma, single);
  // Neighbouring rows may now be handled by different workers. If a pixel were blended from a
  // neighbour that had already been smoothed, the result would depend on timing and the pictures
  // could differ.
  apply_fxaa(four.frame, four.rgba, 0, 2, reference, luma, several);
  EXPECT_EQ(one.rgba, four.rgba);
}

}  // namespace
}  // namespace zorvane::app
