// The event pump runs inside SDL's renderer while a draw-time pipeline compiles: a resize and a
// hide of the window meanwhile must neither stop the pumping nor break the next frame. The delay
// applies to the first pipeline of a process, so the case runs in a process of its own.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "gpu_window_fixture.h"
#include "render/gpu/device/preparation.h"

namespace zorvane::app {
namespace {

using simulation::RendererMode;

// Pumps SDL events and, while the compile runs, resizes, hides and shows the window.
struct ResizingPump {
  render::PreparationEventPump record{&ResizingPump::pump, this, 0, 0};
  int calls = 0;

  static void pump(void* context) {
    auto* self = static_cast<ResizingPump*>(context);
    SDL_PumpEvents();
    ++self->calls;
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    if (windows != nullptr && count > 0) {
      if (self->calls == 10) SDL_SetWindowSize(windows[0], 900, 700);
      if (self->calls == 20) SDL_HideWindow(windows[0]);
      if (self->calls == 30) SDL_ShowWindow(windows[0]);
      if (self->calls == 40) SDL_SetWindowSize(windows[0], 640, 480);
    }
    SDL_free(windows);
  }
};

[[noreturn]] void run_delayed_compile() {
  setenv("ZORVANE_TEST_RENDERER_PIPELINE_DELAY_MS", "300", 1);
  ResizingPump pump;
  render::preparation_events = &pump.record;
  bool presented = false;
  {
    // The construction's first present needs the renderer's first pipeline: it waits 300 ms.
    Window window(RendererMode::kGpu, nullptr, false, render::RendererBackend::kAuto, nullptr,
                  false, 0, 0);
    GpuWindowTest::present_solid(window, 30, 60, 90);
    presented = window.last_present_succeeded() && window.renderer_mode() == RendererMode::kGpu;
  }
  render::preparation_events = nullptr;
  std::fprintf(stderr, "delayed-compile: jobs=%u pumps=%u presented=%d\n", pump.record.started,
               pump.record.pumps, presented ? 1 : 0);
  // The window changes happen at pumps 10 to 40; pumping past them shows it went on after the last
  // one. How many more a 300 ms compile allows depends on the machine's load, so no count above.
  std::exit(presented && pump.record.pumps > 40 ? 0 : 1);
}

TEST_F(GpuWindowTest, AResizeAndAHideDuringADelayedPipelineCompileKeepPumping) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_delayed_compile(), ::testing::ExitedWithCode(0),
              "delayed-compile: jobs=[0-9]+ pumps=[0-9]+ presented=1");
}

}  // namespace
}  // namespace zorvane::app
