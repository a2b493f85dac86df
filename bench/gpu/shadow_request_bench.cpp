// The driver's shadow request of the demo flight frame at render scale 4 (a 1024 x 768 ray image)
// with forced portable shadows, served by the window's portable pass on Mesa's software Vulkan
// device, with and without the window reporting resident casters for the frame's scene. The
// frame is assembled once; each iteration runs the request as composition runs it and waits for
// the device, so the time is the request's with the pass's frame time. Run pinned (taskset) with
// LP_NUM_THREADS set to the cores given.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/scene_assembly.h"
#include "app/driver/scenery/ray_window.h"
#include "app/driver/scenery/scenery_request.h"
#include "app/driver/scenery/scenery_stage.h"
#include "app/window/ray_submissions.h"
#include "bench/gpu/bench_gpu_device.h"
#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"
#include "tests/support/demo_scenery.h"

namespace {

using namespace zorvane;

// The window's portable passes on the benchmark's device; no hardware back end, as here.
class ShadowRequestBenchRays final : public app::RayWindow {
 public:
  ShadowRequestBenchRays(SDL_GPUDevice* device, uint64_t casters) : casters_(casters) {
    context_.device = device;
    context_.gpu_renderer = true;
    context_.native_gpu = true;
  }
  ~ShadowRequestBenchRays() override { rays_.release_device(); }

  bool native_gpu_enabled() const override { return true; }
  bool metal_hardware_ray_tracing_available() const override { return false; }
  bool dxr_available() const override { return false; }
  uint64_t resident_caster_count() const override { return casters_; }
  float stereo_separation() const override { return 16; }
  bool submit_shadows(const render::shadows::Scene& scene, render::shadows::Camera camera,
                      render::shadows::Vec3 light,
                      const std::optional<render::shadows::ReceiverPlane>& receiver, bool hardware,
                      bool resident_casters) override {
    return rays_.submit_shadows(context_, scene, camera, light, receiver, hardware,
                                resident_casters);
  }
  bool submit_stereo_shadows(uint32_t eye, const render::shadows::Scene& scene,
                             render::shadows::Camera camera, render::shadows::Vec3 light,
                             const std::optional<render::shadows::ReceiverPlane>& receiver,
                             bool hardware, bool resident_casters) override {
    return rays_.submit_stereo_shadows(eye, context_, scene, camera, light, receiver, hardware,
                                       resident_casters);
  }
  bool shadow_gpu_geometry() const override { return rays_.shadow_gpu_geometry(); }
  bool stereo_shadow_gpu_geometry(uint32_t eye) const override {
    return rays_.stereo_shadow_gpu_geometry(eye);
  }
  bool render_dxr_shadows(const render::shadows::Scene&, const render::shadows::Camera&,
                          const render::shadows::Vec3&,
                          const std::optional<render::shadows::ReceiverPlane>&,
                          std::vector<uint8_t>&) override {
    return false;
  }
  std::string dxr_status() const override { return "DXR unavailable"; }
  bool render_portable_shadows(const render::shadows::Scene&, const render::shadows::Camera&,
                               const render::shadows::Vec3&,
                               const std::optional<render::shadows::ReceiverPlane>&,
                               std::vector<uint8_t>&) override {
    return false;
  }
  std::string portable_status() const override {
    return rays_.shadows(std::nullopt).portable().status();
  }
  std::optional<uint64_t> shadow_owner(app::RaySlot slot) const override {
    return rays_.shadow_owner(eye(slot));
  }
  bool read_back_shadows(app::RaySlot slot, std::vector<uint8_t>& mask) override {
    return rays_.shadows(eye(slot)).portable().readback(mask);
  }
  bool submit_reflections(render::shadows::Camera, std::span<const render::Rgba8>, uint32_t,
                          render::Effect, const render::GpuBackgroundDraw*,
                          const std::optional<render::shadows::ReceiverPlane>&,
                          const render::shadows::RayWater*, uint8_t) override {
    return false;
  }
  std::optional<uint64_t> reflection_owner(app::RaySlot) const override { return std::nullopt; }

