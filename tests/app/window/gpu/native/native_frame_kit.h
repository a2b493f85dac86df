// A demo flight frame drawn twice by the driver's frame stack: once for the software road (the
// whole frame composed on the CPU) and once for a window's native road (the scene handed to the
// window and left on the GPU, the late layers and the background kept for it), with what
// present_native takes.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/driver/frame/deferred_background.h"
#include "app/window/window.h"
#include "render/shadows/ray_records.h"
#include "render/shadows/scene.h"
#include "render/software/raster_commands.h"
#include "tests/app/driver/frame/recorded_frame_kit.h"
#include "tests/render/raylight/ray_scenes.h"
#include "tests/support/demo_game.h"

namespace zorvane::app {

// Takes the model records out of a recorded scene, for frames the GPU scene must draw whole
// while it has no model painter; the recording belongs to the frame stack, which replays it
// without them too.
inline void drop_model_draws(const render::GpuSceneRecording& recording) {
  std::erase_if(const_cast<render::GpuSceneRecording&>(recording).draws,
                [](const render::GpuDrawRecord& record) {
                  return std::holds_alternative<render::GpuModelDraw>(record);
                });
}

// The window's GPU road as the frame loop adapts it: the scene goes to submit_scene.
class NativeWindowRoad final : public GpuSceneRoad {
 public:
  NativeWindowRoad(Window& window, bool drop_models) : window_(window), drop_models_(drop_models) {}
  bool native_gpu_enabled() const override { return window_.native_gpu_enabled(); }
  bool submit_scene(const render::GpuSceneRecording& recording,
                    const SceneSubmission& sizes) override {
    this->sizes = sizes;
    submitted = &recording;
    if (drop_models_) drop_model_draws(recording);
    taken = window_.submit_scene(recording, sizes.width, sizes.height, sizes.stereo_output,
                                 sizes.canvas_width, sizes.canvas_height, sizes.canvas_scale,
                                 sizes.layer_scale);
    return taken;
  }
  std::optional<size_t> match_scene_motion(std::span<const render::SceneMotionPoint> points,
                                           uint32_t width, uint32_t height, bool paused,
                                           std::span<render::SceneMotionSample> samples) override {
    return window_.match_scene_motion(points, width, height, paused, samples);
  }

  SceneSubmission sizes;
  const render::GpuSceneRecording* submitted = nullptr;
  bool taken = false;

 private:
  Window& window_;
  bool drop_models_;
};

// A road that refuses every scene, so it is replayed on the CPU: the software road's frame.
class ReplayRoad final : public GpuSceneRoad {
 public:
  explicit ReplayRoad(bool drop_models) : drop_models_(drop_models) {}
  bool native_gpu_enabled() const override { return true; }
  bool submit_scene(const render::GpuSceneRecording& recording, const SceneSubmission&) override {
    if (drop_models_) drop_model_draws(recording);
    return false;
  }

 private:
  bool drop_models_;
};

// The demo's first level in flight, a wingman's radio call on screen.
inline std::unique_ptr<testing::DemoGame> demo_flight(const testing::DemoEdition& demo) {
  auto run =
      std::make_unique<testing::DemoGame>(demo, testing::DemoSoundPorts::kConsoleEcho, "BOOT");
  run->launch_level(11, 100);
  run->tick_until(
      400, [](int) { return uint16_t{0}; }, [&] { return run->game.dialogue_state().visible; });
  run->game.renderer_mode = simulation::RendererMode::kGpu;
  run->game.gpu_renderer = 0;
  return run;
}

// The frame as the software road presents it.
struct SoftwareFrame {
  SoftwareFrame(const testing::DemoEdition& demo, simulation::GameSimulation& game,
                bool drop_models, bool isolated_layers = false)
      : frames(demo, false) {
    ReplayRoad replay(drop_models);
    drawn = frames.draw(game, {.tick = 1, .isolated_layers = isolated_layers}, replay);
  }
  DemoFrames frames;
  bool drawn = false;
};

// The frame as the native road gets it: the CPU layer, its palette and effects with the late
// members, the scene's raster size and the scene layer's placement.
struct NativeTestFrame {
  NativeTestFrame(const testing::DemoEdition& demo, simulation::GameSimulation& game,
                  Window& window, bool drop_models, bool isolated_layers = false)
      : frames(demo, false), road(window, drop_models) {
    draw(game, isolated_layers);
  }

