// The window's share of the frame's ray passes beyond the shadow mask and the reflection settings
// that scene assembly hands over: the volumetric fog over the caster scene, the picture behind
// the CPU reflections, and the reflections' line on a test run's last frame.
#pragma once

#include <array>
#include <cstdint>

#include "app/driver/frame/effect_traces.h"
#include "app/driver/scenery/shadow_frame.h"
#include "app/window/presentation_effects.h"
#include "render/software/framebuffer.h"

namespace zorvane::app {

struct FogInputs {
  // The frame's caster scene when the frame gathered casters for the fog, else null.
  const render::shadows::Scene* scene = nullptr;
  uint32_t quality = 0;  // VOLUMETRIC_FOG
  uint32_t render_scale = 1;
  std::array<double, 2> vanish{};  // scene-layer logical pixels, as for the models
  int32_t viewport_y = 0;          // where the scene layer lies in the frame
  std::array<double, 3> eye{};
  simulation::MatrixQ15 view{};
  int16_t ground = 0;  // "SHADOWHEIGHT"
};
// The fog request: the frame's projection at 256 x scale on both axes centred on the vanishing
// point in frame pixels, the sun and the ground plane as the shadow rays see them. No scene or
// quality 0: no fog.
FogRequest fog_request(const FogInputs& in);

// The environment pass's ray-traced water: the caster scene the water model traces (none when
// the frame gathered no casters), the mirror switch, and the water frame anchored in the world
// (the surface at the ground height, the waves' coordinates following world x and z).
struct WaterInputs {
  const render::shadows::Scene* scene = nullptr;
  bool reflective_surfaces = false;  // REFLECTIVE_SURFACES with the software renderer or rays
  uint32_t caustics = 0;             // WATER_CAUSTICS
  double time = 0;                   // seconds
  uint32_t render_scale = 1;
  std::array<double, 2> vanish{};  // scene-layer logical pixels
  int32_t viewport_y = 0;
  std::array<double, 3> eye{};
  simulation::MatrixQ15 view{};
  int16_t ground = 0;
};
void add_environment_rays(const WaterInputs& in, render::EnvironmentEffects& environment);

struct RayRequestFrame {
  FogInputs fog;
  WaterInputs water;
  // The canvas before the scene layer, when composition kept it for the reflections.
  const render::Framebuffer* reflection_capture = nullptr;
  EffectTraceFrame trace;
};
// Adds the fog, the reflections' background and the last frame's reflection line to `effects`,
// after the scenery stage has handed over its mask and reflections.
void add_ray_requests(const RayRequestFrame& frame, PresentationEffects& effects);

}  // namespace zorvane::app
