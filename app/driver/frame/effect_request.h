// The frame's request to the window beyond the canvas and its palette: the overlays (menu text,
// FPS counter, dialog panel), the console's screen effects (brightness, dim, wipe, circle clip,
// stretching), the environment pass's inputs and the per-pixel data of the CPU passes. Rebuilt
// from scratch every frame; the pointers refer to the driver's framebuffers, which outlive the
// presentation of the frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "app/window/presentation_effects.h"
#include "render/environment/environment_effects.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "render/software/surface_buffer.h"
#include "simulation/game/game_host_records.h"
#include "simulation/game/renderer_readouts.h"

namespace zorvane::app {

// The options menu's band of the centred 256-column picture.
inline constexpr int32_t kMenuBandFirst = 12;
inline constexpr int32_t kMenuBandLast = 243;

struct EffectRequestInputs {
  uint8_t brightness = 15;  // the frame's brightness, 0-15
  std::span<const render::Rgba8, 256> palette;
  const render::Framebuffer* menu_canvas = nullptr;  // null while no menu is shown
  int32_t menu_band_first = kMenuBandFirst;          // the band the menu drew this frame
  int32_t menu_band_last = kMenuBandLast;
  bool options_overlay = false;
  const render::Framebuffer* fps_canvas = nullptr;     // null without SHOW_FPS
  uint32_t canvas_width = 256;                         // logical
  const render::Framebuffer* dialog_canvas = nullptr;  // null while no dialog is open
  uint8_t dim = 0;                                     // the game-over background subtract
  FixedColour fixed_colour{};                          // the console\'s colour addition
  const render::Framebuffer* scene_layer = nullptr;
  int32_t viewport_y = 0;
  const simulation::WindowWipeState* wipe = nullptr;
  bool stretch_horizontal = false;
  bool stretch_vertical = false;
  bool controls_preview = false;
  int32_t game_left = 0;
  const render::SurfaceBuffer* surfaces = nullptr;  // null unless the frame collects them
  uint32_t render_scale = 1;
  const render::Framebuffer* world_frame = nullptr;  // the camera response's world picture
  uint8_t chromatic_aberration = 0;
  uint8_t hdr = 0;
  bool touch_overlay = false;
};

// Every member zero, null or false except the documented defaults (depth focus 500, menu band
// 12-243 at fade 15, overlay brightness 30, full master brightness).
void reset_effect_request(PresentationEffects& effects);

// Resets `effects` and fills it; `environment` is scene assembly's request, copied with the
// frame's brightness and final palette.
void fill_effect_request(const EffectRequestInputs& inputs,
                         const render::EnvironmentEffects& environment,
                         PresentationEffects& effects);

// The colour window the cartridge set up for the tick as the console's fixed-colour math.
FixedColour fixed_colour_of(const simulation::ColourWindow& window);

struct StretchInputs {
  uint32_t canvas_width = 256;
  bool full_height = false;
  bool tall_viewport = false;  // the scene viewport is 224 lines high
  bool end_sequence_scene = false;
  bool stage_results = false;  // flow state 10
  bool wipe_active = false;
};
// Horizontal: a wide canvas with the whole game height. Vertical: the 224-line viewport or the
// end sequence, else the results screen while its wipe runs.
std::array<bool, 2> frame_stretch(const StretchInputs& inputs);

}  // namespace zorvane::app
