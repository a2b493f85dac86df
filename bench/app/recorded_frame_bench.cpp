// A flight frame of the demo's first level (dust, models, the meters) prepared, assembled and
// composed at render scale 4 on the GPU renderer: drawn on the software road (the window's GPU
// road off), recorded for a GPU road that takes the scene (the recording's own cost), and
// recorded for one that refuses it (the recording replayed on the CPU). The replay of the
// frame's recording on its own is timed apart. The game stands still, so every iteration draws
// the same tick's frame.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "tests/app/driver/frame/recorded_frame_kit.h"
#include "tests/support/demo_game.h"

namespace {

using zorvane::app::DemoFrames;
using zorvane::app::FakeGpuRoad;
using zorvane::simulation::GameFlowState;

constexpr uint8_t kLevelOne = 11;  // LEVEL1_1 in the level select
constexpr uint32_t kScale = 4;

// The first level in flight with its space dust asked for, on the GPU renderer at scale 4.
struct BenchFlight {
  BenchFlight()
      : demo(zorvane::testing::demo_edition(false)),
        run(demo, zorvane::testing::DemoSoundPorts::kConsoleEcho) {
    run.launch_level(kLevelOne, 100);
    for (int i = 0; i < 60; ++i) run.tick(0);
    run.set_byte("DOTSFLAG", 0x80);
    run.tick(0);
    if (run.game.flow_state != GameFlowState::kLevel) throw std::runtime_error("no flight");
    run.game.renderer_mode = zorvane::simulation::RendererMode::kGpu;
    run.game.render_scale = static_cast<zorvane::simulation::RenderScale>(kScale - 1);
  }
  zorvane::testing::DemoEdition demo;
  zorvane::testing::DemoGame run;
};

// 0: the software road; 1: recorded, the scene taken by the GPU road; 2: recorded and refused,
// then replayed.
void BM_FlightFrameAtScale4(benchmark::State& state) {
  BenchFlight flight;
  const int64_t road_kind = state.range(0);
  FakeGpuRoad road(road_kind != 0, road_kind == 1);
  DemoFrames frames(flight.demo, false);
  zorvane::app::FrameRequest request{.tick = 1, .canvas_width = 256};
  for (auto _ : state) {
    if (!frames.draw(flight.run.game, request, road)) throw std::runtime_error("frame lost");
    benchmark::DoNotOptimize(frames.resources.canvas.pixels.data());
    ++request.frame_number;
  }
  if (frames.resources.canvas.scale != kScale) throw std::runtime_error("not at scale 4");
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["records"] = static_cast<double>(frames.resources.recordings.scene().draws.size());
}

void BM_ReplayRecordedFlightFrameAtScale4(benchmark::State& state) {
  BenchFlight flight;
  FakeGpuRoad road(true, true);
  DemoFrames frames(flight.demo, false);
  if (!frames.draw(flight.run.game, {.tick = 1, .canvas_width = 256}, road)) {
    throw std::runtime_error("frame lost");
  }
  const zorvane::render::GpuSceneRecording& recording = frames.resources.recordings.scene();
  zorvane::render::Framebuffer& target = frames.resources.scene_layer;
  // The surface planes take part only where the frame drew them, as in composition.
  zorvane::render::SurfaceBuffer* surfaces =
      frames.preparation.values().surfaces_on ? &frames.resources.surfaces : nullptr;
  for (auto _ : state) {
    recording.replay(target, surfaces);
    benchmark::DoNotOptimize(target.pixels.data());
  }
  state.counters["records"] = static_cast<double>(recording.draws.size());
}

BENCHMARK(BM_FlightFrameAtScale4)
    ->ArgName("road")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplayRecordedFlightFrameAtScale4)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
