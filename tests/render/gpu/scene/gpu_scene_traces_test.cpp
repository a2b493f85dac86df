// The GPU scene's MSAA colour and timestamps on the software Vulkan device: retained samples
// leave the resident output without MSAA colour until the palette-only re-resolve gives it one
// (scene_msaa_palette_test holds the resolved colours to the palette);
// 300 traced records time the first 256 and count 44 as oversized; the scene's own timestamps
// say why they are unavailable on Vulkan.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/gpu/scene/gpu_scene.h"
#include "render/gpu/scene/scene_batch.h"
#include "render/gpu/scene/scene_impl.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using ::testing::HasSubstr;
using zorvane::testing::GpuDeviceTest;

constexpr uint32_t kTraceWidth = 32;
constexpr uint32_t kTraceHeight = 16;

using GpuSceneTraces = GpuDeviceTest;

TEST_F(GpuSceneTraces, RetainedSamplesGetTheirColourFromThePaletteResolve) {
  GpuScene scene;
  const std::vector<Rgba8> black(256, Rgba8{0, 0, 0, 255});
  const GpuScene::MsaaSettings retained{.samples = 4, .palette = black, .retain_samples = true};
  ASSERT_TRUE(
      scene.render_resident(device(), kTraceWidth, kTraceHeight, {}, {0, 0}, &retained, nullptr))
      << scene.status();
  ASSERT_NE(scene.msaa_output(), nullptr);
  EXPECT_EQ(scene.resident_output().msaa_colour, nullptr);

  std::vector<Rgba8> palette(16, Rgba8{200, 100, 50, 255});
  palette[0] = {10, 20, 30, 255};
  ASSERT_TRUE(scene.resolve_msaa_palette(palette)) << scene.status();
  EXPECT_EQ(scene.status(), "Retained MSAA palette resolved without geometry replay");
  EXPECT_EQ(scene.resident_output().msaa_colour, scene.msaa_output());
  // Again with another palette: the retained samples stay for every later palette.
  palette[0] = {90, 80, 70, 255};
  ASSERT_TRUE(scene.resolve_msaa_palette(palette)) << scene.status();
  EXPECT_EQ(scene.resident_output().msaa_colour, scene.msaa_output());
  ASSERT_TRUE(scene.wait_for_completion());

  // Without retained samples the resident output carries the MSAA colour itself.
  const GpuScene::MsaaSettings resolved_now{.samples = 4, .palette = black};
  ASSERT_TRUE(scene.render_resident(device(), kTraceWidth, kTraceHeight, {}, {0, 0}, &resolved_now,
                                    nullptr))
      << scene.status();
  EXPECT_NE(scene.msaa_output(), nullptr);
  EXPECT_EQ(scene.resident_output().msaa_colour, scene.msaa_output());
  scene.release_device();
  EXPECT_FALSE(scene.resolve_msaa_palette(palette));
  EXPECT_EQ(scene.status(), "No resident MSAA scene to resolve");
}

TEST_F(GpuSceneTraces, ThreeHundredTracedRecordsTimeTheFirst256) {
  setenv("ZORVANE_TRACE_SCENE_GPU_DRAWS", "1", 1);
  kSceneGpuDrawTrace.force(true);
  const std::vector<GpuDrawRecord> draws(300, GpuDustDraw{});  // nothing to draw, still timed
  GpuScene scene;
  ASSERT_TRUE(
      scene.render_resident(device(), kTraceWidth, kTraceHeight, draws, {0, 0}, nullptr, nullptr))
      << scene.status();
  EXPECT_EQ(scene.impl().draw_timestamps.owners(), 256u);
  EXPECT_EQ(scene.impl().draw_timestamps.oversized(), 44u);
  ::testing::internal::CaptureStderr();
  scene.release_device();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  kSceneGpuDrawTrace.reset();
  unsetenv("ZORVANE_TRACE_SCENE_GPU_DRAWS");
  EXPECT_THAT(printed, HasSubstr("scene-draw-profile: batches=1 owners=256 oversized=44\n"));
  EXPECT_THAT(printed, HasSubstr("scene-draw-gpu-timestamps: samples=0 dropped=1 "));
}

TEST_F(GpuSceneTraces, SceneTimestampsOnVulkanOnlyCountDrops) {
  setenv("ZORVANE_TRACE_SCENE_GPU_TIMESTAMPS", "1", 1);
  GpuScene scene;  // the recorder reads its switch when the scene is made
  unsetenv("ZORVANE_TRACE_SCENE_GPU_TIMESTAMPS");
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(
        scene.render_resident(device(), kTraceWidth, kTraceHeight, {}, {0, 0}, nullptr, nullptr))
        << scene.status();
  }
  ::testing::internal::CaptureStderr();
  scene.release_device();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, std::string("scene-gpu-timestamps: samples=0 dropped=2 cancelled=0 errors=0 "
                                 "period-ns=0 valid-bits=64 boundary=bottom-bottom backend=") +
                         SDL_GetGPUDeviceDriver(device()) +
                         " unavailable=Timestamp backend unavailable\n");
}

}  // namespace
}  // namespace zorvane::render
