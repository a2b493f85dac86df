// The window's own choices on SDL's GPU renderer: TAA or FSR1 on the native road, and the SR
// display platform's refusal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "diagnostics/trace.h"
#include "gpu_window_fixture.h"

namespace zorvane::app {
namespace {

TEST_F(GpuWindowTest, TaaIsEnabledOnTheNativeRoadUnlessFsr1TakesItsPlace) {
  environment_.unset("ZORVANE_TEST_TAA");
  auto w = window(simulation::RendererMode::kGpu);
  ASSERT_TRUE(w->native_gpu_enabled());
  PresentationSettings& s = w->settings();
  struct Case {
    uint8_t type, quality, fsr1;
    bool enabled;
  };
  const Case cases[] = {
      {4, 2, 0, true}, {4, 0, 0, false}, {6, 2, 0, false}, {4, 2, 3, false}, {4, 2, 9, false},
  };
  for (const Case& c : cases) {
    s.anti_aliasing_type = c.type;
    s.anti_aliasing_quality = c.quality;
    s.fsr1_mode = c.fsr1;
    EXPECT_EQ(w->taa_enabled(), c.enabled)
        << int{c.type} << "/" << int{c.quality} << " fsr1 " << int{c.fsr1};
  }
  // The test switch asks for TAA whatever the type, but FSR1 still wins.
  environment_.set("ZORVANE_TEST_TAA", "1");
  s.anti_aliasing_type = 0;
  s.anti_aliasing_quality = 0;
  s.fsr1_mode = 0;
  EXPECT_TRUE(w->taa_enabled());
  s.fsr1_mode = 1;
  EXPECT_FALSE(w->taa_enabled());
}

TEST_F(GpuWindowTest, TheSrPlatformNeedsDirect3d12) {
  auto w = window(simulation::RendererMode::kGpu);
  ASSERT_TRUE(w->gpu_renderer());
  diagnostics::ScopedCapture capture;
  EXPECT_FALSE(w->sr_platform_ready());
  EXPECT_FALSE(w->sr_platform_ready());
  EXPECT_THAT(capture.lines(),
              ::testing::ElementsAre("SR Platform unavailable: D3D12 is required; selected "
                                     "backend/environment override is not D3D12"));
}

}  // namespace
}  // namespace zorvane::app
