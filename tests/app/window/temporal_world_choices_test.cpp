/*
 * Pins down the rules that decide which temporal and post-processing steps a world frame runs, and
 * with what settings. Each rule is a function of plain values, so the tests need no device and no
 * order of calls. Most are tables of named cases; the gates with many conditions start from a base
 * that passes, copy it, apply one row's change and compare the answer. A new condition therefore
 * needs a row that fails because of it alone.
 */
#include "app/window/temporal_world_choices.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zorvane::app {
namespace {

TEST(TemporalWorldChoices, TheRoadNeedsAnUnpausedMonoWorldWithAnUpscalerOrTaa) {
  // The first row leaves this base unchanged and must run, which proves that the refusals below
  // come from their own change.
  const TemporalWorldConditions base{
      .temporal_inputs = true, .world_frame = true, .taa_enabled = true};
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture and a row can alter only the
    // conditions handed to it.
    void (*change)(TemporalWorldConditions&);
    bool runs;
  };
  const Case cases[] = {
      {"TAA", [](TemporalWorldConditions&) {}, true},
      {"FSR1", [](TemporalWorldConditions& c) { c.taa_enabled = false, c.fsr1_active = true; },
       true},
      {"neither", [](TemporalWorldConditions& c) { c.taa_enabled = false; }, false},
      {"paused", [](TemporalWorldConditions& c) { c.paused = true; }, false},
      {"a stereo eye", [](TemporalWorldConditions& c) { c.eye_raster = true; }, false},
      {"no temporal inputs", [](TemporalWorldConditions& c) { c.temporal_inputs = false; }, false},
      {"no world frame", [](TemporalWorldConditions& c) { c.world_frame = false; }, false},
  };
  for (const Case& c : cases) {
    TemporalWorldConditions conditions = base;
    c.change(conditions);
    EXPECT_EQ(temporal_world_road_runs(conditions), c.runs) << c.name;
  }
  // A nonzero offset on either axis is enough, negative ones included. A true first argument rules
  // the replay out whatever the offsets.
  EXPECT_TRUE(jittered_replay_needed(false, 0.25F, 0.0F));
  EXPECT_TRUE(jittered_replay_needed(false, 0.0F, -0.1F));
  EXPECT_FALSE(jittered_replay_needed(false, 0.0F, 0.0F));
  EXPECT_FALSE(jittered_replay_needed(true, 0.25F, 0.25F));
}

// The reference camera is the first model drawn with the world camera; every other such model
// must share its vanishing point and focal length. Other draws and other models do not count.
TEST(TemporalWorldChoices, TheReferenceCameraAndWhetherTheListAgrees) {
  // Builds a model draw with only the fields the rule reads. A world_camera of 1 makes the draw
  // count towards the reference, 0 leaves it out.
  const auto model = [](double vx, double vy, double focal, uint8_t world_camera) {
    render::GpuModelDraw draw;
    draw.pose.vanish = {vx, vy};
    draw.settings.focal_length = focal;
    draw.temporal_camera = world_camera;
    return render::GpuDrawRecord{draw};
  };
  // Placed ahead of the models in some rows, so the search must step over a draw of another kind
  // rather than take the first record.
  const render::GpuDrawRecord raster{render::GpuRasterDraw{}};
  struct Case {
    const char* name;
    std::vector<render::GpuDrawRecord> draws;
    bool present;
    bool consistent;
  };
  // A list with no world model has no reference but still counts as consistent, since nothing
  // disagrees. The screen model at 99 is ignored because its flag is 0; each disagreeing row
  // changes one of the three compared values.
  const Case cases[] = {
      {"empty", {}, false, true},
      {"no world model", {raster, model(10, 20, 300, 0)}, false, true},
      {"one", {raster, model(10, 20, 256, 1)}, true, true},
      {"agreeing", {model(10, 20, 256, 1), model(10, 20, 256, 1)}, true, true},
      {"a screen model differs", {model(10, 20, 256, 1), model(99, 20, 256, 0)}, true, true},
      {"vanishing x differs", {model(10, 20, 256, 1), model(11, 20, 256, 1)}, true, false},
      {"vanishing y differs", {model(10, 20, 256, 1), model(10, 21, 256, 1)}, true, false},
      {"focal length differs", {model(10, 20, 256, 1), model(10, 20, 512, 1)}, true, false},
  };
  for (const Case& c : cases) {
    const ReferenceCamera camera = reference_camera(c.draws);
    EXPECT_EQ(camera.present, c.present) << c.name;
    EXPECT_EQ(camera.consistent, c.consistent) << c.name;
  }
  // Picks the row "one" by its index, so inserting or moving rows above it breaks these checks.
  // Its raster draw comes first, so the values must be read from the second record.
  const ReferenceCamera camera = reference_camera(cases[2].draws);
  EXPECT_EQ(camera.vanish_x, 10.0);
  EXPECT_EQ(camera.vanish_y, 20.0);
  EXPECT_EQ(camera.focal_length, 256.0);
}

