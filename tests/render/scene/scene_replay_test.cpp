// Recording a frame and replaying the recording must give the picture that drawing the frame
// directly gives, for every record kind, in the order the frame was drawn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "render/scene/scene_recording.h"
#include "tests/render/scene/scene_kit.h"
#include "tests/support/framebuffer_diff.h"
#include "tests/support/model_kit.h"

namespace zorvane::render {
namespace {

using ::testing::ElementsAreArray;
using testing::Painter;
using testing::SceneKit;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Draw-record alternative indices, as the list is expected to hold them.
enum Kind : size_t {
  kModel = 0,
  kRaster = 1,
  kGrid = 2,
  kDust = 3,
  kParticles = 4,
  kText = 5,
  kBackground = 6,
  kIndexed = 7,
};

timing::RenderTransform eye_at(double x, double y, double z) {
  timing::RenderTransform t;
  t.position = {x, y, z};
  return t;
}

// The lattice's middle column runs straight ahead of this eye; x is squeezed so several columns
// fit the small frame.
const timing::RenderTransform kGridEye = eye_at(120, -60, 120);
constexpr simulation::MatrixQ15 kGridCamera = {8192, 0, 0, 0, 32767, 0, 0, 0, 32767};

void dots(Framebuffer& f) {
  f.set(2, 3, 40), f.set(40, 20, 41), f.set(63, 47, 42);
  const std::vector<uint8_t> row = {50, 0, 51, 52, 0, 53, 54};
  f.set_indexed_row(20, 22, row);
}

void glyphs(Framebuffer& f) {
  const std::vector<uint8_t> glyph = {0x18, 0x3C, 0x66, 0x7E, 0x66, 0x66, 0x00, 0xFF};
  f.glyph8(3, 2, glyph, 77, 8);
  f.glyph8(14, 9, glyph, 78, 12);
  f.set_solid_indexed_row(0, 0, 30, 79);
}

void tagged_glyph(Framebuffer& f) {
  const ScopedPixelLayer layer(f, PixelLayer::Textured);
  const std::vector<uint8_t> glyph = {0xFF, 0x81, 0xBD, 0xA5, 0xA5, 0xBD, 0x81, 0xFF};
  f.glyph8(1, 1, glyph, 90, 12);
}

struct FrameCase {
  const char* name;
  uint32_t scale = 1;
  std::function<void(Painter&)> draw;
  std::vector<size_t> kinds;  // the recording's list
};

const FrameCase kFrames[] = {
    {.name = "raster only", .draw = [](Painter& p) { p.raster(dots); }, .kinds = {kRaster}},
    {.name = "model between raster batches, with surfaces",
     .draw =
         [](Painter& p) {
           p.raster(glyphs);
           p.model(testing::front_pose(256, 20, 10), true);
           p.raster(dots);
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
           b.text_outline = true;
           b.draw_bg1(*p.kit().ppu, p.target(), TilePriorityPass::kLowOnly, -8, false, 3, true);
           b.draw_bg3(*p.kit().ppu, p.target(), TilePriorityPass::kBoth, 4, true);
           p.raster(dots);
           b.draw_bg1(*p.kit().ppu, p.target(), TilePriorityPass::kHighOnly, -8, false, 0, false);
         },
     .kinds = {kBackground, kBackground, kRaster, kBackground}},
    {.name = "layer 2 tagged as background, default regions, scale 2",
     .scale = 2,
     .draw =
         [](Painter& p) {
           auto& b = p.backgrounds();
           b.tag_background = true;
           b.terrain_scatter = true;
           b.sky_source_min = 4;
           b.surface_rows = {2, 30};
           b.draw_bg2(*p.kit().ppu, -20, 7, p.target(), TilePriorityPass::kHighOnly, -10, true,
                      false, 3, {});
           p.raster(tagged_glyph);
         },
     .kinds = {kBackground, kRaster}},
    {.name = "grid points, dust and particles",
     .draw =
         [](Painter& p) {
           p.grid_points(kGridEye, kGridCamera);
           p.dust(-3);
           p.particles(0.25);
         },
     .kinds = {kGrid, kDust, kParticles}},
    {.name = "grid lines over raster at scale 2",
     .scale = 2,
     .draw =
         [](Painter& p) {
           p.raster(glyphs);
           p.grid_lines(kGridEye, kGridCamera);
         },
     .kinds = {kRaster, kGrid}},
    {.name = "text over dust at scale 3",
     .scale = 3,
     .draw =
         [](Painter& p) {
           p.dust(2);
           p.text();
           p.raster(dots);
         },
     .kinds = {kDust, kText, kRaster}},
    {.name = "indexed layer at the frame's scale, clipped",
     .draw =
         [](Painter& p) {
           p.raster(dots);
           p.indexed_layer(1, {.offset_x = 9, .offset_y = -2, .clip_left = 12, .clip_bottom = 20},
                           glyphs);
         },
     .kinds = {kRaster, kIndexed}},
    {.name = "indexed layer at scale 1 on a frame at 3, with mosaic",
     .scale = 3,
     .draw =
         [](Painter& p) {
           p.indexed_layer(1,
                           {.offset_x = 5,
                            .offset_y = 4,
                            .mosaic = 0x21,
                            .mosaic_layer = 1,
                            .origin_x = 1,
                            .origin_y = 2},
                           glyphs);
           p.raster(tagged_glyph);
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
           p.raster(dots);
           p.text();
           p.indexed_layer(2, {.offset_x = 16, .offset_y = 12}, tagged_glyph);
           p.backgrounds().draw_bg3(*p.kit().ppu, p.target(), TilePriorityPass::kHighOnly, 0,
                                    false);
         },
     .kinds = {kBackground, kGrid, kDust, kModel, kParticles, kRaster, kText, kIndexed,
               kBackground}},
};

SurfaceBuffer surfaces_for(const Framebuffer& f) {
  SurfaceBuffer s;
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
    EXPECT_EQ(testing::first_difference(SceneKit::blank_frame(c.scale), recorded), "")
        << "recording drew";
    EXPECT_THAT(kinds_of(recording), ElementsAreArray(c.kinds));

    Framebuffer replayed = SceneKit::dirty_frame(c.scale);
    SurfaceBuffer replayed_surfaces = surfaces_for(replayed);
    replayed_surfaces.write(1, 1, {1, 2, 3, 4}, 9);
    replayed_surfaces.write(5, 7, {1, 2, 3, 4}, 9);
    recording.replay(replayed, &replayed_surfaces);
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

}  // namespace
}  // namespace zorvane::render
