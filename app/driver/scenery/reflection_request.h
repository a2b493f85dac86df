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

// What the presentation applies of reflections the window traced.
struct ReflectionOutcome {
  uint32_t strength = 0;
  bool water_material = false;
  bool ray_water = false;  // a water description was given
  uint32_t first_row = 0;  // the output row where the scene layer begins
  bool operator==(const ReflectionOutcome&) const = default;
};

// The mono frame's request; none when the window traced nothing (the frame keeps no reflections,
// and its line tells the cleared record).
std::optional<ReflectionOutcome> submit_reflection_request(RayWindow& window,
                                                           const ReflectionRequestFrame& frame);

// "reflection-scene: GPU resident, intensity=.. background=.. colour-warp=.. ray-water=..".
std::string gpu_reflection_scene_line(const ReflectionOutcome& outcome, bool authored_background,
                                      bool colour_warp);

}  // namespace zorvane::app
