// Span emission of the faces the demo shapes lack, against the software renderer's fills
// (render/software/span_fill.cpp:fill_source_textured_polygon, screen_clip.cpp:draw_line,
// model_sprites.cpp:draw_sprite_face): textured faces, lines of every thickness, sprites of 32 and
// 64 texels, and slivers whose 16-bit edges differ from 32-bit ones, through order, clip, spans
// and the row-span rasteriser at render scales 1-4. Tolerance: none.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/render/gpu/geometry/span_chain_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::SpanChainResult;
using testing::SpanRaster;
using testing::SpanScene;

// Hand-built faces of the kinds the demo shapes lack, turned and projected like a word draw.
class PrimitiveScene {
 public:
  explicit PrimitiveScene(const SpanRaster& raster) {
    scene_.pose.matrix = true;
    scene_.pose.vanish = {double(raster.width / 2), double(raster.height / 2)};
    scene_.visibility = {1};
  }

  // A texture of `side` x `side` texels; returns its material.
  RasterCommand texture(uint32_t side, uint32_t tag) {
    RasterCommand material;
    material.textured = 1;
    material.tag = tag;
    material.u_mask = side - 1;
    material.v_mask = side - 1;
    material.texture_offset = static_cast<uint32_t>(scene_.faces.texels.size());
    material.colour_base = 112;
    for (uint32_t t = 0; t < side * side; ++t) {
      scene_.faces.texels.push_back(
          static_cast<uint8_t>(random_() % 5 == 0 ? 0 : 1 + random_() % 15));
    }
    return material;
  }

  // Corners {camera point, u, v}.
  void face(const std::vector<std::array<double, 5>>& corners, const RasterCommand& material,
            uint32_t flags) {
    assets::Face face;
    face.is_point = (flags & kClipFlagPoint) != 0 ? 1 : 0;
    const auto first = static_cast<uint32_t>(scene_.faces.corners.size());
    for (const auto& [x, y, z, u, v] : corners) {
      const auto index = static_cast<uint8_t>(scene_.rotated.size());
      const Vec3 at{x, y, z};
      scene_.rotated.push_back(at);
      const ScreenPoint p = project_point(at, scene_.settings.focal_length, true,
                                          scene_.pose.vanish[0], scene_.pose.vanish[1], false);
      scene_.projected.push_back(p);
      scene_.points.push_back({static_cast<int32_t>(std::llround(p.x)),
                               static_cast<int32_t>(std::llround(p.y)), static_cast<int32_t>(z),
                               0});
      ClipCameraPoint camera;
      camera.coordinate = {static_cast<int32_t>(x), static_cast<int32_t>(y),
                           static_cast<int32_t>(z), 0};
      camera.vanish = {static_cast<int32_t>(scene_.pose.vanish[0]),
                       static_cast<int32_t>(scene_.pose.vanish[1]), 0, 0};
      scene_.cameras.push_back(camera);
      face.vertices.push_back(index);
      scene_.faces.corners.push_back(
          {index, static_cast<uint32_t>(u), static_cast<uint32_t>(v), 0});
    }
    scene_.polygons.push_back({first, static_cast<uint32_t>(corners.size()), 0, flags});
    scene_.faces.materials.push_back(material);
    scene_.shape.faces.push_back(face);
  }

  SpanScene done() {
    scene_.bsp = pack_bsp(scene_.shape, true);
    return std::move(scene_);
  }

 private:
  SpanScene scene_;
  std::mt19937 random_{32};
};

// Point faces of a 32- and a 64-texel sprite at depths from 32 on, some crossing the edges.
SpanScene sprite_scene(const SpanRaster& raster) {
  PrimitiveScene scene(raster);
  const std::vector<Vec3> positions = {{0, 0, 32},   {-30, 10, 32}, {20, -5, 40}, {60, 30, 90},
                                       {-90, 0, 64}, {5, 25, 300},  {0, -40, 31}, {400, 0, 100}};
  for (const uint32_t side : {32u, 64u}) {
    const RasterCommand material = scene.texture(side, 1);
    for (const Vec3& p : positions) {
      scene.face({{p.x + (side == 64 ? 7 : 0), p.y, p.z, 0, 0}}, material,
                 kClipFlagNearPlane | kClipFlagPoint);
    }
  }
  return scene.done();
}

