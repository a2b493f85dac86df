// The merge's scratch slots on the software device: chained merges alternate between the two
// slots and never write a buffer they read, a batch's merges on one command buffer give the
// chained picture, the slots only grow, and every refusal leaves the slots and the output counter
// as they were.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/render/gpu/scene/composite_kit.h"
#include "tests/render/gpu/scene/scene_merge_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::testing {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using zorvane::testing::GpuDeviceTest;

class SceneMergeSlots : public GpuDeviceTest {};

// Matches by buffer handle, not by content. An output without surfaces passes on its pixels alone;
// depth and motion are not looked at.
bool merge_slot_holds(const SceneMerge& merge, size_t slot, const GpuRasterOutput& output) {
  const SceneMerge::Slot& s = merge.slot(slot);
  return output.pixels == s.buffers[SceneMerge::kPixels].buffer &&
         (output.surfaces == nullptr || output.surfaces == s.buffers[SceneMerge::kSurfaces].buffer);
}

// Compares each plane of one output with each plane of the other, so a buffer reused for a
// different plane is caught too. Null planes are skipped, since two absent planes would otherwise
// compare equal.
bool merge_shares_a_buffer(const GpuRasterOutput& a, const GpuRasterOutput& b) {
  for (SDL_GPUBuffer* x : {a.pixels, a.surfaces, a.geometry_depth, a.motion}) {
    for (SDL_GPUBuffer* y : {b.pixels, b.surfaces, b.geometry_depth, b.motion}) {
      if (x != nullptr && x == y) return true;
    }
  }
  return false;
}

// Three merges of one batch on one command buffer, each over the one before: slots 0, 1, 0, the
// last one's picture the chained element rule, then the slots both in use.
TEST_F(SceneMergeSlots, ChainedMergesAlternateAndNeverReadTheSlotTheyWrite) {
  // The shared merge keeps its counter between tests, so generations here are checked relative to
  // the value read below.
  SceneMerge& merge = shared_scene_merge();
  constexpr uint32_t kWidth = 19;
  constexpr uint32_t kHeight = 11;
  const RasterPlanes base = pattern_raster(kWidth, kHeight, 20, true);
  const RasterPlanes fronts[] = {pattern_raster(kWidth, kHeight, 21, true),
                                 pattern_raster(kWidth, kHeight, 22, false),
                                 pattern_raster(kWidth, kHeight, 23, true)};
  GpuCaseRasters rasters(device());
  const GpuRasterOutput base_output = rasters.upload(base);
  const GpuRasterOutput front_outputs[] = {rasters.upload(fronts[0]), rasters.upload(fronts[1]),
                                           rasters.upload(fronts[2])};
  GpuRasterOutput outputs[3];

  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  merge.begin_batch();
  EXPECT_TRUE(merge.inside_batch());
  const uint64_t generation = merge.generation();
  const GpuRasterOutput* back = &base_output;
  // All three merges are recorded before anything is submitted. The third writes slot 0 again, so
  // outputs[0] and outputs[2] name the same pixel buffer and only the later picture can be read
  // back.
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const GpuRasterOutput& front = front_outputs[k];
    outputs[k] = merge.enqueue({.command_buffer = commands,
                                .front = front,
                                .back = back,
                                .mark_hud = k == 1,
                                .clear_surfaces = k == 2});
    EXPECT_TRUE(merge_slot_holds(merge, k % 2, outputs[k]));
    // At k = 2 the back is outputs[1] in slot 1, which leaves slot 0 free although the first
    // output was written there.
    EXPECT_FALSE(merge_shares_a_buffer(outputs[k], *back));
    EXPECT_FALSE(merge_shares_a_buffer(outputs[k], front));
    EXPECT_EQ(outputs[k].generation, generation + k + 1);
    EXPECT_TRUE(merge.slot(k % 2).used_in_batch);
    // Points into the array declared outside the loop, so the back stays valid for the next round.
    back = &outputs[k];
  }
  merge.end_batch();
  EXPECT_FALSE(merge.inside_batch());
  zorvane::testing::submit_and_wait(device(), commands);

  // Repeats the chain on the CPU with the flags of the loop: HUD marks for the second merge,
  // cleared surfaces for the third.
  RasterPlanes expected = merge_reference(fronts[0], &base, false, false);
  expected = merge_reference(fronts[1], &expected, true, false);
  expected = merge_reference(fronts[2], &expected, false, true);
  expect_same_planes(expected, read_merge_output(device(), outputs[2]));

  // Front and back in the two slots: there is no slot left to write.
  EXPECT_THAT(
      [&] {
        // The command buffer has already been submitted, so this call relies on the merge throwing
        // before it records anything. The handle still has to be non-null, as a request without
        // one is refused with another message.
        merge.enqueue({.command_buffer = commands, .front = outputs[2], .back = &outputs[1]});
      },
      ThrowsMessage<std::runtime_error>(StrEq("GPU scene merge has no non-aliased scratch slot")));
  // A refused merge takes no number: the counter stays at three past the start, and the copy below
  // gets the fourth.
  EXPECT_EQ(merge.generation(), generation + 3);
  // The slot-0 output alone is merged into slot 1.
  const GpuRasterOutput copy = run_merge(device(), merge, {.front = outputs[2]});
  EXPECT_TRUE(merge_slot_holds(merge, 1, copy));
  EXPECT_EQ(copy.generation, generation + 4);
  expect_same_planes(merge_reference(expected, nullptr, false, false),
                     read_merge_output(device(), copy));
}

