/*
 * Checks the pass that draws the visible objects, and the separate draw of the one model held in
 * the coprocessor state. Most tests put an object or a shape through the pass and compare the
 * pixels with a direct draw by the same renderer, or count the triangles left in a shadow scene.
 * The targets steer the pass: a text renderer, recordings or a shadow scene are optional pointers,
 * and leaving one out changes what is produced. DroneScene holds the set-up shared by the laser
 * and coprocessor tests.
 */
#include "app/driver/frame/model_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "app/driver/frame/coprocessor_model.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/gpu_trace_switch.h"
#include "assets/shape_decoder.h"
#include "assets/symbol_map.h"
#include "diagnostics/trace.h"
#include "overlay_kit.h"
#include "render/shadows/scene.h"
#include "simulation/objects/object_pool.h"
#include "tests/render/text/font_cartridge.h"
#include "tests/support/asteroid_kit.h"
#include "tests/support/demo_editions.h"
#include "tests/support/forced_trace.h"

namespace zorvane::app {
namespace {

using overlay_test::blank;

// An object is marked when its strategy equals the test strategy and is not 0. The pair 0 and 0
// matches but stays unmarked, so a test strategy of 0 selects nothing.
TEST(ModelPass, OnlyTheTestObjectIsDrawnInItsPlainColour) {
  const struct {
    uint32_t strategy;
    uint32_t test_strategy;
    bool marked;
  } cases[] = {{0x8123, 0x8123, true}, {0x8124, 0x8123, false}, {0, 0, false}, {0x8123, 0, false}};
  for (const auto& c : cases) {
    render::RenderPose pose;
    // The warp starts switched on so that the test can see marking clear it, and see it survive on
    // an object that is not marked.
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
  // Draws through the pass into a fresh framebuffer, so the two modes cannot leave pixels in each
  // other's result.
  const auto drawn = [&](render::AsteroidModels mode) {
    render::Framebuffer fb(256, 224, 1);
    draw_scene_model(renderer, flat, pose, fb, nullptr, mode);
    return fb;
  };
  render::Framebuffer texture(256, 224, 1);
  renderer.draw(flat, pose, texture, false);
  render::Framebuffer polygons(256, 224, 1);
  // The substitution takes the pose by reference and may adjust it to the new model, so it works
  // on a copy and the polygon model is drawn with that copy.
  render::RenderPose fitted = pose;
  const assets::Shape* model =
      render::substitute_asteroid_model(flat, fitted, render::AsteroidModels::kVoxtelHigh);
  ASSERT_NE(model, nullptr);
  renderer.draw(*model, fitted, polygons, false);
  // If both pictures were the same, the two checks below would pass whichever model had been
  // drawn.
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
  // This flag sends the object down the text road; its shape word is then a message and not a
  // model.
  object.strategy_flags[0] = draw_flag::kText;
  object.shape = render::text_test::kScaledText;  // four solid cells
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
  // The empty cache shows that the message word was never handed to the shape decoder, which would
  // have read it as a model.
  EXPECT_EQ(cache.size(), 0u);  // a text has no shape to decode

  render::Framebuffer expected(256, 224, 1);
  const render::RenderPose pose =
      pose_for_visible_object(entry, object_draw_fields(object), frame.pose, false);
  // Size -70 at depth 400 gives 57 x 256 / 400 = 36.48, so cells 36 pixels wide. Four solid cells
  // make 4 x 36 x 36 = 5184 pixels.
  text.draw(object.shape, 2, -70, pose, expected, 112);
  // Cells of (127 - 70) x 256 / 400 pixels, in colour 112 + 2.
  EXPECT_EQ(std::count(expected.pixels.begin(), expected.pixels.end(), 114), 4 * 36 * 36);
  EXPECT_EQ(scene.pixels, expected.pixels);

  render::Framebuffer without_text(256, 224, 1);
  targets.scene_layer = &without_text;
  // Without a text renderer the object is left out altogether; it must not fall back to being
  // drawn as a model.
  targets.text = nullptr;
  draw_models(list, pool, frame, targets, cache);
  EXPECT_TRUE(blank(without_text));
}

// The demo's drone drawn as a visible object in front of the camera.
struct DroneScene {
  // The members declared further down are already initialised when this body runs, so the pool,
  // the handle and the frame can be used here.
  DroneScene() {
    const auto& kit = overlay_test::retail_kit();
    shape =
        static_cast<uint16_t>(*kit.edition.symbols.first("SHAPE_DRONE", assets::SymbolSpace::kRom));
    simulation::GameObject& object = pool.at(handle);
    object.shape = shape;
    entry.handle = handle;
    entry.camera_space = {0, 0, 300};
    entry.depth = 300;
    // 32767 is just under 1 in Q15, so this is as near to the identity rotation as the format
    // allows. The camera gets the same matrix, which leaves the drone facing straight ahead.
    entry.model_rotation = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
    frame.pose.camera_matrix = entry.model_rotation;
    frame.pose.model_scale = 1;
    // The centre of the 256 x 224 layer, so a drone at x 0 and y 0 lands in the middle.
    frame.pose.vanish = {128, 112};
  }
  // The casters the drone adds when its shape is, or is not, one of the laser shapes.
  size_t casters(bool beam) {
    // The frame only points at this local set, so the pointer is set anew on each call before
    // anything is drawn.
    const std::unordered_set<uint16_t> beams{shape};
    frame.beam_shapes = beam ? &beams : nullptr;
    render::shadows::Scene scene;
    scene.reset_for_frame(false);
    render::Framebuffer layer(256, 224, 1);
    const ModelPassTargets targets{
        .scene_layer = &layer, .text_layer = &layer, .renderer = &models, .scene = &scene};
    predecode_shapes(list(), pool, frame.frames, cache);
    draw_models(list(), pool, frame, targets, cache);
    // The drone must be visible with or without the beam set; otherwise a count of 0 could simply
    // mean that nothing was drawn.
    EXPECT_FALSE(blank(layer));
    return scene.triangles.size();
  }
  std::vector<VisibleObject> list() const { return {entry}; }

  // Members are initialised in the order they are declared, and two depend on an earlier one: the
  // cache is built on the decoder, and the handle is allocated from the pool. Keep those pairs in
  // order.
  assets::ShapeDecoder decoder{overlay_test::retail_kit().edition.rom};
  ShapeCache cache{decoder};
  const render::SoftwareRenderer models{render::RenderSettings{}};
  simulation::ObjectPool pool{8, simulation::ObjectMemoryLayout::Retail};
  uint16_t handle = pool.allocate_after(0);
  uint16_t shape = 0;
  VisibleObject entry;
  ModelPassFrame frame;
};

// In a recorded frame the text becomes a text record (traced) instead of scene-layer pixels, and
// its replay draws what the software road draws.
TEST(ModelPass, ARecordedFramesProjectedTextIsATextRecord) {
  // The frame is run in order: recording is switched on in the values, begin_frame reads them,
  // draw_models adds the text, and finish_scene closes the scene before it is read.
  const testing::DemoEdition demo = testing::demo_edition(false);
  const render::ScaledTextRenderer text(demo.rom, demo.symbols);
  const render::SoftwareRenderer models{render::RenderSettings{}};
  const auto warning = demo.symbols.first("SCALEDWARNING", assets::SymbolSpace::kRom);
  ASSERT_TRUE(warning.has_value());

  simulation::ObjectPool pool(8, simulation::ObjectMemoryLayout::Retail);
  const uint16_t handle = pool.allocate_after(0);
  simulation::GameObject& object = pool.at(handle);
  object.strategy_flags[0] = draw_flag::kText;
  object.shape = static_cast<uint16_t>(*warning);
  object.strategy_bytes[3] = 3;
  // By the size rule of the test above, -95 at depth 256 gives cells of (127 - 95) x 256 / 256 =
  // 32 pixels.
  object.skid_y = -95;
  VisibleObject entry;
  entry.handle = handle;
  entry.camera_space = {0, 0, 256};
  entry.depth = 256;
  const std::vector<VisibleObject> list{entry};

  FrameResources r(demo.rom, demo.symbols, 1);
  r.scene_layer.resize(256, 224);
  FrameValues values;
  values.gpu.gpu_recording = true;
  r.recordings.begin_frame(r, values);
  ModelPassFrame frame;
  assets::ShapeDecoder decoder(demo.rom);
  ShapeCache cache(decoder);
  const ModelPassTargets targets{.scene_layer = &r.scene_layer,
                                 .text_layer = &r.text_layer,
                                 .renderer = &models,
                                 .text = &text,
                                 .recordings = &r.recordings};
  const testing::ForcedTrace trace(kTraceGpu);
  diagnostics::ScopedCapture capture;
  draw_models(list, pool, frame, targets, cache);
  r.recordings.finish_scene();
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"GPU projected text recorded"});
  EXPECT_TRUE(blank(r.scene_layer)) << "recorded, not drawn";
  const render::GpuSceneRecording& scene = r.recordings.scene();
  // An ASSERT, because the next line reads draws[0] and must not run on an empty list.
  ASSERT_EQ(scene.draws.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<render::GpuTextDraw>(scene.draws[0]));