// Textured quads and triangles (whole, crossing edges, reversed) and lines of two colours
// (crossing edges, steep and flat, one end behind the eye).
SpanScene textured_and_line_scene(const SpanRaster& raster) {
  PrimitiveScene scene(raster);
  const RasterCommand small = scene.texture(32, 4);
  const RasterCommand large = scene.texture(64, 4);
  std::mt19937 random(12);
  const double spread = 260.0 * raster.width / 224;
  std::uniform_real_distribution<double> across(-spread, spread);
  std::uniform_real_distribution<double> depth(150, 700);
  for (int n = 0; n < 14; ++n) {
    const double x = across(random), y = across(random) / 2, z = depth(random);
    const double w = 20 + std::abs(across(random)) / 3;
    const double h = 15 + std::abs(across(random)) / 4;
    const RasterCommand& material = n % 2 == 0 ? small : large;
    const double side = material.u_mask;
    if (n % 3 == 0) {
      scene.face({{x, y, z, 0, 0},
                  {x + w, y + h / 3, z + 40, side, 3},
                  {x - w / 2, y + h, z - 30, 2, side}},
                 material, n % 6 == 0 ? kClipFlagWinding : 0);
    } else {
      const bool reversed = n % 4 == 1;
      std::vector<std::array<double, 5>> quad = {{x, y, z, 0, 0},
                                                 {x + w, y, z, side, 0},
                                                 {x + w, y + h, z + 20, side, side},
                                                 {x, y + h, z + 20, 0, side}};
      if (reversed) std::swap(quad[1], quad[3]);
      scene.face(quad, material, 0);
    }
  }
  for (int n = 0; n < 12; ++n) {
    RasterCommand colour;
    colour.even = 20 + n;
    colour.odd = 60 + n;
    colour.dither = n % 2;
    const double z0 = n == 5 ? -80 : depth(random);
    scene.face({{across(random), across(random) / 2, z0, 0, 0},
                {across(random), across(random) / 2, depth(random), 0, 0}},
               colour, kClipFlagNearPlane | kClipFlagLine);
  }
  return scene.done();
}

class SpanPrimitives : public zorvane::testing::GpuDeviceTest {};

TEST_F(SpanPrimitives, SpritesOf32And64TexelsDrawTheSoftwareSprites) {
  for (const SpanRaster& raster : testing::span_rasters()) {
    SCOPED_TRACE(testing::span_raster_name(raster));
    const SpanScene scene = sprite_scene(raster);
    EXPECT_GE(testing::expect_software_fills(device(), scene, raster), 6u);
    if (HasFailure()) return;
  }
}

TEST_F(SpanPrimitives, DepthThirtyTwoStepsByTheSpritesSide) {
  const SpanRaster raster{224, 160, 1};
  const SpanScene scene = sprite_scene(raster);
  const SpanChainResult chain = testing::run_span_chain(device(), scene, raster);
  ASSERT_TRUE(chain.ok) << chain.failure;
  // Slot 0 is the 32-texel sprite at depth 32, slot 8 the 64-texel one.
  const auto first_step = [&](size_t slot) {
    for (uint32_t row = 0; row < 160; ++row) {
      const RasterCommand& c = chain.commands[slot * 160 + row];
      if (c.right > c.left) return c.du;
    }
    return 0;
  };
  EXPECT_EQ(first_step(0), 32);
  EXPECT_EQ(first_step(8), 16);
}

TEST_F(SpanPrimitives, TexturedFacesAndLinesOfEveryThicknessDrawTheSoftwareFills) {
  for (const SpanRaster& base : testing::span_rasters()) {
    for (uint32_t thickness = 1; thickness <= 4; ++thickness) {
      SpanRaster raster = base;
      raster.line_thickness = thickness;
      SCOPED_TRACE(testing::span_raster_name(raster) + ", lines " + std::to_string(thickness) +
                   " thick");
      const SpanScene scene = textured_and_line_scene(raster);
      EXPECT_GE(testing::expect_software_fills(device(), scene, raster), 12u);
      if (HasFailure()) return;
    }
  }
}

// Slivers leaning on the left edge: the 8.8 edges of a raster 224 wide wrap at 16 bits and take
// a step's residue just below zero as 0, those of a wider raster do not.
SpanScene left_edge_scene(const SpanRaster& raster) {
  PrimitiveScene scene(raster);
  RasterCommand colour;
  colour.even = 40;
  colour.odd = 41;
  colour.dither = 1;
  std::mt19937 random(224);
  std::uniform_int_distribution<int> lean(1, 3), row(0, raster.height / 2);
  const double vx = raster.width / 2, vy = raster.height / 2;
  for (int n = 0; n < 40; ++n) {
    // At depth 256 a camera point lands on its own screen offset from the vanishing point. The
    // edge from (k, 0) steeply down onto column 0 is the right one; it steps a residue below
    // zero before its last row.
    const double k = lean(random), bottom = raster.height / 2 + row(random);
    scene.face({{-vx, bottom - vy, 256, 0, 0}, {k - vx, -vy, 256, 0, 0}, {-vx, -vy, 256, 0, 0}},
               colour, kClipFlagNearPlane);
  }
  return scene.done();
}

TEST_F(SpanPrimitives, EdgesWrapAtSixteenBitsOnlyUpTo224Pixels) {
  std::array<testing::Picture, 2> pictures;
  for (const int32_t width : {224, 225}) {
    const SpanRaster raster{width, 120, 1};
    SCOPED_TRACE(testing::span_raster_name(raster));
    const SpanScene scene = left_edge_scene(raster);
    const SpanChainResult chain = testing::run_span_chain(device(), scene, raster);
    ASSERT_TRUE(chain.ok) << chain.failure;
    EXPECT_EQ(testing::picture_difference(testing::software_span_picture(scene, raster, chain),
                                          chain.picture, false),
              "");
    pictures[width - 224] = chain.picture;
  }
  // The same slivers cover other pixels of the left columns on the two rasters.
  size_t differing = 0;
  for (uint32_t y = 0; y < 120; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      differing += pictures[0].frame.pixels[y * 224 + x] != pictures[1].frame.pixels[y * 225 + x];
    }
  }
  EXPECT_GT(differing, 0u);
}

}  // namespace
}  // namespace zorvane::render