  // Draws the frame again on the same frame stack, as the next frame of a run.
  void draw(simulation::GameSimulation& game, bool isolated_layers = false) {
    background.reset();
    drawn = frames.draw(game, {.tick = 1, .isolated_layers = isolated_layers}, road);
    effects = *frames.effects;
    const NativeLateMembers& late = frames.composer.native_members();
    effects.late_layers = late.late_layers;
    effects.background_restore = late.background_restore;
    effects.native_world_frame = late.native_world_frame;
    if (late.margin_stars) effects.margin_stars = &*late.margin_stars;
    if (late.deferred_background != nullptr) {
      const DeferredBackground& held = *late.deferred_background;
      background =
          NativeBackground{.recording = &held.recording,
                           .margin = held.margin,
                           .edge_fill = held.edge_fill,
                           .one_colour = held.one_colour,
                           .restore =
                               [&held](render::Framebuffer& target, std::span<const uint8_t> mask) {
                                 restore_background(held, target, mask);
                               },
                           .fill_margins =
                               [&held](render::Framebuffer& target) {
                                 fill_frontend_margins(target, held.margin, held.one_colour);
                               }};
      effects.deferred_background = &*background;
    }
    commands = render::RasterCommands(road.sizes.width, road.sizes.height);
  }

  bool present(Window& window, bool force_cpu = false) {
    return window.present_native(frames.resources.canvas, frames.composer.palette(), {}, effects,
                                 commands, road.sizes.layer_scale,
                                 frames.composer.host_ink_settings(), nullptr, true, force_cpu,
                                 nullptr);
  }

  DemoFrames frames;
  NativeWindowRoad road;
  bool drawn = false;
  PresentationEffects effects;
  std::optional<NativeBackground> background;
  render::RasterCommands commands;
};

// Casters under a roof that shade a good share of a width x height frame's ground, with the
// camera, ground and light of the window's shadow pass.
struct NativeShadowScene {
  NativeShadowScene(uint32_t width, uint32_t height)
      : camera{width, height, 140.0 * width / 160, width / 2.0, height / 3.0, 0, 2, 2} {
    render::shadows::testing::add_random_casters(scene, 1500, 29);
    render::shadows::testing::add_roof(scene, 10, -40, 10, 30, 90);
    scene.build();
  }
  render::shadows::Scene scene;
  render::shadows::Camera camera;
  render::shadows::ReceiverPlane ground{{0, 40, 0}, {0, -1, 0}};
  render::shadows::Vec3 light{0.35, -1, 0.25};
};

// Where two RGBA frames first differ by more than `tolerance` in a channel, and how many pixels
// do; empty when they agree.
inline std::optional<std::string> rgba_difference(std::span<const uint8_t> expected,
                                                  std::span<const uint8_t> actual, uint32_t width,
                                                  uint32_t tolerance = 0) {
  if (expected.size() != actual.size()) {
    return "sizes differ: " + std::to_string(expected.size()) + " and " +
           std::to_string(actual.size());
  }
  size_t count = 0;
  size_t first = 0;
  for (size_t i = 0; i < expected.size(); i += 4) {
    if (std::equal(expected.begin() + i, expected.begin() + i + 4, actual.begin() + i,
                   [tolerance](uint8_t a, uint8_t b) {
                     return static_cast<uint32_t>(std::abs(int{a} - int{b})) <= tolerance;
                   })) {
      continue;
    }
    if (count++ == 0) first = i / 4;
  }
  if (count == 0) return std::nullopt;
  const auto colour = [&](std::span<const uint8_t> p) {
    return std::to_string(p[first * 4]) + "," + std::to_string(p[first * 4 + 1]) + "," +
           std::to_string(p[first * 4 + 2]);
  };
  return std::to_string(count) + " pixels differ, the first at (" + std::to_string(first % width) +
         ", " + std::to_string(first / width) + "): " + colour(expected) + " and " + colour(actual);
}

}  // namespace zorvane::app
