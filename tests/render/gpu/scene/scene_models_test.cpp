// How the scene meets a model with the frame drawn so far, without a device: drawn over it,
// fused into its buffers or drawn on its own and merged; the batch's policy from its switches
// and records; the pose copies and the painter's request.
#include "render/gpu/scene/scene_models.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/render/scene/scene_kit.h"
#include "tests/support/forced_trace.h"

namespace zorvane::render {
namespace {

using zorvane::testing::ForcedTrace;

// Pins down, with made-up handles and no device, how a scene model is combined with the frame
// drawn so far. The decision runs in steps: the batch's records and switches give a policy, then
// draw, frame and policy give a road (drawn over the frame, and if so fused or not), and the poses
// and the request are built from those. Each test starts from the same baseline draw, most also
// from the painted frame, and changes only what it is about. The last test is separate and sums
// upload records.
template <typename T>
T* scene_models_fake(uintptr_t value) {
  // Turns a small number into a typed handle. There is no object behind it, so it can stand for
  // present, absent or same, but must not be dereferenced or passed to SDL.
  return reinterpret_cast<T*>(value);
}

// The frame so far as a row-span draw leaves it: updatable in place, with surfaces and depth.
GpuRasterOutput scene_models_painted_frame() {
  // Each handle gets its own address, so two of them cannot be mistaken for each other in a
  // comparison. Motion is left out on purpose: the table has a row that adds it, and its presence
  // alone stops a model being drawn over.
  return {.device = scene_models_fake<SDL_GPUDevice>(0x10),
          .pixels = scene_models_fake<SDL_GPUBuffer>(0x20),
          .surfaces = scene_models_fake<SDL_GPUBuffer>(0x30),
          .width = 64,
          .height = 48,
          .geometry_depth = scene_models_fake<SDL_GPUBuffer>(0x40),
          .updatable_in_place = true};
}

GpuModelDraw scene_models_draw() {
  GpuModelDraw draw;
  // The draw only points at the shape and does not own it. It has no previous pose, identity,
  // reduced size or motion vectors, so whatever a test adds is the sole cause of a changed result.
  draw.shape = &testing::square_shape();
  draw.pose = testing::matrix_pose(0, 0, 200);
  return draw;
}

TEST(SceneModelRoads, TableOfWaysToMeetTheFrame) {
  struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each one edits the
    // baseline draw, frame or policy in place.
    void (*change)(GpuModelDraw&, GpuRasterOutput&, SceneModelPolicy&);
    // Fused is the narrower outcome: no row expects it without over, since a model that is merged
    // separately cannot share the frame's buffers.
    bool over;
    bool fused;
  };
  // The first row changes nothing and so fixes the baseline at over and fused. A row that ends
  // lower is therefore explained by its own edits.
  const Row rows[] = {
      {"into an updatable frame", [](GpuModelDraw&, GpuRasterOutput&, SceneModelPolicy&) {}, true,
       true},
      {"the first model: nothing drawn yet",
       [](GpuModelDraw&, GpuRasterOutput& f, SceneModelPolicy&) { f = {}; }, true, false},
      {"over a merged frame",
       [](GpuModelDraw&, GpuRasterOutput& f, SceneModelPolicy&) { f.updatable_in_place = false; },
       true, false},
      {"a previous pose is merged",
       [](GpuModelDraw& d, GpuRasterOutput&, SceneModelPolicy&) { d.previous_pose = d.pose; },
       false, false},
      {"a frame with motion is merged",
       [](GpuModelDraw&, GpuRasterOutput& f, SceneModelPolicy&) {
         f.motion = scene_models_fake<SDL_GPUBuffer>(0x50);
       },
       false, false},
      {"MSAA or the separate-merge switch",
       [](GpuModelDraw&, GpuRasterOutput&, SceneModelPolicy& p) { p.inplace_merge = false; }, false,
       false},
      {"a world model with separate world merges",
       [](GpuModelDraw& d, GpuRasterOutput&, SceneModelPolicy& p) {
         d.world_model = true;
         p.separate_world_merge = true;
       },
       false, false},
      {"a tracked model with separate world merges",
       [](GpuModelDraw& d, GpuRasterOutput&, SceneModelPolicy& p) {
         // Tracking takes motion vectors, an identity and a batch with motion, so all three are
         // set along with the switch. The next row leaves out the identity and stays over and
         // fused.
         d.motion_vectors = true;
         d.identity = GpuModelIdentity{.slot = 3};
         p.separate_world_merge = true;
         p.no_motion = false;
       },
       false, false},
      {"motion vectors without an identity are not tracked",
       [](GpuModelDraw& d, GpuRasterOutput&, SceneModelPolicy& p) {
         // no_motion is false here as well, yet fusion survives because the painted frame still
         // has its geometry depth.
         d.motion_vectors = true;
         p.separate_world_merge = true;
         p.no_motion = false;
       },
       true, true},
      {"a sprite in a jittered frame",
       [](GpuModelDraw& d, GpuRasterOutput&, SceneModelPolicy& p) {
         // Jitter rules out drawing over only for sprites. The later row with the matrix pose and
         // the same jitter stays over and fused.
         d.pose = testing::sprite_pose(0, 0, 256, 20);
         p.zero_jitter = false;
       },
       false, false},
      {"a reduced sprite",
       [](GpuModelDraw& d, GpuRasterOutput&, SceneModelPolicy&) {
         // Jitter stays at zero, so the reduced size alone sends this sprite to the merge.
         d.pose = testing::sprite_pose(0, 0, 256, 20);
         d.reduced_width = 32;
         d.reduced_height = 24;
       },
       false, false},
      {"a sprite otherwise",
       [](GpuModelDraw& d, GpuRasterOutput&, SceneModelPolicy&) {
         d.pose = testing::sprite_pose(0, 0, 256, 20);
       },
       true, true},
      {"a jittered model that is no sprite",
       [](GpuModelDraw&, GpuRasterOutput&, SceneModelPolicy& p) { p.zero_jitter = false; }, true,
       true},
      {"in-place spans switched off",
       [](GpuModelDraw&, GpuRasterOutput&, SceneModelPolicy& p) { p.inplace_spans_off = true; },
       true, false},
      {"surfaces needed over a frame without them",
       [](GpuModelDraw&, GpuRasterOutput& f, SceneModelPolicy& p) {
         // Both edits are needed: a frame without surfaces blocks fusion only if the batch needs
         // them, as the next row shows. The model is still drawn over the frame.
         f.surfaces = nullptr;
         p.surfaces_needed = true;
       },
       true, false},
      {"no surfaces needed over a frame without them",
       [](GpuModelDraw&, GpuRasterOutput& f, SceneModelPolicy&) { f.surfaces = nullptr; }, true,
       true},
      {"a batch with motion over a frame without depth",
       [](GpuModelDraw&, GpuRasterOutput& f, SceneModelPolicy& p) {
         // Depth follows the same pattern as surfaces. It is missed only when the batch has
         // motion, and then costs the fusion but not the drawing over.
         f.geometry_depth = nullptr;
         p.no_motion = false;
       },
       true, false},
      {"a batch without motion over a frame without depth",
       [](GpuModelDraw&, GpuRasterOutput& f, SceneModelPolicy&) { f.geometry_depth = nullptr; },
       true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Draw, frame and policy are built anew for each row, so one row's edits cannot leak into the
    // next.
    GpuModelDraw draw = scene_models_draw();
    GpuRasterOutput frame = scene_models_painted_frame();
    SceneModelPolicy policy;
    row.change(draw, frame, policy);
    const SceneModelRoad road = scene_model_road(draw, frame, policy);
    EXPECT_EQ(road.over, row.over);
    EXPECT_EQ(road.fused, row.fused);
  }
}

TEST(SceneModelRoads, ThePolicyReadsTheSwitchesAndTheRecords) {
  GpuModelDraw plain = scene_models_draw();
  GpuModelDraw lit = plain;
  lit.write_surfaces = true;
  GpuModelDraw moving = plain;
  moving.previous_pose = plain.pose;
  // The dust record shows that a batch may mix record kinds, and that dust by itself asks for
  // neither surfaces nor motion.
  const std::vector<GpuDrawRecord> quiet = {plain, GpuDustDraw{}};
  const std::vector<GpuDrawRecord> busy = {plain, lit, moving};

  const SceneModelPolicy none = scene_model_policy(quiet, nullptr, {0, 0}, false);
  EXPECT_TRUE(none.inplace_merge);
  EXPECT_FALSE(none.surfaces_needed);
  EXPECT_TRUE(none.no_motion);
  EXPECT_TRUE(none.zero_jitter);
  EXPECT_FALSE(none.msaa || none.rays || none.separate_motion || none.separate_world_merge ||
               none.inplace_spans_off);

  const GpuSceneMsaaSettings msaa{.samples = 4};
  // A jitter of 0.25 on one axis is enough to make zero_jitter false. Surfaces are asked for by
  // the lit record and motion by the moving one, so one record of a kind decides for the whole
  // batch.
  const SceneModelPolicy all = scene_model_policy(busy, &msaa, {0.25F, 0}, true);
  EXPECT_FALSE(all.inplace_merge) << "MSAA sends every model through the merge";
  EXPECT_TRUE(all.msaa && all.rays && all.surfaces_needed);
  EXPECT_FALSE(all.no_motion);
  EXPECT_FALSE(all.zero_jitter);

  {
    // These must be named objects, as a temporary would be destroyed at the end of its own
    // statement. The block ends their lifetime before the tracked batch is checked below.
    const ForcedTrace separate(kSceneSeparateMerge);
    const ForcedTrace motion(kSceneSeparateModelMotion);
    const ForcedTrace world(kSceneSeparateWorldMerge);
    const ForcedTrace spans(kSceneInplaceSpansOff);
    const SceneModelPolicy forced = scene_model_policy(quiet, nullptr, {0, 0}, false);
    // The MSAA settings are null here, so in-place merging is lost to the switches and not to
    // MSAA.
    EXPECT_FALSE(forced.inplace_merge);
    EXPECT_TRUE(forced.separate_motion && forced.separate_world_merge && forced.inplace_spans_off);
  }
  GpuModelDraw tracked = plain;
  // Motion vectors count as motion even without a previous pose or an identity.
  tracked.motion_vectors = true;
  const std::vector<GpuDrawRecord> vectors = {tracked};
  EXPECT_FALSE(scene_model_policy(vectors, nullptr, {0, 0}, false).no_motion);
}

TEST(SceneModelRoads, PosesGoSubpixelWithMsaaOrJitter) {
  GpuModelDraw draw = scene_models_draw();
  draw.previous_pose = testing::matrix_pose(1, 0, 200);
  const SceneModelPolicy plain;
  const SceneModelPoses kept = scene_model_poses(draw, plain);
  EXPECT_FALSE(kept.pose.subpixel || kept.pose.continuous || kept.previous.subpixel ||
               kept.previous.continuous);
  // An x of 1 comes from the draw's previous pose and not from its current pose at 0.
  EXPECT_EQ(kept.previous.x, 1);
  // Each policy sets just one of the two causes, so either must be enough to refine both poses.
  for (const SceneModelPolicy policy :
       {SceneModelPolicy{.msaa = true}, SceneModelPolicy{.zero_jitter = false}}) {
    const SceneModelPoses fine = scene_model_poses(draw, policy);
    EXPECT_TRUE(fine.pose.subpixel && fine.pose.continuous && fine.previous.subpixel &&
                fine.previous.continuous);
  }
}

TEST(SceneModelRoads, TheRequestCarriesTheRecord) {
  GpuModelDraw draw = scene_models_draw();
  draw.settings.scale = 2;
  draw.jitter = {0.25F, -0.5F};
  draw.motion_vectors = true;
  draw.identity = GpuModelIdentity{.slot = 1};
  draw.world_model = true;
  draw.bounded_raster = true;
  const GpuRasterOutput frame = scene_models_painted_frame();
  // The call's 128 x 96 differs from the frame's 64 x 48, so the sizes in the request reveal which
  // of the two they came from.
  const SceneModelCall call{.width = 128, .height = 96, .jitter = {1.0F, 2.0F}};
  const SceneModelPoses poses = scene_model_poses(draw, {});
  const SceneModelRoad over{.over = true, .fused = true, .tracked = true};

  const GpuModelRequest fused = scene_model_request(draw, call, over, poses, &frame);
  EXPECT_EQ(fused.width, 64u);
  EXPECT_EQ(fused.height, 48u);
  EXPECT_EQ(fused.raster_size, (std::array<uint32_t, 2>{0, 0}));
  // The draw's and the call's jitter are added: 0.25 + 1.0 = 1.25 and -0.5 + 2.0 = 1.5. These
  // values are exact in binary, so comparing with equality works.
  EXPECT_EQ(fused.jitter, (std::array<float, 2>{1.25F, 1.5F}));
  EXPECT_EQ(fused.raster_u32, 3u) << "tracked and world bits";
  EXPECT_TRUE(fused.raster_flag_a) << "fused";
  EXPECT_TRUE(fused.raster_flag_b) << "bounded over the background";
  EXPECT_TRUE(fused.parallel_span_clear) << "bounded raster";
  EXPECT_EQ(fused.msaa_samples, 8u) << "8 without MSAA";
  EXPECT_TRUE(fused.want_motion_planes);
  EXPECT_EQ(fused.previous_pose, nullptr);
  EXPECT_EQ(fused.background, &frame);

  draw.reduced_width = 40;
  draw.reduced_height = 30;
  const SceneModelCall msaa{.width = 128, .height = 96, .msaa_samples = 4};
  // With the default road and no background, the size is the reduced 40 x 30 and raster_size holds
  // the call's 128 x 96. The draw still has world_model and bounded_raster set, so the zero word
  // and the false flags come from the missing road and background.
  const GpuModelRequest alone = scene_model_request(draw, msaa, {}, poses, nullptr);
  EXPECT_EQ(alone.width, 40u);
  EXPECT_EQ(alone.height, 30u);
  EXPECT_EQ(alone.raster_size, (std::array<uint32_t, 2>{128, 96}));
  EXPECT_EQ(alone.raster_u32, 0u) << "world bits only over the frame";
  EXPECT_FALSE(alone.raster_flag_a || alone.raster_flag_b);
  EXPECT_EQ(alone.msaa_samples, 4u);
}

TEST(SceneModelRoads, UploadRecordsAddFieldByField) {
  GpuUploadInfo total{.input_bytes = 1, .uploaded_bytes = 2, .staging_bytes = 3};
  GpuUploadInfo draw{.input_bytes = 10, .uploaded_bytes = 20, .prepared_streams = 4};
  draw.set_copies(5, 6);
  draw.inline_pose_bytes = 96;
  // Adding twice tells summing from overwriting: input bytes go 1 + 10 + 10 = 21, where an
  // overwrite would leave 10. Fields set on one side only, such as staging bytes, keep that side's
  // sum.
  add_scene_upload_info(total, draw);
  add_scene_upload_info(total, draw);
  EXPECT_EQ(total.input_bytes, 21u);
  EXPECT_EQ(total.uploaded_bytes, 42u);
  EXPECT_EQ(total.staging_bytes, 3u);
  EXPECT_EQ(total.prepared_streams, 8u);
  EXPECT_EQ(total.copies(), 10u);
  EXPECT_EQ(total.reused(), 12u);
  EXPECT_EQ(total.inline_pose_bytes, 192u);
}

}  // namespace
}  // namespace zorvane::render
