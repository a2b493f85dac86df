// The frame's reflection and ray-image decisions as plain functions of the settings and the
// environment request, so the window's submission only carries out what was decided here.
#pragma once

#include <array>
#include <cstdint>

#include "simulation/game/game_settings.h"

namespace zorvane::app {

struct ReflectionSettings {
  simulation::RendererMode renderer = simulation::RendererMode::kGpu;
  bool ray_tracing = false;
  uint32_t reflective_surfaces = 0;  // REFLECTIVE_SURFACES, 0-3
  uint32_t effect = 0;               // EFFECTS: its water styles pick the reflection material
};

// The reflection material handed to the window: the EFFECTS value on the ray-traced GPU road
// with reflective surfaces on, else 0.
uint32_t reflection_material(const ReflectionSettings& s);

// The reflection quality byte, with or without a water description.
uint8_t reflection_quality(const ReflectionSettings& s, bool water);

struct ReflectionStrength {
  uint32_t strength = 0;
  bool water_material = false;
};
ReflectionStrength reflection_strength(const ReflectionSettings& s);

// Water is present for the ground modes 6-8 and 10, and for mode 1 when a palette entry carries
// ground material 5.
bool water_present(uint32_t ground, const std::array<int32_t, 256>& materials);
// The water description's kind: mode - 6 for 6-8, 3 for mode 10, 0 (automatic) otherwise.
uint32_t water_kind(uint32_t ground);

// Rays are traced at the render scale, capped at 4 unless full resolution is asked for.
uint32_t ray_image_scale(uint32_t render_scale, bool full_resolution);

}  // namespace zorvane::app