 private:
  static std::optional<uint32_t> eye(app::RaySlot slot) {
    if (slot == app::RaySlot::kMono) return std::nullopt;
    return static_cast<uint32_t>(slot);
  }

  app::RaySubmissionContext context_;
  mutable app::RaySubmissions rays_;
  uint64_t casters_;
};

constexpr uint32_t kShadowRequestScale = 4;

app::SceneryDiagnostics shadow_request_diagnostics() {
  app::SceneryDiagnostics diagnostics;
  diagnostics.force_portable_shadows = true;
  return diagnostics;
}

// The first level's flight a second in, recorded for the GPU at scale 4 with its casters, and
// its shadow request left for composition.
struct ShadowRequestFrame {
  testing::DemoEdition demo = testing::demo_with_backgrounds();
  testing::DemoGame run{demo, testing::DemoSoundPorts::kConsoleEcho};
  app::PresentationSymbols symbols = app::bind_presentation_symbols(demo.symbols, false, false);
  app::FrameResources resources{demo.rom, demo.symbols, kShadowRequestScale};
  app::FramePreparation preparation{resources, symbols};
  app::SceneAssembly scene{resources, symbols};
  app::SceneryRequest request{demo.symbols};
  app::SceneryStage stage{request, shadow_request_diagnostics()};

  explicit ShadowRequestFrame(app::RayWindow& rays) {
    run.launch_level(11, 100);  // LEVEL1_1 in the level select
    for (int i = 0; i < 60; ++i) run.tick(0);
    simulation::GameSimulation& game = run.game;
    game.renderer_mode = simulation::RendererMode::kGpu;
    game.render_scale = static_cast<simulation::RenderScale>(kShadowRequestScale - 1);
    game.ray_tracing = true;
    // The ship flies low enough to cast a shadow.
    game.map_vm.bridge().write8(run.address("PLAYERFLYMODE"), 0x08);
    resources.workers.set_worker_count(1);
    stage.attach_ray_window(&rays);
    const app::FrameRequest frame{
        .frame_number = 2, .tick = 61, .canvas_width = 256, .native_gpu_enabled = true};
    if (preparation.prepare(game, frame) != app::FrameRoad::kScene) {
      throw std::runtime_error("the demo flight frame is no scene frame");
    }
    const app::FrameValues& values = preparation.values();
    scene.draw_console_layers(game, values, 0);
    scene.draw_dust(game, values, false);
    scene.gather_objects(game, values, preparation.ticks());
    const app::ModelPassScenery scenery = stage.before_models(game, values, symbols, {}, resources);
    scene.draw_models(game, values, preparation.ticks(), scenery);
    stage.after_models(game, values, symbols, resources);
    if (!stage.shadows_wait_for_scene()) throw std::runtime_error("the request did not wait");
  }
};

void shadow_request_portable(benchmark::State& state) {
  SDL_GPUDevice* device = bench::bench_gpu_device(state);
  if (device == nullptr) return;
  // A count the window's scene might report: the resident casters are then permitted, though
  // the portable pass traces the CPU scene either way.
  ShadowRequestBenchRays rays(device, state.range(0) != 0 ? 3 * 4096 : 0);
  ShadowRequestFrame frame(rays);
  const auto request = [&] {
    return frame.stage.select_shadow_pass(frame.resources, true, false) &&
           SDL_WaitForGPUIdle(device);
  };
  if (!request()) state.SkipWithError(rays.portable_status().c_str());
  for (auto _ : state) {
    if (!request()) state.SkipWithError(rays.portable_status().c_str());
  }
  state.counters["casters"] = static_cast<double>(frame.stage.shadows().scene().triangles.size());
  state.SetLabel(frame.stage.shadows().status());
}
BENCHMARK(shadow_request_portable)
    ->ArgNames({"resident_casters"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