  render::Framebuffer expected(256, 224, 1);
  text.draw(object.shape, 3, -95,
            pose_for_visible_object(entry, object_draw_fields(object), frame.pose, false), expected,
            112);
  // Two blank framebuffers would also compare equal, so the expected picture has to contain
  // something first.
  ASSERT_FALSE(blank(expected));
  render::Framebuffer replayed(256, 224, 1);
  // The replay goes into a new framebuffer, so the pixels compared come from the record alone.
  scene.replay(replayed, nullptr);
  EXPECT_EQ(replayed.pixels, expected.pixels);
}

TEST(ModelPass, LaserShapesCastNoShadows) {
  DroneScene drone;
  // The drone casts normally, so the 0 on the next line is due to the beam set and not to the
  // model.
  EXPECT_GT(drone.casters(false), 0u);
  EXPECT_EQ(drone.casters(true), 0u);
}

TEST(ModelPass, ASubstitutedAsteroidCastsNoShadow) {
  const render::SoftwareRenderer renderer{render::RenderSettings{}};
  const assets::Shape flat =
      render::testing::sprite_asteroid(render::testing::grey_asteroid_texture());
  render::shadows::Scene scene;
  scene.reset_for_frame(false);
  render::Framebuffer fb(256, 224, 1);
  // The shadow scene is passed in, so the empty triangle list below is a decision of the draw and
  // not the result of having nowhere to put casters.
  draw_scene_model(renderer, flat, render::testing::sprite_asteroid_pose(), fb, nullptr,
                   render::AsteroidModels::kVoxtelHigh, &scene);
  EXPECT_FALSE(blank(fb));
  EXPECT_TRUE(scene.triangles.empty());
}

TEST(CoprocessorModel, PoseFromTheCapturedState) {
  const auto& kit = overlay_test::retail_kit();
  const simulation::NativeModelDrawState state{.active = true,
                                               .shape = 0x8000,
                                               .x = -12,
                                               .y = 30,
                                               .z = 380,
                                               .rotation_x = 0x1240,
                                               .rotation_y = 0x0000,
                                               .rotation_z = 0x3480,
                                               .vanish_x = 112,
                                               .vanish_y = 90,
                                               .frame = 3,
                                               .colour_frame = 5};
  const ModelModes modes{.wire = 2, .colour_warp = true, .colour_warp_seed = 0x1234};
  // The argument 48 is added to the horizontal vanishing point only: 112 + 48 = 160, while 90
  // stays. With no depth given, z is the state's own 380; the later call with 640 replaces it.
  const render::RenderPose pose = coprocessor_model_pose(state, std::nullopt, 48, modes, kit.trig);
  EXPECT_EQ(pose.x, -12);
  EXPECT_EQ(pose.y, 30);
  EXPECT_EQ(pose.z, 380);
  EXPECT_EQ(pose.scale, 1.0);
  EXPECT_EQ(pose.vanish, (std::array<double, 2>{160, 90}));
  // The low bytes 0x40, 0x00 and 0x80 move up into the high byte, giving a quarter turn, none and
  // a half turn. The half turn, 0x8000, is written as -0x8000 because the angles are signed 16-bit
  // values.
  EXPECT_TRUE(pose.matrix);
  // Only the low byte of each angle word counts, as 256 steps per turn.
  EXPECT_EQ(pose.rotation, simulation::rotation_matrix_q15(kit.trig, 0x4000, 0, -0x8000));
  EXPECT_EQ(pose.frame, 3u);
  EXPECT_EQ(pose.colour_frame, 5u);
  EXPECT_EQ(pose.wire_mode, 2);
  EXPECT_TRUE(pose.colour_warp);
  EXPECT_EQ(pose.projected_points_address, 0x1234);
  EXPECT_EQ(pose.depth_band_thresholds, (std::array<int16_t, 3>{2560, 3328, 3840}));
  // "M_BIGZ", when the cartridge has it, places the model in depth.
  EXPECT_EQ(coprocessor_model_pose(state, int16_t{640}, 48, modes, kit.trig).z, 640);

  // The pregame menu and the continue screen use this model; a level does not.
  EXPECT_TRUE(coprocessor_model_flow(simulation::GameFlowState::kOvPregameMenu));
  EXPECT_TRUE(coprocessor_model_flow(simulation::GameFlowState::kContinueScreen));
  EXPECT_FALSE(coprocessor_model_flow(simulation::GameFlowState::kLevel));
}

TEST(CoprocessorModel, DrawsTheCapturedShapeOnceDecoded) {
  DroneScene drone;
  const auto& kit = overlay_test::retail_kit();
  simulation::NativeModelDrawState state{
      .active = true, .shape = drone.shape, .z = 300, .vanish_x = 112, .vanish_y = 96};
  render::Framebuffer layer(256, 224, 1);
  const ModelPassTargets targets{.scene_layer = &layer, .renderer = &drone.models};
  const auto draw = [&] {
    // The layer is cleared before each draw, or the drone from the first call would still be there
    // when the later calls are expected to draw nothing.
    std::fill(layer.pixels.begin(), layer.pixels.end(), 0);
    draw_coprocessor_model(state, coprocessor_model_pose(state, std::nullopt, 16, {}, kit.trig),
                           drone.frame, targets, drone.cache);
    return !blank(layer);
  };
  EXPECT_TRUE(draw());
  // Nothing was decoded beforehand, so this one entry was added by the draw itself.
  EXPECT_EQ(drone.cache.size(), 1u);
  state.active = false;
  EXPECT_FALSE(draw());
  state.active = true;
  // Shape 0 stands for no model: nothing is drawn even though the state is active again.
  state.shape = 0;
  EXPECT_FALSE(draw());
}

}  // namespace
}  // namespace zorvane::app
