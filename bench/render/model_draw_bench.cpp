// A frame of 20 models: the built-in asteroids at their two finer levels, turned and spread over
// a 256x224 picture, drawn with clearing. Scale 1 draws with the coprocessor's exact arithmetic;
// scale 4 draws continuously at physical resolution with dither pairs. A third benchmark collects
// the same models' shadow casters and builds the ray-tracing scene.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "render/asteroids/asteroid_models.h"
#include "render/shadows/scene.h"
#include "render/software/software_renderer.h"

namespace zorvane::render {
namespace {

constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 224;
constexpr int kModels = 20;

struct Placed {
  const assets::Shape* shape;
  RenderPose pose;
};

int16_t q15(double value) {
  return static_cast<int16_t>(std::lround(value * 32767));
}

// Turned about y by a and about x by b, as a row-major Q15 matrix.
simulation::MatrixQ15 turn(double a, double b) {
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  return {q15(ca), q15(sa * sb), q15(-sa * cb), 0,           q15(cb),
          q15(sb), q15(sa),      q15(-ca * sb), q15(ca * cb)};
}

std::vector<Placed> make_scene() {
  const std::array<assets::Shape, 12>& shapes = asteroid_model_shapes();
  std::mt19937 random(26);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Placed> scene;
  for (int i = 0; i < kModels; ++i) {
    RenderPose pose;
    pose.z = 1500 + 4000 * unit(random);
    pose.x = (unit(random) - 0.5) * pose.z;
    pose.y = (unit(random) - 0.5) * pose.z * 0.8;
    pose.scale = 0.6 + 0.8 * unit(random);
    pose.vanish = {kWidth / 2.0, kHeight / 2.0};
    pose.matrix = true;
    pose.rotation = turn(2 * std::numbers::pi * unit(random), 2 * std::numbers::pi * unit(random));
    const auto model = static_cast<size_t>(i % 4), level = static_cast<size_t>(i % 2);
    scene.push_back({&shapes[3 * model + level], pose});
  }
  return scene;
}

void BM_DrawTwentyModels(benchmark::State& state) {
  const auto scale = static_cast<uint32_t>(state.range(0));
  RenderSettings settings;
  settings.scale = scale;
  const SoftwareRenderer renderer(settings);
  const std::vector<Placed> scene = make_scene();
  Framebuffer target(kWidth, kHeight, scale);
  target.enable_layer_tags(true);
  for (auto _ : state) {
    bool first = true;
    for (const Placed& model : scene) {
      renderer.draw(*model.shape, model.pose, target, first);
      first = false;
    }
    benchmark::DoNotOptimize(target.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_DrawTwentyModels)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_CollectCastersAndBuildScene(benchmark::State& state) {
  const SoftwareRenderer renderer({});
  const std::vector<Placed> scene = make_scene();
  shadows::Scene casters;
  for (auto _ : state) {
    casters.reset_for_frame(true);
    for (const Placed& model : scene) {
      renderer.collect_shadow_casters(*model.shape, model.pose, casters);
    }
    casters.build();
    benchmark::DoNotOptimize(casters.nodes.data());
  }
  state.counters["triangles"] = static_cast<double>(casters.triangles.size());
}
BENCHMARK(BM_CollectCastersAndBuildScene)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zorvane::render
