/*
 * Drives a tracker that turns each frame's emitters into world items for drawing. One update_world
 * call takes the time, the world, the emitters, the effect levels and the gravity, updates the
 * stored rings, particles, trail nodes and hit points, and writes the live ones out as items in a
 * fixed order. Hits are found by comparing with an earlier frame, so those tests feed a first
 * frame before the one they check. A jump in time, another world or a changed level drops the
 * stored state, but serial numbers go on.
 */
#include "render/presentation/scene_fx_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zorvane::render {
namespace {

// The levels are two-bit fields in two words. The first word has rings in bits 0 and 1, lights in
// 2 and 3 and exhaust in 4 and 5; the second has sparks in bits 0 and 1 and heat in 2 and 3.
// kLights3 and kHeat3 are equal but belong to different arguments.
constexpr uint32_t kRings1 = 0x01;
constexpr uint32_t kLights3 = 0x0C;
constexpr uint32_t kExhaust3 = 0x30;
constexpr uint32_t kSparks2 = 0x02;
constexpr uint32_t kHeat3 = 0x0C;
constexpr uint64_t kWorld = 7;

SceneFxEmitter target(uint64_t id, uint32_t hit_points, bool exploding = false) {
  return {.id = id, .x = 100, .y = 200, .z = 300, .exploding = exploding, .hit_points = hit_points};
}

SceneFxEmitter shot(uint64_t id) {
  return {.id = id, .x = 10, .y = 20, .z = 30, .shot = true, .hit_points = 1};
}

SceneFxEmitter player(double x) {
  return {.id = 1, .x = x, .y = 0, .z = 0, .player = true, .hit_points = 40};
}

// Types that appear below are 0 ring, 1 light, 2 trail, 6 and 7 particles, with 7 for debris, and
// 8 heat. The loop stops at the count because entries after it are not part of the frame.
std::vector<float> types(const SceneFxWorldFrame& frame) {
  std::vector<float> out;
  for (uint32_t i = 0; i < frame.count; ++i) out.push_back(frame.items[i].type);
  return out;
}

TEST(SceneFxTracker, HitBurstOfEightHasDebrisAtZeroAndFour) {
  SceneFxTracker tracker;
  const std::vector<SceneFxEmitter> before{target(5, 10)};
  EXPECT_EQ(tracker.update_world(0, 1.0, kWorld, before, kSparks2, 400).count, 0u);
  const std::vector<SceneFxEmitter> hit{target(5, 9)};
  // A second frame at the same time is allowed. It leaves the particles at age 0, so they still
  // sit on the emitter at full strength.
  const SceneFxWorldFrame frame = tracker.update_world(0, 1.0, kWorld, hit, kSparks2, 400);
  // Spark level 2 gives eight particles and level 1 gives four; within a burst, debris comes at
  // every fourth index from 0.
  EXPECT_EQ(types(frame), (std::vector<float>{7, 6, 6, 6, 7, 6, 6, 6}));
  for (uint32_t i = 0; i < frame.count; ++i) {
    const SceneFxWorldItem& item = frame.items[i];
    EXPECT_EQ(item.radius, item.type == 7 ? 4.0F : 2.5F);
    EXPECT_EQ(item.strength, 1.0F);
    EXPECT_EQ(item.motion_key[0], static_cast<uint64_t>(item.type));
    EXPECT_EQ(item.motion_key[1], i + 1) << "serials count from 1";
    EXPECT_EQ(item.x, 100);
  }
  EXPECT_TRUE(valid_scene_fx_world_frame(frame));
}

TEST(SceneFxTracker, HitPointsAbove255AreNotTracked) {
  SceneFxTracker tracker;
  const std::vector<SceneFxEmitter> before{target(5, 300)};
  const std::vector<SceneFxEmitter> after{target(5, 299)};
  tracker.update_world(0, 1.0, kWorld, before, kSparks2, 400);
  // The same loss of one point makes a burst from 10 to 9. The empty particle list also shows that
  // none was stored and merely left out of the frame.
  EXPECT_EQ(tracker.update_world(0, 1.1, kWorld, after, kSparks2, 400).count, 0u);
  EXPECT_TRUE(tracker.particles().empty());
}

TEST(SceneFxTracker, FirstBurstDirectionOfIdZero) {
  SceneFxTracker tracker;
  const std::vector<SceneFxEmitter> emitters{target(0, 0, true)};
  // An exploding object bursts in the first frame that shows it, with no earlier frame to compare
  // with.
  tracker.update_world(0, 2.0, kWorld, emitters, 0x01, 0);
  ASSERT_EQ(tracker.particles().size(), 4u);
  const SceneFxTracker::Particle& first = tracker.particles().front();
  EXPECT_TRUE(first.debris);
  // The direction is (-1, -1, -1) scaled to length 1, times a speed of 130, or about -75.06 on
  // each axis.
  const double v = -130 / std::sqrt(3.0);
  for (const double c : first.velocity) EXPECT_NEAR(c, v, 1e-9);
}

TEST(SceneFxTracker, OneRingAndOneBurstPerExplosion) {
  SceneFxTracker tracker;
  const std::vector<SceneFxEmitter> emitters{target(9, 4, true)};
  for (int frame = 0; frame < 5; ++frame) {
    // The object keeps exploding for five frames 1/64 s apart. Eight particles are a single burst
    // at level 2, so the tracker has to remember which explosions it has already handled.
    tracker.update_world(kRings1, 3.0 + frame / 64.0, kWorld, emitters, kSparks2, 400);
  }
  EXPECT_EQ(tracker.rings().size(), 1u);
  EXPECT_EQ(tracker.particles().size(), 8u);
}

TEST(SceneFxTracker, ShotWithoutExplosionGetsALightButNoBurst) {
  SceneFxTracker tracker;
  const std::vector<SceneFxEmitter> emitters{shot(3)};
  tracker.update_world(kLights3, 1.0, kWorld, emitters, kSparks2, 400);
  std::vector<SceneFxEmitter> hit{shot(3)};
  // The shot's last hit point goes, a loss that would make a burst for a target.
  hit[0].hit_points = 0;
  const SceneFxWorldFrame frame = tracker.update_world(kLights3, 1.1, kWorld, hit, kSparks2, 400);
  EXPECT_TRUE(tracker.particles().empty());
  ASSERT_EQ(frame.count, 1u);
  const SceneFxWorldItem& light = frame.items[0];
  EXPECT_EQ(light.type, 1.0F);
  // Light level 3 gives 160 * 3 + 240 = 720.
  EXPECT_EQ(light.radius, 160.0F * 3 + 240);
  EXPECT_EQ(light.strength, 1.0F);
  EXPECT_EQ(light.age, 0.0F);
  // A light is keyed by its type and the emitter's id, so it can be followed from frame to frame;
  // particles use their serial in the second place.
  EXPECT_EQ(light.motion_key, (std::array<uint64_t, 4>{1, 3, 0, 0}));
}

TEST(SceneFxTracker, AtMostSixLightsOverShotsAndExplosions) {
  SceneFxTracker tracker;
  std::vector<SceneFxEmitter> emitters;
  for (uint64_t id = 1; id <= 4; ++id) emitters.push_back(shot(id));
  for (uint64_t id = 10; id <= 13; ++id) emitters.push_back(target(id, 0, true));
  const SceneFxWorldFrame frame = tracker.update_world(kLights3, 1.0, kWorld, emitters, 0, 0);
  // The four shots come first, which leaves two places for ids 10 and 11; ids 12 and 13 get no
  // light.
  ASSERT_EQ(frame.count, 6u);
  EXPECT_EQ(frame.items[4].radius, 900.0F) << "the first exploding object's light";
  // The explosion is new in this frame and yet has age 1, while the shot's light in the test above
  // had 0 after 0.1 s. For lights this field is therefore not a time.
  EXPECT_EQ(frame.items[4].age, 1.0F);
  EXPECT_EQ(frame.items[5].motion_key[1], 11u);
}

TEST(SceneFxTracker, TrailNodeAtMostEveryThirtiethOfASecond) {
  SceneFxTracker tracker;
  for (int frame = 0; frame < 9; ++frame) {
    const std::vector<SceneFxEmitter> emitters{player(frame)};
    tracker.update_world(kExhaust3, frame / 64.0, kWorld, emitters, 0, 0);
  }
  ASSERT_EQ(tracker.trail().size(), 3u);
  // Two frames are 2 / 64 = 0.03125 s, just short of 1 / 30, so the third frame after a node is
  // the first that may add another. Nine frames, 0 to 8, give nodes at 0, 3 and 6.
  EXPECT_EQ(tracker.trail()[1].birth, 3 / 64.0);
  EXPECT_EQ(tracker.trail()[2].birth, 6 / 64.0);
}

TEST(SceneFxTracker, TrailNeverHoldsMoreThanTwelveNodes) {
  SceneFxTracker tracker;
  for (int frame = 0; frame < 60; ++frame) {
    const std::vector<SceneFxEmitter> emitters{player(frame)};
    // The step is slightly more than 1 / 30 s, so each frame can add a node. Twelve steps are
    // 0.4000008 s, just past the 0.4 s over which the heat test below fades a node.
    tracker.update_world(kExhaust3, frame * 0.0333334, kWorld, emitters, 0, 0);
    EXPECT_LE(tracker.trail().size(), 12u);
  }
  EXPECT_EQ(tracker.trail().size(), 12u);
}

TEST(SceneFxTracker, TrailVelocityWrapsAcrossTheWorldSeam) {
  SceneFxTracker tracker;
  const std::vector<SceneFxEmitter> first{player(0)};
  const std::vector<SceneFxEmitter> second{player(65530)};
  tracker.update_world(kExhaust3, 1.0, kWorld, first, 0, 0);
  tracker.update_world(kExhaust3, 1.0625, kWorld, second, 0, 0);
  ASSERT_EQ(tracker.trail().size(), 2u);
  // 65530 wraps to -6 in 16 bits, so the player moved back by 6 in 1/16 s: -96 a second, times
  // 0.85 gives -81.6. Without the wrap the node would fly off at about 890,000 a second.
  EXPECT_DOUBLE_EQ(tracker.trail().back().velocity[0], 0.85 * -6 / 0.0625);
}

TEST(SceneFxTracker, HeatItemWaitsUntilTheNodeIsOlderThan35Milliseconds) {
  SceneFxTracker tracker;
  const std::vector<SceneFxEmitter> emitters{player(0)};
  // A frame without the player adds no node but keeps the trail, so the tests below watch one node
  // grow older.
  const std::vector<SceneFxEmitter> none{};
  EXPECT_EQ(types(tracker.update_world(kExhaust3, 1.0, kWorld, emitters, kHeat3, 0)),
            (std::vector<float>{2}));
  EXPECT_EQ(types(tracker.update_world(kExhaust3, 1.03125, kWorld, none, kHeat3, 0)),
            (std::vector<float>{2}));
  // The node was 31.25 ms old in the frame before and is 62.5 ms old now, on either side of the 35
  // ms limit.
  const SceneFxWorldFrame frame = tracker.update_world(kExhaust3, 1.0625, kWorld, none, kHeat3, 0);
  ASSERT_EQ(types(frame), (std::vector<float>{2, 8}));
  // At age 0.0625 the radius is 18 + 2.1875 = 20.1875 and the strength 1 - 0.15625 = 0.84375. The
  // factor 3 / 3 is the level over the highest level.
  EXPECT_EQ(frame.items[1].radius, 18.0F + 35.0F * 0.0625F);
  EXPECT_EQ(frame.items[1].strength, (1.0F - 0.0625F / 0.4F) * 3.0F / 3.0F);
  // Trail and heat items made from one node share its serial and differ in the type part of the
  // key.
  EXPECT_EQ(frame.items[0].motion_key[1], frame.items[1].motion_key[1]);
}

TEST(SceneFxTracker, ItemOrderIsLightsRingsParticlesTrail) {
  SceneFxTracker tracker;
  const std::vector<SceneFxEmitter> emitters{player(0), target(9, 4, true)};
  const SceneFxWorldFrame frame =
      tracker.update_world(0x3F, 1.0, kWorld, emitters, 0x01 | kHeat3, 400);
  // 0x3F turns rings, lights and exhaust to level 3, and spark level 1 gives one debris piece and
  // three sparks. Heat is on too, but the trail node has age 0, so no type 8 follows.
  EXPECT_EQ(types(frame), (std::vector<float>{1, 0, 7, 6, 6, 6, 2}));
  ASSERT_TRUE(frame.has_anchor);
  EXPECT_EQ(frame.anchor, (std::array<double, 3>{0, 0, 0}));
}

TEST(SceneFxTracker, ResetRules) {
  struct Case {
    const char* name;
    uint32_t levels_a = kRings1;
    double time = 1.5;
    uint64_t world = kWorld;
    uint32_t levels_b = kSparks2;
    bool kept = false;
  };
  // The first frame is at 1.0, so 2.0 and 2.0001 lie on either side of the one-second limit. Bit 6
  // is masked away, so 0x41 still reads as ring level 1.
  const Case cases[] = {
      {.name = "continues", .kept = true},
      {.name = "exactly one second later", .time = 2.0, .kept = true},
      {.name = "pause above a second", .time = 2.0001},
      {.name = "time runs backwards", .time = 0.9},
      {.name = "another world", .world = kWorld + 1},
      {.name = "ring level changed", .levels_a = 0x02},
      {.name = "bits above 5 of A do not count", .levels_a = kRings1 | 0x40, .kept = true},
      {.name = "spark level changed", .levels_b = 0x03},
      {.name = "both levels off", .levels_a = 0, .levels_b = 0},
  };
  // A hit that follows the first frame bursts only when the hit-point table was kept.
  for (const Case& c : cases) {
    SceneFxTracker tracker;
    const std::vector<SceneFxEmitter> before{target(9, 5)};
    const std::vector<SceneFxEmitter> after{target(9, 4)};
    tracker.update_world(kRings1, 1.0, kWorld, before, kSparks2, 0);
    const SceneFxWorldFrame frame =
        tracker.update_world(c.levels_a, c.time, c.world, after, c.levels_b, 0);
    EXPECT_EQ(tracker.particles().size(), c.kept ? 8u : 0u) << c.name;
    // With both level words at 0 the call must also hand out an empty frame, besides forgetting
    // its state.
    if (c.levels_a == 0 && c.levels_b == 0) {
      EXPECT_EQ(frame.count, 0u) << c.name;
    }
  }
}

TEST(SceneFxTracker, ExplosionSeenAgainAfterAResetFiresAgain) {
  SceneFxTracker tracker;
  const std::vector<SceneFxEmitter> exploding{target(9, 4, true)};
  tracker.update_world(kRings1, 1.0, kWorld, exploding, 0, 0);
  // The new world drops the old ring together with the record that object 9 has fired, so the list
  // holds one new ring.
  tracker.update_world(kRings1, 1.0, kWorld + 1, exploding, 0, 0);
  ASSERT_EQ(tracker.rings().size(), 1u);
  EXPECT_EQ(tracker.rings().front().serial, 2u) << "serials are never reset";
}

TEST(SceneFxTracker, ItemsAgeAndFade) {
  SceneFxTracker tracker;
  const std::vector<SceneFxEmitter> exploding{target(9, 4, true)};
  tracker.update_world(0x03, 1.0, kWorld, exploding, 0, 0);
  const std::vector<SceneFxEmitter> none{};
  SceneFxWorldFrame frame = tracker.update_world(0x03, 1.5, kWorld, none, 0, 0);
  ASSERT_EQ(frame.count, 1u);
  // At age 0.5 the radius is 40 + 450 = 490 and the strength 1 - 0.625 = 0.375.
  EXPECT_EQ(frame.items[0].radius, 40.0F + 900.0F * 0.5F);
  EXPECT_EQ(frame.items[0].strength, (1.0F - 0.5F / 0.8F) * 3.0F / 3.0F);
  frame = tracker.update_world(0x03, 1.8, kWorld, none, 0, 0);
  EXPECT_EQ(frame.count, 1u) << "0.8 s old is not older than its life";
  // 1 - 0.8 / 0.8 is 0 at the very end of the life, and rounding must not push it below.
  EXPECT_GE(frame.items[0].strength, 0.0F);
  EXPECT_TRUE(valid_scene_fx_world_frame(frame));
  frame = tracker.update_world(0x03, 1.81, kWorld, none, 0, 0);
  EXPECT_EQ(frame.count, 0u);
}

TEST(SceneFxTracker, ParticlesFallUnderGravity) {
  SceneFxTracker tracker;
  const std::vector<SceneFxEmitter> exploding{target(0, 0, true)};
  tracker.update_world(0, 1.0, kWorld, exploding, 0x01, 400);
  const std::vector<SceneFxEmitter> none{};
  const SceneFxWorldFrame frame = tracker.update_world(0, 1.5, kWorld, none, 0x01, 400);
  ASSERT_EQ(frame.count, 4u);
  const double v = -130 / std::sqrt(3.0);
  // The position comes from the age in one formula: 200 - 37.53 + 50 is about 212.47. Gravity adds
  // to y, because y grows downwards.
  EXPECT_DOUBLE_EQ(frame.items[0].y, 200 + v * 0.5 + 0.5 * 400 * 0.25);
  EXPECT_DOUBLE_EQ(frame.items[0].x, 100 + v * 0.5);
}

TEST(SceneFxWorldFrame, Validity) {
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer. Each one changes a single
    // thing in a frame that is otherwise valid.
    void (*change)(SceneFxWorldFrame&);
    bool valid;
  };
  const Case cases[] = {
      {"plain item", [](SceneFxWorldFrame&) {}, true},
      {"count above 96", [](SceneFxWorldFrame& f) { f.count = 97; }, false},
      {"anchor not finite",
       [](SceneFxWorldFrame& f) {
         f.has_anchor = true;
         f.anchor[1] = NAN;
       },
       false},
      {"unused anchor not finite", [](SceneFxWorldFrame& f) { f.anchor[1] = NAN; }, true},
      {"coordinate beyond 1e9", [](SceneFxWorldFrame& f) { f.items[0].z = 1.5e9; }, false},
      {"negative radius", [](SceneFxWorldFrame& f) { f.items[0].radius = -1; }, false},
      {"strength above 1", [](SceneFxWorldFrame& f) { f.items[0].strength = 1.01F; }, false},
      {"fractional type", [](SceneFxWorldFrame& f) { f.items[0].type = 2.5F; }, false},
      {"type 9", [](SceneFxWorldFrame& f) { f.items[0].type = 9; }, false},
      {"snow is valid", [](SceneFxWorldFrame& f) { f.items[0].type = 3; }, true},
      {"light of radius 0",
       [](SceneFxWorldFrame& f) {
         f.items[0].type = 1;
         f.items[0].radius = 0;
       },
       false},
      {"age above 10000", [](SceneFxWorldFrame& f) { f.items[0].age = 10001; }, false},
      {"colour not finite", [](SceneFxWorldFrame& f) { f.items[0].colour[2] = INFINITY; }, false},
      {"spare beyond 1e8", [](SceneFxWorldFrame& f) { f.items[0].spare = 2e8F; }, false},
      {"items past the count are not read", [](SceneFxWorldFrame& f) { f.items[1].type = 99; },
       true},
  };
  for (const Case& c : cases) {
    SceneFxWorldFrame frame;
    // With a count of 1, items[1] lies past the end, which the last case relies on.
    frame.count = 1;
    frame.items[0] = {.x = 1, .y = 2, .z = 3, .radius = 4, .strength = 0.5F, .type = 6};
    c.change(frame);
    EXPECT_EQ(valid_scene_fx_world_frame(frame), c.valid) << c.name;
  }
}

}  // namespace
}  // namespace zorvane::render
