/*
 * Tests two operations on a frame of scene effects: shifting it sideways for one eye of a stereo
 * view, and splitting it into lights and particles. An item, its motion point and its motion
 * sample share an index, so both operations must keep the three arrays in step. Frames are built
 * on the heap by a helper that gives each item a different depth and position, which lets the
 * tests tell them apart.
 */
#include "render/post/scene_fx_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace zorvane::render {
namespace {

// A frame with vanishing point (128, 112), focal length 256 and the given item types at depths
// 100, 200, ...
std::unique_ptr<SceneFxFrame> frame_of(std::initializer_list<float> types) {
  auto frame = std::make_unique<SceneFxFrame>();
  // The fourth camera value is the item count, which the split reads and rewrites for each output.
  frame->camera = {128, 112, 256, static_cast<float>(types.size())};
  size_t i = 0;
  for (const float type : types) {
    const float depth = 100.0F * static_cast<float>(i + 1);
    // Row 0 starts with the screen position, and row 1 with type and depth. The motion point
    // repeats this position and depth, so a shift has to update both.
    frame->items[i] = {{{10.0F * i, 20, 3, 1}, {type, depth, 0.5F, 0}, {1, 2, 3, 0}}};
    frame->motion_points[i] = {{type == 0 ? 0u : 6u, i + 1, 0, 0}, 10.0F * i, 20, depth, true};
    frame->motion_samples[i] = {5, 6, depth, true};
    ++i;
  }
  return frame;
}

TEST(SceneFxFrame, EyeShiftsByDepth) {
  auto frame = frame_of({6, 1});
  frame->eye(2.0F, 200.0F);
  // The shift is e x (1 / convergence - 1 / depth) with e = 512. At depth 100 that is 512 x (0.005
  // - 0.01) = -2.56, at depth 200 it is 0, and the vanishing point moves by 512 / 200 = 2.56.
  const double e = 256.0 * 2.0;
  EXPECT_FLOAT_EQ(frame->camera[0], static_cast<float>(128 + e / 200));
  EXPECT_FLOAT_EQ(frame->items[0][0][0], static_cast<float>(0 + (1.0 / 200 - 1.0 / 100) * e));
  EXPECT_EQ(frame->items[1][0][0], 10.0F) << "at the convergence distance nothing moves";
  EXPECT_EQ(frame->items[1][2][0], -1.0F) << "a light's view x moves by the offset";
  EXPECT_EQ(frame->items[0][2][0], 1.0F);
  EXPECT_EQ(frame->motion_points[0].x, frame->items[0][0][0]);
  EXPECT_FLOAT_EQ(frame->motion_samples[0].x, static_cast<float>(5 + (1.0 / 200 - 1.0 / 100) * e));
  EXPECT_TRUE(frame->motion_samples[0].known);
}

TEST(SceneFxFrame, EyeWithOffsetZeroClearsOnlyUnusableSamples) {
  auto frame = frame_of({6, 7, 2});
  // Both broken entries must lose their known mark even though nothing is shifted; the intact
  // sample keeps its position.
  frame->motion_samples[1].depth = -1;    // unusable sample
  frame->motion_points[2].valid = false;  // no identity: its sample cannot pair
  frame->eye(0.0F, 300.0F);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame->items[i][0][0], 10.0F * i);
  EXPECT_TRUE(frame->motion_samples[0].known);
  EXPECT_EQ(frame->motion_samples[0].x, 5.0F);
  EXPECT_FALSE(frame->motion_samples[1].known);
  EXPECT_EQ(frame->motion_samples[1].depth, 0.0F);
  EXPECT_FALSE(frame->motion_samples[2].known);
}

TEST(SceneFxFrame, SplitSeparatesLightsFromParticles) {
  const auto input = frame_of({6, 1, 7, 1});
  auto lights = std::make_unique<SceneFxFrame>();
  auto particles = std::make_unique<SceneFxFrame>();
  ASSERT_TRUE(split_scene_exposure(*input, *lights, *particles));
  // Type 1 items go to the lights and types 6 and 7 to the particles, each in input order. Light 0
  // is therefore input item 1, whose sample has depth 200.
  EXPECT_EQ(lights->camera, (SceneFxFrame::Row{128, 112, 256, 2}));
  EXPECT_EQ(particles->camera[3], 2.0F);
  EXPECT_EQ(lights->items[1], input->items[3]);
  EXPECT_EQ(particles->items[1], input->items[2]);
  EXPECT_EQ(particles->motion_points[1].key, input->motion_points[2].key);
  EXPECT_EQ(lights->motion_samples[0].depth, 200.0F);
  EXPECT_EQ(lights->items[2][0], (SceneFxFrame::Row{})) << "unused items are zero";
}

TEST(SceneFxFrame, SplitRefusals) {
  struct Case {
    const char* name;
    std::initializer_list<float> types;
    float count;
  };
  const Case cases[] = {
      {"a ring", {6, 0}, 2},          {"heat", {8}, 1},
      {"fractional type", {6.5F}, 1}, {"count not whole", {6}, 0.5F},
      {"count above 48", {6}, 49},    {"count not finite", {6}, NAN},
  };
  for (const Case& c : cases) {
    auto input = frame_of(c.types);
    // The count is set apart from the number of items built, so a case can claim an impossible
    // one.
    input->camera[3] = c.count;
    auto lights = std::make_unique<SceneFxFrame>();
    auto particles = std::make_unique<SceneFxFrame>();
    // The marker 7 would be overwritten by any partial result, so a refusal must leave the output
    // as it was.
    lights->camera[0] = 7;
    EXPECT_FALSE(split_scene_exposure(*input, *lights, *particles)) << c.name;
    EXPECT_EQ(lights->camera[0], 7.0F) << c.name;
  }
  const auto input = frame_of({6});
  auto both = std::make_unique<SceneFxFrame>();
  // One object cannot serve as both outputs, even when the input itself is valid.
  EXPECT_FALSE(split_scene_exposure(*input, *both, *both));
}

}  // namespace
}  // namespace zorvane::render
