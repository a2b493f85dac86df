// The GPU rasteriser and background pass on the benchmark program's device against their CPU
// references: the command list of the demo's flight frame recorded at render scale 4 (uploaded,
// drawn and downloaded on each iteration) against replay_raster_commands, and layer 2 at
// 1024 x 896 (drawn and waited for) against BackgroundRenderer::draw_bg2 on the calling thread.
// Run pinned (taskset) and say how many cores and what load.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench/gpu/bench_gpu_device.h"
#include "render/gpu/device/command_buffer.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/geometry/gpu_background.h"
#include "render/gpu/geometry/gpu_raster.h"
#include "render/layers/background_renderer.h"
#include "render/software/raster_replay.h"
#include "tests/render/gpu/geometry/demo_frames.h"
#include "tests/render/layers/layer2_kit.h"

namespace {

using zorvane::render::Framebuffer;
using zorvane::render::RasterCommands;
using zorvane::render::SurfaceBuffer;

using zorvane::bench::bench_gpu_device;

const RasterCommands& flight_frame() {
  static const zorvane::render::testing::DemoFrameCapture frame =
      zorvane::render::testing::capture_demo_frame(zorvane::render::testing::DemoScreen::kFlight, 4,
                                                   false);
  return frame.commands;
}

Framebuffer frame_for(const RasterCommands& list) {
  Framebuffer target(list.width / 4, list.height / 4, 4);
  target.enable_layer_tags(true);
  return target;
}

void BM_GpuRasterDemoFlightFrame(benchmark::State& state) {
  const RasterCommands& list = flight_frame();
  zorvane::render::GpuRaster raster;
  // Bind the raster to the program's device: `render` uses the device it is bound to.
  if (!raster.render_resident(bench_gpu_device(), RasterCommands(1, 1), false, false) ||
      !raster.wait_for_completion()) {
    throw std::runtime_error(raster.status());
  }
  Framebuffer target = frame_for(list);
  SurfaceBuffer surfaces;
  surfaces.resize(list.width, list.height);
  // A first draw outside the timing: the device compiles a shader at its first dispatch.
  if (!raster.render(list, target, &surfaces)) throw std::runtime_error(raster.status());
  for (auto _ : state) {
    if (!raster.render(list, target, &surfaces)) throw std::runtime_error(raster.status());
    benchmark::DoNotOptimize(target.pixels.data());
  }
  state.counters["commands"] = static_cast<double>(list.commands.size());
  state.counters["texel_bytes"] = static_cast<double>(list.texels.size());
}

void BM_ReplayDemoFlightFrame(benchmark::State& state) {
  const RasterCommands& list = flight_frame();
  Framebuffer target = frame_for(list);
  SurfaceBuffer surfaces;
  surfaces.resize(list.width, list.height);
  for (auto _ : state) {
    zorvane::render::replay_raster_commands(list, target, &surfaces, true);
    benchmark::DoNotOptimize(target.pixels.data());
  }
  state.counters["commands"] = static_cast<double>(list.commands.size());
}

// Layer 2 of a mode-2 floor (column offsets on a full-width frame) at scale 4.
zorvane::simulation::TaviPpuState floor_layer() {
  zorvane::simulation::TaviPpuState s = zorvane::testing::layer2_state();
  zorvane::testing::set_column_entries(
      s, [](uint32_t j) { return static_cast<uint16_t>(0x4000 | (90 + 3 * j)); });
  return s;
}

const zorvane::render::GpuBackgroundSettings kFloorDraw{
    .mode = 2, .origin_x = 0, .full_width = true, .scroll_x = 40, .wrap_horizontally = true};

void BM_GpuLayer2(benchmark::State& state) {
  const zorvane::simulation::TaviPpuState s = floor_layer();
  zorvane::render::GpuBackground background;
  SDL_GPUDevice* device = bench_gpu_device();
  const auto draw = [&] {
    zorvane::render::OwnedCommandBuffer commands(device);
    const zorvane::render::GpuRasterOutput output =
        background.enqueue(device, commands.get(), s, 1024, 896, 4, kFloorDraw);
    if (output.pixels == nullptr) throw std::runtime_error(background.status());
    SDL_GPUFence* fence = commands.submit_with_fence();
    SDL_WaitForGPUFences(device, true, &fence, 1);
    SDL_ReleaseGPUFence(device, fence);
  };
  draw();  // pipeline creation and the first dispatch's compilation, outside the timing
  for (auto _ : state) draw();
}

void BM_SoftwareLayer2(benchmark::State& state) {
  const zorvane::simulation::TaviPpuState s = floor_layer();
  zorvane::render::BackgroundRenderer background;
  Framebuffer target(256, 224, 4);
  for (auto _ : state) {
    background.draw_bg2(s, kFloorDraw.scroll_x, 0, target, zorvane::render::TilePriorityPass::kBoth,
                        0, true, true, false, 0, {}, false, false, 0, false, false, {0, 0});
    benchmark::DoNotOptimize(target.pixels.data());
  }
}

BENCHMARK(BM_GpuRasterDemoFlightFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayDemoFlightFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpuLayer2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftwareLayer2)->Unit(benchmark::kMillisecond);

}  // namespace
