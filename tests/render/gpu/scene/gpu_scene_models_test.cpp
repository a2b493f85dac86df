// The GPU scene's model records on the software Vulkan device, beyond the replayed recordings:
// the merge counts the batch traces (models drawn into the frame's own buffers, world models
// drawn over it, models merged with motion) and its model count; the batch's model upload
// totals with and without upload batching; MSAA, where every model is merged and its edges
// follow the samples; and the ray geometry of ray-casting models.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gpu/scene/gpu_scene.h"
#include "render/gpu/scene/scene_impl.h"
#include "render/gpu/scene/scene_models.h"
#include "tests/render/scene/scene_kit.h"
#include "tests/support/forced_trace.h"
#include "tests/support/framebuffer_diff.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::dithered_shape;
using testing::draw_dots;
using testing::draw_glyphs;
using ::testing::HasSubstr;
using testing::matrix_pose;
using ::testing::Not;
using testing::Painter;
using testing::SceneKit;
using testing::SceneReplayFrame;
using testing::sprite_pose;
using testing::sprite_shape;
using testing::square_shape;
using testing::textured_shape;
using zorvane::testing::ForcedTrace;
using zorvane::testing::GpuDeviceTest;

// The process's scene for these batches: its painters compile once.
GpuScene& models_scene() {
  static GpuScene scene;
  return scene;
}

// Renders `draws` of `frame`'s size, reads the result back and returns the trace lines written.
struct SceneModelsRun {
  Framebuffer picture;
  SurfaceBuffer surfaces;
  std::string traced;
};

SceneModelsRun scene_models_run(SDL_GPUDevice* device, const SceneReplayFrame& frame,
                                const std::vector<GpuDrawRecord>& draws,
                                const GpuScene::MsaaSettings* msaa = nullptr) {
  GpuScene& scene = models_scene();
  SceneModelsRun run;
  ::testing::internal::CaptureStderr();
  const bool rendered = scene.render_resident(device, frame.recording.width, frame.recording.height,
                                              draws, {0, 0}, msaa, nullptr);
  run.traced = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(rendered) << scene.status();
  run.picture = SceneKit::dirty_frame(frame.expected.scale);
  run.surfaces.resize(run.picture.width, run.picture.height);
  EXPECT_TRUE(scene.readback(run.picture, &run.surfaces)) << scene.status();
  return run;
}

GpuModelDraw& scene_models_record(std::vector<GpuDrawRecord>& draws, size_t index) {
  return std::get<GpuModelDraw>(draws.at(index));
}

using GpuSceneModels = GpuDeviceTest;

// Two models in a row: the first is drawn with no background, the second into its buffers. After
// the raster merge a world model is drawn over the frame (not fused: a merged frame is not
// updatable in place, the world model's own output is), and the sprite after it is fused into
// that output; the sprite is not counted as a model draw.
TEST_F(GpuSceneModels, TheBatchTracesItsMergeAndModelCounts) {
  const SceneReplayFrame frame = testing::record_and_replay(2, [](Painter& p) {
    p.model(square_shape(), matrix_pose(-20, -12, 200), true);
    p.model(textured_shape(), matrix_pose(-4, -6, 170), true);
    p.raster(draw_dots);
    p.model(dithered_shape(), matrix_pose(4, 2, 240), true);
    p.model(sprite_shape(), sprite_pose(-12, 8, 256, 16), true);
  });
  std::vector<GpuDrawRecord> draws = frame.recording.draws;
  ASSERT_EQ(draws.size(), 5u);
  scene_models_record(draws, 3).world_model = true;

  const ForcedTrace trace(diagnostics::kTraceGpu);
  const SceneModelsRun run = scene_models_run(device(), frame, draws);
  EXPECT_THAT(run.traced, HasSubstr("scene-inplace-raster: models=2\n"));
  EXPECT_THAT(run.traced, HasSubstr("scene-world-raster-merge: models=1\n"));
  EXPECT_THAT(run.traced, Not(HasSubstr("scene-motion-merge")));
  EXPECT_EQ(models_scene().impl().counters.models, 3u);
  EXPECT_EQ(models_scene().impl().counters.prepared_bsp, 0u);
  // The world model clears the surfaces it covers; the planes stay the replay's.
  EXPECT_EQ(testing::first_difference(frame.expected, run.picture), "")
      << testing::count_differences(frame.expected, run.picture) << " pixels differ";

  // Without the world mark the surfaces are the replay's too.
  const SceneModelsRun plain = scene_models_run(device(), frame, frame.recording.draws);
  EXPECT_THAT(plain.traced, Not(HasSubstr("scene-world-raster-merge")));
  EXPECT_EQ(testing::first_surface_difference(frame.expected_surfaces, plain.surfaces), "");
  EXPECT_EQ(testing::first_difference(frame.expected, plain.picture), "");
}

