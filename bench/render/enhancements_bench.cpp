// The depth, scene and global enhancements and the CPU motion blur on a frame at render scale 4
// (1024 x 896 pixels), on 1 and 2 row workers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "render/enhance/depth_enhancements.h"
#include "render/enhance/global_enhancements.h"
#include "render/enhance/scene_enhancements.h"
#include "render/motion/motion_blur.h"

namespace {

using namespace zorvane::render;

// Both sizes are the 256 x 224 logical picture times the render scale of 4. BenchFrame indexes the
// frame's pixels and tags with kWidth as the row stride, so a change here must go with the frame's
// constructor arguments.
constexpr uint32_t kWidth = 1024;
constexpr uint32_t kHeight = 896;

// A picture of world pixels with a model band in the middle carrying surfaces, and a HUD strip.
struct BenchFrame {
  Framebuffer frame{256, 224, 4};
  std::vector<uint8_t> rgba;
  SurfaceBuffer surfaces;

  BenchFrame() {
    frame.enable_layer_tags(true);
    surfaces.resize(kWidth, kHeight);
    rgba.resize(size_t{kWidth} * kHeight * 4);
    // A fixed seed gives each benchmark, and each run, the same picture.
    std::mt19937 random(8);
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const size_t k = size_t{y} * kWidth + x;
        const bool hud = y < 32;
        const bool model = y >= 256 && y < 640;
        frame.layer_tags[k] = hud ? 1 : model ? 0 : 2;
        // The palette index steps every 64 columns across the band, from 40 at the left edge to 55
        // at the right.
        frame.pixels[k] = static_cast<uint8_t>(model ? 40 + x / 64 : 5);
        for (int c = 0; c < 3; ++c) rgba[4 * k + c] = static_cast<uint8_t>(random());
        rgba[4 * k + 3] = 255;
        if (model) {
          // Patches of 32 x 48 pixels lie at seven depths from 300 to 540: x = 64, y = 288 gives
          // (2 + 6) % 7 = 1, so 340. The normal is the same throughout, so depth jumps at patch
          // borders without the normals following.
          const float depth = 300.0F + static_cast<float>((x / 32 + y / 48) % 7) * 40.0F;
          surfaces.write(x, y, {0.1F, -0.2F, -0.97F, depth}, frame.pixels[k]);
        }
      }
    }
  }
};

// The model band as four tilted faces whose depths and normals agree, as the polygon fill writes
// them: most occlusion samples land on the pixel's own face and add nothing.
void write_faces(BenchFrame& bench) {
  // The same centre and focal length as in run_depth_enhancements; if they differ, the depths no
  // longer describe flat faces under that projection.
  constexpr float kCentre = 512, kMiddle = 448, kFocal = 1024;
  for (uint32_t y = 256; y < 640; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t face = x / 256;
      // The four faces turn by -0.6, -0.2, 0.2 and 0.6 radians.
      const float turn = -0.6F + 0.4F * static_cast<float>(face);
      const float nx = std::sin(turn), ny = 0.25F, nz = -std::cos(turn);
      const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
      const float ray_x = (static_cast<float>(x) - kCentre) / kFocal;
      const float ray_y = (static_cast<float>(y) - kMiddle) / kFocal;
      // The plane is anchored at depth 400 on the face's centre column and the middle row: face 0
      // has its centre at column 128, so at_x = (128 - 512) / 1024 * 400 = -150.
      const float at_x = (static_cast<float>(face * 256 + 128) - kCentre) / kFocal * 400;
      const float plane = nx * at_x + nz * 400;
      // Where the pixel's ray (ray_x, ray_y, 1) meets the plane. The normal's length cancels in
      // the quotient, so it is only divided out when stored. At these angles both terms stay
      // negative, which keeps the depth positive and the divisor away from zero; at x = 128, y =
      // 448 the result is the anchor's 400.
      const float depth = plane / (nx * ray_x + ny * ray_y + nz);
      const size_t k = size_t{y} * kWidth + x;
      bench.surfaces.write(x, y, {nx / length, ny / length, nz / length, depth},
                           bench.frame.pixels[k]);
    }
  }
}

// Takes the worker count from the benchmark's first argument, so a benchmark that calls this must
// be registered with one.
void with_workers(benchmark::State& state, RowWorkers& workers) {
  workers.set_worker_count(static_cast<unsigned>(state.range(0)));
}

// The depth enhancements at every level on `bench`.
void run_depth_enhancements(benchmark::State& state, BenchFrame& bench) {
  RowWorkers workers;
  with_workers(state, workers);
  const DepthEnhancements settings{
      .flags = 0xF, .centre_x = 512, .centre_y = 448, .focal_x = 1024, .focus_distance = 500};
  // The pass works on bench.rgba in place, so each iteration starts again from this copy;
  // otherwise effects would pile up on earlier output. Copying back the 3.5 MiB is part of the
  // measured time.
  const std::vector<uint8_t> source = bench.rgba;
  std::vector<uint8_t> scratch;
  for (auto _ : state) {
    bench.rgba = source;
    apply_depth_enhancements(settings, bench.frame, bench.rgba, scratch, &bench.surfaces, 0, 0,
                             &workers);
    benchmark::DoNotOptimize(bench.rgba.data());
  }
}

void depth_enhancements(benchmark::State& state) {
  BenchFrame bench;
  run_depth_enhancements(state, bench);
}

