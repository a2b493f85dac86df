/*
 * Turns the renderer, ray tracing, surface and effect settings into the material, quality and
 * strength of the reflections, and the ground mode into the kind of water. The functions keep no
 * state, so they can be called in any order.
 */
#include "app/driver/scenery/reflection_choice.h"
#include "catalogue/effect_catalogue.h"

#include <algorithm>

namespace zorvane::app {

namespace {

bool software(const ReflectionSettings& s) {
  return s.renderer == simulation::RendererMode::kSoftware;
}

// The reflective materials (27-30) are the water materials.
bool water_effect(uint32_t effect) {
  // The range check must come before the narrowing: 283 would otherwise wrap to 27 and pass as
  // water.
  return effect <= 0xFF && render::is_reflective_material(static_cast<uint8_t>(effect));
}

}  // namespace

uint32_t reflection_material(const ReflectionSettings& s) {
  return !software(s) && s.ray_tracing && s.reflective_surfaces != 0 ? s.effect : 0;
}

uint8_t reflection_quality(const ReflectionSettings& s, bool water) {
  const bool traced = software(s) || s.ray_tracing;
  // With water the quality never falls below 1: setting 3 gives 3 when traced but 1 when not, and
  // setting 0 also gives 1.
  if (water)
    return static_cast<uint8_t>(s.reflective_surfaces >= 2 && traced ? s.reflective_surfaces : 1);
  return static_cast<uint8_t>(traced ? s.reflective_surfaces : 0);
}

ReflectionStrength reflection_strength(const ReflectionSettings& s) {
  if (software(s)) return {.strength = s.reflective_surfaces * 20, .water_material = false};
  if (!s.ray_tracing || s.reflective_surfaces == 0) return {};
  if (water_effect(s.effect)) {
    constexpr std::array<uint32_t, 4> kWaterStrength{0, 35, 65, 100};
    // The clamp keeps a setting above 3 inside the four-entry table.
    return {.strength = kWaterStrength[std::min<uint32_t>(s.reflective_surfaces, 3)],
            .water_material = true};
  }
  return {.strength = s.reflective_surfaces * 20, .water_material = false};
}

bool water_present(uint32_t ground, const std::array<int32_t, 256>& materials) {
  if (ground == 6 || ground == 7 || ground == 8 || ground == 10) return true;
  return ground == 1 && std::find(materials.begin(), materials.end(), 5) != materials.end();
}

uint32_t water_kind(uint32_t ground) {
  if (ground >= 6 && ground <= 8) return ground - 6;
  return ground == 10 ? 3 : 0;
}

uint32_t ray_image_scale(uint32_t render_scale, bool full_resolution) {
  return full_resolution ? render_scale : std::min<uint32_t>(render_scale, 4);
}

}  // namespace zorvane::app
