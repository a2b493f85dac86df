// A demo flight frame at render scale 4 (1,024 x 896), with its models, presented as a full
// side-by-side stereo pair (both eyes submitted the split way, each eye presented natively, the
// pair packed and shown) against the same frame presented mono on the native road. Needs SDL's
// GPU renderer in a real window: run the program under xvfb-run with ZORVANE_TEST_SOFTWARE_GPU=1
// for Mesa's software device. Each iteration waits for the device; window_ms is the window's own
// time per frame (submission and presentation calls).
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/window/window.h"
#include "tests/app/window/gpu/native/native_frame_kit.h"
#include "tests/support/demo_editions.h"

namespace {

using zorvane::app::NativeTestFrame;
using zorvane::app::Window;
using StereoClock = std::chrono::steady_clock;

struct StereoBench {
  StereoBench() {
    setenv("ZORVANE_TEST_FRAMES", "1", 0);
    setenv("ZORVANE_TEST_HIDDEN", "1", 0);
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    window =
        std::make_unique<Window>(zorvane::simulation::RendererMode::kGpu, nullptr, false,
                                 zorvane::render::RendererBackend::kAuto, nullptr, false, 0, 0);
    run = zorvane::app::demo_flight(demo);
    run->game.render_scale = zorvane::simulation::RenderScale::kScale4;
  }
  zorvane::testing::DemoEdition demo = zorvane::testing::demo_edition(false);
  std::unique_ptr<zorvane::testing::DemoGame> run;
  std::unique_ptr<Window> window;
};

StereoBench& stereo_bench() {
  static StereoBench instance;
  return instance;
}

// Times `frame` (true when presented), waiting for the device after each.
template <typename Frame>
void time_stereo_bench_frames(benchmark::State& state, Window& window, Frame frame) {
  if (!frame()) {
    state.SkipWithError("the frame was not presented");
    return;
  }
  window.finish_gpu_work();
  StereoClock::duration window_time{};
  for (auto _ : state) {
    const StereoClock::time_point start = StereoClock::now();
    if (!frame()) state.SkipWithError("the frame was not presented");
    window_time += StereoClock::now() - start;
    window.finish_gpu_work();
  }
  state.counters["window_ms"] =
      benchmark::Counter(std::chrono::duration<double, std::milli>(window_time).count(),
                         benchmark::Counter::kAvgIterations);
}

void BM_StereoPresentFullSideBySide(benchmark::State& state) {
  StereoBench& b = stereo_bench();
  if (!b.window->native_gpu_enabled()) {
    state.SkipWithError("no native GPU road (run under xvfb-run with ZORVANE_TEST_SOFTWARE_GPU=1)");
    return;
  }
  b.run->game.stereo_output = 2;
  NativeTestFrame native(b.demo, b.run->game, *b.window, false);
  // The background layers cannot be shifted per eye on the native road yet.
  native.effects.deferred_background = nullptr;
  const zorvane::app::SceneSubmission& s = native.road.sizes;
  const zorvane::app::PresentationSettings& settings = b.window->settings();
  time_stereo_bench_frames(state, *b.window, [&] {
    return b.window->submit_stereo_scene(*native.road.submitted, s.width, s.height,
                                         settings.stereo_separation, settings.stereo_convergence) &&
           b.window->present_stereo(*native.road.submitted, native.frames.resources.canvas,
                                    native.frames.composer.palette(), {}, native.effects,
                                    native.commands, s.layer_scale,
                                    native.frames.composer.host_ink_settings(), 2, {});
  });
}
BENCHMARK(BM_StereoPresentFullSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MonoNativePresentWithModels(benchmark::State& state) {
  StereoBench& b = stereo_bench();
  if (!b.window->native_gpu_enabled()) {
    state.SkipWithError("no native GPU road (run under xvfb-run with ZORVANE_TEST_SOFTWARE_GPU=1)");
    return;
  }
  b.run->game.stereo_output = 0;
  NativeTestFrame native(b.demo, b.run->game, *b.window, false);
  native.effects.deferred_background = nullptr;
  const zorvane::app::SceneSubmission& s = native.road.sizes;
  time_stereo_bench_frames(state, *b.window, [&] {
    return b.window->submit_scene(*native.road.submitted, s.width, s.height, 0, s.canvas_width,
                                  s.canvas_height, s.canvas_scale, s.layer_scale) &&
           native.present(*b.window);
  });
}
BENCHMARK(BM_MonoNativePresentWithModels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
