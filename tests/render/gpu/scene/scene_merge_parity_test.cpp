// The scene's merge pass on the software device against its CPU references, exactly (the pass is
// defined in integers, and its one float road, motion rebuilt from depth, repeats the per-pixel
// motion pass operation for operation):
// - an indexed layer over the scene at several scales, offsets, clips and mosaics, and at the
//   ends of the 32-bit range, against the CPU layer composition (pixels, tags and dither pairs),
//   with the scene's surfaces, depth and motion kept under the layer;
// - a foreground raster over the scene, element by element, against the rule written out on the
//   CPU (every word, surface, depth and motion);
// - a foreground raster whose motion is rebuilt from its depth, against the per-pixel motion pass.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render/gpu/geometry/gpu_projection.h"
#include "render/post/layer_composite.h"
#include "tests/render/gpu/scene/composite_kit.h"
#include "tests/render/gpu/scene/scene_merge_kit.h"
#include "tests/support/framebuffer_diff.h"
#include "tests/support/gpu/gpu_device_kit.h"
#include "tests/support/layer_placement_extremes.h"

namespace zorvane::render::testing {
namespace {

using zorvane::testing::GpuDeviceTest;

constexpr uint32_t kParityLayerPart = 0x8000FFFF;

// A layer of `width` x `height` logical pixels at `scale`: indices with holes, tags 0 to 5 and,
// at scale 2 and above, dither pairs on some untagged pixels (transparent ones among them).
Framebuffer parity_layer(uint32_t width, uint32_t height, uint32_t scale, uint32_t seed) {
  Framebuffer layer(width, height, scale);
  layer.enable_layer_tags(true);
  layer.pixels = pattern_bytes(layer.pixels.size(), seed, 200, 3);
  layer.layer_tags = pattern_bytes(layer.layer_tags.size(), seed + 1, 6, 0);
  if (scale >= 2) {
    layer.enable_dither_pairs(true);
    for (size_t i = 0; i < layer.pixels.size(); i += 5) {
      layer.layer_tags[i] = 0;
      layer.dither_pairs[i] = static_cast<uint16_t>(kDitherPair | (i & 0xFF));
    }
  }
  return layer;
}

// The frame drawn so far: every plane the merge carries, as a framebuffer (pixels, tags, pairs
// at scale 2 and above) and as the raster the GPU holds (those words with surface parts, drawn
// marks, surfaces, depth and motion).
struct MergeParityScene {
  Framebuffer frame;
  RasterPlanes raster;
};

MergeParityScene parity_scene(uint32_t width, uint32_t height, uint32_t scale, uint32_t seed,
                              bool samples) {
  MergeParityScene scene{Framebuffer(width, height, scale), {}};
  Framebuffer& frame = scene.frame;
  frame.enable_layer_tags(true);
  frame.pixels = pattern_bytes(frame.pixels.size(), seed, 256, 4);
  frame.layer_tags = pattern_bytes(frame.pixels.size(), seed + 1, 6, 0);
  if (scale >= 2) {
    frame.enable_dither_pairs(true);
    for (size_t i = 0; i < frame.pixels.size(); i += 7) {
      frame.layer_tags[i] = 0;
      frame.dither_pairs[i] = static_cast<uint16_t>(kDitherPair | ((i * 3) & 0xFF));
    }
  }
  // The surface parts, marks and samples come from a pattern raster of the same size.
  const RasterPlanes pattern = pattern_raster(frame.width, frame.height, seed + 2, samples);
  scene.raster = merge_words_of(frame);
  for (size_t i = 0; i < scene.raster.words.size(); ++i) {
    scene.raster.words[i] |= pattern.words[i] & 0x35FF0000;
  }
  scene.raster.surfaces = pattern.surfaces;
  scene.raster.depth = pattern.depth;
  scene.raster.motion = pattern.motion;
  return scene;
}

// Merges `layer` placed by `placement` (target scale `scale`) over `scene` (or over nothing) on
// the GPU and holds the result to the CPU composition of the same layer onto the same frame: the
// same pixels, tags and pairs; drawn marks exactly where the CPU wrote; and under the layer, as
// everywhere else, the scene's surface parts, surfaces, depth and motion (no depth and motion
// where the layer drew).
void expect_layer_merge_matches(SDL_GPUDevice* device, const Framebuffer& layer,
                                const MergeParityScene& scene, bool with_back,
                                const LayerCompositeSettings& placement) {
  const uint32_t scale = scene.frame.scale;
  Framebuffer expected =
      with_back ? scene.frame
                : Framebuffer(scene.frame.logical_width(), scene.frame.logical_height(), scale);
  expected.enable_layer_tags(true);
  if (scale >= 2) expected.enable_dither_pairs(true);
  expected.begin_write_coverage();
  std::fill(expected.coverage.begin(), expected.coverage.end(), 0);
  composite_transparent_layer(layer, expected, placement);
  const std::vector<uint8_t> written = expected.coverage;
  expected.coverage_enabled = false;
  expected.coverage.clear();

  GpuCaseRasters rasters(device);
  const GpuRasterOutput front = rasters.upload(merge_words_of(layer));
  const GpuRasterOutput back = rasters.upload(scene.raster);
  const GpuIndexedLayerDraw draw{.placement = placement,
                                 .layer_scale = layer.scale,
                                 .target_scale = scale,
                                 .frame_width = scene.frame.width,
                                 .frame_height = scene.frame.height};
  const GpuRasterOutput output = run_merge(device, shared_scene_merge(),
                                           {.front = front,
                                            .back = with_back ? &back : nullptr,
                                            .layer = &draw,
                                            .width = scene.frame.width,
                                            .height = scene.frame.height});
  ASSERT_NE(output.pixels, nullptr);
  RasterPlanes actual = read_merge_output(device, output);
  ASSERT_EQ(actual.words.size(), written.size());

  const Framebuffer picture = merge_frame_of(actual, scale);
  EXPECT_EQ(first_difference(expected, picture), "")
      << count_differences(expected, picture) << " pixels differ";

  // The rest of each word, and the other planes: the element rule with the layer's coverage as
  // the front. Where the layer drew, its own colour part is the picture compared above.
  RasterPlanes marks;
  marks.width = actual.width;
  marks.height = actual.height;
  for (const uint8_t w : written) marks.words.push_back(w != 0 ? raster_word::kDrawn : 0);
  RasterPlanes reference = with_back ? merge_reference(marks, &scene.raster, false, false)
                                     : merge_reference(marks, nullptr, false, false);
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] == 0) continue;
    reference.words[i] &= ~kParityLayerPart;
    actual.words[i] &= ~kParityLayerPart;
  }
  expect_same_planes(reference, actual);
}

