// One flight frame of the demo through the application driver's frame stages (preparation,
// scene assembly, composition) at render scales 1 and 4:
// - BM_DriverFlightFrameSoftware: the software road, composition only (the window's software
//   presentation is timed by bench/app);
// - BM_DriverFlightFrameGpuReadBack: the GPU renderer with the GPU geometry off, where the scene
//   layer's raster commands go to the run's GPU rasteriser on the benchmark program's device and
//   are read back;
// - BM_DriverFlightFrameSoftwareRoad and BM_DriverFlightFrameNativeRoad: the whole frame on a real
//   window, presented through Window::present or, on the GPU renderer, with the scene submitted
//   to the window and presented by Window::present_native, the device waited for each frame
//   (the counters of window_frame_timing.h: the main thread's part, the first frame apart).
//   These need SDL's GPU renderer in a window: run under xvfb-run with
//   ZORVANE_TEST_SOFTWARE_GPU=1 for Mesa's software device, each in a process of its own
//   (--benchmark_filter) for a first frame on a fresh device.
// Run pinned (taskset) and say how many cores and what load.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/scene_assembly.h"
#include "app/driver/frame/scene_raster.h"
#include "app/driver/loop/window_scene_road.h"
#include "app/window/window.h"
#include "bench/gpu/bench_gpu_device.h"
#include "bench/gpu/window_frame_timing.h"
#include "render/gpu/geometry/gpu_raster.h"
#include "tests/app/driver/frame/scene_steps.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace zorvane::bench {
namespace {

constexpr uint8_t kDriverFrameLevel = 11;  // LEVEL1_1 in the level select

// The run's rasteriser, bound to the program's device.
class BenchRasteriser final : public app::SceneRasteriser {
 public:
  BenchRasteriser() {
    if (!raster_.render_resident(bench_gpu_device(), render::RasterCommands(1, 1), false, false) ||
        !raster_.wait_for_completion()) {
      throw std::runtime_error(raster_.status());
    }
  }
  bool render(const render::RasterCommands& commands, render::Framebuffer& target,
              render::SurfaceBuffer* surfaces) override {
    return raster_.render(commands, target, surfaces);
  }
  std::string status() const override { return raster_.status(); }

 private:
  render::GpuRaster raster_;
};

// A native road that keeps nothing: every raster command list goes to the rasteriser.
class ReadBackRoad final : public app::GpuSceneRoad {
 public:
  bool native_gpu_enabled() const override { return true; }
  bool submit_scene(const render::GpuSceneRecording&, const app::SceneSubmission&) override {
    return false;
  }
};

struct DriverFrame {
  testing::DemoEdition demo = testing::demo_edition(false);
  testing::DemoGame run{demo, testing::DemoSoundPorts::kConsoleEcho, "BOOT"};
  app::PresentationSymbols symbols = app::bind_presentation_symbols(demo.symbols, false, false);
  app::FrameResources resources{demo.rom, demo.symbols, 1};
  app::FramePreparation preparation{resources, symbols};
  app::SceneAssembly scene{resources, symbols};
  app::FrameComposer composer{resources, symbols};
  render::EnvironmentEffects environment;
  std::unique_ptr<app::PresentationEffects> effects = std::make_unique<app::PresentationEffects>();

  DriverFrame() {
    run.launch_level(kDriverFrameLevel, 100);
    if (run.game.flow_state != simulation::GameFlowState::kLevel) {
      throw std::runtime_error("the demo's first level did not start");
    }
    for (int i = 0; i < 60; ++i) run.tick(0);
  }

