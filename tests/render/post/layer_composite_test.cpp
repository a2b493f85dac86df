// Composing an overlay layer onto a frame: clipping, offsets, scales, mosaic, dither pairs and
// tags, and the recorded command that replays to the same picture.
#include "render/post/layer_composite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "render/software/raster_commands.h"
#include "render/software/raster_replay.h"
#include "tests/support/framebuffer_diff.h"
#include "tests/support/layer_placement_extremes.h"

namespace zorvane::render {
namespace {

using ::testing::ElementsAre;

// A layer whose logical pixel (x, y) holds 10 + x + 16 y (every pixel opaque), tagged 3.
Framebuffer numbered_layer(uint32_t width, uint32_t height, uint32_t scale) {
  Framebuffer layer(width, height, scale);
  layer.enable_layer_tags(true);
  layer.current_tag = 3;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      layer.set(static_cast<int32_t>(x), static_cast<int32_t>(y),
                static_cast<uint8_t>(10 + x + 16 * y));
    }
  }
  layer.current_tag = kNoTag;
  return layer;
}

// One row of logical pixels, '.' for 0 and the index otherwise.
std::string row(const Framebuffer& f, uint32_t y) {
  std::string text;
  for (uint32_t x = 0; x < f.logical_width(); ++x) {
    const uint8_t index = f.pixels[size_t{y} * f.scale * f.width + size_t{x} * f.scale];
    text += index == 0 ? std::string(".") : std::to_string(index);
    text += ' ';
  }
  return text;
}

// Composes `layer` onto a copy of `target` directly and onto another copy through a recorded
// command and its replay; the first difference between the two, or "" when they agree.
std::string difference_of_roads(const Framebuffer& layer, const Framebuffer& target,
                                const LayerCompositeSettings& settings,
                                RowWorkers* workers = nullptr) {
  Framebuffer direct = target;
  composite_transparent_layer(layer, direct, settings, workers);
  Framebuffer replayed = target;
  RasterCommands recorder(replayed.width, replayed.height);
  replayed.recorder = &recorder;
  composite_transparent_layer(layer, replayed, settings);
  replay_raster_commands(recorder, replayed, nullptr, false);
  if (!direct.dither_pairs.empty()) replayed.enable_dither_pairs(true);
  return testing::first_difference(direct, replayed);
}

TEST(LayerComposite, OffsetsAndClipsChooseTheCopiedRectangle) {
  struct Case {
    const char* name;
    LayerCompositeSettings settings;
    std::vector<std::string> rows;  // target rows 0..2
  };
  const Case cases[] = {
      {.name = "no clip", .settings = {}, .rows = {"10 11 12 . ", "26 27 28 . ", ". . . . "}},
      {.name = "negative offset cuts the left and top",
       .settings = {.offset_x = -1, .offset_y = -1},
       .rows = {"27 28 . . ", ". . . . ", ". . . . "}},
      {.name = "clip inside",
       .settings = {.offset_x = 1, .clip_left = 2, .clip_top = 1, .clip_right = 3},
       .rows = {". . . . ", ". . 27 . ", ". . . . "}},
      {.name = "clip missing the layer",
       .settings = {.clip_top = 2},
       .rows = {". . . . ", ". . . . ", ". . . . "}},
      {.name = "offset past the right edge",
       .settings = {.offset_x = 4},
       .rows = {". . . . ", ". . . . ", ". . . . "}},
      {.name = "runs over the right and bottom edges",
       .settings = {.offset_x = 2, .offset_y = 2},
       .rows = {". . . . ", ". . . . ", ". . 10 11 "}},
  };
  for (const uint32_t scale : {1U, 2U}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
      const Framebuffer layer = numbered_layer(3, 2, scale);
      Framebuffer target(4, 3, scale);
      composite_transparent_layer(layer, target, c.settings);
      EXPECT_THAT((std::vector{row(target, 0), row(target, 1), row(target, 2)}),
                  ElementsAre(c.rows[0], c.rows[1], c.rows[2]));
    }
  }
}

