// The CPU ray passes on a 256 x 224 frame over a scene of 3000 caster triangles (small model
// faces scattered in front of the camera above a ground plane), on 1 and 2 row workers: the
// shadow mask (hard, and soft with 8 samples), the software reflections (blocks of 4 and of 1
// pixel), the volumetric fog at levels 1 to 3 (8, 16 and 32 steps), the water grid of the finest
// caustics (one sample per 4 pixels) and the lava surface per pixel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bench/render/ray_bench_scene.h"
#include "render/raylight/shadow_mask.h"
#include "render/raylight/software_reflections.h"
#include "render/raylight/volumetric_fog.h"
#include "render/surfaces/lava_surface.h"
#include "render/surfaces/water_caustics.h"

namespace {

using zorvane::render::Framebuffer;
using zorvane::render::PixelLayer;
using zorvane::render::Rgba8;
using zorvane::render::RowWorkers;
using zorvane::render::SurfaceBuffer;
using zorvane::render::shadows::Camera;
using zorvane::render::shadows::Scene;
using zorvane::render::shadows::Vec3;

using zorvane::bench::kRayCamera;
using zorvane::bench::kRayGround;
using zorvane::bench::kRayHeight;
using zorvane::bench::kRayLight;
using zorvane::bench::kRayWidth;
using zorvane::bench::ray_bench_scene;

// The channels run at different rates so that neighbouring indices differ; the casts wrap modulo
// 256. Index 100 gives 100, 188 (700 - 512) and 155.
std::vector<Rgba8> bench_palette() {
  std::vector<Rgba8> palette(256);
  for (size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7), static_cast<uint8_t>(~i),
                  255};
  }
  return palette;
}

// The frame as the software renderer leaves it: model pixels where a caster is seen, with their
// surface samples, the background elsewhere.
struct BenchFrame {
  // These members are initialised in declaration order before the constructor body, which needs
  // the finished scene to trace the frame.
  Scene scene = ray_bench_scene();
  std::vector<Rgba8> palette = bench_palette();
  Framebuffer frame{kRayWidth, kRayHeight, 1};
  Framebuffer background{kRayWidth, kRayHeight, 1};
  SurfaceBuffer surfaces;
  // An opaque white picture of 256 * 224 * 4 = 229,376 bytes. The parentheses choose the
  // count-and-value constructor; braces would mean a list of two elements.
  std::vector<uint8_t> rgba = std::vector<uint8_t>(size_t{kRayWidth} * kRayHeight * 4, 255);

  BenchFrame() {
    frame.enable_layer_tags(true);
    background.enable_layer_tags(true);
    surfaces.resize(kRayWidth, kRayHeight);
    for (uint32_t y = 0; y < kRayHeight; ++y) {
      for (uint32_t x = 0; x < kRayWidth; ++x) {
        // Sixteen horizontal bands of 14 rows: row 30 gives index 2 and the last row, 223, gives
        // 15.
        const auto sky = static_cast<uint8_t>(y / 14);
        // Written for every pixel, so background holds the sky behind the models as well, where
        // frame holds the model colour.
        background.set_stored(x, y, sky, PixelLayer::Background);
        // One primary ray per pixel decides what the frame shows. A miss stores the sky index and
        // leaves the surface sample as resize made it.
        const Vec3 d = kRayCamera.primary_direction(x, y);
        const auto hit = scene.nearest_hit({}, d, 1, 65536, false);
        if (!hit) {
          frame.set_stored(x, y, sky, PixelLayer::Background);
          continue;
        }
        const auto& t = scene.triangles[hit->triangle];
        // The normal is the cross product of two edges, so its side follows the order of the
        // corners; it is not turned toward the camera.
        const Vec3 n = zorvane::render::shadows::unit_or_zero(cross(t.b - t.a, t.c - t.a));
        frame.set_stored(x, y, t.colour, PixelLayer::Model);
        // The first three floats are the normal and the fourth is the hit distance. The colour is
        // the same palette index that went into frame, so both buffers agree on the pixel.
        surfaces.write(x, y,
                       {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z),
                        static_cast<float>(hit->distance)},
                       t.colour);
      }
    }
  }
};

