// The GPU road's reflections: the water description the window's reflection pass reads, and the
// frame's reflection request, which asks the window to trace reflections against the scene's
// resident geometry and, when it does, says how strongly the presentation applies them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/driver/scenery/ray_window.h"
#include "app/driver/scenery/reflection_choice.h"
#include "app/window/presentation_effects.h"
#include "render/scene/scene_recording.h"
#include "simulation/math/fixed_point.h"

namespace zorvane::app {

struct RayWaterInputs {
  ReflectionSettings settings;
  uint32_t ground = 0;  // the environment request's ground mode
  const std::array<int32_t, 256>* materials = nullptr;
  bool receiver = false;  // the frame has a receiver plane
  float time = 0;         // the environment request's seconds
  std::array<double, 3> eye{};
  simulation::MatrixQ15 view{};
  uint32_t brightness = 15;  // 0-15
  uint32_t caustics = 0;     // WATER_CAUSTICS
};
// The water description, only when the frame shows water and has a receiver plane.
std::optional<render::shadows::RayWater> ray_water(const RayWaterInputs& in);

struct ReflectionRequestFrame {
  ReflectionSettings settings;
  render::shadows::Camera camera{};
  std::span<const render::Rgba8> palette{};
  const render::GpuBackgroundDraw* background = nullptr;  // the deferred background draw
  std::optional<render::shadows::ReceiverPlane> receiver{};
  const render::shadows::RayWater* water = nullptr;
  uint32_t render_scale = 1;
  int32_t viewport_y = 0;
  // A test run's last frame: with ZORVANE_TRACE_GPU the request's line is printed.
  bool last_frame = false;
  bool colour_warp = false;  // for the line: the frame's colours are warped
};

// The mono frame's request: `output` is cleared, and filled only when the window traced the
// reflections (true); otherwise the frame keeps the cleared record, which its line then tells.
bool submit_reflection_request(RayWindow& window, const ReflectionRequestFrame& frame,
                               GpuReflectionOutput& output);

// The background draw the reflections see behind the scene: the first one the deferred
// background recorded; none without one.
const render::GpuBackgroundDraw* reflection_background(const render::GpuSceneRecording* recording);

// "reflection-scene: GPU resident, intensity=.. background=.. colour-warp=.. ray-water=..".
std::string gpu_reflection_scene_line(const GpuReflectionOutput& output, bool authored_background,
                                      bool colour_warp);

}  // namespace zorvane::app