  void draw(const app::FrameRequest& request, app::GpuSceneRoad* road,
            app::SceneRasteriser* rasteriser) {
    preparation.prepare(run.game, request);
    app::assemble_scene(scene, run.game, preparation, request);
    app::CompositionRequest composition;
    composition.gpu_road = road;
    composition.rasteriser = rasteriser;
    composer.compose(run.game, preparation.values(), preparation.ticks(), composition, environment,
                     *effects);
  }
};

void run_driver_frame(benchmark::State& state, bool gpu) {
  DriverFrame frame;
  simulation::GameSimulation& game = frame.run.game;
  game.renderer_mode = gpu ? simulation::RendererMode::kGpu : simulation::RendererMode::kSoftware;
  game.gpu_renderer = 1;  // GPU FAST: every render scale is taken as chosen
  game.render_scale =
      state.range(0) == 4 ? simulation::RenderScale::kScale4 : simulation::RenderScale::kScale1;
  ReadBackRoad road;
  std::unique_ptr<BenchRasteriser> rasteriser;
  if (gpu) rasteriser = std::make_unique<BenchRasteriser>();
  app::FrameRequest request{
      .tick = 1, .native_gpu_enabled = gpu, .gpu_switches = {.disable_geometry = true}};
  // A first frame outside the timing: buffers grow and the device compiles its shaders.
  frame.draw(request, gpu ? &road : nullptr, rasteriser.get());
  if (gpu && frame.resources.recordings.raster_failed()) {
    throw std::runtime_error(rasteriser->status());
  }
  for (auto _ : state) {
    ++request.frame_number;
    frame.draw(request, gpu ? &road : nullptr, rasteriser.get());
    benchmark::DoNotOptimize(frame.resources.canvas.pixels.data());
  }
  state.counters["scale"] = static_cast<double>(frame.resources.scene_layer.scale);
}

void BM_DriverFlightFrameSoftware(benchmark::State& state) {
  run_driver_frame(state, false);
}
void BM_DriverFlightFrameGpuReadBack(benchmark::State& state) {
  run_driver_frame(state, true);
}

BENCHMARK(BM_DriverFlightFrameSoftware)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverFlightFrameGpuReadBack)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// A hidden window on the renderer, made once per renderer for the program.
app::Window& bench_window(simulation::RendererMode mode) {
  static std::unique_ptr<app::Window> windows[2];
  std::unique_ptr<app::Window>& window = windows[mode == simulation::RendererMode::kGpu ? 1 : 0];
  if (!window) {
    setenv("ZORVANE_TEST_FRAMES", "1", 0);
    setenv("ZORVANE_TEST_HIDDEN", "1", 0);
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    window = std::make_unique<app::Window>(mode, nullptr, false, render::RendererBackend::kAuto,
                                           nullptr, false, 0, 0);
  }
  return *window;
}

// The frame on the window, as the frame loop presents it.
void run_presented_frame(benchmark::State& state, bool gpu) {
  app::Window& window =
      bench_window(gpu ? simulation::RendererMode::kGpu : simulation::RendererMode::kSoftware);
  if (gpu && !window.native_gpu_enabled()) {
    state.SkipWithError("no native GPU road (run under xvfb-run with ZORVANE_TEST_SOFTWARE_GPU=1)");
    return;
  }
  DriverFrame frame;
  simulation::GameSimulation& game = frame.run.game;
  game.renderer_mode = gpu ? simulation::RendererMode::kGpu : simulation::RendererMode::kSoftware;
  game.gpu_renderer = 1;
  game.render_scale =
      state.range(0) == 4 ? simulation::RenderScale::kScale4 : simulation::RenderScale::kScale1;
  app::WindowSceneRoad road(window);
  app::FrameRequest request{.tick = 1, .native_gpu_enabled = gpu};
  const auto present = [&] {
    frame.draw(request, gpu ? &road : nullptr, nullptr);
    app::PresentationEffects& effects = *frame.effects;
    if (!frame.composer.scene_resident()) {
      window.present(frame.resources.canvas, frame.composer.palette(),
                     frame.preparation.values().circle, effects);
      return !gpu;
    }
    return road.present_native({.canvas = &frame.resources.canvas,
                                .palette = frame.composer.palette(),
                                .circle = &frame.preparation.values().circle,
                                .effects = &effects,
                                .commands = &frame.resources.recordings.scene_raster(),
                                .layer_scale = frame.resources.scene_layer.scale,
                                .host_ink = &frame.composer.host_ink_settings()});
  };
  // The first frame grows the buffers and, on the GPU road, makes the pipelines: the runner
  // reports it apart.
  time_window_frames(state, window, [&] {
    ++request.frame_number;
    return present();
  });
  state.counters["scale"] = static_cast<double>(frame.resources.scene_layer.scale);
}

void BM_DriverFlightFrameSoftwareRoad(benchmark::State& state) {
  run_presented_frame(state, false);
}
void BM_DriverFlightFrameNativeRoad(benchmark::State& state) {
  run_presented_frame(state, true);
}

BENCHMARK(BM_DriverFlightFrameSoftwareRoad)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DriverFlightFrameNativeRoad)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
}  // namespace zorvane::bench