struct MergeLayerRow {
  const char* name;
  uint32_t layer_scale;
  uint32_t target_scale;
  std::array<uint32_t, 2> layer_size;  // logical
  std::array<uint32_t, 2> frame_size;  // logical
  LayerCompositeSettings placement;
  bool back = true;
  bool samples = true;
};

class SceneMergeLayerParity : public GpuDeviceTest,
                              public ::testing::WithParamInterface<MergeLayerRow> {};

TEST_P(SceneMergeLayerParity, EqualsTheCpuComposition) {
  const MergeLayerRow& row = GetParam();
  const Framebuffer layer = parity_layer(row.layer_size[0], row.layer_size[1], row.layer_scale, 31);
  const MergeParityScene scene =
      parity_scene(row.frame_size[0], row.frame_size[1], row.target_scale, 47, row.samples);
  expect_layer_merge_matches(device(), layer, scene, row.back, row.placement);
}

const MergeLayerRow kMergeLayerRows[] = {
    {.name = "1:1, offset",
     .layer_scale = 1,
     .target_scale = 1,
     .layer_size = {12, 9},
     .frame_size = {20, 14},
     .placement = {.offset_x = 3, .offset_y = -2}},
    {.name = "2:3, offset",
     .layer_scale = 2,
     .target_scale = 3,
     .layer_size = {10, 7},
     .frame_size = {16, 12},
     .placement = {.offset_x = 1, .offset_y = 2}},
    {.name = "3:1, negative offset",
     .layer_scale = 3,
     .target_scale = 1,
     .layer_size = {9, 8},
     .frame_size = {14, 10},
     .placement = {.offset_x = -1, .offset_y = 1}},
    {.name = "2:2, pairs, clipped",
     .layer_scale = 2,
     .target_scale = 2,
     .layer_size = {12, 9},
     .frame_size = {16, 11},
     .placement =
         {.offset_x = 2, .clip_left = 3, .clip_top = 1, .clip_right = 11, .clip_bottom = 8}},
    {.name = "2:1, pairs dropped",
     .layer_scale = 2,
     .target_scale = 1,
     .layer_size = {10, 6},
     .frame_size = {12, 8},
     .placement = {.offset_y = 1}},
    {.name = "1:1, mosaic 3",
     .layer_scale = 1,
     .target_scale = 1,
     .layer_size = {13, 10},
     .frame_size = {18, 13},
     .placement = {.offset_x = 2,
                   .offset_y = 1,
                   .mosaic = 0x21,
                   .mosaic_layer = 1,
                   .origin_x = 1,
                   .origin_y = 2}},
    {.name = "2:3, mosaic 4",
     .layer_scale = 2,
     .target_scale = 3,
     .layer_size = {11, 9},
     .frame_size = {15, 12},
     .placement =
         {.offset_x = -1, .mosaic = 0x32, .mosaic_layer = 2, .origin_x = -3, .origin_y = 5}},
    {.name = "3:2, mosaic 2, clipped",
     .layer_scale = 3,
     .target_scale = 2,
     .layer_size = {9, 7},
     .frame_size = {12, 9},
     .placement =
         {.offset_x = 1, .offset_y = 1, .clip_right = 8, .mosaic = 0x11, .mosaic_layer = 1}},
    {.name = "mosaic register without the layer's bit",
     .layer_scale = 1,
     .target_scale = 2,
     .layer_size = {8, 6},
     .frame_size = {10, 8},
     .placement = {.mosaic = 0x32, .mosaic_layer = 1}},
    {.name = "clip missing the layer",
     .layer_scale = 2,
     .target_scale = 2,
     .layer_size = {6, 5},
     .frame_size = {8, 7},
     .placement = {.clip_top = 6}},
    {.name = "over nothing",
     .layer_scale = 2,
     .target_scale = 2,
     .layer_size = {7, 5},
     .frame_size = {9, 6},
     .placement = {.offset_x = 1},
     .back = false},
    {.name = "over a scene without samples",
     .layer_scale = 3,
     .target_scale = 3,
     .layer_size = {5, 4},
     .frame_size = {7, 5},
     .placement = {.offset_y = -1},
     .samples = false},
};