// The weights do not rise steadily with quality: 0 gives 0.85, more than 1 or 2. Values above 3
// share the weight of 3, as 9 shows.
TEST(TemporalWorldChoices, TaaHistoryWeightByQuality) {
  struct Case {
    uint8_t quality;
    float weight;
  };
  for (const Case& c :
       {Case{0, 0.85F}, Case{1, 0.65F}, Case{2, 0.80F}, Case{3, 0.90F}, Case{9, 0.90F}}) {
    EXPECT_EQ(taa_history_weight(c.quality), c.weight) << int{c.quality};
  }
}

TEST(TemporalWorldChoices, MotionBlurRequestByStrengthAndScale) {
  struct Case {
    uint8_t strength;
    uint32_t scale;
    double shutter;
    uint32_t samples;
    float radius;
  };
  // Radius is 16 times strength times scale, held to 128: strength 3 at scale 2 gives 96, while at
  // scale 4 the product 192 is cut to 128. Samples are four times strength plus one, and the
  // shutter doubles with each step.
  const Case cases[] = {
      {1, 1, 1.0 / 240, 5, 16.0F},   {2, 1, 1.0 / 120, 9, 32.0F},
      {3, 1, 1.0 / 60, 13, 48.0F},   {1, 4, 1.0 / 240, 5, 64.0F},
      {3, 2, 1.0 / 60, 13, 96.0F},   {3, 4, 1.0 / 60, 13, 128.0F},  // not 192
      {2, 0, 1.0 / 120, 9, 32.0F},                                  // scale 0 counts as 1
      {1, 12, 1.0 / 240, 5, 128.0F},  // scale above 10 counts as 10: 160, at most 128
      {0, 1, 1.0 / 120, 9, 32.0F},    // the live test switch with strength 0: index 2
      {7, 1, 1.0 / 60, 13, 48.0F},    // above 3 counts as 3
  };
  for (const Case& c : cases) {
    const render::MotionBlurSettings s = motion_blur_request(c.strength, c.scale);
    EXPECT_EQ(s.shutter, c.shutter) << int{c.strength} << " at " << c.scale;
    EXPECT_EQ(s.samples, c.samples) << int{c.strength} << " at " << c.scale;
    EXPECT_EQ(s.radius, c.radius) << int{c.strength} << " at " << c.scale;
    // These three stay the same for every strength and scale.
    EXPECT_EQ(s.depth_tolerance, 0.02F);
    EXPECT_EQ(s.interval, 0.0);
    EXPECT_FALSE(s.bypass);
  }
  struct LiveCase {
    bool software;
    uint8_t strength;
    bool test_switch;
    bool live;
  };
  // Software rendering rules blur out even with strength 3 and the test switch on. Otherwise a
  // nonzero strength or the switch is enough, which is how strength 0 can reach the request above.
  const LiveCase live[] = {{false, 1, false, true},
                           {false, 0, true, true},
                           {false, 0, false, false},
                           {true, 3, true, false}};
  for (const LiveCase& c : live) {
    EXPECT_EQ(motion_blur_live(c.software, c.strength, c.test_switch), c.live)
        << c.software << " " << int{c.strength} << " " << c.test_switch;
  }
}

