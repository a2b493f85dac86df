// The window's ray passes behind the scenery stage's requests, on a software window: every pass
// is declined, so a recorded flight frame on the GPU renderer keeps its shadows as a CPU mask.
#include "app/driver/loop/window_ray_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "app/driver/scenery/scenery_stage.h"
#include "tests/app/driver/frame/recorded_frame_kit.h"
#include "tests/app/driver/loop/loop_window.h"
#include "tests/app/driver/scenery/scenery_frames_kit.h"
#include "tests/support/demo_game.h"
#include "tests/support/demo_scenery.h"

namespace zorvane::app {
namespace {

class WindowRayWindowTest : public LoopWindowTest {
 protected:
  WindowRayWindowTest()
      : demo_(testing::demo_with_backgrounds(), testing::DemoSoundPorts::kConsoleEcho) {
    low_ray_traced_flight(demo_);
  }

  testing::DemoGame demo_;
};

TEST_F(WindowRayWindowTest, TheSoftwareWindowOffersNoBackEnd) {
  WindowRayWindow rays(*window_);
  window_->settings().stereo_separation = 24.0;
  EXPECT_FALSE(rays.native_gpu_enabled());
  EXPECT_FALSE(rays.metal_hardware_ray_tracing_available());
  EXPECT_FALSE(rays.dxr_available());
  EXPECT_EQ(rays.resident_caster_count(), 0u);
  EXPECT_EQ(rays.stereo_separation(), 24.0F);
  std::vector<uint8_t> mask;
  for (const RaySlot slot : {RaySlot::kLeft, RaySlot::kRight, RaySlot::kMono}) {
    EXPECT_FALSE(rays.shadow_owner(slot)) << static_cast<int>(slot);
    EXPECT_FALSE(rays.read_back_shadows(slot, mask)) << static_cast<int>(slot);
  }
  const std::array<render::Rgba8, 256> palette{};
  for (const bool native : {false, true}) {
    rays.set_native_frame(native);
    EXPECT_FALSE(rays.submit_reflections({.width = 64, .height = 48}, palette, 2,
                                         static_cast<render::Effect>(0), nullptr, std::nullopt,
                                         nullptr, 2))
        << native;
  }
}

// Whether or not the frame would be presented natively, the window leaves no mask on the GPU and
// the request falls back to the CPU's, which the presentation receives.
TEST_F(WindowRayWindowTest, ARecordedFrameKeepsItsCpuMask) {
  for (const bool native : {false, true}) {
    SCOPED_TRACE(native);
    SceneryDiagnostics portable;
    portable.force_portable_shadows = true;
    WindowRayWindow rays(*window_);
    FakeGpuRoad refusing = refusing_road();
    SceneryFrames recorded(testing::demo_with_backgrounds(), portable);
    recorded.stage.attach_ray_window(&rays);
    recorded.draw(demo_.game, refusing);
    ASSERT_TRUE(recorded.stage.shadows_wait_for_scene());
    rays.set_native_frame(native);
    ASSERT_TRUE(recorded.stage.select_shadow_pass(recorded.resources, native, false));

    const ShadowFrame& shadows = recorded.stage.shadows();
    EXPECT_TRUE(shadows.status().starts_with("CPU shadows: ")) << shadows.status();
    EXPECT_FALSE(shadows.gpu_mask());
    ASSERT_TRUE(shadows.has_mask());
    EXPECT_TRUE(std::any_of(shadows.mask().begin(), shadows.mask().end(),
                            [](uint8_t texel) { return texel != 0; }));
    recorded.stage.present_into(*recorded.effects);
    EXPECT_EQ(recorded.effects->shadow_mask, &shadows.mask());
    EXPECT_FALSE(recorded.effects->shadow_owner);
  }
}

}  // namespace
}  // namespace zorvane::app