INSTANTIATE_TEST_SUITE_P(Rows, SceneMergeLayerParity, ::testing::ValuesIn(kMergeLayerRows),
                         [](const auto& info) { return row_test_name(info.param.name); });

class SceneMergeExtremes : public GpuDeviceTest {};

// The rows that draw nothing on the CPU at the ends of the 32-bit range draw nothing on the GPU;
// mosaic origins at the ends with ordinary offsets (block sizes that do not divide 2^32) and the
// extreme clips around an ordinary layer draw what the CPU draws.
TEST_F(SceneMergeExtremes, PlacementsAtTheEndsOfTheRangeDrawTheCpuPicture) {
  std::vector<LayerCompositeSettings> rows(std::begin(kExtremeLayerPlacements),
                                           std::end(kExtremeLayerPlacements));
  rows.push_back(kExtremeClipsOrdinaryOffset);
  rows.push_back({.offset_x = 1, .mosaic = 0x21, .mosaic_layer = 1, .origin_x = kPlacementMin});
  rows.push_back({.offset_y = 1, .mosaic = 0x41, .mosaic_layer = 1, .origin_y = kPlacementMax});
  rows.push_back(
      {.mosaic = 0x21, .mosaic_layer = 1, .origin_x = kPlacementMax, .origin_y = kPlacementMin});
  rows.push_back({.offset_x = -1,
                  .clip_left = kPlacementMin + 1,
                  .clip_right = kPlacementMax - 1,
                  .mosaic = 0x61,
                  .mosaic_layer = 1,
                  .origin_x = kPlacementMin + 5});
  for (const uint32_t target_scale : {2U, 3U}) {
    for (size_t k = 0; k < rows.size(); ++k) {
      SCOPED_TRACE("row " + std::to_string(k) + " onto scale " + std::to_string(target_scale));
      const Framebuffer layer = parity_layer(5, 4, 2, 12);
      const MergeParityScene scene = parity_scene(6, 5, target_scale, 13, true);
      expect_layer_merge_matches(device(), layer, scene, true, rows[k]);
    }
  }
}

