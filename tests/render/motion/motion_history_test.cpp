/*
 * Tests three stores that remember one frame and answer questions about the next: model poses
 * paired by identity, scene points paired by key, and the time between frames. The order is to
 * commit or store a frame, then query with a sequence number one higher on the same stream. When
 * the frames do not follow or a pairing is ambiguous, the answer is a null pointer, an unknown
 * sample or an interval of 0. Queries leave the stored frame in place, so one store can serve
 * several checks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/motion/model_motion_history.h"
#include "render/motion/motion_blur_timeline.h"
#include "render/motion/scene_motion_history.h"

namespace zorvane::render {
namespace {

constexpr uint64_t kStream = 3;

// Stream and size are constant, so two of these frames follow each other exactly when their
// sequence numbers differ by one.
MotionFrame frame(uint64_t sequence) {
  return {.sequence = sequence, .stream = kStream, .width = 64, .height = 48};
}

// Four frames set the length of the animation cycle that the pairing test wraps around.
assets::Shape animated_shape() {
  assets::Shape shape;
  shape.frames.resize(4);
  return shape;
}

// Two shapes with equal content but different addresses, so a test can tell object identity from
// equality. They live at namespace scope because draws keep pointers to them.
const assets::Shape kShape = animated_shape();
const assets::Shape kOtherShape = animated_shape();

// The handle is the only part of the identity that varies, so equal handles mean the same model.
// The x value acts as a label that shows which stored pose came back.
GpuModelDraw model(uint16_t handle, double x, uint32_t animation = 0) {
  GpuModelDraw draw;
  draw.shape = &kShape;
  draw.pose.x = x;
  draw.pose.frame = animation;
  draw.identity = GpuModelIdentity{
      .slot = handle, .generation = 9, .model = 2, .object_word = 0x8123, .object_byte = 4};
  return draw;
}

// Also checks that prepare turned motion vectors on, which is expected even for a model without a
// previous pose. The record at i must hold a model, since std::get throws otherwise.
std::optional<double> previous_x(const std::vector<GpuDrawRecord>& prepared, size_t i) {
  const auto& draw = std::get<GpuModelDraw>(prepared[i]);
  EXPECT_TRUE(draw.motion_vectors);
  if (!draw.previous_pose) return std::nullopt;
  return draw.previous_pose->x;
}

TEST(ModelMotionHistory, PairsTheSameModelInTheNextFrame) {
  ModelMotionHistory history;
  const std::vector<GpuDrawRecord> first{model(1, 10), GpuRasterDraw{}, model(2, 20)};
  history.commit(first, frame(5));
  // The models change order and the raster record moves, so pairing by list position would fail.
  // The expected values are the stored 20 and 10, not the new 21 and 11.
  const std::vector<GpuDrawRecord> next{model(2, 21), model(1, 11), GpuRasterDraw{}};
  const std::vector<GpuDrawRecord> prepared = history.prepare(next, frame(6));
  ASSERT_EQ(prepared.size(), 3u);
  EXPECT_EQ(previous_x(prepared, 0), 20.0);
  EXPECT_EQ(previous_x(prepared, 1), 10.0);
  EXPECT_TRUE(std::holds_alternative<GpuRasterDraw>(prepared[2]));
}

TEST(ModelMotionHistory, HandlesDrawnTwiceHaveNoPreviousPose) {
  ModelMotionHistory history;
  // Three draws rather than two: code that dropped an entry on the second draw could wrongly add
  // it again on the third.
  const std::vector<GpuDrawRecord> twice{model(1, 10), model(1, 12), model(1, 14), model(2, 20)};
  history.commit(twice, frame(5));
  const std::vector<GpuDrawRecord> next{model(1, 11), model(2, 21), model(2, 22)};
  const std::vector<GpuDrawRecord> prepared = history.prepare(next, frame(6));
  EXPECT_EQ(previous_x(prepared, 0), std::nullopt) << "drawn three times in the stored frame";
  EXPECT_EQ(previous_x(prepared, 1), std::nullopt) << "drawn twice in the new frame";
  EXPECT_EQ(previous_x(prepared, 2), std::nullopt);
}

TEST(ModelMotionHistory, WhatBreaksThePairing) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(GpuModelDraw&);
    bool pairs;
  };
  // Animation frames are compared modulo the shape's four frames: the stored 1 matches 1 + 4 = 5,
  // but not 1 + 1 = 2. Settings are compared exactly, so even 1e-9 on the focal length breaks the
  // pair.
  const Case cases[] = {
      {"same state", [](GpuModelDraw&) {}, true},
      {"animation frame a whole cycle on", [](GpuModelDraw& d) { d.pose.frame += 4; }, true},
      {"animation frame one on", [](GpuModelDraw& d) { d.pose.frame += 1; }, false},
      {"count byte changed", [](GpuModelDraw& d) { d.pose.explosion = 3; }, false},
      {"became a billboard", [](GpuModelDraw& d) { d.pose.sprite_model = true; }, false},
      {"another generation", [](GpuModelDraw& d) { d.identity->generation = 10; }, false},
      {"another strategy", [](GpuModelDraw& d) { d.identity->object_word = 1; }, false},
      {"another shape object", [](GpuModelDraw& d) { d.shape = &kOtherShape; }, false},
      {"another scale", [](GpuModelDraw& d) { d.settings.scale = 2; }, false},
      {"focal length a hair off", [](GpuModelDraw& d) { d.settings.focal_length += 1e-9; }, false},
      {"no identity", [](GpuModelDraw& d) { d.identity.reset(); }, false},
  };
  for (const Case& c : cases) {
    ModelMotionHistory history;
    const std::vector<GpuDrawRecord> first{model(1, 10, 1)};
    history.commit(first, frame(5));
    GpuModelDraw next = model(1, 11, 1);
    // The change is applied to the new draw after the commit, so it is the only difference besides
    // x, which may move freely.
    c.change(next);
    EXPECT_EQ(history.previous(next, frame(6)) != nullptr, c.pairs) << c.name;
  }
}

TEST(ModelMotionHistory, FramesThatDoNotFollowGiveNothing) {
  ModelMotionHistory history;
  const std::vector<GpuDrawRecord> first{model(1, 10)};
  history.commit(first, frame(5));
  const GpuModelDraw next = model(1, 11);
  EXPECT_NE(history.previous(next, frame(6)), nullptr);
  EXPECT_EQ(history.previous(next, frame(7)), nullptr) << "a gap of two frames";
  EXPECT_EQ(history.previous(next, frame(5)), nullptr);
  // This frame and the resized one keep sequence 6, which paired above, so the changed field alone
  // must cause the refusal.
  MotionFrame other_stream = frame(6);
  other_stream.stream = 4;
  EXPECT_EQ(history.previous(next, other_stream), nullptr);
  MotionFrame resized = frame(6);
  resized.width = 65;
  EXPECT_EQ(history.previous(next, resized), nullptr);
  // Sequence 7 comes right after this commit's 6, so the gap rule is not what refuses the query.
  history.commit(first, {.sequence = 6, .stream = kStream, .width = 0, .height = 48});
  EXPECT_EQ(history.previous(next, frame(7)), nullptr) << "a zero-size commit keeps nothing";
}

// Only the serial varies within the key, so points with equal serials collide on purpose.
SceneMotionPoint point(uint64_t serial, float x, bool valid = true) {
  return {.key = {6, serial, 0, 0}, .x = x, .y = 5, .depth = 100, .valid = valid};
}

TEST(SceneMotionHistory, PairsUniqueKeys) {
  SceneMotionHistory history;
  // Key 2 is stored twice and key 3 appears twice in the new frame, so both sides of the
  // uniqueness rule are tested. Key 5 is unique on both sides and fails through its stored valid
  // flag alone.
  const std::vector<SceneMotionPoint> stored{point(1, 10), point(2, 20), point(2, 21), point(3, 30),
                                             point(5, 50, false)};
  history.store(stored, frame(5));
  const std::vector<SceneMotionPoint> now{point(1, 11), point(2, 22), point(3, 31),
                                          point(3, 32), point(4, 40), point(5, 51)};
  // Samples come back one per new point, in the order of the new points, and carry the stored
  // position: 10 for key 1, not 11.
  const std::vector<SceneMotionSample> samples = history.prepare(now, frame(6));
  ASSERT_EQ(samples.size(), 6u);
  EXPECT_TRUE(samples[0].known);
  EXPECT_EQ(samples[0].x, 10.0F);
  EXPECT_EQ(samples[0].depth, 100.0F);
  EXPECT_FALSE(samples[1].known) << "two stored items share the key";
  EXPECT_FALSE(samples[2].known) << "two new items share the key";
  EXPECT_FALSE(samples[4].known) << "new key";
  EXPECT_FALSE(samples[5].known) << "the stored point was not valid";
}

TEST(SceneMotionHistory, BreaksGiveNoSamples) {
  SceneMotionHistory history;
  const std::vector<SceneMotionPoint> points{point(1, 10)};
  history.store(points, frame(5));
  EXPECT_FALSE(history.prepare(points, frame(7))[0].known) << "a gap of two frames";
  MotionFrame cut = frame(6);
  cut.cut = true;
  EXPECT_FALSE(history.prepare(points, cut)[0].known);
  std::vector<SceneMotionPoint> behind = points;
  // The valid flag stays true, so a depth of 0 must be enough to reject the point.
  behind[0].depth = 0;
  EXPECT_FALSE(history.prepare(behind, frame(6))[0].known);
  // The pair still works after three refusals, which shows that the unknown samples above came
  // from the queries and that the store was still intact until clear.
  EXPECT_TRUE(history.prepare(points, frame(6))[0].known);
  history.clear();
  EXPECT_FALSE(history.prepare(points, frame(6))[0].known);
}

TEST(MotionBlurTimeline, Interval) {
  MotionBlurTimeline timeline;
  EXPECT_EQ(timeline.interval(1.0, 1, kStream, false), 0.0) << "nothing stored";
  timeline.store(1.0, 5, kStream);
  // The limit of 0.25 is inclusive. Both times and their difference are exact in binary, so exact
  // comparison works here, while 1.1 - 1.0 below needs a tolerance.
  EXPECT_EQ(timeline.interval(1.25, 6, kStream, false), 0.25);
  EXPECT_EQ(timeline.interval(1.2500001, 6, kStream, false), 0.0);
  // No time has passed, so there is no interval to scale motion by, although the sequence is
  // right.
  EXPECT_EQ(timeline.interval(1.0, 6, kStream, false), 0.0);
  EXPECT_EQ(timeline.interval(1.1, 7, kStream, false), 0.0) << "a gap of two frames";
  EXPECT_EQ(timeline.interval(1.1, 6, kStream + 1, false), 0.0);
  EXPECT_EQ(timeline.interval(1.1, 6, kStream, true), 0.0);
  EXPECT_EQ(timeline.interval(NAN, 6, kStream, false), 0.0);
  EXPECT_NEAR(timeline.interval(1.1, 6, kStream, false), 0.1, 1e-15);
  timeline.clear();
  EXPECT_EQ(timeline.interval(1.1, 6, kStream, false), 0.0);
}

}  // namespace
}  // namespace zorvane::render
