// One 256x224 frame of model faces: mostly solid spans (a third of them dithered) and some
// textured faces, drawn straight, recorded, and replayed from the recording. Scale 4 draws
// continuously at physical resolution with dither pairs, as the hi-res model path does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "render/software/raster_replay.h"
#include "render/software/screen_clip.h"
#include "render/software/span_fill.h"

namespace zorvane::render {
namespace {

// Logical size; make_scene and target_for multiply it by the scale to get physical pixels.
constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 224;
constexpr uint8_t kBase = 112;

// The textured flag chooses the fill routine. A textured face has a colour too, but draw_scene
// does not use it.
struct Face {
  std::vector<RasterVertex> polygon;
  FaceColour colour;
  bool textured = false;
};

struct Scene {
  uint32_t scale = 1;
  std::vector<Face> faces;
  assets::TextureImage texture;
};

// Builds the same 300 faces at every scale: the scale never affects the random draws, it only
// multiplies the corner positions.
Scene make_scene(uint32_t scale) {
  Scene scene;
  scene.scale = scale;
  // The masks are 32 - 1, to match the 32 x 32 texels pushed below.
  scene.texture.mask_x = 31;
  scene.texture.mask_y = 31;
  std::mt19937 random(5);
  for (int i = 0; i < 32 * 32; ++i) scene.texture.pixels.push_back(random() % 16);
  // Serves only as the clipping area, in physical pixels; nothing is drawn into it.
  const Framebuffer bounds(kWidth * scale, kHeight * scale, 1);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 300; ++i) {
    Face face;
    const double cx = unit(random) * kWidth, cy = unit(random) * kHeight;
    // Multiplying two draws favours small faces: the radius runs from 4 to 40 but averages 4 + 36
    // / 4 = 13.
    const double radius = 4 + 36 * unit(random) * unit(random);
    const int corners = 3 + static_cast<int>(random() % 2);
    std::vector<double> angles;
    for (int k = 0; k < corners; ++k) angles.push_back(unit(random) * 6.283185307179586);
    // Sorting through reverse iterators leaves the angles in descending order. With all corners on
    // one circle, angle order also keeps the edges from crossing.
    std::sort(angles.rbegin(), angles.rend());  // the winding the console draws
    for (const double a : angles) {
      RasterVertex p;
      p.x = (cx + radius * std::cos(a)) * scale;
      p.y = (cy + radius * std::sin(a)) * scale;
      // Stays between 1 and 31, inside the texture.
      p.u = 16 + 15 * std::cos(a);
      p.v = 16 + 15 * std::sin(a);
      p.in_front = true;
      face.polygon.push_back(p);
    }
    // Clipped while the scene is built, so the benchmarks time filling without clipping.
    face.polygon = clip_screen_polygon(face.polygon, bounds, false);
    face.textured = i % 5 == 0;
    const auto first = static_cast<uint8_t>(random() % 16);
    // Every third face draws a second colour and is dithered if it differs from the first; a 1 in
    // 16 match leaves it solid. Of the 240 untextured faces, 80 get this second draw.
    const auto second = i % 3 == 0 ? static_cast<uint8_t>(random() % 16) : first;
    face.colour = {first, second, first != second};
    scene.faces.push_back(std::move(face));
  }
  return scene;
}

const SurfaceSample kSample{{0, 0, -1, 100}, 0, 0};

// The scale goes into the width and height while the framebuffer's own scale stays 1, so polygon
// coordinates are already pixel coordinates.
Framebuffer target_for(const Scene& scene) {
  Framebuffer f(kWidth * scene.scale, kHeight * scene.scale, 1);
  f.enable_layer_tags(true);
  f.begin_write_coverage();
  // Uses the same threshold as hi_res in draw_scene; change both together.
  if (scene.scale >= 2) f.enable_dither_pairs(true);
  f.current_tag = 0;
  return f;
}

void draw_scene(const Scene& scene, Framebuffer& target) {
  const bool hi_res = scene.scale >= 2;
  for (const Face& face : scene.faces) {
    if (face.textured) {
      fill_source_textured_polygon(target, face.polygon, scene.texture, {0, 0}, kBase, hi_res,
                                   nullptr, kSample);
    } else {
      fill_source_polygon(target, face.polygon, face.colour, kBase, {}, hi_res, nullptr, kSample);
    }
  }
}

// The target is not cleared between iterations, so the time is that of the fills alone.
void BM_FillDirect(benchmark::State& state) {
  const Scene scene = make_scene(static_cast<uint32_t>(state.range(0)));
  Framebuffer target = target_for(scene);
  for (auto _ : state) {
    draw_scene(scene, target);
    benchmark::DoNotOptimize(target.pixels.data());
  }
  // Counts the pixels of the target, not those filled: 57,344 at scale 1 and 917,504 at scale 4.
  state.SetItemsProcessed(state.iterations() * int64_t(target.pixels.size()));
}

void BM_FillRecord(benchmark::State& state) {
  const Scene scene = make_scene(static_cast<uint32_t>(state.range(0)));
  Framebuffer target = target_for(scene);
  size_t commands = 0;
  // One recorder reused frame after frame, as a driver keeps its buffers.
  RasterCommands recorder(target.width, target.height);
  for (auto _ : state) {
    // Without emptying these, each frame would add to the last one's recording and the command
    // count would grow with the iterations.
    recorder.commands.clear();
    recorder.texels.clear();
    recorder.texel_cache.clear();
    // Attaching the recorder is the only difference from the direct benchmark; draw_scene itself
    // is the same call.
    target.recorder = &recorder;
    draw_scene(scene, target);
    target.recorder = nullptr;
    commands = recorder.commands.size();
    benchmark::DoNotOptimize(recorder.commands.data());
  }
  // The size after the last iteration, so it is the count for one frame and not a total.
  state.counters["commands"] = static_cast<double>(commands);
}

void BM_Replay(benchmark::State& state) {
  const Scene scene = make_scene(static_cast<uint32_t>(state.range(0)));
  Framebuffer target = target_for(scene);
  RasterCommands recorder(target.width, target.height);
  target.recorder = &recorder;
  // Recorded once, ahead of the loop, so only the replay is timed.
  draw_scene(scene, target);
  target.current_tag = kNoTag;
  for (auto _ : state) {
    replay_raster_commands(recorder, target, nullptr, true);
    benchmark::DoNotOptimize(target.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(target.pixels.size()));
}

void BM_BinRows(benchmark::State& state) {
  const Scene scene = make_scene(static_cast<uint32_t>(state.range(0)));
  Framebuffer target = target_for(scene);
  RasterCommands recorder(target.width, target.height);
  target.recorder = &recorder;
  draw_scene(scene, target);
  for (auto _ : state) {
    // Repeats the binning on one unchanged recording, apart from both recording and drawing.
    recorder.bin_rows();
    benchmark::DoNotOptimize(recorder.bin_commands.data());
  }
}

// The argument is the scale: 1 takes the plain path and 4 passes the threshold of 2 that turns on
// hi_res and dither pairs.
BENCHMARK(BM_FillDirect)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillRecord)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Replay)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinRows)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zorvane::render