// Needs only the scene, so it skips the cost of building a BenchFrame. The mask vector is declared
// outside the loop and can keep its storage between iterations.
void shadow_mask(benchmark::State& state) {
  const Scene scene = ray_bench_scene();
  RowWorkers workers;
  workers.set_worker_count(static_cast<unsigned>(state.range(0)));
  // A copy, because the shared camera is constant and the softness comes from the second argument.
  Camera camera = kRayCamera;
  camera.softness = static_cast<uint32_t>(state.range(1));
  std::vector<uint8_t> mask;
  for (auto _ : state) {
    zorvane::render::shadows::render_mask(scene, camera, kRayLight, kRayGround, mask, &workers,
                                          false, false, std::nullopt);
    benchmark::DoNotOptimize(mask.data());
  }
}
// Each Args pair is read by position, range(0) for workers and range(1) for softness; the names
// only label the report. Changing the order here means changing it in the function.
BENCHMARK(shadow_mask)
    ->ArgNames({"workers", "softness"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 2})
    ->Args({2, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void software_reflections(benchmark::State& state) {
  // Traces 57,344 primary rays, so it is built before the timed loop starts.
  BenchFrame f;
  RowWorkers workers;
  workers.set_worker_count(static_cast<unsigned>(state.range(0)));
  zorvane::render::SoftwareReflectionSettings settings;
  // Must be the camera BenchFrame was traced with, or the surface samples would not match the
  // pixels they are read for.
  settings.camera = kRayCamera;
  settings.quality = static_cast<uint32_t>(state.range(1));
  settings.strength = 60;
  settings.material = 1;
  settings.receiver = kRayGround;
  std::vector<uint8_t> rgba;
  for (auto _ : state) {
    // The pass writes into rgba, so each iteration starts again from the white picture; otherwise
    // the reflections would pile up. The copy is part of the time.
    rgba = f.rgba;
    zorvane::render::apply_software_reflections(f.scene, f.surfaces, f.frame, &f.background,
                                                f.palette, rgba, settings, &workers);
    benchmark::DoNotOptimize(rgba.data());
  }
}
BENCHMARK(software_reflections)
    ->ArgNames({"workers", "quality"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 3})
    ->Args({2, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void volumetric_fog(benchmark::State& state) {
  BenchFrame f;
  RowWorkers workers;
  workers.set_worker_count(static_cast<unsigned>(state.range(0)));
  // The level argument acts only through this medium; the projection, ground and light stay the
  // same for all levels.
  const zorvane::render::VolumetricMedium medium =
      zorvane::render::presentation_fog_medium(static_cast<uint32_t>(state.range(1)));
  // Focal length 220 and centre (128, 100) repeat the values of kRayCamera, so the fog is laid
  // over the same view as the frame.
  const zorvane::render::VolumetricProjection projection{220, 220, 128, 100};
  const zorvane::render::VolumetricGround ground{kRayGround.point, kRayGround.normal};
  std::vector<uint8_t> rgba;
  for (auto _ : state) {
    rgba = f.rgba;
    const bool drawn = zorvane::render::apply_volumetric_fog(medium, projection, f.frame, f.scene,
                                                             kRayLight, ground, rgba, {}, &workers);
    // A refused frame returns almost at once, so it is reported as an error instead of as a very
    // fast time.
    if (!drawn) state.SkipWithError("fog refused the frame");
    benchmark::DoNotOptimize(rgba.data());
  }
}
BENCHMARK(volumetric_fog)
    ->ArgNames({"workers", "level"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Args({2, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The presentation's fog at render scale 4: the same scene seen over a 1024 x 896 frame of
// world pixels.
void volumetric_fog_scale4(benchmark::State& state) {
  // Only the scene is taken from the smaller benchmark; no surface samples or traced frame are
  // needed.
  const Scene scene = ray_bench_scene();
  Framebuffer frame{kRayWidth, kRayHeight, 4};
  frame.enable_layer_tags(true);
  // Gives every physical pixel the same tag, so the cost does not depend on a mix of layers.
  std::fill(frame.layer_tags.begin(), frame.layer_tags.end(),
            static_cast<uint8_t>(PixelLayer::Background));
  // Sized from the frame's physical width and height, 1024 x 896. Every byte is 200, the alpha
  // bytes included.
  const std::vector<uint8_t> source(size_t{frame.width} * frame.height * 4, 200);
  RowWorkers workers;
  workers.set_worker_count(static_cast<unsigned>(state.range(0)));
  const zorvane::render::VolumetricMedium medium =
      zorvane::render::presentation_fog_medium(static_cast<uint32_t>(state.range(1)));
  // The logical projection times the render scale of 4: 220 becomes 880, 128 becomes 512 and 100
  // becomes 400. A different frame scale needs these changed with it.
  const zorvane::render::VolumetricProjection projection{880, 880, 512, 400};
  const zorvane::render::VolumetricGround ground{kRayGround.point, kRayGround.normal};
  std::vector<uint8_t> rgba;
  for (auto _ : state) {
    rgba = source;
    if (!zorvane::render::apply_volumetric_fog(medium, projection, frame, scene, kRayLight, ground,
                                               rgba, {}, &workers)) {
      state.SkipWithError("fog refused the frame");
    }
    benchmark::DoNotOptimize(rgba.data());
  }
}
BENCHMARK(volumetric_fog_scale4)
    ->ArgNames({"workers", "level"})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void water_grid(benchmark::State& state) {
  const Scene scene = ray_bench_scene();
  const std::vector<Rgba8> palette = bench_palette();
  RowWorkers workers;
  workers.set_worker_count(static_cast<unsigned>(state.range(0)));
  // The centre and focal length are those of kRayCamera. The time is fixed, so every iteration
  // computes the same grid.
  zorvane::render::WaterCaustics caustics;
  caustics.mode = 3;
  caustics.time = 3.25F;
  caustics.level = 30;
  caustics.center_x = 128;
  caustics.center_y = 100;
  caustics.focal = 220;
  constexpr uint32_t kCell = 4;
  // Rounds up to whole cells and adds one sample for the far edge: (256 + 3) / 4 + 1 = 65 columns
  // and (224 + 3) / 4 + 1 = 57 rows, 3,705 samples. The last column lies at x = 256, just past the
  // last pixel, so every cell has a sample on both sides.
  constexpr uint32_t kColumns = (kRayWidth + kCell - 1) / kCell + 1;
  constexpr uint32_t kRows = (kRayHeight + kCell - 1) / kCell + 1;
  std::vector<std::optional<zorvane::render::LinearRgb>> grid(size_t{kColumns} * kRows);
  for (auto _ : state) {
    // Built anew in each iteration and therefore timed. It is finished before the rows start, and
    // the workers then share it as a constant.
    const zorvane::render::WaterCausticVisibility visibility(scene, caustics);
    // The callback handles rows first up to but not including end. Each grid element belongs to
    // one row, so callbacks on different rows never write the same element and need no lock.
    workers.parallel_rows(kRows, [&](uint32_t first, uint32_t end) {
      for (uint32_t row = first; row < end; ++row) {
        for (uint32_t column = 0; column < kColumns; ++column) {
          grid[size_t{row} * kColumns + column] = zorvane::render::water_surface_sample(
              scene, caustics, palette, static_cast<float>(kCell * column),
              static_cast<float>(kCell * row), kCell, visibility);
        }
      }
    });
    benchmark::DoNotOptimize(grid.data());
  }
}
BENCHMARK(water_grid)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Calls the surface function directly for each pixel, with no scene, frame or palette involved.
// Time moves on by 1/60 s per iteration, so successive frames differ.
void lava_surface(benchmark::State& state) {
  RowWorkers workers;
  workers.set_worker_count(static_cast<unsigned>(state.range(0)));
  std::vector<std::array<float, 3>> out(size_t{kRayWidth} * kRayHeight);
  float time = 0;
  for (auto _ : state) {
    time += 1.0F / 60;
    workers.parallel_rows(kRayHeight, [&](uint32_t first, uint32_t end) {
      for (uint32_t y = first; y < end; ++y) {
        for (uint32_t x = 0; x < kRayWidth; ++x) {
          // A ground seen in perspective: the footprint grows toward the horizon.
          const float depth = 4000.0F / (static_cast<float>(y) + 8);
          // Depth falls from 4000 / 8 = 500 in the top row to 4000 / 231, about 17.3, in the
          // bottom one, and the footprint with it from about 7.8 to 0.27. The added 8 keeps the
          // divisor above zero at y = 0. Column 128 is the middle, where the sideways coordinate
          // is 0.
          const auto s = zorvane::render::lava_detail::lava_surface(
              (static_cast<float>(x) - 128) * depth / 64, depth * 8, time, depth / 64);
          // All three results are stored, so none of their computation can be dropped as unused.
          out[size_t{y} * kRayWidth + x] = {s.heat, s.crust, s.height};
        }
      }
    });
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(lava_surface)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