// An output of another size than the frame the layer was placed on: each output element shows
// the frame pixel it stands for (its coordinates times the frame's size over the output's).
TEST_F(SceneMergeExtremes, AnOutputOfAnotherSizeShowsTheFramePixelItStandsFor) {
  const Framebuffer layer = parity_layer(9, 7, 2, 14);
  const LayerCompositeSettings placements[] = {
      {.offset_x = 1, .offset_y = -1},
      {.offset_x = 2, .clip_bottom = 5, .mosaic = 0x21, .mosaic_layer = 1, .origin_x = 1}};
  constexpr uint32_t kFrameWidth = 40;
  constexpr uint32_t kFrameHeight = 20;
  const std::array<uint32_t, 2> outputs[] = {{20, 10}, {60, 30}, {17, 23}};
  GpuCaseRasters rasters(device());
  const GpuRasterOutput front = rasters.upload(merge_words_of(layer));
  for (const LayerCompositeSettings& placement : placements) {
    Framebuffer frame(kFrameWidth / 2, kFrameHeight / 2, 2);
    frame.enable_layer_tags(true);
    composite_transparent_layer(layer, frame, placement);
    for (const auto& size : outputs) {
      SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
      Framebuffer expected(size[0], size[1], 1);
      expected.enable_layer_tags(true);
      for (uint32_t y = 0; y < size[1]; ++y) {
        for (uint32_t x = 0; x < size[0]; ++x) {
          const size_t from =
              size_t{y * kFrameHeight / size[1]} * kFrameWidth + x * kFrameWidth / size[0];
          expected.pixels[size_t{y} * size[0] + x] = frame.pixels[from];
          expected.layer_tags[size_t{y} * size[0] + x] = frame.layer_tags[from];
        }
      }
      const GpuIndexedLayerDraw draw{.placement = placement,
                                     .layer_scale = 2,
                                     .target_scale = 2,
                                     .frame_width = kFrameWidth,
                                     .frame_height = kFrameHeight};
      const GpuRasterOutput output =
          run_merge(device(), shared_scene_merge(),
                    {.front = front, .layer = &draw, .width = size[0], .height = size[1]});
      ASSERT_NE(output.pixels, nullptr);
      const Framebuffer actual = merge_frame_of(read_merge_output(device(), output), 1);
      EXPECT_EQ(first_difference(expected, actual), "")
          << count_differences(expected, actual) << " pixels differ";
    }
  }
}

struct MergeElementRow {
  const char* name;
  bool front_samples = true;
  bool back = true;
  bool back_samples = true;
  bool mark_hud = false;
  bool clear_surfaces = false;
  std::array<uint32_t, 2> size{37, 23};
};

class SceneMergeElementParity : public GpuDeviceTest,
                                public ::testing::WithParamInterface<MergeElementRow> {};

TEST_P(SceneMergeElementParity, EqualsTheElementRule) {
  const MergeElementRow& row = GetParam();
  const RasterPlanes front = pattern_raster(row.size[0], row.size[1], 5, row.front_samples);
  const RasterPlanes back = pattern_raster(row.size[0], row.size[1], 6, row.back_samples);
  GpuCaseRasters rasters(device());
  const GpuRasterOutput front_output = rasters.upload(front);
  const GpuRasterOutput back_output = rasters.upload(back);
  const GpuRasterOutput output = run_merge(device(), shared_scene_merge(),
                                           {.front = front_output,
                                            .back = row.back ? &back_output : nullptr,
                                            .mark_hud = row.mark_hud,
                                            .clear_surfaces = row.clear_surfaces});
  ASSERT_NE(output.pixels, nullptr);
  EXPECT_FALSE(output.updatable_in_place);
  EXPECT_EQ(output.msaa_colour, nullptr);
  expect_same_planes(
      merge_reference(front, row.back ? &back : nullptr, row.mark_hud, row.clear_surfaces),
      read_merge_output(device(), output));
}

