// The window's shadow and reflection submissions on SDL's GPU renderer: they reach the
// renderer's device on the native road, follow the motion-blur option, and answer false without
// it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "diagnostics/trace.h"
#include "gpu_window_fixture.h"
#include "render/shadows/scene.h"

namespace zorvane::app {
namespace {

using render::shadows::Camera;
using render::shadows::ReceiverPlane;
using render::shadows::Scene;

TEST_F(GpuWindowTest, ShadowsAndReflectionsAreSubmittedOnTheNativeRoadOnly) {
  Scene roof;
  roof.add({{0, 5, 20}, {100, 5, 20}, {100, 5, 50}});
  roof.add({{0, 5, 20}, {100, 5, 50}, {0, 5, 50}});
  roof.build();
  const Camera camera{8, 8, 4, 4, 4, 0, 0, 0};
  const ReceiverPlane ground{{0, 10, 0}, {0, -1, 0}};
  const std::vector<render::Rgba8> palette(256);

  auto w = window(simulation::RendererMode::kGpu);
  ASSERT_TRUE(w->native_gpu_enabled());
  diagnostics::kTraceGpu.force(true);
  diagnostics::ScopedCapture capture;
  EXPECT_TRUE(w->submit_shadows(roof, camera, {0, -1, 0}, ground, false, false));
  w->settings().motion_blur_strength = 2;
  EXPECT_TRUE(w->submit_stereo_shadows(1, roof, camera, {0, -1, 0}, ground, false, false));
  // No scene has been submitted, so there is no ray geometry to reflect.
  EXPECT_FALSE(w->submit_reflections(camera, palette, 2, render::Effect::kMirror, nullptr, ground,
                                     nullptr, 1));
  EXPECT_FALSE(w->shadow_gpu_geometry());
  EXPECT_THAT([&] { static_cast<void>(w->stereo_shadow_gpu_geometry(2)); },
              ::testing::ThrowsMessage<std::out_of_range>(::testing::StrEq("array::at")));

  w->recreate_renderer(simulation::RendererMode::kSoftware);
  EXPECT_FALSE(w->submit_shadows(roof, camera, {0, -1, 0}, ground, false, false));
  diagnostics::kTraceGpu.reset();
  EXPECT_THAT(
      capture.lines(),
      ::testing::Contains("motion-ground-shadow: ready=1 hardware=0 resident_geometry=0 eye=1"));
}

}  // namespace
}  // namespace zorvane::app
