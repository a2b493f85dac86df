// The model road's geometry stages on the benchmark program's device against the software
// renderer's draw of the same shape: the largest demo shape at a word pose, its painter order,
// clip and span emission (and, in a second figure, the row-span rasteriser too) at 1024 x 896
// (a 256 x 224 clip at render scale 4), recorded, submitted and waited for; and the software
// renderer drawing it at scale 4. Run pinned (taskset) and say how many cores and what load.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/gpu/bench_gpu_device.h"
#include "bench/gpu/bench_gpu_objects.h"
#include "render/gpu/geometry/gpu_bsp.h"
#include "render/gpu/geometry/gpu_clip.h"
#include "render/gpu/geometry/gpu_raster.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/software/model_draw.h"
#include "render/software/software_renderer.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_shapes.h"

namespace {

using namespace zorvane::render;
using zorvane::bench::BenchObjects;

// The clip is given in unscaled pixels; the scale of 4 is passed on its own to the clip, the spans
// and the framebuffer, and only the row-span draw multiplies the two, to 1024 x 896.
constexpr int32_t kSpanBenchWidth = 256;
constexpr int32_t kSpanBenchHeight = 224;
constexpr uint32_t kSpanBenchScale = 4;

// Searches both demo editions on the first call and keeps the winner in a function static, so
// later calls return the same object and the benchmarks share one shape.
const zorvane::assets::Shape& largest_demo_shape() {
  static const zorvane::assets::Shape shape = [] {
    zorvane::assets::Shape largest;
    for (const bool ov : {false, true}) {
      for (zorvane::assets::Shape& shape :
           zorvane::testing::demo_shapes(zorvane::testing::demo_edition(ov))) {
        // The strict comparison keeps the first of equally large shapes, so the choice depends on
        // the order in which the editions are walked.
        if (shape.faces.size() > largest.faces.size()) largest = std::move(shape);
      }
    }
    return largest;
  }();
  return shape;
}

// The pose the GPU stages and the software draw share, so that their times are for the same view.
// The vanishing point is the clip's centre, (128, 112), in unscaled pixels.
RenderPose span_bench_pose() {
  RenderPose pose;
  pose.z = 260;
  pose.scale = 1;
  pose.vanish = {kSpanBenchWidth / 2, kSpanBenchHeight / 2};
  pose.matrix = true;
  pose.rotation = {23170, 4000, -23170, -3000, 32000, 1200, 23170, -800, 23170};
  return pose;
}

// The stages' inputs of the shape: packed on the CPU, its points turned and projected by the
// software draw's own routines into the clip's word formats, uploaded once.
struct SpanBenchInputs {
  // Runs once per benchmark run. The order matters: the faces are packed against the packed tree,
  // and the visibility tests are handed the draw only after its point lists are filled.
  explicit SpanBenchInputs(SDL_GPUDevice* device) : objects(device) {
    const zorvane::assets::Shape& shape = largest_demo_shape();
    const RenderPose pose = span_bench_pose();
    const RenderSettings settings;
    bsp = pack_bsp(shape, shape.bsp_root == 0);
    const PackedFaces faces = pack_faces(shape, bsp, pose, settings);
    // A one-pixel target is enough: the draw is made for its projection and its visibility tests,
    // and the constructor rasterises nothing.
    Framebuffer target(1, 1, 1);
    ModelDraw draw(shape, pose, settings, target);
    std::vector<std::array<int32_t, 4>> points;
    std::vector<ClipCameraPoint> cameras;
    for (const auto& point : shape.points) {
      const Vec3 p = rotate(point, pose, shape.header.scale_shift);
      const ScreenPoint s = draw.project(p);
      // The draw's own lists grow in the shape's point order, so an index into the shape's points
      // also finds the turned and the projected point.
      draw.rotated.push_back(p);
      draw.projected.push_back(s);
      // Rounds to the nearest whole number with halves away from zero: 12.5 becomes 13 and -12.5
      // becomes -13.
      const auto word = [](double value) { return static_cast<int32_t>(std::llround(value)); };
      // Screen x and y travel with the camera depth, not a projected one; the zero fills the
      // fourth word.
      points.push_back({word(s.x), word(s.y), word(p.z), 0});
      cameras.push_back({{word(p.x), word(p.y), word(p.z), 0},
                         {word(pose.vanish[0]), word(pose.vanish[1]), 0, 0}});
    }
    std::vector<uint32_t> visibility;
    for (const auto& record : shape.visibility) visibility.push_back(faces_viewer(draw, record));
    // One word more than the shape has records: with 5 records, index 5 always reads as visible.
    // The visibility counts in both settings below include it.
    visibility.push_back(1);
    std::vector<std::array<uint32_t, 4>> polygons;
    for (const PackedPolygon& p : faces.polygons) {
      polygons.push_back({p.first_corner, p.corner_count, p.visibility, p.flags});
    }
    // The size in bytes, as the uploads take it: 3 points of four 32-bit words give 48. An empty
    // vector gives 0, since sizeof does not evaluate its operand.
    const auto bytes = [](const auto& v) { return static_cast<uint32_t>(v.size() * sizeof(v[0])); };
    nodes = objects.buffer(bsp.nodes.data(), bytes(bsp.nodes));
    visible = objects.buffer(visibility.data(), bytes(visibility));
    face_indices = objects.buffer(bsp.face_indices.data(), bytes(bsp.face_indices));
    tree = {bsp.root, 0, bsp.output_faces, bsp.step_bound};
    trees = objects.buffer(&tree, sizeof(tree));
    point_buffer = objects.buffer(points.data(), bytes(points));
    camera_buffer = objects.buffer(cameras.data(), bytes(cameras));
    corners = objects.buffer(faces.corners.data(), bytes(faces.corners));
    polygon_buffer = objects.buffer(polygons.data(), bytes(polygons));
    materials = objects.buffer(faces.materials.data(), bytes(faces.materials));
    // These settings and the clip's count elements, not bytes, and have to agree with the buffers
    // uploaded above.
    order_settings = {1, static_cast<uint32_t>(bsp.nodes.size()),
                      static_cast<uint32_t>(visibility.size()),
                      static_cast<uint32_t>(bsp.face_indices.size()), bsp.output_faces};
    clip_settings = {static_cast<uint32_t>(polygons.size()),
                     static_cast<uint32_t>(points.size()),
                     static_cast<uint32_t>(faces.corners.size()),
                     static_cast<uint32_t>(visibility.size()),
                     kSpanBenchWidth,
                     kSpanBenchHeight};
  }

