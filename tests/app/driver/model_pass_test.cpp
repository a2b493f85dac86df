/*
 * Checks how the model pass turns objects into pixels, mostly by drawing the expected picture
 * straight through a renderer and comparing whole framebuffers. Marking the test object changes
 * only its pose, an asteroid may have both its model and its pose replaced before drawing, and a
 * text object goes to the text renderer without touching the shape cache. The comparisons are
 * exact, so a reference picture needs the same framebuffer size, pose and renderer settings as the
 * pass.
 */
#include "app/driver/model_pass.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "assets/shape_decoder.h"
#include "overlay_kit.h"
#include "simulation/objects/object_pool.h"
#include "tests/render/text/font_cartridge.h"
#include "tests/support/asteroid_kit.h"

namespace zorvane::app {
namespace {

using overlay_test::blank;

// A test strategy of 0 means that no object is marked, so even an object whose own strategy is 0
// stays as it was.
TEST(ModelPass, OnlyTheTestObjectIsDrawnInItsPlainColour) {
  const struct {
    uint32_t strategy;
    uint32_t test_strategy;
    bool marked;
  } cases[] = {{0x8123, 0x8123, true}, {0x8124, 0x8123, false}, {0, 0, false}, {0x8123, 0, false}};
  for (const auto& c : cases) {
    render::RenderPose pose;
    // The warp starts switched on because marking has to turn it off; an unmarked pose must keep
    // it, along with flat index 0.
    pose.colour_warp = true;
    mark_test_object(c.strategy, c.test_strategy, pose);
    EXPECT_EQ(pose.flat, c.marked) << std::hex << c.strategy;
    EXPECT_EQ(pose.flat_index, c.marked ? 207 : 0) << std::hex << c.strategy;
    EXPECT_EQ(pose.colour_warp, !c.marked) << std::hex << c.strategy;
  }
}

TEST(ModelPass, ARecognisedFlatAsteroidIsReplacedByThePolygonModel) {
  const render::SoftwareRenderer renderer{render::RenderSettings{}};
  const assets::Shape flat =
      render::testing::sprite_asteroid(render::testing::grey_asteroid_texture());
  const render::RenderPose pose = render::testing::sprite_asteroid_pose();
  // Every call draws into a new framebuffer, so one mode's pixels can't show up in the next
  // picture.
  const auto drawn = [&](render::AsteroidModels mode) {
    render::Framebuffer fb(256, 224, 1);
    draw_object_model(renderer, flat, pose, fb, nullptr, mode);
    return fb;
  };
  render::Framebuffer texture(256, 224, 1);
  renderer.draw(flat, pose, texture, false);
  render::Framebuffer polygons(256, 224, 1);
  // The substitution may adjust the pose to suit the new model, so it gets a copy, and the
  // reference is drawn with that copy rather than the original pose.
  render::RenderPose fitted = pose;
  const assets::Shape* model =
      render::substitute_asteroid_model(flat, fitted, render::AsteroidModels::kVoxtelHigh);
  ASSERT_NE(model, nullptr);
  renderer.draw(*model, fitted, polygons, false);
  // The two references must differ, or the checks below would pass even if the mode were ignored.
  ASSERT_NE(texture.pixels, polygons.pixels);

  EXPECT_EQ(drawn(render::AsteroidModels::kSprite).pixels, texture.pixels);
  EXPECT_EQ(drawn(render::AsteroidModels::kVoxtelHigh).pixels, polygons.pixels);
}

// A text object: its shape word names a message in the messages' bank, its sprite byte is the
// colour and its offset byte the size.
TEST(ModelPass, ProjectedTextObjectsAreDrawnInsteadOfAModel) {
  const testing::CartridgeKit cartridge = render::text_test::font_cartridge();
  const assets::RomImage rom = cartridge.rom();
  const render::ScaledTextRenderer text(rom, cartridge.symbols());
  const render::SoftwareRenderer models{render::RenderSettings{}};

  simulation::ObjectPool pool(8, simulation::ObjectMemoryLayout::Retail);
  const uint16_t handle = pool.allocate_after(0);
  simulation::GameObject& object = pool.at(handle);
  object.strategy_flags[0] = draw_flag::kText;
  object.shape = render::text_test::kScaledText;  // four solid cells
  // These two bytes give the expected picture its values: colour 2 and size offset -70, passed
  // again to the direct draw below.
  object.strategy_bytes[3] = 2;
  object.skid_y = -70;
  VisibleObject entry;
  entry.handle = handle;
  entry.camera_space = {10, -5, 400};
  entry.depth = 400;
  const std::vector<VisibleObject> list{entry};

  ModelPassFrame frame;
  assets::ShapeDecoder decoder(rom);
  ShapeCache cache(decoder);
  render::Framebuffer scene(256, 224, 1);
  render::Framebuffer text_layer(256, 192, 1);
  ModelPassTargets targets{.scene_layer = &scene,
                           .text_layer = &text_layer,
                           .surfaces = nullptr,
                           .renderer = &models,
                           .particles = nullptr,
                           .text = &text};
  draw_models(list, pool, frame, targets, cache);
  EXPECT_EQ(cache.size(), 0u);  // a text has no shape to decode

  render::Framebuffer expected(256, 224, 1);
  const render::RenderPose pose =
      pose_for_visible_object(entry, object_draw_fields(object), frame.pose, false);
  // The colour is added to the base 112, giving 114. The size is 127 - 70 = 57, and 57 x 256 / 400
  // = 36.48 is cut to 36, so the four solid cells cover 4 x 36 x 36 = 5184 pixels.
  text.draw(object.shape, 2, -70, pose, expected, 112);
  // Cells of (127 - 70) x 256 / 400 pixels, in colour 112 + 2.
  EXPECT_EQ(std::count(expected.pixels.begin(), expected.pixels.end(), 114), 4 * 36 * 36);
  EXPECT_EQ(scene.pixels, expected.pixels);

  render::Framebuffer without_text(256, 224, 1);
  // The first scene already holds the text, so a blank target is needed to show that nothing is
  // drawn.
  targets.scene_layer = &without_text;
  // Without a text renderer the object is skipped; its shape word must not be drawn as a model
  // instead.
  targets.text = nullptr;
  draw_models(list, pool, frame, targets, cache);
  EXPECT_TRUE(blank(without_text));
}

}  // namespace
}  // namespace zorvane::app