TEST(TemporalWorldChoices, UnderlayGateOverItsConditions) {
  const UnderlayConditions base{.world_frame = true};
  struct Case {
    const char* name;
    void (*change)(UnderlayConditions&);
    bool ready;
  };
  // Many inputs are refused alone and accepted with their companion: a temporal size needs its
  // result, fog its scene, a reflection or shadow its motion pass. The rows come in such pairs so
  // that both sides of each rule are held.
  const Case cases[] = {
      {"plain mono world", [](UnderlayConditions&) {}, true},
      {"right eye", [](UnderlayConditions& c) { c.stereo_eye = 2; }, true},
      {"eye 3", [](UnderlayConditions& c) { c.stereo_eye = 3; }, false},
      {"no world frame", [](UnderlayConditions& c) { c.world_frame = false; }, false},
      {"temporal size without a result",
       [](UnderlayConditions& c) { c.temporal_render_size = true; }, false},
      {"temporal size with a result",
       [](UnderlayConditions& c) { c.temporal_render_size = c.temporal_result = true; }, true},
      {"resident-only fog", [](UnderlayConditions& c) { c.fog_texture = true; }, false},
      {"fog with its scene", [](UnderlayConditions& c) { c.fog_texture = c.fog_scene = true; },
       true},
      {"CPU shadow mask", [](UnderlayConditions& c) { c.cpu_shadow_mask = true; }, false},
      {"reflection without its motion pass",
       [](UnderlayConditions& c) { c.reflection_output = true; }, false},
      {"reflection with its motion pass",
       [](UnderlayConditions& c) { c.reflection_output = c.motion_reflection_ready = true; }, true},
      {"shadow without its motion pass", [](UnderlayConditions& c) { c.shadow_output = true; },
       false},
      {"shadow with its motion pass",
       [](UnderlayConditions& c) { c.shadow_output = c.motion_shadow_ready = true; }, true},
      {"TAA shadow not aligned",
       [](UnderlayConditions& c) {
         // The shadow has its motion pass here, so the missing alignment is the only reason left
         // to refuse.
         c.shadow_output = c.motion_shadow_ready = true;
         c.temporal_result = c.taa_result = true;
       },
       false},
      {"TAA shadow aligned",
       [](UnderlayConditions& c) {
         c.shadow_output = c.motion_shadow_ready = true;
         // Differs from the row before only in the alignment flag.
         c.temporal_result = c.taa_result = c.taa_surfaces_aligned = true;
       },
       true},
      {"FSR1 result needs no alignment",
       [](UnderlayConditions& c) {
         // The temporal result is set without taa_result, so the alignment rule does not apply.
         c.reflection_output = c.motion_reflection_ready = c.temporal_result = true;
       },
       true},
      {"scene items that do not split", [](UnderlayConditions& c) { c.scene_fx_count = 3; }, false},
      {"scene items that split",
       [](UnderlayConditions& c) {
         // A nonzero item count blocks the underlay unless the split flag is set as well; the row
         // above has the same count and no split.
         c.scene_fx_count = 3;
         c.scene_fx_split = true;
         c.second_split_count = 2;
       },
       true},
      {"TAA particles not aligned",
       [](UnderlayConditions& c) {
         c.scene_fx_count = 3;
         // The same split that passes above fails once the result comes from TAA and the surfaces
         // are not aligned.
         c.scene_fx_split = c.temporal_result = c.taa_result = true;
         c.second_split_count = 2;
       },
       false},
      {"TAA depth enhancements not aligned",
       [](UnderlayConditions& c) {
         // Depth enhancements pass without TAA in the next row, so it is the unaligned TAA result
         // that refuses them here.
         c.depth_enhancements = c.temporal_result = c.taa_result = true;
       },
       false},
      {"depth enhancements without TAA", [](UnderlayConditions& c) { c.depth_enhancements = true; },
       true},
      {"blocked effect", [](UnderlayConditions& c) { c.blocked_effects = true; }, false},
      {"model layer texture", [](UnderlayConditions& c) { c.model_layer_texture = true; }, false},
  };
  for (const Case& c : cases) {
    UnderlayConditions conditions = base;
    c.change(conditions);
    EXPECT_EQ(underlay_inputs_ready(conditions), c.ready) << c.name;
  }
}

