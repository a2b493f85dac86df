// What the environment pass needs to know about one frame: the level's environment classes and
// colouring modes, the horizon, the backdrop and its projection, the water model's inputs and
// the background layer's sub-pixel scroll. Filled per frame by the presentation.
#pragma once

#include <array>
#include <cstdint>

#include "render/backdrops/backdrop_image.h"
#include "render/shadows/scene.h"
#include "render/software/rgba8.h"
#include "render/surfaces/water_caustics.h"

namespace zorvane::render {

struct EnvironmentEffects {
  // Environment region class of each palette index: 0 none, 1-7 as classified for the level.
  std::array<int32_t, 256> regions{};
  uint32_t kind = 0;         // surface kind of the level, 0 (none) to 10; 1 lets each class choose
  uint32_t variant = 0;      // ground motion: 0 off, 1 wind, 2 ripples, 3 pulse
  uint32_t style = 0;        // backdrop and sky style; 0: no enhanced backdrop
  uint32_t motion = 0;       // sky motion: 0 none, 1 drift, 2 swirl
  float horizon_offset = 0;  // logical rows
  std::array<float, 2> ground_scroll{};
  float phase = 0;
  float horizon_slope = 0;
  float ground_class = 0;  // the class of unclassified pixels below the horizon
  float scroll = 0;        // panorama scroll of the projection
  float gain = 1;          // brightness of the backdrop and water colours
  BackdropDescriptor descriptor{};
  BackdropShapes shapes{};
  // r, g, b in 0-1 and the picture's weight; tint 1 is used below the horizon.
  std::array<std::array<float, 4>, 2> tints{{{0, 0, 0, 1}, {0, 0, 0, 1}}};
  std::array<uint32_t, 16> ramp{};
  std::array<float, 3> horizon_colour_top{};
  float horizon_class = 0;
  std::array<float, 3> horizon_colour_bottom{};
  float horizon_blend = 0;  // the horizon gradient is on when positive
  const BackdropImage* backdrop = nullptr;
  bool water_reflections = false;
  bool water_disabled = false;
  const shadows::Scene* scene = nullptr;
  WaterCaustics caustics{};
  std::array<Rgba8, 256> palette{};
  std::array<float, 2> layer_shift{};  // logical pixels
  float backdrop_x_offset = 0;
};

}  // namespace zorvane::render