// A model with a previous pose is drawn on its own and merged with the motion its painter hands
// back; with the separate-motion switch no motion is asked for and nothing is counted.
TEST_F(GpuSceneModels, AModelWithAPreviousPoseIsMergedWithMotion) {
  const SceneReplayFrame frame = testing::record_and_replay(2, [](Painter& p) {
    p.raster(draw_glyphs);
    p.model(square_shape(), matrix_pose(-10, -8, 200), true);
  });
  std::vector<GpuDrawRecord> draws = frame.recording.draws;
  GpuModelDraw& moving = scene_models_record(draws, 1);
  moving.previous_pose = matrix_pose(-12, -8, 205);
  moving.motion_vectors = true;
  moving.identity = GpuModelIdentity{.slot = 4, .generation = 9, .model = 2};

  const ForcedTrace trace(diagnostics::kTraceGpu);
  const SceneModelsRun run = scene_models_run(device(), frame, draws);
  EXPECT_THAT(run.traced, HasSubstr("scene-motion-merge: models=1\n"));
  EXPECT_NE(models_scene().resident_output().motion, nullptr);
  EXPECT_EQ(testing::first_difference(frame.expected, run.picture), "")
      << testing::count_differences(frame.expected, run.picture) << " pixels differ";

  const ForcedTrace separate(kSceneSeparateModelMotion);
  const SceneModelsRun alone = scene_models_run(device(), frame, draws);
  EXPECT_THAT(alone.traced, Not(HasSubstr("scene-motion-merge")));
  EXPECT_EQ(testing::first_difference(frame.expected, alone.picture), "");
}

// Both painters keep an upload batch over the frame: the same shape drawn four times uploads its
// sources less often than with the duplicate-uploads switch, which copies every draw's streams.
TEST_F(GpuSceneModels, ModelUploadsAreSummedOverTheBatch) {
  const SceneReplayFrame frame = testing::record_and_replay(2, [](Painter& p) {
    for (int i = 0; i < 4; ++i) p.model(square_shape(), matrix_pose(-24 + 8 * i, -10, 220), true);
  });
  GpuScene& scene = models_scene();
  const SceneModelsRun batched = scene_models_run(device(), frame, frame.recording.draws);
  const GpuUploadInfo once = scene.model_upload_info();
  EXPECT_EQ(once.staging_bytes, scene.impl().painters[0].upload_info().staging_bytes +
                                    scene.impl().painters[1].upload_info().staging_bytes);
  EXPECT_EQ(testing::first_difference(frame.expected, batched.picture), "");

  const ForcedTrace duplicate(kSceneDuplicateModelUploads);
  const SceneModelsRun copied = scene_models_run(device(), frame, frame.recording.draws);
  const GpuUploadInfo every = scene.model_upload_info();
  EXPECT_EQ(testing::first_difference(frame.expected, copied.picture), "");
  EXPECT_GT(once.input_bytes, 0u);
  EXPECT_EQ(once.input_bytes, every.input_bytes);
  EXPECT_LT(once.uploaded_bytes, every.uploaded_bytes);
  EXPECT_GT(once.reused(), every.reused());
}

