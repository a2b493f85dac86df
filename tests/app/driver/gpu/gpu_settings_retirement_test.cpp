// Retiring a GPU configuration on SDL's GPU renderer: the renderer's work is flushed and its
// device waited for, and a failure to do so (injected here) is one warning while the window goes
// on presenting.
#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/driver/loop/gpu_configuration.h"
#include "diagnostics/trace.h"
#include "tests/app/window/gpu/gpu_window_fixture.h"
#include "tests/support/forced_trace.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;

TEST_F(GpuWindowTest, RetirementWaitsForTheDeviceAndAFailureOnlyWarns) {
  const auto w = window(simulation::RendererMode::kGpu);
  ASSERT_TRUE(w->gpu_renderer());
  present_solid(*w, 10, 20, 30);
  testing::ForcedTrace trace(diagnostics::kTraceGpu);
  diagnostics::ScopedCapture capture;
  GpuConfigurationMark mark;
  const auto finish = [&w] { return w->finish_gpu_work(); };
  EXPECT_FALSE(retire_gpu_configuration(mark, 1, finish));
  EXPECT_TRUE(retire_gpu_configuration(mark, 2, finish));
  // The device did its work, but the call reports a failure, as a lost device would.
  const auto failing = [&w] {
    w->finish_gpu_work();
    return SDL_SetError("injected retirement failure");
  };
  EXPECT_NO_THROW(retire_gpu_configuration(mark, 3, failing));
  EXPECT_NO_THROW(retire_gpu_configuration(mark, 4, failing));
  present_solid(*w, 30, 20, 10);
  EXPECT_TRUE(w->last_present_succeeded());
  EXPECT_THAT(capture.lines(),
              ElementsAre("gpu-settings: retired previous configuration",
                          "warning: GPU settings retirement: injected retirement failure"));
}

}  // namespace
}  // namespace zorvane::app