TEST(LayerComposite, TargetSubPixelsReadTheLayerSubPixelUnderTheirCentre) {
  struct Case {
    const char* name;
    uint32_t layer_scale;
    uint32_t target_scale;
    std::vector<uint32_t> columns;  // layer physical column read by target columns 0..
  };
  const Case cases[] = {
      {"1x layer on 3x", 1, 3, {0, 0, 0, 1, 1, 1}},
      {"3x layer on 1x", 3, 1, {1, 4}},
      {"2x layer on 3x", 2, 3, {0, 1, 1, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Physical pixel x of row 0 holds 100 + x.
    Framebuffer layer(2, 1, c.layer_scale);
    for (uint32_t y = 0; y < layer.height; ++y) {
      for (uint32_t x = 0; x < layer.width; ++x)
        layer.pixels[y * layer.width + x] = uint8_t(100 + x);
    }
    Framebuffer target(2, 1, c.target_scale);
    composite_transparent_layer(layer, target, {});
    for (uint32_t y = 0; y < target.height; ++y) {
      for (uint32_t x = 0; x < target.width; ++x) {
        EXPECT_EQ(target.pixels[y * target.width + x], 100 + c.columns[x]) << x << "," << y;
      }
    }
  }
}

TEST(LayerComposite, MosaicBlocksTakeTheirFirstPixel) {
  const Framebuffer layer = numbered_layer(8, 1, 1);
  Framebuffer target(12, 1, 1);
  // Size 4 from column 0; the layer starts at column 2, so the block 0..3 has its first pixel left
  // of the layer and stays untouched.
  composite_transparent_layer(layer, target, {.offset_x = 2, .mosaic = 0x31, .mosaic_layer = 1});
  EXPECT_EQ(row(target, 0), ". . . . 12 12 12 12 16 16 . . ");
  // The layer bit not set in the register: no mosaic.
  Framebuffer plain(12, 1, 1);
  composite_transparent_layer(layer, plain, {.offset_x = 2, .mosaic = 0x32, .mosaic_layer = 1});
  EXPECT_EQ(row(plain, 0), ". . 10 11 12 13 14 15 16 17 . . ");
}

TEST(LayerComposite, DitherPairsTravelOnlyBetweenScaledFrames) {
  for (const uint32_t target_scale : {1U, 2U}) {
    SCOPED_TRACE(target_scale);
    Framebuffer layer(2, 1, 2);
    layer.enable_dither_pairs(true);
    layer.set_logical_dither_pair(0, 0, kDitherPair | 7);  // index 0 with a pair
    Framebuffer target(2, 1, target_scale);
    target.pixels.assign(target.pixels.size(), 50);
    composite_transparent_layer(layer, target, {});
    if (target_scale == 2) {
      EXPECT_EQ(target.pixels[0], 0);
      ASSERT_FALSE(target.dither_pairs.empty());
      EXPECT_EQ(target.dither_pairs[0], kDitherPair | 7);
      EXPECT_EQ(target.pixels[2], 50) << "transparent pixel written";
    } else {
      EXPECT_EQ(target.pixels[0], 50);
      EXPECT_TRUE(target.dither_pairs.empty());
    }
  }
}

TEST(LayerComposite, TagsComeFromTheTargetsCurrentTagElseTheLayer) {
  const Framebuffer layer = numbered_layer(2, 1, 1);
  // Equal scales, unequal scales and mosaic follow one rule: the current tag first.
  Framebuffer same(2, 1, 1);
  same.enable_layer_tags(true);
  same.current_tag = 5;
  composite_transparent_layer(layer, same, {});
  EXPECT_EQ(same.layer_tags[0], 5);
  Framebuffer scaled(2, 1, 2);
  scaled.enable_layer_tags(true);
  scaled.current_tag = 5;
  composite_transparent_layer(layer, scaled, {});
  EXPECT_EQ(scaled.layer_tags[0], 5);
  Framebuffer mosaic(2, 1, 1);
  mosaic.enable_layer_tags(true);
  mosaic.current_tag = 5;
  composite_transparent_layer(layer, mosaic, {.mosaic = 0x11, .mosaic_layer = 1});
  EXPECT_EQ(mosaic.layer_tags[1], 5);
  // No current tag: the layer's.
  same.current_tag = kNoTag;
  composite_transparent_layer(layer, same, {});
  EXPECT_EQ(same.layer_tags[0], 3);
  scaled.current_tag = kNoTag;
  composite_transparent_layer(layer, scaled, {});
  EXPECT_EQ(scaled.layer_tags[0], 3);
  // A layer without tags writes 0.
  Framebuffer untagged_layer(2, 1, 1);
  untagged_layer.pixels = {4, 4};
  composite_transparent_layer(untagged_layer, same, {});
  EXPECT_EQ(same.layer_tags[1], 0);
}

TEST(LayerComposite, ALayerComposedOntoItselfIsReadAsItIsWritten) {
  Framebuffer f = numbered_layer(3, 2, 1);
  composite_transparent_layer(f, f, {.offset_x = 1});
  EXPECT_EQ(row(f, 0), "10 10 10 ");
}

TEST(LayerComposite, ARecordingTargetGetsOneLayerCommand) {
  Framebuffer layer = numbered_layer(3, 2, 2);
  layer.enable_dither_pairs(true);
  Framebuffer target(8, 6, 3);
  RasterCommands recorder(target.width, target.height);
  recorder.append_texels(std::vector<uint8_t>(5, 1));
  target.recorder = &recorder;
  composite_transparent_layer(layer, target,
                              {.offset_x = 1, .offset_y = -1, .clip_right = 3, .origin_x = -4});
  ASSERT_EQ(recorder.commands.size(), 1U);
  const RasterCommand& c = recorder.commands[0];
  EXPECT_EQ(c.kind(), RasterKind::kLayer);
  EXPECT_EQ((std::vector{c.left, c.top, c.right, c.bottom}), (std::vector{3, 0, 9, 3}));
  EXPECT_EQ(c.texture_offset, 5U);
  EXPECT_EQ(c.dither, 1U);
  EXPECT_EQ(c.scroll_y, 5U + 24U);                // the tag block follows the pixels
  EXPECT_EQ(c.colour_base, 5U + 24U + 24U + 1U);  // the pair block, plus one
  EXPECT_EQ((std::vector{c.u, c.v, c.du, c.dv}), (std::vector{1, -1, 2, 3}));
  EXPECT_EQ(static_cast<int32_t>(c.even), -4);
  EXPECT_EQ(c.u_mask, 6U);
  EXPECT_EQ(c.v_mask, 4U);
  EXPECT_EQ(c.scroll_x, 1U);
  EXPECT_TRUE(
      std::all_of(target.pixels.begin(), target.pixels.end(), [](uint8_t p) { return p == 0; }));

  // Without tags and pairs, and with a clip that misses: nothing recorded, no side data.
  Framebuffer plain(3, 2, 1);
  plain.pixels.assign(plain.pixels.size(), 9);
  composite_transparent_layer(plain, target, {.offset_x = 1});
  EXPECT_EQ(recorder.commands.back().dither, 0U);
  EXPECT_EQ(recorder.commands.back().colour_base, 0U);
  const size_t side_data = recorder.texels.size();
  composite_transparent_layer(plain, target, {.clip_left = 10});
  EXPECT_EQ(recorder.commands.size(), 2U);
  EXPECT_EQ(recorder.texels.size(), side_data);
}

TEST(LayerComposite, TheRecordedCommandReplaysToTheComposedPicture) {
  struct Case {
    const char* name;
    uint32_t layer_scale;
    uint32_t target_scale;
    LayerCompositeSettings settings;
  };
  const Case cases[] = {
      {"equal scales, clipped",
       2,
       2,
       {.offset_x = 3, .offset_y = -1, .clip_left = 4, .clip_bottom = 5}},
      {"1x on 3x", 1, 3, {.offset_x = -2, .offset_y = 2}},
      {"3x on 2x", 3, 2, {.offset_x = 1, .offset_y = 1, .clip_right = 6}},
      {"mosaic",
       2,
       2,
       {.offset_x = 1, .mosaic = 0x21, .mosaic_layer = 1, .origin_x = 2, .origin_y = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer layer(6, 4, c.layer_scale);
    layer.enable_layer_tags(true);
    layer.pixels = testing::pattern_bytes(layer.pixels.size(), 9, 200, 3);
    layer.layer_tags = testing::pattern_bytes(layer.layer_tags.size(), 8, 6, 0);
    if (c.layer_scale >= 2) {
      layer.enable_dither_pairs(true);
      // Pairs on some untagged pixels, among them transparent ones.
      for (size_t i = 0; i < layer.pixels.size(); i += 5) {
        layer.layer_tags[i] = 0;
        layer.dither_pairs[i] = static_cast<uint16_t>(kDitherPair | (i & 0xFF));
      }
    }
    Framebuffer target(10, 7, c.target_scale);
    target.enable_layer_tags(true);
    target.begin_write_coverage();
    EXPECT_EQ(difference_of_roads(layer, target, c.settings), "");
  }
}

// The direct and the recorded roads follow one rule: a pixel takes the target's current tag
// when one is set, else the layer's, and a pair travels only onto a pixel so tagged 0.
TEST(LayerComposite, DirectAndRecordedRoadsDrawOneFrame) {
  struct Case {
    const char* name;
    uint32_t layer_scale;
    uint32_t target_scale;
    LayerCompositeSettings settings;
  };
  const Case cases[] = {
      {"equal scales", 2, 2, {.offset_x = 1}},
      {"2x on 3x", 2, 3, {.offset_y = 1}},
      {"mosaic", 2, 2, {.mosaic = 0x11, .mosaic_layer = 1, .origin_x = 1}},
  };
  for (const uint8_t current_tag : {kNoTag, uint8_t{0}, uint8_t{4}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", current tag " + std::to_string(current_tag));
      Framebuffer layer(4, 3, c.layer_scale);
      layer.enable_layer_tags(true);
      layer.enable_dither_pairs(true);
      layer.pixels = testing::pattern_bytes(layer.pixels.size(), 21, 200, 3);
      for (size_t i = 0; i < layer.pixels.size(); ++i) {
        // Tags 0 to 5, and pairs on pixels of every tag (transparent ones among them).
        layer.layer_tags[i] = static_cast<uint8_t>(i % 6);
        if (i % 3 == 0) layer.dither_pairs[i] = static_cast<uint16_t>(kDitherPair | (i & 0xFF));
      }
      Framebuffer target(6, 5, c.target_scale);
      target.enable_layer_tags(true);
      target.enable_dither_pairs(true);
      target.current_tag = current_tag;
      EXPECT_EQ(difference_of_roads(layer, target, c.settings), "");
    }
  }
}

// Layers tall enough to be split over two workers, with transparent runs longer and shorter than
// the blocks the copy steps over, pairs on transparent pixels and a current tag or none: the
// rows composed on the workers give the recorded command's picture.
TEST(LayerComposite, RowsComposedOnWorkersDrawTheRecordedPicture) {
  struct Case {
    const char* name;
    uint32_t layer_scale;
    uint32_t target_scale;
    LayerCompositeSettings settings;
    uint8_t current_tag;
    bool target_planes;  // the target keeps tags, pairs and coverage
  };
  const Case cases[] = {
      {"equal scales", 2, 2, {.offset_x = 3, .offset_y = -2}, kNoTag, true},
      {"equal scales, clipped, current tag 0",
       2,
       2,
       {.offset_x = -1, .clip_left = 2, .clip_top = 3, .clip_right = 37, .clip_bottom = 30},
       0,
       true},
      {"equal scales, current tag 4, bare target", 2, 2, {.offset_y = 1}, 4, false},
      {"equal scales at scale 1", 1, 1, {.offset_x = 5}, kNoTag, true},
      {"2x on 3x", 2, 3, {.offset_x = 1, .offset_y = 2}, kNoTag, true},
      {"mosaic", 2, 2, {.mosaic = 0x21, .mosaic_layer = 1, .origin_x = 1}, 0, true},
  };
  RowWorkers workers;
  workers.set_worker_count(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer layer(40, 36, c.layer_scale);
    layer.enable_layer_tags(true);
    layer.pixels = testing::pattern_bytes(layer.pixels.size(), 77, 200, 2);
    layer.layer_tags = testing::pattern_bytes(layer.layer_tags.size(), 78, 6, 3);
    // Whole transparent stretches: a band of rows and a run inside each row.
    for (size_t i = 0; i < layer.pixels.size(); ++i) {
      const size_t x = i % layer.width;
      const size_t y = i / layer.width;
      if ((y >= 10 && y < 20) || (x >= 7 && x < 41)) layer.pixels[i] = 0;
    }
    if (c.layer_scale >= 2) {
      layer.enable_dither_pairs(true);
      for (size_t i = 0; i < layer.pixels.size(); i += 7) {
        layer.dither_pairs[i] = static_cast<uint16_t>(kDitherPair | (i & 0xFF));
      }
    }
    Framebuffer target(44, 40, c.target_scale);
    target.pixels = testing::pattern_bytes(target.pixels.size(), 79, 256, 4);
    if (c.target_planes) {
      target.enable_layer_tags(true);
      target.enable_dither_pairs(true);
      target.begin_write_coverage();
    }
    target.current_tag = c.current_tag;
    EXPECT_EQ(difference_of_roads(layer, target, c.settings, &workers), "");
  }
}

// Offsets and clips at the ends of their range are computed in 64 bits: a layer pushed past
// either end of the 32-bit range, or clipped to nothing there, draws nothing on any road.
TEST(LayerComposite, ExtremeOffsetsAndClipsDrawNothing) {
  const auto& extremes = testing::kExtremeLayerPlacements;
  for (const uint32_t target_scale : {2U, 3U}) {
    for (size_t k = 0; k < std::size(extremes); ++k) {
      SCOPED_TRACE("case " + std::to_string(k) + " onto scale " + std::to_string(target_scale));
      const Framebuffer layer = numbered_layer(3, 2, 2);
      Framebuffer direct(4, 3, target_scale);
      composite_transparent_layer(layer, direct, extremes[k]);
      EXPECT_TRUE(std::all_of(direct.pixels.begin(), direct.pixels.end(),
                              [](uint8_t p) { return p == 0; }));

      Framebuffer recorded(4, 3, target_scale);
      RasterCommands recorder(recorded.width, recorded.height);
      recorded.recorder = &recorder;
      composite_transparent_layer(layer, recorded, extremes[k]);
      EXPECT_TRUE(recorder.commands.empty());
      EXPECT_TRUE(recorder.texels.empty());
    }
  }
  // The extreme clip values with an ordinary offset still draw the whole layer.
  const Framebuffer layer = numbered_layer(3, 2, 1);
  Framebuffer target(4, 3, 1);
  composite_transparent_layer(layer, target, testing::kExtremeClipsOrdinaryOffset);
  EXPECT_EQ(row(target, 1), ". 26 27 28 ");
}

TEST(LayerComposite, TheCameraWorldLeavesOutHudPixels) {
  // Row 0 is HUD (tag 1), row 1 world (tag 2); one HUD pixel carries a pair.
  Framebuffer camera(3, 2, 2);
  camera.enable_layer_tags(true);
  camera.enable_dither_pairs(true);
  camera.begin_write_coverage();
  camera.current_tag = 1;
  for (int32_t x = 0; x < 3; ++x) camera.set(x, 0, 40);
  camera.current_tag = 2;
  for (int32_t x = 0; x < 3; ++x) camera.set(x, 1, 50);
  camera.current_tag = kNoTag;
  camera.set_logical_dither_pair(1, 0, kDitherPair | 9);
  const Framebuffer unchanged = camera;

  Framebuffer world(3, 2, 2);
  world.enable_layer_tags(true);
  ASSERT_TRUE(composite_camera_world(camera, world, {}));
  EXPECT_EQ(row(world, 0), ". . . ");
  EXPECT_EQ(row(world, 1), "50 50 50 ");
  EXPECT_EQ(world.layer_tags[world.width * 2], 2);
  EXPECT_TRUE(std::all_of(world.dither_pairs.begin(), world.dither_pairs.end(), [](uint16_t p) {
    return p == 0;
  })) << "the HUD pixel's pair must not make it opaque";
  EXPECT_EQ(testing::first_difference(unchanged, camera), "") << "the camera layer is read only";

  // Only HUD pixels: nothing composed, but the road was taken.
  Framebuffer hud(3, 2, 2);
  hud.enable_layer_tags(true);
  hud.current_tag = 1;
  hud.set(0, 0, 7);
  Framebuffer empty_world(3, 2, 2);
  empty_world.enable_layer_tags(true);
  EXPECT_TRUE(composite_camera_world(hud, empty_world, {}));
  EXPECT_TRUE(std::all_of(empty_world.pixels.begin(), empty_world.pixels.end(),
                          [](uint8_t p) { return p == 0; }));
}

TEST(LayerComposite, TheCameraWorldRefusesRecordersAndUntaggedFrames) {
  Framebuffer camera(2, 2, 1);
  camera.enable_layer_tags(true);
  camera.pixels.assign(camera.pixels.size(), 6);
  camera.layer_tags.assign(camera.layer_tags.size(), 2);
  Framebuffer world(2, 2, 1);
  world.enable_layer_tags(true);
  RasterCommands recorder(2, 2);

  Framebuffer recording_world = world;
  recording_world.recorder = &recorder;
  EXPECT_FALSE(composite_camera_world(camera, recording_world, {}));
  Framebuffer recording_camera = camera;
  recording_camera.recorder = &recorder;
  EXPECT_FALSE(composite_camera_world(recording_camera, world, {}));
  EXPECT_TRUE(recorder.commands.empty());

  Framebuffer untagged_camera(2, 2, 1);
  untagged_camera.pixels.assign(untagged_camera.pixels.size(), 6);
  EXPECT_FALSE(composite_camera_world(untagged_camera, world, {}));
  Framebuffer untagged_world(2, 2, 1);
  EXPECT_FALSE(composite_camera_world(camera, untagged_world, {}));
  EXPECT_EQ(untagged_world.pixels[0], 0);
  EXPECT_EQ(world.pixels[0], 0);
  EXPECT_TRUE(composite_camera_world(camera, world, {}));
  EXPECT_EQ(world.pixels[0], 6);
}

}  // namespace
}  // namespace zorvane::render