// With MSAA every model goes through the merge and the samples, drawn at sub-pixel precision:
// away from the edges the planes equal the plain replay, and the last step's colour is resident.
TEST_F(GpuSceneModels, WithMsaaAModelOverAnIndexedLayerKeepsThePictureAwayFromEdges) {
  const SceneReplayFrame frame = testing::record_and_replay(2, [](Painter& p) {
    p.indexed_layer(1, {.offset_x = 6, .offset_y = 4}, draw_glyphs);
    p.model(square_shape(), matrix_pose(-14, -12, 180), true);
    p.model(textured_shape(), matrix_pose(-2, -4, 200), true);
  });
  const std::vector<Rgba8> palette(256, Rgba8{40, 80, 120, 255});
  const GpuScene::MsaaSettings msaa{.samples = 4, .palette = palette};
  const SceneModelsRun run = scene_models_run(device(), frame, frame.recording.draws, &msaa);
  EXPECT_NE(models_scene().resident_output().msaa_colour, nullptr);

  const Framebuffer& expected = frame.expected;
  const uint32_t width = expected.width;
  const auto at = [&](uint32_t x, uint32_t y) { return expected.pixels[size_t{y} * width + x]; };
  size_t compared = 0;
  size_t differing = 0;
  std::string first;
  for (uint32_t y = 1; y + 1 < expected.height; ++y) {
    for (uint32_t x = 1; x + 1 < width; ++x) {
      bool inside = true;
      for (uint32_t ny = y - 1; ny <= y + 1; ++ny) {
        for (uint32_t nx = x - 1; nx <= x + 1; ++nx) inside = inside && at(nx, ny) == at(x, y);
      }
      if (!inside) continue;
      ++compared;
      const size_t i = size_t{y} * width + x;
      if (run.picture.pixels[i] == expected.pixels[i] &&
          run.picture.layer_tags[i] == expected.layer_tags[i]) {
        continue;
      }
      if (differing++ == 0) {
        first = std::to_string(x) + "," + std::to_string(y) + ": " +
                std::to_string(run.picture.pixels[i]) + " for " + std::to_string(at(x, y));
      }
    }
  }
  EXPECT_GT(compared, size_t{width} * expected.height / 2);
  EXPECT_EQ(differing, 0u) << "of " << compared << ", first at " << first;
  // The models did draw: the unmasked planes differ from the replay at most along edges.
  EXPECT_LT(testing::count_differences(expected, run.picture), size_t{width} * expected.height / 8);
}

// Ray-casting models expand their triangles into the scene's ray buffer (three vertices each:
// the square's quad and triangle give three); world models and sprites cast none.
TEST_F(GpuSceneModels, RayCastingModelsFillTheRayGeometry) {
  const SceneReplayFrame frame = testing::record_and_replay(2, [](Painter& p) {
    p.model(square_shape(), matrix_pose(-14, -12, 200), false);
    p.model(square_shape(), matrix_pose(4, -2, 230), false);
  });
  std::vector<GpuDrawRecord> draws = frame.recording.draws;
  scene_models_record(draws, 0).ray_caster = true;
  GpuScene& scene = models_scene();
  scene_models_run(device(), frame, draws);
  const GpuScene::RayGeometryOutput one = scene.ray_geometry_output();
  EXPECT_NE(one.buffer, nullptr);
  EXPECT_EQ(one.vertex_count, 9u);
  EXPECT_TRUE(one.complete);

  scene_models_record(draws, 1).ray_caster = true;
  scene_models_run(device(), frame, draws);
  EXPECT_EQ(scene.ray_geometry_output().vertex_count, 18u);

  scene_models_record(draws, 0).world_model = true;
  scene_models_record(draws, 1).world_model = true;
  scene_models_run(device(), frame, draws);
  const GpuScene::RayGeometryOutput none = scene.ray_geometry_output();
  EXPECT_EQ(none.buffer, nullptr);
  EXPECT_EQ(none.vertex_count, 0u);
  EXPECT_FALSE(none.complete);
}

}  // namespace
}  // namespace zorvane::render