const MergeElementRow kMergeElementRows[] = {
    {.name = "front over back"},
    {.name = "HUD marks", .mark_hud = true},
    {.name = "cleared surfaces", .clear_surfaces = true},
    {.name = "both flags", .mark_hud = true, .clear_surfaces = true},
    {.name = "over nothing", .back = false},
    {.name = "bare front over a back with samples", .front_samples = false},
    {.name = "front with samples over a bare back", .back_samples = false},
    {.name = "bare over bare", .front_samples = false, .back_samples = false},
};

INSTANTIATE_TEST_SUITE_P(Rows, SceneMergeElementParity, ::testing::ValuesIn(kMergeElementRows),
                         [](const auto& info) { return row_test_name(info.param.name); });

// The rule's cases one element each, worked out by hand: an index-0 front leaves the back; a
// drawn index 0 wins and keeps the back's surface; a tag-1 front gains the HUD mark, a dither
// pair (tag read as 0) does not; a drawn front with cleared surfaces loses its surface part.
TEST_F(SceneMergeElementParity, HandWorkedElements) {
  constexpr uint32_t kBack = 0x01340305;  // surface 0x34, tag 3, index 5
  RasterPlanes front;
  front.width = 5;
  front.height = 1;
  front.words = {0x00000000, 0x04000000, 0x04000109, 0x84000109, 0x05560207};
  front.surfaces.assign(5, Float4{0.5F, 0.25F, 0.75F, 9.0F});
  front.depth.assign(5, 3.0F);
  front.motion.assign(5, Float4{1, 2, 3, 1});
  RasterPlanes back;
  back.width = 5;
  back.height = 1;
  back.words = {kBack, kBack, 0, 0, kBack};
  back.surfaces.assign(5, Float4{-0.5F, 0.5F, 0.0F, 4.0F});
  back.depth.assign(5, 7.0F);
  back.motion.assign(5, Float4{-1, -2, 7, 1});
  GpuCaseRasters rasters(device());
  const GpuRasterOutput front_output = rasters.upload(front);
  const GpuRasterOutput back_output = rasters.upload(back);
  const Float4 empty{0, 0, 1, 0};
  for (const bool flags : {false, true}) {
    SCOPED_TRACE(flags ? "HUD marks and cleared surfaces" : "plain");
    const RasterPlanes actual =
        read_merge_output(device(), run_merge(device(), shared_scene_merge(),
                                              {.front = front_output,
                                               .back = &back_output,
                                               .mark_hud = flags,
                                               .clear_surfaces = flags}));
    const std::vector<uint32_t> words =
        flags ? std::vector<uint32_t>{kBack, 0x24000000, 0x34000109, 0xA4000109, 0x24000207}
              : std::vector<uint32_t>{kBack, 0x05340000, 0x04000109, 0x84000109, 0x05560207};
    EXPECT_EQ(actual.words, words);
    const std::vector<Float4> surfaces =
        flags ? std::vector<Float4>{back.surfaces[0], empty, empty, empty, empty}
              : std::vector<Float4>{back.surfaces[0], back.surfaces[0], empty, empty,
                                    front.surfaces[0]};
    EXPECT_EQ(actual.surfaces, surfaces);
    EXPECT_EQ(actual.depth, (std::vector<float>{7, 3, 3, 3, 3}));
    EXPECT_EQ(actual.motion, (std::vector<Float4>{back.motion[0], front.motion[0], front.motion[0],
                                                  front.motion[0], front.motion[0]}));
  }
}

class SceneMergeDispatch : public GpuDeviceTest {};

