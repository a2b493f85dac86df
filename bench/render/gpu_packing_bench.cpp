// Packing every model of the demo cartridge (both editions) for the GPU, as the model driver does
// each frame: the tree, the projection and the faces from scratch, or, with prepared sources
// built once, only the pose and the prepared-state checks. Reported per shape.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "render/gpu/packing/packed_faces.h"
#include "render/gpu/packing/packed_projection.h"
#include "tests/support/demo_shapes.h"

namespace zorvane::render {
namespace {

// Puts the shapes of both editions in one list, whose size is later the divisor of the per-shape
// figure.
std::vector<assets::Shape> every_demo_shape() {
  std::vector<assets::Shape> shapes;
  for (const bool ov : {false, true}) {
    const testing::DemoEdition edition = testing::demo_edition(ov);
    for (assets::Shape& shape : testing::demo_shapes(edition)) shapes.push_back(std::move(shape));
  }
  return shapes;
}

// The rotation is a 45 degree turn about y with 32767 standing for one: 23170 / 32767 is about
// 0.7071. Only the continuous flag differs between runs.
RenderPose bench_pose(bool continuous) {
  RenderPose pose;
  pose.z = 900;
  pose.x = 31.25;
  pose.scale = 1;
  pose.vanish = {128, 112};
  pose.matrix = true;
  pose.rotation = {23170, 0, -23170, 0, 32767, 0, 23170, 0, 23170};
  pose.continuous = continuous;
  return pose;
}

// The rate flag gives shapes * iterations / time and the invert flag turns that into seconds per
// shape: 50 shapes over 1000 iterations in 2 s is 25,000 per second, shown as 40 microseconds.
void report_per_shape(benchmark::State& state, size_t shapes) {
  state.counters["per_shape"] = benchmark::Counter(
      static_cast<double>(shapes),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PackDemoShapes(benchmark::State& state) {
  const std::vector<assets::Shape> shapes = every_demo_shape();
  const RenderPose pose = bench_pose(state.range(0) != 0);
  const RenderSettings settings;
  for (auto _ : state) {
    for (const assets::Shape& shape : shapes) {
      // The tree comes first because pack_faces reads it. Nothing is kept between shapes, so
      // building and freeing all three results is timed.
      const PackedBsp bsp = pack_bsp(shape, false);
      const PackedProjection projection = pack_projection(shape, pose, settings, nullptr);
      const PackedFaces faces = pack_faces(shape, bsp, pose, settings);
      benchmark::DoNotOptimize(projection.continuous_poses.data());
      benchmark::DoNotOptimize(faces.materials.data());
    }
  }
  report_per_shape(state, shapes.size());
}
BENCHMARK(BM_PackDemoShapes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PackDemoShapesPrepared(benchmark::State& state) {
  const std::vector<assets::Shape> shapes = every_demo_shape();
  const RenderPose pose = bench_pose(state.range(0) != 0);
  const RenderSettings settings;
  // Holding the sources by pointer keeps each at a fixed address while the vector grows and
  // entries move. The tree is declared before the faces built from it, so it is destroyed after
  // them.
  struct Prepared {
    std::unique_ptr<PreparedBspSource> tree;
    std::unique_ptr<PreparedProjectionSource> projection;
    std::unique_ptr<PreparedFacesSource> faces;
  };
  std::vector<Prepared> prepared;
  for (const assets::Shape& shape : shapes) {
    Prepared p;
    // Built ahead of the timed loop, from the same pose and settings the loop passes. The tree
    // must exist before the faces source, which takes it by reference.
    p.tree = std::make_unique<PreparedBspSource>(shape, false);
    p.projection = std::make_unique<PreparedProjectionSource>(shape, pose, settings);
    p.faces = std::make_unique<PreparedFacesSource>(shape, *p.tree, pose, settings);
    prepared.push_back(std::move(p));
  }
  for (auto _ : state) {
    for (size_t i = 0; i < shapes.size(); ++i) {
      const Prepared& p = prepared[i];
      // Same call as in the unprepared benchmark, but with a prepared source in place of nullptr.
      const PackedProjection projection =
          pack_projection(shapes[i], pose, settings, p.projection.get());
      // For the faces only this comparison is timed; none are packed here, whatever it returns.
      const bool reused = p.faces->matches(shapes[i], *p.tree, pose, settings);
      benchmark::DoNotOptimize(projection.continuous_poses.data());
      benchmark::DoNotOptimize(reused);
    }
  }
  report_per_shape(state, shapes.size());
}
// Takes the same arguments as the unprepared benchmark, 0 for a stepped and 1 for a continuous
// pose, so the per_shape figures can be compared pair by pair.
BENCHMARK(BM_PackDemoShapesPrepared)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zorvane::render
