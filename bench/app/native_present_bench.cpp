// A demo flight frame at render scale 4 (1,024 x 896) presented on the window's native GPU road
// against the software road's presentation of the same frame. Needs SDL's GPU renderer in a real
// window: run the program under xvfb-run with ZORVANE_TEST_SOFTWARE_GPU=1 for Mesa's software
// device. The frame's models are left out of both roads, so that the figures follow the layers
// and the chain rather than the model painters.
//
// BM_NativePresent: the scene submitted and presented natively, then the device waited for; the
// counters (bench/gpu/window_frame_timing.h) give the window's wall and main-thread CPU time per
// frame (submission and present_native) apart from the whole frame with the device's work, and
// the first frame, which makes every GPU object the road uses, apart from the steady ones. Run
// each benchmark in a process of its own (--benchmark_filter) for a first frame on a fresh device.
// BM_NativeFirstFrame: the first native frame of a new window, with the making of every pipeline
// the frame uses (ZORVANE_TRACE_GPU prints each pipeline's time).
// BM_SoftwarePresentOfTheFrame: the same frame composed on the CPU, through Window::present, on
// one and two row workers (the CPU column is the main thread's).
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "app/window/window.h"
#include "bench/gpu/window_frame_timing.h"
#include "tests/app/window/gpu/native/native_frame_kit.h"
#include "tests/support/demo_editions.h"

namespace {

using zorvane::app::NativeTestFrame;
using zorvane::app::SoftwareFrame;
using zorvane::app::Window;
using zorvane::bench::time_window_frames;

struct NativeBench {
  NativeBench() {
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

NativeBench& bench() {
  static NativeBench instance;
  return instance;
}

void BM_NativePresent(benchmark::State& state) {
  NativeBench& b = bench();
  if (!b.window->native_gpu_enabled()) {
    state.SkipWithError("no native GPU road (run under xvfb-run with ZORVANE_TEST_SOFTWARE_GPU=1)");
    return;
  }
  NativeTestFrame native(b.demo, b.run->game, *b.window, true);
  if (!native.frames.composer.scene_resident()) {
    state.SkipWithError("the scene was not drawn on the GPU");
    return;
  }
  const zorvane::app::SceneSubmission& s = native.road.sizes;
  time_window_frames(state, *b.window, [&] {
    b.window->submit_scene(*native.road.submitted, s.width, s.height, 0, s.canvas_width,
                           s.canvas_height, s.canvas_scale, s.layer_scale);
    return native.present(*b.window);
  });
}
BENCHMARK(BM_NativePresent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_NativeFirstFrame(benchmark::State& state) {
  NativeBench& b = bench();
  for (auto _ : state) {
    auto window =
        std::make_unique<Window>(zorvane::simulation::RendererMode::kGpu, nullptr, false,
                                 zorvane::render::RendererBackend::kAuto, nullptr, false, 0, 0);
    if (!window->native_gpu_enabled()) {
      state.SkipWithError(
          "no native GPU road (run under xvfb-run with ZORVANE_TEST_SOFTWARE_GPU=1)");
      return;
    }
    NativeTestFrame native(b.demo, b.run->game, *window, true);
    if (!native.present(*window)) state.SkipWithError("the frame was not presented");
    window->finish_gpu_work();
  }
}
BENCHMARK(BM_NativeFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_SoftwarePresentOfTheFrame(benchmark::State& state) {
  NativeBench& b = bench();
  b.window->row_workers().set_worker_count(static_cast<unsigned>(state.range(0)));
  SoftwareFrame software(b.demo, b.run->game, true);
  const auto present = [&] {
    b.window->present(software.frames.resources.canvas, software.frames.composer.palette(), {},
                      *software.frames.effects);
  };
  present();
  for (auto _ : state) present();
}
BENCHMARK(BM_SoftwarePresentOfTheFrame)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same frame at the same scale with its models, as a full side-by-side stereo pair (both eyes
// submitted the split way, each presented natively, the pair packed and shown), against the frame
// presented mono with its models.

// The frame with its models and background layers for STEREO_OUTPUT `output`.
std::unique_ptr<NativeTestFrame> frame_with_models(NativeBench& b, uint8_t output) {
  b.run->game.stereo_output = output;
  return std::make_unique<NativeTestFrame>(b.demo, b.run->game, *b.window, false);
}

void BM_StereoPresentFullSideBySide(benchmark::State& state) {
  NativeBench& b = bench();
  if (!b.window->native_gpu_enabled()) {
    state.SkipWithError("no native GPU road (run under xvfb-run with ZORVANE_TEST_SOFTWARE_GPU=1)");
    return;
  }
  const std::unique_ptr<NativeTestFrame> native = frame_with_models(b, 2);
  const zorvane::app::SceneSubmission& s = native->road.sizes;
  const zorvane::app::PresentationSettings& settings = b.window->settings();
  time_window_frames(state, *b.window, [&] {
    return b.window->submit_stereo_scene(*native->road.submitted, s.width, s.height,
                                         settings.stereo_separation, settings.stereo_convergence) &&
           b.window->present_stereo(*native->road.submitted, native->frames.resources.canvas,
                                    native->frames.composer.palette(), {}, native->effects,
                                    native->commands, s.layer_scale,
                                    native->frames.composer.host_ink_settings(), 2, {});
  });
}
BENCHMARK(BM_StereoPresentFullSideBySide)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_MonoNativePresentWithModels(benchmark::State& state) {
  NativeBench& b = bench();
  if (!b.window->native_gpu_enabled()) {
    state.SkipWithError("no native GPU road (run under xvfb-run with ZORVANE_TEST_SOFTWARE_GPU=1)");
    return;
  }
  const std::unique_ptr<NativeTestFrame> native = frame_with_models(b, 0);
  const zorvane::app::SceneSubmission& s = native->road.sizes;
  time_window_frames(state, *b.window, [&] {
    return b.window->submit_scene(*native->road.submitted, s.width, s.height, 0, s.canvas_width,
                                  s.canvas_height, s.canvas_scale, s.layer_scale) &&
           native->present(*b.window);
  });
}
BENCHMARK(BM_MonoNativePresentWithModels)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