// The same on faces whose depths and normals agree.
void depth_enhancements_on_faces(benchmark::State& state) {
  BenchFrame bench;
  // Must follow the constructor, whose patchy surfaces in the band it overwrites; colours and tags
  // stay as they were.
  write_faces(bench);
  run_depth_enhancements(state, bench);
}

void scene_enhancements(benchmark::State& state) {
  BenchFrame bench;
  RowWorkers workers;
  with_workers(state, workers);
  // 24 items of the kinds the tracker makes: rings, lights, sparks, debris, exhaust and heat.
  auto scene = std::make_unique<SceneFxFrame>();
  scene->camera = {512, 448, 1024, 24};
  std::mt19937 random(3);
  // Four items of each kind result from 24 items cycling through six entries. The values are small
  // whole numbers, exact in float, so the comparisons with == below are reliable.
  const float kinds[6] = {0, 1, 6, 7, 2, 8};
  for (size_t i = 0; i < 24; ++i) {
    const float type = kinds[i % 6];
    // x and y are drawn in separate statements, which fixes the order of the random calls and so
    // the layout.
    const float x = static_cast<float>(random() % kWidth);
    const float y = static_cast<float>(random() % kHeight);
    const float radius = type == 0 ? 160.0F : type == 1 ? 120.0F : type == 8 ? 60.0F : 12.0F;
    scene->items[i] = {{{x, y, radius, 0.8F},
                        {type, 350, 0.2F, 0},
                        type == 1   ? SceneFxFrame::Row{10, -20, 340, 600}
                        : type == 8 ? SceneFxFrame::Row{400, 200, 0, 0}
                                    : SceneFxFrame::Row{1.0F, 0.65F, 0.18F, 0}}};
  }
  const std::vector<uint8_t> source = bench.rgba;
  std::vector<uint8_t> scratch;
  for (auto _ : state) {
    bench.rgba = source;
    apply_scene_enhancements(*scene, bench.frame, bench.rgba, scratch, &bench.surfaces, 0, 0,
                             &workers);
    benchmark::DoNotOptimize(bench.rgba.data());
  }
}

void global_enhancements(benchmark::State& state) {
  BenchFrame bench;
  RowWorkers workers;
  with_workers(state, workers);
  const std::vector<uint8_t> source = bench.rgba;
  std::vector<uint8_t> scratch;
  for (auto _ : state) {
    bench.rgba = source;
    apply_global_enhancements(kGlobalEnhancementMask, bench.frame, bench.rgba, scratch, 1.5F,
                              &workers);
    benchmark::DoNotOptimize(bench.rgba.data());
  }
}

// Each lens effect alone at level 3 on two workers, by the bit position of its level.
void global_enhancement_alone(benchmark::State& state) {
  BenchFrame bench;
  RowWorkers workers;
  workers.set_worker_count(2);
  // Each level takes two bits, so 3 sets both bits of one effect: argument 4 gives 0x30. The
  // argument is a bit position here, which is why the worker count is set directly and not through
  // with_workers.
  const uint32_t flags = 3U << state.range(0);
  const std::vector<uint8_t> source = bench.rgba;
  std::vector<uint8_t> scratch;
  for (auto _ : state) {
    bench.rgba = source;
    apply_global_enhancements(flags, bench.frame, bench.rgba, scratch, 1.5F, &workers);
    benchmark::DoNotOptimize(bench.rgba.data());
  }
}

void motion_blur(benchmark::State& state) {
  BenchFrame bench;
  RowWorkers workers;
  with_workers(state, workers);
  // Everything below the HUD blurrable; the model band moves up to 40 pixels, the rest a few.
  std::vector<MotionBlurGuide> guides(size_t{kWidth} * kHeight);
  std::mt19937 random(5);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const bool model = y >= 256 && y < 640;
      const float reach = model ? 40.0F : 4.0F;
      // random() % 201 / 100 - 1 runs from -1 to 1 in steps of 0.01. A draw of 150 gives 0.5,
      // which in the band is 20 pixels across or 10 down, as vertical reach is halved.
      guides[size_t{y} * kWidth + x] = {
          .motion_x = reach * (static_cast<float>(random() % 201) / 100 - 1),
          .motion_y = reach * 0.5F * (static_cast<float>(random() % 201) / 100 - 1),
          .depth = model ? 300.0F : 4000.0F,
          .has_motion = true,
          .blurrable = y >= 32};
    }
  }
  const MotionBlurSettings settings{.interval = 1.0 / 60,
                                    .shutter = 1.0 / 120,
                                    .radius = 32,
                                    .depth_tolerance = 0.02F,
                                    .samples = 9};
  std::vector<uint8_t> output;
  for (auto _ : state) {
    // The result goes to a separate buffer, so this loop needs no restoring copy and its time
    // holds none.
    reconstruct_motion_blur(kWidth, kHeight, bench.rgba, bench.rgba, guides, settings, output,
                            &workers);
    benchmark::DoNotOptimize(output.data());
  }
}

// Real time is used because the library's default processor time covers only the calling thread
// and would miss the row workers' share.
BENCHMARK(depth_enhancements)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(depth_enhancements_on_faces)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(scene_enhancements)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(global_enhancements)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
// Thirteen runs, at bit positions 0, 2, and so on to 24; an odd position would straddle two
// effects' levels.
BENCHMARK(global_enhancement_alone)
    ->DenseRange(0, 24, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(motion_blur)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
