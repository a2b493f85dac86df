// The user's presentation options as the window holds them: every frame the driver takes them
// from the simulation's copy of the settings, compares them with what the window holds, and on any
// change drops the window's frame-persistence and exposure histories and advances its
// render-options epoch before storing them. The material effect reaches the window only where
// hardware ray tracing can give it a surface.
#pragma once

#include <array>
#include <cstdint>

#include "simulation/game/game_settings.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

class Window;

// Everything the comparison covers (VSYNC is applied apart and never counts as a change).
struct FrameEffectOptions {
  uint8_t anti_aliasing_quality = 0;  // ANTI_ALIASING
  uint8_t anti_aliasing_type = 0;     // AA_TYPE
  uint8_t texture_scale_mode = 0;     // ENHANCED_GRAPHICS: SDL's linear scaling when on
  uint8_t model_layer = 0;            // the simulation's separated-models switch
  uint8_t enhanced_lighting = 0;      // RTX_LIGHTING
  uint8_t two_d_filter = 0;           // TWO_D_FILTER, 6 or more read as 0
  simulation::RendererMode renderer_mode = simulation::RendererMode::kSoftware;
  uint32_t style_effect = 0;  // EFFECTS with EFFECT_INTENSITY
  uint32_t style_intensity = 100;
  uint32_t distortion_effect = 0;  // MANIPULATION with MANIPULATION_INTENSITY
  uint32_t distortion_intensity = 100;
  uint32_t material_effect = 0;     // MATERIAL through the gate
  uint32_t world_style_effect = 0;  // WORLD_EFFECTS with WORLD_EFFECT_INTENSITY
  uint32_t world_style_intensity = 100;
  uint32_t world_distortion_effect = 0;  // WORLD_DISTORTION
  uint32_t special_effect = 0;           // MODEL_SPECIAL_FX
  uint32_t world_special_effect = 0;     // WORLD_SPECIAL_FX
  uint32_t global_enhancements = 0;
  uint8_t scene_enhancements = 0;
  uint8_t depth_enhancements = 0;
  uint8_t particle_enhancements = 0;
  uint8_t persistence_level = 0;  // PHOSPHOR_PERSISTENCE
  uint8_t exposure_level = 0;     // ADAPTIVE_EXPOSURE
  uint8_t bloom_3d = 0;           // BLOOM
  uint8_t bloom_2d = 0;           // BLOOM_2D
  uint8_t model_smoothing = 0;    // always 0 while a game runs
  // HDR_EFFECT, CHROMATIC_ABERRATION, RAY_TRACING_QUALITY (0 with ray tracing off),
  // REFLECTIVE_SURFACES and SOFTWARE_SHADOWS: compared only.
  std::array<uint32_t, 5> compared{};

  bool operator==(const FrameEffectOptions&) const = default;
};

// What decides whether the material effect may reach the window.
struct MaterialGate {
  bool scene_shown = false;    // flow state not 0, the overlay visible, or a layout-editor run
  bool hardware_rays = false;  // hardware ray tracing exists for the renderer's device
};

// MATERIAL when the GPU renderer is chosen, ray tracing and reflective surfaces are on, a scene
// is shown and hardware rays exist; 0 otherwise.
uint32_t gated_material_effect(const simulation::GameSimulation& game, const MaterialGate& gate);

// The options of the simulation's settings. `enhanced_graphics` is the settings record's, which
// the simulation does not hold.
FrameEffectOptions frame_effect_options(const simulation::GameSimulation& game,
                                        bool enhanced_graphics, const MaterialGate& gate);

// The options the window holds now.
FrameEffectOptions window_frame_effect_options(const Window& window);

// Brings the window in line with `options` (and with `vsync`, which is no part of the
// comparison). A difference drops the persistence and exposure histories and advances the
// render-options epoch once; a different renderer mode re-creates the renderer first (a GPU
// request that cannot be met leaves a fallback reason on the window). True when the options
// differed.
bool push_frame_effect_options(Window& window, const FrameEffectOptions& options, bool vsync);

}  // namespace zorvane::app