  // Records order, clip and spans; the span buffer or null.
  SDL_GPUBuffer* record(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands) {
    // Only records into the caller's command buffer; the first stage that fails ends it with null.
    // The painter order comes first because the span stage reads its output buffers.
    const GpuBspOutput order =
        bsp_pass.enqueue(device, commands, nodes, visible, face_indices, trees, order_settings);
    if (order.ordered == nullptr) return nullptr;
    // The clip has to be enqueued before the spans: `enqueue_spans` is passed no clip output and
    // relies on what this object holds. There is one camera point for each projected point, hence
    // the same count for both.
    if (clip.enqueue(device, commands, point_buffer, corners, polygon_buffer, visible,
                     clip_settings, false, camera_buffer, clip_settings.point_count, nullptr, 0,
                     kClipMaxCorners, kSpanBenchScale, {0, 0}) == nullptr) {
      return nullptr;
    }
    const GpuSpanOrder span_order{order.ordered, order.results, 0, bsp.output_faces, 0};
    return clip.enqueue_spans(commands, materials, true, kSpanBenchScale, &span_order, 1, nullptr,
                              0, &masks, {0, 0}, false, 0, false);
  }

  // Declared first, so it is destroyed last, after the passes that were given its buffers.
  BenchObjects objects;
  PackedBsp bsp;
  GpuBspTree tree;
  GpuBspSettings order_settings;
  NativeClipSettings clip_settings;
  SDL_GPUBuffer *nodes, *visible, *face_indices, *trees, *point_buffer, *camera_buffer, *corners,
      *polygon_buffer, *materials;
  // Null until `record` reaches the span stage, which fills it in.
  SDL_GPUBuffer* masks = nullptr;
  GpuBsp bsp_pass;
  GpuClip clip;
  GpuRaster raster;
};

void BM_SpanStagesOfTheLargestDemoShape(benchmark::State& state) {
  // Made inside the callback, where the device is first at hand, but held out here so that later
  // calls reuse the uploaded buffers.
  std::unique_ptr<SpanBenchInputs> inputs;
  zorvane::bench::run_gpu_pass(state, [&](SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands) {
    if (!inputs) inputs = std::make_unique<SpanBenchInputs>(device);
    return inputs->record(device, commands) != nullptr;
  });
  state.counters["faces"] = static_cast<double>(largest_demo_shape().faces.size());
}
BENCHMARK(BM_SpanStagesOfTheLargestDemoShape)->Unit(benchmark::kMillisecond);

void BM_SpanStagesAndRowSpanRaster(benchmark::State& state) {
  std::unique_ptr<SpanBenchInputs> inputs;
  zorvane::bench::run_gpu_pass(state, [&](SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands) {
    if (!inputs) inputs = std::make_unique<SpanBenchInputs>(device);
    // Has to come before the draw is filled in: recording sets `masks` and the clip's mask size,
    // both read below.
    SDL_GPUBuffer* spans = inputs->record(device, commands);
    if (spans == nullptr) return false;
    GpuRowSpans draw;
    draw.spans = spans;
    draw.span_count = inputs->bsp.output_faces;
    draw.width = kSpanBenchWidth * kSpanBenchScale;
    draw.height = kSpanBenchHeight * kSpanBenchScale;
    draw.texels = inputs->masks;
    draw.texel_bytes = inputs->clip.mask_buffer_bytes();
    return inputs->raster.enqueue_row_spans(device, commands, draw).pixels != nullptr;
  });
}
BENCHMARK(BM_SpanStagesAndRowSpanRaster)->Unit(benchmark::kMillisecond);

void BM_SoftwareDrawOfTheLargestDemoShape(benchmark::State& state) {
  RenderSettings settings;
  settings.scale = kSpanBenchScale;
  const SoftwareRenderer renderer(settings);
  Framebuffer target(kSpanBenchWidth, kSpanBenchHeight, kSpanBenchScale);
  const RenderPose pose = span_bench_pose();
  for (auto _ : state) {
    renderer.draw(largest_demo_shape(), pose, target, true);
    benchmark::DoNotOptimize(target.pixels.data());
  }
  // Counts the non-zero pixels left after the last draw: 1,000 pixels with 940 zeros give 60. A
  // count of 0 shows that the draw left nothing in the picture.
  state.counters["pixels"] = static_cast<double>(
      target.pixels.size() -
      static_cast<size_t>(std::count(target.pixels.begin(), target.pixels.end(), uint8_t{0})));
}
BENCHMARK(BM_SoftwareDrawOfTheLargestDemoShape)->Unit(benchmark::kMillisecond);

}  // namespace
