// MSAA at 4 samples over a 1024 x 896 frame with twenty demo models: each iteration packs the
// models' faces (clipped on the CPU here: every model of the demo's shape table flattened onto a
// cell of a 5 x 4 grid, in packing order) and covers and resolves the frame over a background.
// Run pinned (taskset) and say how many cores and what load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/gpu/bench_gpu_objects.h"
#include "render/gpu/geometry/gpu_clip.h"
#include "render/gpu/geometry/gpu_msaa.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/gpu/packing/packed_projection.h"
#include "tests/render/gpu/packing/packing_shapes.h"
#include "tests/support/demo_shapes.h"

namespace {

constexpr uint32_t kMsaaBenchWidth = 1024;
constexpr uint32_t kMsaaBenchHeight = 896;
// Twenty models fill the 5 x 4 grid exactly. With a larger count, model 20 would start a row
// centred at y = 112 + 224 * 4 = 1008, below the 896-pixel frame.
constexpr uint32_t kMsaaBenchModels = 20;

// The clipped records, materials and texels of the twenty models, as one draw.
struct MsaaBenchScene {
  // Each face takes one fixed-size record of kClippedRecords * 4 words. Records and materials are
  // appended together, so record i and material i describe the same face.
  std::vector<uint32_t> clipped;
  std::vector<zorvane::render::RasterCommand> materials;
  // The four zero bytes at the front keep the texel upload from being empty when no model brings
  // texels, and make the first model's base offset 4.
  std::vector<uint8_t> texels = std::vector<uint8_t>(4);
  uint32_t faces = 0;
};

MsaaBenchScene msaa_bench_scene() {
  using namespace zorvane::render;
  const zorvane::testing::DemoEdition edition = zorvane::testing::demo_edition(false);
  const std::vector<zorvane::assets::Shape> shapes = zorvane::testing::demo_shapes(edition);
  const RenderPose pose = zorvane::render::testing::native_pose();
  const RenderSettings settings;
  MsaaBenchScene scene;
  uint32_t model = 0;
  // The shape table is walked at most four times round, so shapes repeat when a single pass gives
  // fewer than twenty models. The bound also ends the loop when too few shapes pack, and an empty
  // table makes it 0, so the modulo below never divides by zero.
  for (size_t s = 0; model < kMsaaBenchModels && s < 4 * shapes.size(); ++s) {
    const zorvane::assets::Shape& shape = shapes[s % shapes.size()];
    try {
      const PackedBsp bsp = pack_bsp(shape, false);
      const PackedFaces faces = pack_faces(shape, bsp, pose, settings);
      const PackedProjection projection = pack_projection(shape, pose, settings, nullptr);
      const auto vertices = projection.native_input();
      // Skipping here leaves model unchanged, so the next usable shape takes this grid cell and no
      // gap appears.
      if (faces.polygons.empty() || vertices.empty()) continue;
      // Starting at 1 keeps the division for size valid when every vertex lies at the origin.
      int32_t extent = 1;
      for (const auto& v : vertices) extent = std::max({extent, std::abs(v.x), std::abs(v.y)});
      // Cells are 204.8 x 224 pixels, and these are their centres: model 7 is in column 2 of row
      // 1, so its centre is (512, 336).
      const float cell_x = 102.4f + 204.8f * static_cast<float>(model % 5);
      const float cell_y = 112.0f + 224.0f * static_cast<float>(model / 5);
      // The largest coordinate lands 95 pixels from the centre, inside the half cell of 102.4 x
      // 112. An extent of 190 gives a size of 0.5.
      const float size = 95.0f / static_cast<float>(extent);
      // This must be read before the insert below, while the size is still the place where this
      // model's texels will begin.
      const auto texel_base = static_cast<uint32_t>(scene.texels.size());
      scene.texels.insert(scene.texels.end(), faces.texels.begin(), faces.texels.end());
      for (size_t p = 0; p < faces.polygons.size(); ++p) {
        const PackedPolygon& polygon = faces.polygons[p];
        std::vector<uint32_t> record(kClippedRecords * 4, 0);
        const bool line = faces.primitives[p] == PackedPrimitive::kLine;
        const bool drawn = faces.primitives[p] == PackedPrimitive::kPolygon || line;
        // A face that is neither polygon nor line gets a count of 0, but its blank record is still
        // appended to keep records and materials in step.
        const uint32_t n = drawn ? std::min(polygon.corner_count, 128u) : 0;
        record[0] = n;
        record[2] = line ? 1 : 0;
        for (uint32_t c = 0; c < n; ++c) {
          const PackedCorner& corner = faces.corners[polygon.first_corner + c];
          const auto& v = vertices[corner.vertex];
          // Model y is subtracted, so positive y goes up the picture: at size 0.5 in a cell
          // centred at y = 336, a vertex at y = 100 lands on 286.
          const float xyuv[4] = {cell_x + static_cast<float>(v.x) * size,
                                 cell_y - static_cast<float>(v.y) * size,
                                 static_cast<float>(corner.u), static_cast<float>(corner.v)};
          // Corner c fills words 4 * (c + 1) onwards, after the four header words, so corner 0 is
          // in words 4 to 7. The bit cast stores the float's pattern, not a rounded integer.
          for (int k = 0; k < 4; ++k) record[4 * (c + 1) + k] = std::bit_cast<uint32_t>(xyuv[k]);
        }
        scene.clipped.insert(scene.clipped.end(), record.begin(), record.end());
        RasterCommand material = faces.materials[p];
        // Each material's offset counts from its own model's texels, so it is moved to where those
        // texels sit in the joined array.
        material.texture_offset += texel_base;
        scene.materials.push_back(material);
      }
      ++model;
    } catch (const std::exception&) {
      // A shape the packers refuse is left out.
    }
  }
  scene.faces = static_cast<uint32_t>(scene.materials.size());
  return scene;
}

void BM_GpuMsaaDemoModels(benchmark::State& state) {
  using namespace zorvane::render;
  const auto samples = static_cast<uint32_t>(state.range(0));
  const MsaaBenchScene scene = msaa_bench_scene();
  SDL_GPUDevice* device = zorvane::bench::bench_gpu_device();
  zorvane::bench::BenchObjects objects(device);
  std::vector<uint32_t> palette(256);
  // The mask keeps the product out of the alpha byte: 255 * 0x010203 is 0x10100FD, which is cut to
  // 0x0100FD before the opaque alpha is added.
  for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | (i * 0x010203u & 0xFFFFFFu);
  SDL_GPUBuffer* clipped =
      objects.buffer(scene.clipped.data(), static_cast<uint32_t>(scene.clipped.size() * 4));
  SDL_GPUBuffer* materials =
      objects.buffer(scene.materials.data(),
                     static_cast<uint32_t>(scene.materials.size() * sizeof(RasterCommand)));
  SDL_GPUBuffer* texels =
      objects.buffer(scene.texels.data(), static_cast<uint32_t>(scene.texels.size()));
  SDL_GPUBuffer* colours = objects.buffer(palette.data(), 256 * 4);
  SDL_GPUTexture* background =
      objects.texture(zorvane::bench::bench_picture(kMsaaBenchWidth, kMsaaBenchHeight, 7),
                      kMsaaBenchWidth, kMsaaBenchHeight);
  GpuMsaa msaa;
  // Both steps are recorded into the same command buffer, and the triangles from the first feed
  // the second. A null result from either is reported as false.
  zorvane::bench::run_gpu_pass(state, [&](SDL_GPUDevice* d, SDL_GPUCommandBuffer* commands) {
    const GpuMsaaFaces packed =
        msaa.pack_faces(d, commands, clipped, materials, nullptr, scene.faces, scene.faces, true,
                        {1, 1}, nullptr, 1, {});
    if (packed.triangles == nullptr) return false;
    return msaa.enqueue(d, commands, background, packed.triangles, colours, kMsaaBenchWidth,
                        kMsaaBenchHeight, packed.triangle_capacity, samples, nullptr, false, texels,
                        static_cast<uint32_t>(scene.texels.size()), true, nullptr) != nullptr;
  });
  // The face count depends on which shapes packed, so timings are comparable only between runs
  // that report the same number.
  state.counters["faces"] = scene.faces;
  state.counters["samples"] = samples;
}
BENCHMARK(BM_GpuMsaaDemoModels)->ArgName("samples")->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
