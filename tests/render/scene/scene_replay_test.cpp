// Recording a frame and replaying the recording must give the picture that drawing the frame
// directly gives, for every record kind, in the order the frame was drawn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "render/scene/scene_recording.h"
#include "tests/render/scene/scene_kit.h"
#include "tests/support/framebuffer_diff.h"
#include "tests/support/model_kit.h"

namespace zorvane::render {
namespace {

using testing::draw_dots;
using testing::draw_glyphs;
using testing::draw_tagged_glyph;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::kGridCamera;
using testing::kGridEye;
using testing::Painter;
using testing::SceneKit;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Draw-record alternative indices, as the list is expected to hold them.
enum Kind : size_t {
  // These follow the order of the variant's alternatives, because kinds_of reports index(). The
  // enum is unscoped so that the names convert to size_t in the lists below.
  kModel = 0,
  kRaster = 1,
  kGrid = 2,
  kDust = 3,
  kParticles = 4,
  kText = 5,
  kBackground = 6,
  kIndexed = 7,
};

struct FrameCase {
  const char* name;
  uint32_t scale = 1;
  // Runs twice, once on a direct painter and once on a recording one, so it must issue the same
  // calls both times and keep no state between runs.
  std::function<void(Painter&)> draw;
  std::vector<size_t> kinds;  // the recording's list
};

const FrameCase kFrames[] = {
    {.name = "raster only", .draw = [](Painter& p) { p.raster(draw_dots); }, .kinds = {kRaster}},
    {.name = "model between raster batches, with surfaces",
     .draw =
         [](Painter& p) {
           // The glyphs are still pending when the model is appended, which cuts them into a batch
           // of their own; the dots follow in a second batch at finish.
           p.raster(draw_glyphs);
           p.model(testing::front_pose(256, 20, 10), true);
           p.raster(draw_dots);
         },
     .kinds = {kRaster, kModel, kRaster}},
    {.name = "hi-res model at scale 2 over layer 2",
     .scale = 2,
     .draw =
         [](Painter& p) {
           p.backgrounds().draw_bg2(*p.kit().ppu, 5, 3, p.target(), TilePriorityPass::kBoth, 0,
                                    true, true, 0, {});
           p.model(testing::front_pose(300, 24.5, 12.25), true);
         },
     .kinds = {kBackground, kModel}},
    {.name = "layer 1 passes around layer 3, tagged",
     .draw =
         [](Painter& p) {
           auto& b = p.backgrounds();
           // Renderer settings stay in force for the later calls on this painter. Each run makes a
           // new painter, so they do not leak into the next case.
           b.text_outline = true;
           b.draw_bg1(*p.kit().ppu, p.target(), TilePriorityPass::kLowOnly, -8, false, 3, true);
           b.draw_bg3(*p.kit().ppu, p.target(), TilePriorityPass::kBoth, 4, true);
           // Drawn between layer 3 and layer 1's high pass, so the dots must be flushed before the
           // last background record to end up beneath it.
           p.raster(draw_dots);
           b.draw_bg1(*p.kit().ppu, p.target(), TilePriorityPass::kHighOnly, -8, false, 0, false);
         },
     .kinds = {kBackground, kBackground, kRaster, kBackground}},
    {.name = "layer 2 tagged as background, default regions, scale 2",
     .scale = 2,
     .draw =
         [](Painter& p) {
           auto& b = p.backgrounds();
           // The settings are made before the draw call in both runs. A recording that lost one of
           // them could replay a different layer.
           b.tag_background = true;
           b.terrain_scatter = true;
           b.sky_source_min = 4;
           b.surface_rows = {2, 30};
           b.draw_bg2(*p.kit().ppu, -20, 7, p.target(), TilePriorityPass::kHighOnly, -10, true,
                      false, 3, {});
           p.raster(draw_tagged_glyph);
         },
     .kinds = {kBackground, kRaster}},
    {.name = "grid points, dust and particles",
     .draw =
         [](Painter& p) {
           p.grid_points(kGridEye, kGridCamera);
           // With no raster drawing in between, the three records stand next to each other without
           // a raster record.
           p.dust(-3);
           p.particles(0.25);
         },
     .kinds = {kGrid, kDust, kParticles}},
    {.name = "grid lines over raster at scale 2",
     .scale = 2,
     .draw =
         [](Painter& p) {
           p.raster(draw_glyphs);
           p.grid_lines(kGridEye, kGridCamera);
         },
     .kinds = {kRaster, kGrid}},
    {.name = "text over dust at scale 3",
     .scale = 3,
     .draw =
         [](Painter& p) {
           p.dust(2);
           p.text();
           p.raster(draw_dots);
         },
     .kinds = {kDust, kText, kRaster}},
    {.name = "indexed layer at the frame's scale, clipped",
     .draw =
         [](Painter& p) {
           p.raster(draw_dots);
           // The glyphs go into the layer's own command list, so they add no raster record; the
           // only one comes from the dots.
           p.indexed_layer(1, {.offset_x = 9, .offset_y = -2, .clip_left = 12, .clip_bottom = 20},
                           draw_glyphs);
         },
     .kinds = {kRaster, kIndexed}},
    {.name = "indexed layer at scale 1 on a frame at 3, with mosaic",
     .scale = 3,
     .draw =
         [](Painter& p) {
           // The layer is drawn at scale 1 and composed onto a target at 3, so the two scales must
           // be kept apart all the way through the replay.
           p.indexed_layer(1,
                           {.offset_x = 5,
                            .offset_y = 4,
                            .mosaic = 0x21,
                            .mosaic_layer = 1,
                            .origin_x = 1,
                            .origin_y = 2},
                           draw_glyphs);
           p.raster(draw_tagged_glyph);
         },
     .kinds = {kIndexed, kRaster}},
    {.name = "every kind at scale 2",
     .scale = 2,
     .draw =
         [](Painter& p) {
           p.backgrounds().draw_bg2(*p.kit().ppu, 0, 0, p.target(), TilePriorityPass::kBoth, 0,
                                    true, true, 0, {});
           p.grid_lines(kGridEye, kGridCamera);
           p.dust(0);
           p.model(testing::front_pose(256, 30, 20), true);
           p.particles(1.0);
           // These dots wait in the recorder until the text is appended, which places their record
           // between the particles and the text. Nothing is pending after the last layer, so
           // finish adds no tenth record.
           p.raster(draw_dots);
           p.text();
           p.indexed_layer(2, {.offset_x = 16, .offset_y = 12}, draw_tagged_glyph);
           p.backgrounds().draw_bg3(*p.kit().ppu, p.target(), TilePriorityPass::kHighOnly, 0,
                                    false);
         },
     .kinds = {kBackground, kGrid, kDust, kModel, kParticles, kRaster, kText, kIndexed,
               kBackground}},
};

SurfaceBuffer surfaces_for(const Framebuffer& f) {
  SurfaceBuffer s;
  // Uses the frame's pixel size, scale included: 128 x 96 at scale 2. The replay refuses surfaces
  // of another width.
  s.resize(f.width, f.height);
  return s;
}

std::vector<size_t> kinds_of(const GpuSceneRecording& recording) {
  std::vector<size_t> kinds;
  for (const GpuDrawRecord& draw : recording.draws) kinds.push_back(draw.index());
  return kinds;
}

TEST(SceneReplay, ReplayingARecordedFrameEqualsDrawingItDirectly) {
  SceneKit kit;
  for (const FrameCase& c : kFrames) {
    SCOPED_TRACE(c.name);
    Framebuffer direct = SceneKit::blank_frame(c.scale);
    SurfaceBuffer direct_surfaces = surfaces_for(direct);
    {
      Painter painter(kit, direct, direct_surfaces, nullptr);
      c.draw(painter);
    }
    // Without this check, a case that draws nothing would pass the comparisons below for no good
    // reason.
    EXPECT_NE(testing::first_difference(SceneKit::blank_frame(c.scale), direct), "")
        << "the frame draws nothing";

    GpuSceneRecording recording;
    Framebuffer recorded = SceneKit::blank_frame(c.scale);
    SurfaceBuffer unused = surfaces_for(recorded);
    {
      Painter painter(kit, recorded, unused, &recording);
      c.draw(painter);
      painter.finish();
    }
    // The recorded frame must stay blank. Pixels in it would mean that some piece was drawn at
    // once and is absent from the recording.
    EXPECT_EQ(testing::first_difference(SceneKit::blank_frame(c.scale), recorded), "")
        << "recording drew";
    EXPECT_THAT(kinds_of(recording), ElementsAreArray(c.kinds));

    // Starts from leftovers in the planes, so the result can match only if the replay clears them
    // before drawing.
    Framebuffer replayed = SceneKit::dirty_frame(c.scale);
    SurfaceBuffer replayed_surfaces = surfaces_for(replayed);
    // Stale samples, for the same reason: they must be gone unless the frame writes those places
    // itself.
    replayed_surfaces.write(1, 1, {1, 2, 3, 4}, 9);
    replayed_surfaces.write(5, 7, {1, 2, 3, 4}, 9);
    recording.replay(replayed, &replayed_surfaces);
    // From scale 2 on, the dirty frame has a dither plane while the direct one starts without.
    // Both get one before the comparison, so its mere presence does not count as a difference.
    if (replayed.dither_pairs.empty() != direct.dither_pairs.empty()) {
      // A previous frame's dither plane stays; it is cleared, which is what the direct frame has.
      direct.enable_dither_pairs(true);
      replayed.enable_dither_pairs(true);
    }
    EXPECT_EQ(testing::first_difference(direct, replayed), "");
    EXPECT_EQ(testing::first_surface_difference(direct_surfaces, replayed_surfaces), "");
    EXPECT_EQ(replayed.recorder, nullptr);
    EXPECT_EQ(replayed.scale, c.scale);
  }
}

// A recording of one raster batch on a frame at `frame_scale`.
GpuSceneRecording dots_recording(uint32_t frame_scale) {
  GpuSceneRecording recording;
  Framebuffer f = SceneKit::blank_frame(frame_scale);
  recording.reset(f.width, f.height);
  // Made with the frame's pixel size, as finish demands. The recorder is attached by hand, so the
  // dots end up in it and finish turns them into the single record at index 0.
  RasterCommands recorder(f.width, f.height);
  f.recorder = &recorder;
  draw_dots(f);
  recording.finish(recorder);
  return recording;
}

TEST(SceneReplay, RefusesAnotherSizeOrAReducedListBeforeClearing) {
  const std::string reduced =
      "Reduced GPU scene must fall back to its original-resolution recording";
  struct Case {
    const char* name;
    // Matches the recording made below at scale 2, which is 128 x 96. A target at scale 1 is 64 x
    // 48, and a surface width of 64 is half of what is needed.
    uint32_t target_scale = 2;
    uint32_t surface_width = 0;  // 0: the frame's
    std::function<void(GpuSceneRecording&)> change{};
    std::string message = "Recorded scene replay dimensions differ";
  };
  const Case cases[] = {
      {.name = "target of another size", .target_scale = 1},
      {.name = "surfaces of another width", .surface_width = 64},
      {.name = "reduced model",
       .change =
           [](GpuSceneRecording& r) {
             // Added behind a valid raster record, so the whole list has to be examined before the
             // first pixel is touched.
             r.draws.emplace_back(
                 GpuModelDraw{.shape = &testing::square_shape(), .reduced_height = 8});
           },
       .message = reduced},
      {.name = "reduced text",
       .change =
           [](GpuSceneRecording& r) { r.draws.emplace_back(GpuTextDraw{.reduced_width = 8}); },
       .message = reduced},
      {.name = "resized raster",
       .change = [](GpuSceneRecording& r) { std::get<GpuRasterDraw>(r.draws[0]).resized = true; },
       .message = reduced},
      {.name = "background of a logical size",
       .change =
           [](GpuSceneRecording& r) {
             r.draws.emplace_back(GpuBackgroundDraw{.settings = {.mode = 1, .logical_width = 4}});
           },
       .message = reduced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpuSceneRecording recording = dots_recording(2);
    // The two size cases change nothing in the recording and leave this function empty; calling it
    // would throw.
    if (c.change) c.change(recording);
    Framebuffer target = SceneKit::dirty_frame(c.target_scale);
    SurfaceBuffer surfaces;
    surfaces.resize(c.surface_width != 0 ? c.surface_width : target.width, target.height);
    // A copy of the patterned target. Any clearing ahead of the exception would show up as a
    // difference from it.
    const Framebuffer before = target;
    EXPECT_THAT([&] { recording.replay(target, &surfaces); },
                ThrowsMessage<std::runtime_error>(StrEq(c.message)));
    EXPECT_EQ(testing::first_difference(before, target), "");
  }
}

TEST(SceneReplay, TheTargetKeepsItsScaleWhateverTheRecordsSet) {
  SceneKit kit;
  GpuSceneRecording recording;
  Framebuffer f = SceneKit::blank_frame(2);
  recording.reset(f.width, f.height);
  RasterCommands recorder(f.width, f.height);
  // Records at scale 1 on a frame at scale 2.
  recording.append_text(recorder, {.frame = testing::text_frame(), .scale = 1});
  recording.append_background(recorder, {.ppu = kit.ppu, .settings = {.mode = 3}, .scale = 1});
  // A scale of 2 must come back as 2 even though the records are at 1, and 0 comes back as 1. The
  // target's pixel size stays that of scale 2 in both rounds, so the size check passes.
  for (const uint32_t scale : {2U, 0U}) {
    Framebuffer target = SceneKit::dirty_frame(2);
    target.scale = scale;
    recording.replay(target, nullptr);
    EXPECT_EQ(target.scale, scale == 0 ? 1U : scale);
  }
}

TEST(SceneReplay, ClearsEveryPlaneAndOnlyTheDirtySurfaceSamples) {
  GpuSceneRecording recording;
  // No records follow, so the replay consists of its clearing step alone.
  recording.reset(testing::kFrameWidth * 2, testing::kFrameHeight * 2);
  Framebuffer target = SceneKit::dirty_frame(2);
  RasterCommands attached(target.width, target.height);
  // A recorder left attached would catch later drawing into the target, so the replay has to
  // detach it.
  target.recorder = &attached;
  SurfaceBuffer surfaces;
  surfaces.resize(target.width, target.height);
  surfaces.write(3, 4, {1, 2, 3, 4}, 9);
  // A sample outside the dirty rectangle is not the replay's to reset.
  surfaces.samples[90 * target.width + 100].index = 5;
  recording.replay(target, &surfaces);
  Framebuffer expected = SceneKit::blank_frame(2);
  // The dirty frame's dither plane is cleared but kept, so the expected frame needs an empty one
  // too.
  expected.enable_dither_pairs(true);
  EXPECT_EQ(testing::first_difference(expected, target), "");
  EXPECT_EQ(target.recorder, nullptr);
  EXPECT_EQ(surfaces.samples[4 * target.width + 3], SurfaceSample{});
  EXPECT_EQ(surfaces.samples[90 * target.width + 100].index, 5);
  // The empty rectangle is stored inside out, with its start at the far corner and its end at 0.
  EXPECT_EQ(surfaces.dirty_x0, target.width);
  EXPECT_EQ(surfaces.dirty_y0, target.height);
  EXPECT_EQ(surfaces.dirty_x1, 0U);
  EXPECT_EQ(surfaces.dirty_y1, 0U);
}

TEST(SceneReplay, GridPointsNearerThan512AreDrawnTwoPixelsLarge) {
  DustRenderer::ProjectedGrid grid;
  // One unit of depth on either side of the limit: 511 is drawn large and 512 as a single pixel.
  grid.points[0] = {10, 10, 511};
  grid.points[1] = {20, 10, 512};
  grid.count = 2;
  Framebuffer target(32, 32, 1);
  target.enable_layer_tags(true);
  // A tag other than the grid's own, to see that drawing the points puts it back afterwards.
  target.current_tag = 1;
  DustRenderer::draw_grid_points(grid, target, 0x7E);
  std::vector<std::pair<uint32_t, uint32_t>> set;
  for (uint32_t i = 0; i < target.pixels.size(); ++i) {
    if (target.pixels[i] == 0x7E) {
      set.emplace_back(i % 32, i / 32);
      EXPECT_EQ(target.layer_tags[i], static_cast<uint8_t>(PixelLayer::Dust));
    }
  }
  // Listed in scan order, row 10 before row 11. The near point covers (10, 10) and its diagonal
  // neighbour (9, 11), the far one only (20, 10).
  EXPECT_THAT(set, ElementsAre(std::pair{10U, 10U}, std::pair{20U, 10U}, std::pair{9U, 11U}));
  EXPECT_EQ(target.current_tag, 1);
}

}  // namespace
}  // namespace zorvane::render
