// Frames of the demo on the GPU road without a GPU: a fake of the window's GPU road that is on or
// off and takes or refuses the recorded scene, and a run's frame stack that prepares, assembles
// and composes frames in process the way the frame loop does, each stage guarded as the loop
// guards it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/gpu_scene_road.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/scene_assembly.h"
#include "render/scene/scene_recording.h"
#include "simulation/game/game_simulation.h"
#include "tests/app/driver/frame/scene_steps.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {

class FakeGpuRoad final : public GpuSceneRoad {
 public:
  FakeGpuRoad(bool enabled, bool takes) : enabled(enabled), takes(takes) {}

  bool native_gpu_enabled() const override { return enabled; }
  bool submit_scene(const render::GpuSceneRecording& recording,
                    const SceneSubmission& sizes) override {
    ++submissions;
    last_sizes = sizes;
    submitted_draws = recording.draws.size();
    return takes;
  }
  bool render_resident(const render::RasterCommands& /*commands*/, bool /*surfaces*/) override {
    ++resident_calls;
    return keeps_raster;
  }

  bool enabled = true;
  bool takes = false;
  bool keeps_raster = false;  // the window keeps an unrecorded frame's raster commands
  int resident_calls = 0;
  int submissions = 0;
  SceneSubmission last_sizes;
  size_t submitted_draws = 0;
};

// The software road's frames: the native road is off.
inline FakeGpuRoad software_road() {
  return {false, false};
}
// The GPU road of a window that refuses every scene: recorded, then replayed on the CPU.
inline FakeGpuRoad refusing_road() {
  return {true, false};
}

struct DemoFrames {
  DemoFrames(const testing::DemoEdition& demo, bool ov)
      : symbols(bind_presentation_symbols(demo.symbols, ov, false)),
        resources(demo.rom, demo.symbols, 1),
        preparation(resources, symbols),
        scene(resources, symbols),
        composer(resources, symbols) {}

  // Prepares and assembles a frame; false when it is no scene frame or its assembly was lost.
  bool assemble(simulation::GameSimulation& game, FrameRequest request, GpuSceneRoad& road) {
    request.native_gpu_enabled = road.native_gpu_enabled();
    request.raster_failed = resources.recordings.raster_failed();
    if (preparation.prepare(game, request) != FrameRoad::kScene) return false;
    return resources.recordings.guarded(resources,
                                        [&] { assemble_scene(scene, game, preparation, request); });
  }
  bool compose(simulation::GameSimulation& game, GpuSceneRoad& road) {
    CompositionRequest request;
    request.gpu_road = &road;
    request.rasteriser = rasteriser;
    return resources.recordings.guarded(resources, [&] {
      composer.compose(game, preparation.values(), preparation.ticks(), request, environment,
                       *effects);
    });
  }
  bool draw(simulation::GameSimulation& game, const FrameRequest& request, GpuSceneRoad& road) {
    return assemble(game, request, road) && compose(game, road);
  }

  const PresentationSymbols symbols;
  FrameResources resources;
  FramePreparation preparation;
  SceneAssembly scene;
  FrameComposer composer;
  const render::EnvironmentEffects environment;
  SceneRasteriser* rasteriser = nullptr;  // the run's GPU rasteriser, when it has one
  std::unique_ptr<PresentationEffects> effects = std::make_unique<PresentationEffects>();
};

// The draw records' kinds in list order (the variant's index: 0 model, 1 raster, 2 grid, 3 dust,
// 4 particles, 5 text, 6 background, 7 indexed layer).
inline std::vector<size_t> record_kinds(const render::GpuSceneRecording& recording) {
  std::vector<size_t> kinds;
  for (const render::GpuDrawRecord& record : recording.draws) kinds.push_back(record.index());
  return kinds;
}

// Where two composed canvases first differ, and how many pixels do; empty when they are equal.
inline std::optional<std::string> canvas_difference(const render::Framebuffer& expected,
                                                    const render::Framebuffer& actual) {
  if (expected.width != actual.width || expected.height != actual.height) {
    return "sizes differ: " + std::to_string(expected.width) + "x" +
           std::to_string(expected.height) + " and " + std::to_string(actual.width) + "x" +
           std::to_string(actual.height);
  }
  size_t count = 0;
  size_t first = 0;
  for (size_t i = 0; i < expected.pixels.size(); ++i) {
    if (expected.pixels[i] == actual.pixels[i]) continue;
    if (count++ == 0) first = i;
  }
  if (count == 0) return std::nullopt;
  return std::to_string(count) + " pixels differ, the first at (" +
         std::to_string(first % expected.width) + ", " + std::to_string(first / expected.width) +
         "): " + std::to_string(expected.pixels[first]) + " and " +
         std::to_string(actual.pixels[first]);
}

}  // namespace zorvane::app