// 2049 x 2048 elements need more than 65,535 work groups: the dispatch is laid out in two rows,
// and every element is merged once (even elements drawn, odd ones left to the empty back).
TEST_F(SceneMergeDispatch, ALargeMergeIsDispatchedInRows) {
  constexpr uint32_t kWidth = 2049;
  constexpr uint32_t kHeight = 2048;
  RasterPlanes front;
  front.width = kWidth;
  front.height = kHeight;
  front.words.resize(size_t{kWidth} * kHeight);
  for (uint32_t i = 0; i < front.words.size(); ++i) {
    front.words[i] = (i & 0xFFFF) | ((i & 1) == 0 ? raster_word::kDrawn : 0);
  }
  GpuCaseRasters rasters(device());
  const GpuRasterOutput output =
      run_merge(device(), shared_scene_merge(), {.front = rasters.upload(front)});
  ASSERT_NE(output.pixels, nullptr);
  const std::vector<uint32_t> words =
      zorvane::testing::read_gpu_words<uint32_t>(device(), output.pixels, kWidth * kHeight);
  ASSERT_EQ(words.size(), front.words.size());
  size_t differing = 0;
  for (uint32_t i = 0; i < words.size(); ++i) {
    const uint32_t expected = (i & 1) == 0 ? front.words[i] : 0;
    if (words[i] != expected && differing++ == 0) ADD_FAILURE() << "first difference at " << i;
  }
  EXPECT_EQ(differing, 0U);
}

class SceneMergeMotion : public GpuDeviceTest {
 protected:
  static GpuProjection& projection() {
    static GpuProjection shared;
    return shared;
  }

  // The per-pixel motion pass over `depth` with `settings`, read back.
  std::vector<Float4> motion_pass(const GpuRasterOutput& front,
                                  const MotionSurfaceSettings& settings) {
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    SDL_GPUBuffer* motion =
        projection().enqueue_motion_surface(device(), commands, front.geometry_depth, settings);
    EXPECT_NE(motion, nullptr) << projection().status();
    zorvane::testing::submit_and_wait(device(), commands);
    if (motion == nullptr) return {};
    return zorvane::testing::read_gpu_words<Float4>(device(), motion,
                                                    settings.width * settings.height);
  }
};

// A foreground raster whose motion comes from its depth: drawn pixels take the motion the
// per-pixel motion pass gives for their depth, the rest keep the scene's motion.
TEST_F(SceneMergeMotion, FrontMotionIsRebuiltFromItsDepth) {
  constexpr uint32_t kWidth = 41;
  constexpr uint32_t kHeight = 29;
  RasterPlanes front = pattern_raster(kWidth, kHeight, 8, true);
  front.motion.clear();
  // A few depths the rule must leave without motion.
  front.depth[3] = 0.0F;
  front.depth[4] = -2.0F;
  front.depth[5] = std::numeric_limits<float>::infinity();
  const RasterPlanes back = pattern_raster(kWidth, kHeight, 9, true);
  GpuCaseRasters rasters(device());
  const GpuRasterOutput front_output = rasters.upload(front);
  const GpuRasterOutput back_output = rasters.upload(back);

  MotionSurfaceSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.current_projection = {96.0F, 88.0F, 20.5F, 14.25F};
  settings.previous_projection = {95.0F, 87.5F, 20.0F, 14.0F};
  settings.previous_row0 = {0.995F, -0.0998F, 0.0F, 1.5F};
  settings.previous_row1 = {0.0998F, 0.995F, 0.0F, -0.75F};
  settings.previous_row2 = {0.0F, 0.0F, 1.0F, 4.0F};
  settings.jitter_x = 0.25F;
  settings.jitter_y = -0.375F;
  settings.previous_near = 8.0F;
  for (const uint32_t reset : {0U, 1U}) {
    SCOPED_TRACE(reset != 0 ? "reset" : "continuing");
    settings.reset = reset;
    const std::vector<Float4> expected_motion = motion_pass(front_output, settings);
    ASSERT_EQ(expected_motion.size(), size_t{kWidth} * kHeight);
    const GpuRasterOutput output =
        run_merge(device(), shared_scene_merge(),
                  {.front = front_output, .back = &back_output, .motion = &settings});
    ASSERT_NE(output.motion, nullptr);
    const RasterPlanes actual = read_merge_output(device(), output);
    expect_same_planes(merge_reference(front, &back, false, false, &expected_motion), actual);
    if (reset != 0) {
      for (size_t i = 0; i < actual.motion.size(); ++i) {
        if ((front.words[i] & raster_word::kDrawn) != 0) {
          ASSERT_EQ(actual.motion[i], (Float4{})) << "element " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zorvane::render::testing
