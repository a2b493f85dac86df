/*
 * Draws the two kinds of sprite, a whole model replaced by one textured rectangle and a
 * single-point face carrying a texture, and the line models that reduce a shape to one segment.
 * Small textures with a known value in each column let the tests read size, position and clipping
 * from a single row of the target. One test also records draws as raster commands and replays
 * them, comparing the result with a direct draw. The line tests rely on the diagnostics for the
 * ends in view space and on screen.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render/software/raster_replay.h"
#include "render/software/software_renderer.h"
#include "tests/render/software/reference_painter.h"
#include "tests/support/model_kit.h"

namespace zorvane::render {
namespace {

using testing::face;
using testing::front_pose;
using testing::row_text;

constexpr uint8_t kTextureColour = 15;  // the colour index of the texture entry

// A shape whose colour index 15 names a texture; the texel of column c is c % 15 + 1.
assets::Shape textured_shape(uint32_t width, uint32_t height) {
  assets::Shape shape = testing::flat_shape({{0, 0, 0}});
  // flat_shape supplies indices 0 to 14, so this entry becomes index 15. The texture is found by
  // the same value, 0x4001.
  shape.colours.push_back(0x4001);
  assets::TextureImage t = testing::texture(0x4001, width, height, 0);
  // Values run from 1 to 15 and start again at column 15. They leave out 0, which reads back as
  // '.', so a painted pixel can be told from an empty one.
  for (size_t i = 0; i < t.pixels.size(); ++i)
    t.pixels[i] = static_cast<uint8_t>(i % width % 15 + 1);
  shape.textures = {t};
  return shape;
}

// At z 256 a sprite has its nominal size in pixels; nearer or farther it is scaled by 256 / z. The
// default centre row of 120 is the middle of a target 240 high.
RenderPose sprite_pose(int16_t size, double z, double vx, double vy = 120) {
  RenderPose pose = front_pose(z, vx, vy);
  pose.sprite_model = true;
  pose.sprite_colour = kTextureColour;
  pose.sprite_size = size;
  return pose;
}

// The first and last painted column of row y, or (-1, -1).
std::pair<int, int> painted_columns(const Framebuffer& target, uint32_t y) {
  const std::string row = row_text(target, y);
  const size_t first = row.find_first_not_of('.'), last = row.find_last_not_of('.');
  // An empty row has to be caught here, because npos converted to int is not a column.
  if (first == std::string::npos) return {-1, -1};
  return {static_cast<int>(first), static_cast<int>(last)};
}

// A sprite of size 10 at z 128 is 10 x 256 / 128 = 20 wide, so around x 160 it covers 150 to 169.
// Size 200 would give 400, is limited to 240 and covers 160 - 120 = 40 to 279. Size 1 at z 512
// comes to half a pixel and draws nothing.
TEST(ModelSprites, SpriteModelSizes) {
  const assets::Shape shape = textured_shape(8, 8);
  const struct {
    const char* name;
    RenderPose pose;
    std::pair<int, int> columns;
  } cases[] = {
      {"200 at z 128 would be 400: limited to 240", sprite_pose(200, 128, 160), {40, 279}},
      {"10 at z 128 is 20", sprite_pose(10, 128, 160), {150, 169}},
      {"moved right by focal x / z",
       [] {
         RenderPose p = sprite_pose(10, 128, 160);
         p.x = 11;  // 256 x 11 / 128 = 22
         return p;
       }(),
       {172, 191}},
      {"z below 128 draws nothing", sprite_pose(10, 127.9, 160), {-1, -1}},
      {"a size of 0 draws nothing", sprite_pose(0, 128, 160), {-1, -1}},
      {"a size below one pixel draws nothing", sprite_pose(1, 512, 160), {-1, -1}},
  };
  for (const auto& c : cases) {
    Framebuffer target(320, 240, 1);
    SoftwareRenderer({}).draw(shape, c.pose, target, false);
    EXPECT_EQ(painted_columns(target, 115), c.columns) << c.name;
  }
}

TEST(ModelSprites, ClipColumnsCutTheSpriteModel) {
  // The texture is as wide as the sprite on screen, 20, so one texel falls on one pixel and a
  // clipped column still shows its own texel.
  const assets::Shape shape = textured_shape(20, 20);
  RenderPose pose = sprite_pose(10, 128, 100);  // 20 wide, left edge at x 90
  // The right limit lies beyond the 320 columns of the target, so the left limit is the one that
  // cuts here.
  pose.clip_columns = {100, 356};
  Framebuffer target(320, 240, 1);
  SoftwareRenderer({}).draw(shape, pose, target, false);
  EXPECT_EQ(painted_columns(target, 115), (std::pair<int, int>{100, 109}));
  EXPECT_EQ(row_text(target, 115)[100], 'b');  // texture column 10: texel 11

  pose.clip_columns = {95, 90};  // right not above left: ignored
  Framebuffer whole(320, 240, 1);
  SoftwareRenderer({}).draw(shape, pose, whole, false);
  EXPECT_EQ(painted_columns(whole, 115), (std::pair<int, int>{90, 109}));
}

TEST(ModelSprites, SpriteModelsAreOverlayAndTakeTheFlatColour) {
  const assets::Shape shape = textured_shape(8, 8);
  RenderPose pose = sprite_pose(10, 128, 160);
  pose.flat = true;
  pose.flat_index = 0xCF;
  Framebuffer target(320, 240, 1);
  target.enable_layer_tags(true);
  SoftwareRenderer({}).draw(shape, pose, target, false);
  // Row 115, column 155 lies inside the sprite, which covers columns 150 to 169.
  const size_t i = 115 * 320 + 155;
  EXPECT_EQ(target.pixels[i], 0xCF);
  EXPECT_EQ(target.layer_tags[i], static_cast<uint8_t>(PixelLayer::Overlay));
  EXPECT_EQ(target.current_tag, kNoTag);
}

// A single point carrying a sprite face, at the centre of a 256 x 256 target.
assets::Shape sprite_face_shape(uint32_t texture_width) {
  assets::Shape shape = textured_shape(texture_width, texture_width);
  // Kind 1 with a single vertex makes a sprite face; the -1 means that it has no visibility
  // record.
  shape.faces = {face({0}, kTextureColour, -1, 1)};
  return shape;
}

TEST(ModelSprites, SpriteFacesScaleWithTheCoprocessorsDivisor) {
  const struct {
    const char* name;
    uint32_t width;
    double z;
    std::pair<int, int> columns;
  } cases[] = {
      // 64 wide at z 256: div 128, half-size 64; texel column 64 lies past the mask.
      {"64-wide texture", 64, 256, {64, 191}},
      // 32 wide at z 256: div 256, half-size 16.
      {"32-wide texture", 32, 256, {112, 143}},
      {"z 32 still draws", 32, 32, {0, 255}},
      {"z 31 draws nothing", 32, 31, {-1, -1}},
  };
  // A half-size h around column 128 covers 128 - h to 127 + h: 64 gives 64 to 191 and 16 gives 112
  // to 143. At z 32 the 32-wide sprite is eight times nearer than at 256, which fills the whole
  // target.
  for (const auto& c : cases) {
    Framebuffer target(256, 256, 1);
    SoftwareRenderer({}).draw(sprite_face_shape(c.width), front_pose(c.z, 128, 128), target, false);
    EXPECT_EQ(painted_columns(target, 128), c.columns) << c.name;
  }
}

TEST(ModelSprites, SpriteFacesNeedATextureAndAPointInFront) {
  assets::Shape shape = sprite_face_shape(32);
  shape.faces.push_back(face({0}, 0, -1, 1));                  // plain colour: no texture
  shape.faces.push_back(face({0, 0}, kTextureColour, -1, 1));  // two vertices
  Framebuffer target(256, 256, 1);
  // At z -10 the point is behind the eye, so even the valid first face draws nothing.
  SoftwareRenderer({}).draw(shape, front_pose(-10, 128, 128), target, false);
  EXPECT_EQ(testing::painted(target), 0U);
  // Removes the valid face, so the second draw, now in front of the eye, tests just the two
  // unusable ones.
  shape.faces.erase(shape.faces.begin());
  SoftwareRenderer({}).draw(shape, front_pose(256, 128, 128), target, false);
  EXPECT_EQ(testing::painted(target), 0U);
}

// Recording a draw and replaying it must give the picture of drawing it straight.
TEST(ModelSprites, RecordedSpritesReplayToTheDirectPicture) {
  assets::Shape with_faces = sprite_face_shape(64);
  with_faces.points.push_back({-90, 40, 0});
  with_faces.faces.push_back(face({1}, kTextureColour, -1, 1));
  const struct {
    const char* name;
    assets::Shape shape;
    RenderPose pose;
  } cases[] = {
      {"sprite model", textured_shape(16, 8), sprite_pose(90, 300, 60, 50)},
      {"sprite model, flat", textured_shape(16, 8),
       [] {
         RenderPose p = sprite_pose(90, 300, 60, 50);
         p.flat = true, p.flat_index = 9;
         return p;
       }()},
      {"sprite model, clipped", textured_shape(16, 8),
       [] {
         RenderPose p = sprite_pose(90, 200, 60, 50);
         p.clip_columns = {50, 70};
         return p;
       }()},
      {"sprite faces", with_faces, front_pose(700, 70, 60)},
      {"sprite faces at an edge", with_faces, front_pose(300, 5, 3)},
  };
  for (const uint32_t scale : {1U, 3U}) {
    for (const auto& c : cases) {
      Framebuffer direct(128, 96, scale);
      direct.enable_layer_tags(true);
      SoftwareRenderer({}).draw(c.shape, c.pose, direct, false);
      Framebuffer recorded(128, 96, scale);
      // Both targets need the tag plane, so that the comparison at the end covers layers as well
      // as colours.
      recorded.enable_layer_tags(true);
      RasterCommands commands(recorded.width, recorded.height);
      // From here on draws into this target are stored as commands, which the check for zero
      // painted pixels confirms. The target holds a plain pointer, so commands has to outlive the
      // draw.
      recorded.recorder = &commands;
      SoftwareRenderer({}).draw(c.shape, c.pose, recorded, false);
      EXPECT_EQ(testing::painted(recorded), 0U) << c.name;
      replay_raster_commands(commands, recorded, nullptr, false);
      // Guards against two blank pictures passing as equal.
      EXPECT_GT(testing::painted(direct), 0U) << c.name;
      EXPECT_EQ(testing::first_difference(direct, recorded), "") << c.name << " at scale " << scale;
    }
  }
}

// A line model: the nearest points (model z -100) and the farthest (model z 100).
assets::Shape beam() {
  assets::Shape shape = testing::flat_shape(
      {{-50, 0, -100}, {-50, 10, -100}, {50, 0, 100}, {50, 10, 100}, {0, 0, 0}});
  // The face supplies the line's colour, index 6, while the ends are found from the points. The
  // fifth point, at z 0, belongs to neither end.
  shape.faces = {face({0, 1, 2}, 6)};
  return shape;
}

// Points 0 and 1 average to (-50, 5, -100) and points 2 and 3 to (50, 5, 100); the pose then adds
// 256 to z. On screen the ends are 100 - 82 = 18 and 100 + 35 = 135 across, 50 + 8 = 58 and 50 + 3
// = 53 down.
TEST(ModelSprites, LineModelsJoinTheMeansOfTheNearestAndFarthestPoints) {
  RenderPose pose = front_pose(256, 100, 50);
  pose.line_model = true;
  Framebuffer target(200, 100, 1);
  RenderDiagnostics diagnostics;
  SoftwareRenderer({}).draw(beam(), pose, target, false, nullptr, nullptr, &diagnostics);
  EXPECT_EQ(diagnostics.line_start, (Vec3{-50, 5, 156}));
  EXPECT_EQ(diagnostics.line_end, (Vec3{50, 5, 356}));
  EXPECT_TRUE(diagnostics.line_drawn);
  // 256 x -50 / 156 = -82.05 and 256 x 5 / 156 = 8.2, truncated; 256 x 50 / 356 = 35.96.
  EXPECT_EQ(diagnostics.line_screen_start, (std::array<double, 2>{18, 58}));
  EXPECT_EQ(diagnostics.line_screen_end, (std::array<double, 2>{135, 53}));
  EXPECT_EQ(row_text(target, 58)[18], '7');  // the first face's colour
  // The line is wider than it is tall, so it paints one pixel in each column from 18 to 135, which
  // is 118 pixels.
  EXPECT_EQ(testing::painted(target), 135U - 18 + 1);
}

TEST(ModelSprites, ALineModelEndBehindTheEyeIsCutAtTheEyePlane) {
  RenderPose pose = front_pose(50, 100, 50);  // the near end at z -50
  pose.line_model = true;
  Framebuffer target(200, 100, 1);
  RenderDiagnostics diagnostics;
  SoftwareRenderer({}).draw(beam(), pose, target, false, nullptr, nullptr, &diagnostics);
  EXPECT_EQ(diagnostics.line_start.z, -50);  // recorded before the cut
  EXPECT_TRUE(diagnostics.line_drawn);
  pose.z = -150;  // both ends behind
  // The same diagnostics object is passed again, so line_drawn is still true from the first draw
  // and has to be set back to false by this one.
  SoftwareRenderer({}).draw(beam(), pose, target, false, nullptr, nullptr, &diagnostics);
  EXPECT_FALSE(diagnostics.line_drawn);
}

// With a single depth all three points are both nearest and farthest, so both ends are their mean,
// (3, 3), and the segment shrinks to one pixel.
TEST(ModelSprites, ALineModelOfOneDepthIsAPoint) {
  assets::Shape shape = testing::flat_shape({{0, 0, 0}, {9, 0, 0}, {0, 9, 0}});
  shape.faces = {face({0, 1, 2}, 0)};
  RenderPose pose = front_pose(256, 100, 50);
  pose.line_model = true;
  Framebuffer target(200, 100, 1);
  RenderDiagnostics diagnostics;
  SoftwareRenderer({}).draw(shape, pose, target, false, nullptr, nullptr, &diagnostics);
  EXPECT_EQ(diagnostics.line_start, diagnostics.line_end);
  EXPECT_EQ(testing::painted(target), 1U);
}

}  // namespace
}  // namespace zorvane::render
