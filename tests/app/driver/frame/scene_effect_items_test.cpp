/*
 * Tests how world-space effects reach the screen: a payload is checked, its items are projected
 * through the camera into a SceneFxFrame, and their motion points are offered to the window for
 * motion blur. The frame's camera[3] holds the number of projected items and links the last two
 * steps. Separate cases cover when effects run, their clock and their gravity. The helpers use an
 * identity camera, so an item's depth and screen size can be worked out by hand.
 */
#include "app/driver/frame/scene_effect_items.h"
#include "app/driver/frame/world_effects.h"
#include "diagnostics/trace.h"
#include "tests/support/q15_matrices.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zorvane::app {
namespace {

using zorvane::testing::kIdentityQ15;

// World z that lands at camera depth `depth` through the Q15 identity.
double world_z(double depth) {
  // One in Q15 is 32767 / 32768, so the identity shrinks z slightly. Without this correction an
  // item meant for depth 32.0 would land at about 31.999 and fall outside the near limit.
  return depth * 32768.0 / 32767.0;
}

// x and y stay at their defaults, which puts the item straight ahead; tests that need it off
// centre set them.
render::SceneFxWorldItem item(double depth, render::SceneFxType type, float radius = 4) {
  render::SceneFxWorldItem i;
  i.z = world_z(depth);
  i.radius = radius;
  i.strength = 1;
  i.type = render::scene_fx_type_value(type);
  return i;
}

// The vanishing point grows with the render scale, as the projected sizes do, so expected values
// are written as a figure at scale 1 times the scale.
SceneFxView view_at_scale(double scale) {
  return {.camera = kIdentityQ15, .render_scale = scale, .vanish = {128 * scale, 96 * scale}};
}

// Both ends of the window are inclusive, 32 and 10000. Heat items take the larger of 32 and 0.6 x
// the player's depth as near limit: 200 gives 120, while 10 gives 6 and so falls back to 32.
TEST(SceneEffectItems, DepthWindowAndHeatNearLimit) {
  const struct {
    double depth;
    render::SceneFxType type;
    double player_depth;
    bool projected;
  } cases[] = {
      {31.9, render::SceneFxType::kRing, 0, false},
      {32.0, render::SceneFxType::kRing, 0, true},
      {10000.0, render::SceneFxType::kRing, 0, true},
      {10000.1, render::SceneFxType::kRing, 0, false},
      {100, render::SceneFxType::kHeat, 200, false},  // nearer than 0.6 x the player's depth
      {120.5, render::SceneFxType::kHeat, 200, true},
      {40, render::SceneFxType::kHeat, 10, true},  // the floor of 32 holds
  };
  for (const auto& c : cases) {
    render::SceneFxWorldFrame world;
    world.items[0] = item(c.depth, c.type);
    world.count = 1;
    SceneFxView view = view_at_scale(1);
    view.player_depth = c.player_depth;
    render::SceneFxFrame out;
    EXPECT_EQ(project_scene_fx(world, view, out), c.projected ? 1u : 0u) << c.depth;
    // The count is also stored as a float in camera[3], where the motion matching later reads how
    // many points are valid to pass on.
    EXPECT_EQ(out.camera[3], c.projected ? 1.0f : 0.0f);
  }
}

TEST(SceneEffectItems, AtMost48ItemsAndSizesClamped) {
  render::SceneFxWorldFrame world;
  world.count = 60;
  for (uint32_t i = 0; i < world.count; ++i) world.items[i] = item(100, render::SceneFxType::kRing);
  world.items[0] = item(50, render::SceneFxType::kRing, 1000);      // huge
  world.items[1] = item(9000, render::SceneFxType::kRing, 0.001f);  // tiny
  world.items[2] = item(50, render::SceneFxType::kHeat, 1000);
  render::SceneFxFrame out;
  EXPECT_EQ(project_scene_fx(world, view_at_scale(4), out), 48u);
  // Unclamped, this radius would be 1000 x 256 x 4 / 50 = 20480 pixels; the limit is 180 at scale
  // 1, so 720 here.
  EXPECT_FLOAT_EQ(out.items[0][0][2], 180 * 4);
  // The tiny item would be far below a pixel and is raised to 0.5 x 4 = 2.
  EXPECT_FLOAT_EQ(out.items[1][0][2], 0.5 * 4);
  // Heat has a lower ceiling than the ring of the same radius and depth: 30 x 4 = 120.
  EXPECT_FLOAT_EQ(out.items[2][0][2], 30 * 4);
  // An item within the limits keeps its true size, radius x 256 x scale / depth, here 40.96.
  EXPECT_FLOAT_EQ(out.items[3][0][2], 4 * 256 * 4 / 100.0);
  EXPECT_FLOAT_EQ(out.items[3][0][0], 128 * 4);  // straight ahead: the vanishing point
}

// Each projected item carries its motion key and screen position for the motion blur; an item
// without a key is no motion point.
TEST(SceneEffectItems, ProjectedItemsCarryTheirMotionKeys) {
  render::SceneFxWorldFrame world;
  world.count = 3;
  world.items[0] = item(20, render::SceneFxType::kRing);  // too near: dropped
  world.items[1] = item(100, render::SceneFxType::kRing);
  world.items[1].x = 50;
  world.items[1].motion_key = {3, 77, 0, 0};
  world.items[2] = item(200, render::SceneFxType::kRing);
  render::SceneFxFrame out;
  // The dropped item leaves no gap: world item 1 becomes output slot 0 and item 2 slot 1. Motion
  // points share these slots, so a key must be looked up by output index.
  ASSERT_EQ(project_scene_fx(world, view_at_scale(2), out), 2u);
  const render::SceneMotionPoint& keyed = out.motion_points[0];
  EXPECT_TRUE(keyed.valid);
  EXPECT_EQ(keyed.key, (std::array<uint64_t, 4>{3, 77, 0, 0}));
  EXPECT_FLOAT_EQ(keyed.x, out.items[0][0][0]);
  EXPECT_FLOAT_EQ(keyed.y, out.items[0][0][1]);
  EXPECT_NEAR(keyed.depth, 100, 1e-3);
  EXPECT_FALSE(out.motion_points[1].valid);
}

// The points go to the window, which answers whether it took them; the trace names the count.
TEST(SceneEffectItems, SceneMotionPointsGoToTheWindowsLiveBlur) {
  struct MotionRoad final : GpuSceneRoad {
    bool native_gpu_enabled() const override { return true; }
    bool submit_scene(const render::GpuSceneRecording&, const SceneSubmission&) override {
      return false;
    }
    std::optional<size_t> match_scene_motion(
        std::span<const render::SceneMotionPoint> points, uint32_t width, uint32_t height, bool,
        std::span<render::SceneMotionSample> samples) override {
      // The arguments are noted before the live check, so the test can see that the points are
      // offered even when the window declines them.
      seen = points.size();
      size = {width, height};
      if (!live) return std::nullopt;
      // Marking one sample shows that the window writes straight into the frame's own
      // motion_samples.
      samples[0].known = true;
      return 1;
    }
    bool live = false;
    size_t seen = 0;
    std::array<uint32_t, 2> size{};
  } road;
  render::SceneFxFrame frame;
  // Two points are announced through camera[3] alone; the items themselves can stay at their
  // defaults.
  frame.camera[3] = 2;
  for (const bool live : {false, true}) {
    road.live = live;
    diagnostics::ScopedCapture capture;
    match_scene_motion_points(road, frame, 512, 448, true, true);
    EXPECT_EQ(road.seen, 2u);
    EXPECT_EQ(road.size, (std::array<uint32_t, 2>{512, 448}));
    if (live) {
      EXPECT_EQ(capture.lines(),
                std::vector<std::string>{"scene-motion: points=2 matched=1 paused=1"});
      EXPECT_TRUE(frame.motion_samples[0].known);
    } else {
      EXPECT_TRUE(capture.lines().empty());
    }
  }
}

TEST(SceneEffectItems, AnInvalidPayloadIsDroppedWithOneWarning) {
  render::SceneFxWorldFrame bad;
  bad.count = 1;
  bad.items[0] = item(100, render::SceneFxType::kRing);
  bad.items[0].x = std::numeric_limits<double>::quiet_NaN();
  render::SceneFxWorldFrame good;

  // The check remembers that it has warned. The first bad payload prints, the second is silent,
  // the good one resets the memory, and the third bad one prints again, hence two lines for three
  // refusals.
  SceneFxPayloadCheck check;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(check.accept(bad));
  EXPECT_FALSE(check.accept(bad));
  EXPECT_TRUE(check.accept(good));
  EXPECT_FALSE(check.accept(bad));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed,
            "scene effects dropped: Invalid world-space effect payload\n"
            "scene effects dropped: Invalid world-space effect payload\n");
}

