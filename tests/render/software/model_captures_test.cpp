// A model's geometry handed over instead of drawn: shadow casters for the ray-tracing scene and
// view-space primitives.
#include <gtest/gtest.h>

#include <cstdint>

#include "render/shadows/scene.h"
#include "render/software/software_renderer.h"
#include "tests/support/model_kit.h"

namespace zorvane::render {
namespace {

using testing::face;
using testing::front_pose;

// A pentagon, a triangle with a two-colour entry, a line and a sprite face.
assets::Shape mixed_shape() {
  // Vertices 0 to 4 form the pentagon in one plane, and vertex 5 lies 10 units deeper. The order
  // of the faces below matters, since the tests pick triangles and primitives by position.
  assets::Shape shape = testing::flat_shape(
      {{0, 0, 0}, {0, 40, 0}, {30, 50, 0}, {50, 30, 0}, {40, 0, 0}, {60, 60, 10}});
  shape.colours[2] = 0x0035;  // nibbles 5 and 3
  shape.faces = {face({0, 1, 2, 3, 4}, 0), face({0, 1, 5}, 2), face({0, 5}, 1), face({5}, 1, -1, 1),
                 face({0, 1, 2}, 4, -1, 2)};
  return shape;
}

// A fan over five vertices gives (0, 1, 2), (0, 2, 3) and (0, 3, 4), so the triangle at index 1
// has vertices 0, 2 and 3.
TEST(ModelCaptures, CastersFanEachPolygonFromItsFirstVertex) {
  shadows::Scene scene;
  // Has to be set before collecting, because the colours are stored with the triangles as they are
  // added.
  scene.capture_colours = true;
  SoftwareRenderer({}).collect_shadow_casters(mixed_shape(), front_pose(), scene);
  // Pentagon: three triangles; the triangle: one; lines, sprite faces and kind 2: none.
  ASSERT_EQ(scene.triangles.size(), 4U);
  const shadows::Triangle& second = scene.triangles[1];
  EXPECT_EQ(second.a, (shadows::Vec3{0, 0, 256}));
  EXPECT_EQ(second.b, (shadows::Vec3{30, 50, 256}));  // (first, previous, current)
  EXPECT_EQ(second.c, (shadows::Vec3{50, 30, 256}));
  EXPECT_EQ(scene.triangles[0].colour, testing::kBase + 1);
  EXPECT_TRUE(scene.triangles[0].coloured);
  // Index 3 is the separate triangle, after the pentagon's three. Its entry 0x0035 gives 5 as the
  // main colour and 3 as the dither colour, both with the colour base already added.
  EXPECT_EQ(scene.triangles[3].colour, testing::kBase + 5);
  EXPECT_EQ(scene.triangles[3].dither_colour, testing::kBase + 3);
  // Collecting only adds triangles and leaves the scene unbuilt.
  EXPECT_FALSE(scene.built);
}

// Neither case changes which triangles are cast: all four are still there, but they are marked
// uncoloured and their colour stays 0.
TEST(ModelCaptures, CasterColoursOnlyWhenTheSceneWantsThemAndNotForLineModels) {
  RenderPose line = front_pose();
  line.line_model = true;
  const struct {
    const char* name;
    bool scene_colours;
    RenderPose pose;
  } cases[] = {{"scene without colours", false, front_pose()}, {"line model", true, line}};
  for (const auto& c : cases) {
    shadows::Scene scene;
    scene.capture_colours = c.scene_colours;
    SoftwareRenderer({}).collect_shadow_casters(mixed_shape(), c.pose, scene);
    ASSERT_EQ(scene.triangles.size(), 4U) << c.name;
    for (const shadows::Triangle& t : scene.triangles) {
      EXPECT_FALSE(t.coloured) << c.name;
      EXPECT_EQ(t.colour, 0) << c.name;
    }
  }
}

TEST(ModelCaptures, TexturedCastersTakeTheirMostFrequentSampledTexel) {
  assets::Shape shape = testing::flat_shape({{0, 0, 0}, {0, 40, 0}, {40, 0, 0}});
  // The new entry gets index 15, which the face below uses to reach the texture.
  shape.colours.push_back(0x4001);
  assets::TextureImage t = testing::texture(0x4001, 8, 8, 0);  // 64 texels: every 2nd sampled
  // Zero texels do not take part in the count, or they would win each case. In the tie, texels 0,
  // 2, 4 and 6 read 6, 4, 6, 4, two of each, and 4 is chosen as the lower value. In the last case
  // they read 6, 4, 6, 6, so 6 wins.
  const struct {
    const char* name;
    std::vector<uint8_t> texels;  // written from texel 0 on
    bool coloured;
    uint8_t colour;
  } cases[] = {
      {"all zero", {}, false, 0},
      {"only odd texels set: never sampled", {0, 9, 0, 9, 0, 9}, false, 0},
      {"ties go to the lower value", {6, 0, 4, 0, 6, 0, 4}, true, testing::kBase + 4},
      {"the most frequent", {6, 0, 4, 0, 6, 0, 6}, true, testing::kBase + 6},
  };
  for (const auto& c : cases) {
    // Clears what the previous case wrote. The texture must be complete before it goes into
    // shape.textures below, which takes a copy.
    t.pixels.assign(64, 0);
    std::copy(c.texels.begin(), c.texels.end(), t.pixels.begin());
    shape.textures = {t};
    shape.faces = {face({0, 1, 2}, 15)};
    shadows::Scene scene;
    scene.capture_colours = true;
    SoftwareRenderer({}).collect_shadow_casters(shape, front_pose(), scene);
    ASSERT_EQ(scene.triangles.size(), 1U) << c.name;
    EXPECT_EQ(scene.triangles[0].coloured, c.coloured) << c.name;
    EXPECT_EQ(scene.triangles[0].colour, c.colour) << c.name;
    // A textured caster has one flat colour, so the dither colour equals the main one.
    EXPECT_EQ(scene.triangles[0].dither_colour, c.colour) << c.name;
  }
}

TEST(ModelCaptures, ExplodingCastersMoveWithTheirFaces) {
  assets::Shape shape = testing::flat_shape({{0, 0, 0}, {0, 40, 0}, {40, 0, 0}});
  shape.faces = {face({0, 1, 2}, 0)};
  // The face's normal steers its drift: 100 along y with explosion 2 moves vertex 0 from (0, 0,
  // 256) to (0, -50, 256). A caster that stayed behind would no longer match the drawn face.
  shape.faces[0].normal_y = 100;
  RenderPose pose = front_pose();
  pose.explosion = 2;  // offset (0, -50, 0)
  shadows::Scene scene;
  SoftwareRenderer({}).collect_shadow_casters(shape, pose, scene);
  ASSERT_EQ(scene.triangles.size(), 1U);
  EXPECT_EQ(scene.triangles[0].a, (shadows::Vec3{0, -50, 256}));
}

// The shape has polygons that would cast, but with sprite_model set in the pose none are
// collected.
TEST(ModelCaptures, SpriteModelsCastNothingAndDrawingAddsTheSameCasters) {
  RenderPose sprite = front_pose();
  sprite.sprite_model = true;
  shadows::Scene scene;
  SoftwareRenderer({}).collect_shadow_casters(mixed_shape(), sprite, scene);
  EXPECT_TRUE(scene.triangles.empty());

  shadows::Scene collected, drawn;
  SoftwareRenderer({}).collect_shadow_casters(mixed_shape(), front_pose(), collected);
  Framebuffer target(80, 80, 1);
  // Passing a scene to draw collects the casters during drawing, so a caller needs no separate
  // collect_shadow_casters call for the same model.
  SoftwareRenderer({}).draw(mixed_shape(), front_pose(), target, false, nullptr, &drawn);
  ASSERT_EQ(drawn.triangles.size(), collected.triangles.size());
  for (size_t i = 0; i < drawn.triangles.size(); ++i) {
    EXPECT_EQ(drawn.triangles[i].a, collected.triangles[i].a);
    EXPECT_EQ(drawn.triangles[i].c, collected.triangles[i].c);
  }
  // Shows that collecting casters did not take the place of drawing.
  EXPECT_GT(testing::painted(target), 0U);
}

TEST(ModelCaptures, PrimitivesInViewSpace) {
  RenderSettings settings;
  settings.colour_base = 100;
  RenderPose pose = front_pose();
  pose.texture_scroll = {3, 5};
  assets::Shape shape = mixed_shape();
  shape.colours.push_back(0x4001);
  assets::TextureImage t = testing::texture(0x4001, 16, 16, 2);
  // Four (u, v) pairs: (1, 2), (3, 4), (5, 6), (7, 8). A vertex takes the pair at its position mod
  // 4, so the pentagon's fifth vertex starts over at the first pair.
  t.coordinates = {1, 2, 3, 4, 5, 6, 7, 8};
  shape.textures = {t};
  shape.faces[0].colour = 15;  // the pentagon is textured
  shape.faces[3].colour = 15;  // so is the sprite face

  const PreparedShapePrimitives prepared =
      SoftwareRenderer(settings).prepare_primitives(shape, pose);
  EXPECT_EQ(prepared.colour_base, 100);
  EXPECT_EQ(prepared.focal_length, 256);
  EXPECT_EQ(prepared.pose.texture_scroll, pose.texture_scroll);
  ASSERT_EQ(prepared.primitives.size(), 5U);  // every face, in order

  const ShapePrimitive& pentagon = prepared.primitives[0];
  EXPECT_EQ(pentagon.kind, ShapePrimitiveKind::kPolygon);
  // The primitive points into the shape's own texture list, so the shape must outlive the prepared
  // result and its textures must not be moved meanwhile.
  EXPECT_EQ(pentagon.texture, &shape.textures[0]);
  ASSERT_EQ(pentagon.vertices.size(), 5U);
  EXPECT_EQ(pentagon.vertices[2].x, 30);
  EXPECT_EQ(pentagon.vertices[2].z, 256);
  EXPECT_EQ(pentagon.vertices[2].u, 5 + 3);  // texture pair 2 plus the scroll
  EXPECT_EQ(pentagon.vertices[4].v, 2 + 5);  // vertex 4 takes pair 0 again

  // Unlike caster colours, these come without the colour base, which is handed over separately in
  // prepared.colour_base.
  EXPECT_EQ(prepared.primitives[1].colour, (FaceColour{5, 3, true}));
  // The texture scroll applies to textured faces only, or this would be 3.
  EXPECT_EQ(prepared.primitives[1].vertices[1].u, 0);  // untextured
  EXPECT_EQ(prepared.primitives[2].kind, ShapePrimitiveKind::kLine);
  ASSERT_EQ(prepared.primitives[2].vertices.size(), 2U);

  const ShapePrimitive& sprite = prepared.primitives[3];
  EXPECT_EQ(sprite.kind, ShapePrimitiveKind::kSprite);
  EXPECT_FALSE(sprite.sprite_model);
  // 16 wide at z 266: div = 266, half-size (2048 / 266 = 7) + 0.5, back to view units.
  EXPECT_DOUBLE_EQ(sprite.half_size, 7.5 * 266 / 256);
  // The same face casts no shadow triangle, so the two ways of handing over geometry treat kind 2
  // differently.
  EXPECT_EQ(prepared.primitives[4].kind, ShapePrimitiveKind::kPolygon);  // kind 2 is a polygon
}

TEST(ModelCaptures, SpriteModelPrimitive) {
  // No vertices are needed: a sprite model is one primitive placed at the pose's own position,
  // here x 7 and z 512.
  assets::Shape shape = testing::flat_shape({});
  shape.colours.push_back(0x4001);
  shape.textures = {testing::texture(0x4001, 8, 8, 1)};
  RenderPose pose = front_pose(512);
  pose.x = 7;
  pose.sprite_model = true;
  // Index of the entry appended above, which names the texture.
  pose.sprite_colour = 15;
  pose.sprite_size = 100;  // 100 x 256 / 512 = 50 pixels
  const PreparedShapePrimitives prepared = SoftwareRenderer({}).prepare_primitives(shape, pose);
  ASSERT_EQ(prepared.primitives.size(), 1U);
  const ShapePrimitive& sprite = prepared.primitives[0];
  EXPECT_TRUE(sprite.sprite_model);
  EXPECT_EQ(sprite.vertices[0].x, 7);
  EXPECT_EQ(sprite.vertices[0].z, 512);
  // Unlike a sprite face, a sprite model gets no extra half pixel: half of 50 pixels is 25, and 25
  // * 512 / 256 = 50 view units.
  EXPECT_EQ(sprite.half_size, 50);  // 50 x 0.5 x 512 / 256
  EXPECT_EQ(sprite.colour, FaceColour{});
}

}  // namespace
}  // namespace zorvane::render