// Only the items the count covers (at most 48) are looked at, and only a light counts.
TEST(TemporalWorldChoices, DynamicLightsAmongTheCountedSceneItems) {
  struct Case {
    const char* name;
    float count;
    size_t light;  // the item made a light; 48: none
    bool present;
  };
  // Indices run from 0, so a count of 3 covers items 0 to 2: a light at 2 is seen and one at 3 is
  // not. A count of 60 is held to 48 and still reaches item 47. With a NaN count the light at item
  // 0 must be ignored; converting NaN to an integer is undefined in C++, so it has to be caught
  // before any conversion.
  const Case cases[] = {
      {"no items", 0, 0, false},
      {"a light first", 3, 0, true},
      {"a light last of the count", 3, 2, true},
      {"a light past the count", 3, 3, false},
      {"a count above 48", 60, 47, true},
      {"particles only", 48, 48, false},
      {"a count that is not a number", std::numeric_limits<float>::quiet_NaN(), 0, false},
  };
  for (const Case& c : cases) {
    render::SceneFxFrame scene;
    // The item count travels as a float in the camera's fourth component.
    scene.camera[3] = c.count;
    // Every item gets a kind that is not a light, including those past the count, so the one
    // changed below is the only light.
    for (auto& item : scene.items) item[1][0] = 6;  // sparks
    // The value 48 equals the array's size, so the guard skips the write and the row has no light.
    if (c.light < scene.items.size()) scene.items[c.light][1][0] = 1;
    EXPECT_EQ(scene_fx_lights_present(scene), c.present) << c.name;
  }
}

// The response is skipped when a temporal result was due but did not arrive: with FSR1 alone, or
// with TAA once the frame was jittered. An unjittered TAA frame can go on without one.
TEST(TemporalWorldChoices, CameraResponseSkipRule) {
  const CameraResponseConditions base{.active = true, .world_frame = true};
  struct Case {
    const char* name;
    void (*change)(CameraResponseConditions&);
    bool runs;
  };
  const Case cases[] = {
      {"plain frame", [](CameraResponseConditions&) {}, true},
      {"not asked", [](CameraResponseConditions& c) { c.active = false; }, false},
      {"no world frame", [](CameraResponseConditions& c) { c.world_frame = false; }, false},
      {"overlay layers", [](CameraResponseConditions& c) { c.overlay_layers = true; }, false},
      {"FSR1 without a result",
       [](CameraResponseConditions& c) { c.temporal_inputs = c.fsr1_active = true; }, false},
      {"FSR1 with a result",
       [](CameraResponseConditions& c) {
         c.temporal_inputs = c.fsr1_active = c.temporal_result = true;
       },
       true},
      {"TAA jittered without a result",
       [](CameraResponseConditions& c) { c.temporal_inputs = c.taa_enabled = c.jittered = true; },
       false},
      {"TAA unjittered without a result",
       [](CameraResponseConditions& c) { c.temporal_inputs = c.taa_enabled = true; }, true},
      {"FSR1 and TAA unjittered without a result",
       [](CameraResponseConditions& c) {
         // FSR1 alone without a result is refused above; with TAA also on, the jitter decides, and
         // an unjittered frame runs.
         c.temporal_inputs = c.fsr1_active = c.taa_enabled = true;
       },
       true},
      {"no temporal inputs",
       [](CameraResponseConditions& c) { c.fsr1_active = c.taa_enabled = c.jittered = true; },
       true},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row, so one row's change does not leak into the next.
    CameraResponseConditions conditions = base;
    c.change(conditions);
    EXPECT_EQ(camera_response_runs(conditions), c.runs) << c.name;
  }
}

}  // namespace
}  // namespace zorvane::app