TEST(SceneEffectItems, WhenAndHowTheWorldEffectsRun) {
  using simulation::GameFlowState;
  // In the flows that allow effects, either a scene count or a particle count is enough, and with
  // both at 0 even a level has none. The map and title stay off although both counts are set.
  const struct {
    GameFlowState flow;
    bool preview;
    uint32_t scene;
    uint32_t particles;
    bool on;
  } cases[] = {
      {GameFlowState::kLevel, false, 1, 0, true},
      {GameFlowState::kTraining, false, 0, 2, true},
      {GameFlowState::kIntro, false, 3, 3, true},
      {GameFlowState::kStageResults, false, 1, 0, true},
      {GameFlowState::kLevel, false, 0, 0, false},
      {GameFlowState::kControlsTestFlight, true, 1, 1, false},
      {GameFlowState::kPlanetMap, false, 1, 1, false},
      {GameFlowState::kTitle, false, 1, 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scene_fx_on(c.flow, c.preview, c.scene, c.particles), c.on)
        << static_cast<int>(c.flow) << " " << c.scene << " " << c.particles;
  }

  // The clock sits between the last two ticks; a paused game shows the current tick.
  EXPECT_DOUBLE_EQ(world_effect_time(61, 0.5, false), 60.5 / 60.0);
  EXPECT_DOUBLE_EQ(world_effect_time(61, 0.5, true), 61.0 / 60.0);
  // A fraction beyond 1 is held at 1, so the clock never runs ahead of the current tick.
  EXPECT_DOUBLE_EQ(world_effect_time(61, 7.0, false), 61.0 / 60.0);
  // Tick 0 has no tick before it, so the time stays at 0 instead of going negative.
  EXPECT_DOUBLE_EQ(world_effect_time(0, 0.5, false), 0.0);

  // Gravity is 0 for a value on this list and 400 for any other; with an empty list even 0 gets
  // 400.
  const std::vector<uint16_t> quiet = {0x40, 0x100};
  EXPECT_EQ(scene_fx_gravity(0x40, quiet), 0.0f);
  EXPECT_EQ(scene_fx_gravity(0x41, quiet), 400.0f);
  EXPECT_EQ(scene_fx_gravity(0, {}), 400.0f);
}

}  // namespace
}  // namespace zorvane::app