TEST_F(SceneMergeSlots, SlotsOnlyGrowAndUnwantedPlanesHoldOneElement) {
  // Uses a merge of its own because the capacities must start at zero and the release at the end
  // drops the pipeline, which the shared merge has to keep.
  SceneMerge merge;
  merge.initialize(device());
  ASSERT_TRUE(merge.has_pipeline());
  const auto capacities = [&](size_t slot) {
    const SceneMerge::Slot& s = merge.slot(slot);
    return std::array{s.capacity(SceneMerge::kPixels), s.capacity(SceneMerge::kSurfaces),
                      s.capacity(SceneMerge::kDepth), s.capacity(SceneMerge::kMotion)};
  };
  // The arguments are the slot, the element count and a flag for each optional plane, surfaces
  // first. Pixels are needed in any case and take the full count.
  merge.allocate(0, 100, false, false, false);
  EXPECT_EQ(capacities(0), (std::array{100U, 1U, 1U, 1U}));
  SDL_GPUBuffer* const pixels = merge.slot(0).buffers[SceneMerge::kPixels].buffer;
  // 50 elements fit in the 100 already there, so the pixel buffer must stay the same object, while
  // the other planes grow from 1 to 50.
  merge.allocate(0, 50, true, true, true);
  EXPECT_EQ(capacities(0), (std::array{100U, 50U, 50U, 50U}));
  EXPECT_EQ(merge.slot(0).buffers[SceneMerge::kPixels].buffer, pixels) << "replaced, not kept";
  // Depth and motion are not wanted this time and would need one element, but they keep their 50.
  merge.allocate(0, 200, true, false, false);
  EXPECT_EQ(capacities(0), (std::array{200U, 200U, 50U, 50U}));
  EXPECT_EQ(capacities(1), (std::array{0U, 0U, 0U, 0U}));

  // One storage binding holds 2^23 surface samples; one more is refused before anything is made.
  EXPECT_THAT([&] { merge.allocate(1, (1U << 23) + 1, true, false, false); },
              ThrowsMessage<std::invalid_argument>(
                  StrEq("Scene merge surfaces needs 134217744 bytes, more than one storage "
                        "binding holds (134217728)")));
  // The pixels alone would have fitted, at 8,388,609 x 4 = 33,554,436 bytes. Their capacity of 0
  // shows that the surface size, 8,388,609 x 16 = 134,217,744 bytes, is checked before the first
  // buffer is made.
  EXPECT_EQ(capacities(1), (std::array{0U, 0U, 0U, 0U}));

  merge.release();
  EXPECT_EQ(capacities(0), (std::array{0U, 0U, 0U, 0U}));
  EXPECT_EQ(merge.device(), nullptr);
  EXPECT_FALSE(merge.has_pipeline());
}

// Refusals through the merge itself: the message, nothing recorded, the slots and the counter
// unchanged.
TEST_F(SceneMergeSlots, RefusalsLeaveEverythingAsItWas) {
  SceneMerge& merge = shared_scene_merge();
  const RasterPlanes planes = pattern_raster(8, 6, 30, true);
  GpuCaseRasters rasters(device());
  const GpuRasterOutput front = rasters.upload(planes);
  // The same buffers with the motion plane taken off: a front with depth but no motion, so that in
  // the row with a layer the missing-motion condition is met and the layer is what gets refused.
  GpuRasterOutput depth_front = front;
  depth_front.motion = nullptr;
  const GpuIndexedLayerDraw bad_scale{
      .layer_scale = 11, .target_scale = 1, .frame_width = 8, .frame_height = 6};
  // With the 8 x 12 output this asks for 96 elements, while the front's planes hold 8 x 6 = 48.
  const GpuIndexedLayerDraw tall{
      .layer_scale = 1, .target_scale = 1, .frame_width = 8, .frame_height = 12};
  MotionSurfaceSettings motion;
  motion.width = 8;
  motion.height = 6;
  motion.current_projection = motion.previous_projection = {50, 50, 4, 3};
  // The requests hold pointers to the layers and motion settings above, which must outlive the
  // rows.
  struct Row {
    const char* name;
    SceneMergeRequest request;
    const char* message;
  };
  const Row rows[] = {
      {"layer scale 11",
       {.front = front, .layer = &bad_scale, .width = 8, .height = 6},
       "Invalid GPU indexed layer mapping"},
      {"layer raster with depth and motion, smaller than the output",
       {.front = front, .layer = &tall, .width = 8, .height = 12},
       "Invalid GPU indexed layer mapping"},
      {"motion with a layer",
       {.front = depth_front, .layer = &tall, .width = 8, .height = 6, .motion = &motion},
       "Invalid deferred foreground motion input"},
      {"motion over a front with motion",
       {.front = front, .motion = &motion},
       "Invalid deferred foreground motion input"},
  };
  const uint64_t generation = merge.generation();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An accepted request would return "" and fail its row, since each expected message is
    // non-empty.
    EXPECT_EQ(merge_refusal(device(), merge, row.request), row.message);
  }
  // Calls the merge directly because merge_refusal would supply a command buffer, and its absence
  // is the case tested here.
  EXPECT_THAT([&] { merge.enqueue({.front = front}); },
              ThrowsMessage<std::runtime_error>(StrEq("Invalid GPU scene merge input")));
  EXPECT_EQ(merge.generation(), generation);
}

}  // namespace
}  // namespace zorvane::render::testing
