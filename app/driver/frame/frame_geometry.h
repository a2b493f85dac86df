// The per-frame decisions of frame preparation, each a pure function of the values it reads:
// the HUD profile and its clamp, the render scale, the frame's geometry by flow state, whether the
// framebuffers keep layer tags, the plain-menu palette and the temporal key.
#pragma once

#include <array>
#include <cstdint>

#include "render/hud_layout.h"
#include "render/software/rgba8.h"
#include "simulation/game/game_flow.h"
#include "simulation/game/game_settings.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

// Each offset kept inside the canvas of width `canvas_width`, as a drag in the HUD editor keeps
// it; where the bounds cross the lower one wins, so an element never leaves the screen's left or
// top edge.
render::HudLayout clamp_hud_layout(const render::HudLayout& layout, uint32_t canvas_width,
                                   simulation::Experience experience);

// RENDER_SCALE index + 1, capped at 4 unless the GPU renderer draws with GPU FAST or MODERN.
uint32_t frame_render_scale(simulation::RenderScale index, simulation::RendererMode renderer,
                            uint8_t gpu_renderer);

// The scale a test run's render-scale audit expects: RENDER_SCALE index + 1 (at most 10), the
// index first raised to ANTI_ALIASING when supersampling (AA_TYPE 3) asks for more.
uint32_t audited_render_scale(simulation::RenderScale index, uint8_t aa_type,
                              uint8_t anti_aliasing);

struct FlowGeometryInputs {
  simulation::GameFlowState flow = simulation::GameFlowState::kPregameMenu;
  uint32_t canvas_width = 256;
  bool end_sequence_scene = false;     // RAM $0000 in 26..32 while the end sequence runs
  bool end_sequence_finished = false;  // the simulation's flag, read in flow state 14
  bool results_panel = false;          // the stage-results record's panel flag
};

struct FlowGeometry {
  bool full_height = false;
  bool in_level = false;
  bool hud_sprites = false;
  bool wide_sprites = false;
  uint32_t viewport_height = 192;
  int32_t viewport_y = 16;
  bool operator==(const FlowGeometry&) const = default;
};

FlowGeometry flow_geometry(const FlowGeometryInputs& in);

// RAM $0000 holds the end sequence's scene number while it runs; 26-32 show the game area whole.
bool end_sequence_scene(bool end_sequence_running, uint8_t scene);

// The settings that make a frame keep per-pixel layer tags, each non-zero when on.
struct LayerTagInputs {
  uint32_t render_scale = 1;
  bool enhanced_menu = false;  // flow state 2
  uint32_t environment_0 = 0;
  uint32_t effects = 0;  // ENVIRONMENT_3, EFFECTS, MATERIAL, ..., HDR_EFFECT together
  uint32_t anti_aliasing = 0;
  uint32_t two_d_filter = 0;
  uint32_t enhancements = 0;  // distortion, special effects, enhancements, persistence
  bool exposure_or_camera = false;
  uint32_t volumetric_fog = 0;
  bool ray_tracing = false;
  bool software_shadows = false;
  bool software_reflections = false;  // Software renderer with REFLECTIVE_SURFACES
  bool native_gpu_enabled = false;
};

LayerTagInputs layer_tag_inputs(const simulation::GameSimulation& game, uint32_t render_scale,
                                bool camera_response_on, bool native_gpu_enabled);

// Whether this frame's framebuffers keep per-pixel layer tags: some scale, enhancement or GPU
// road reads them; the plain software road at scale 1 writes palette indices only.
bool frame_layer_tags(const LayerTagInputs& in);

struct SurfaceInputs {
  bool separated_models = false;
  uint32_t rtx_lighting = 0;
  uint32_t reflective_surfaces = 0;
  bool software_renderer = false;
  bool ray_tracing = false;
  uint32_t enhancements = 0;  // DEPTH_, SCENE_ and PARTICLE_ENHANCEMENTS together
};

// The frame collects surface samples for the lighting, reflection and enhancement passes.
bool frame_surfaces_on(const SurfaceInputs& in);

// The pre-game menu's 256 colours: black at 0, the rest by index modulo 16.
std::array<render::Rgba8, 256> plain_ui_palette();

struct TemporalKeyInputs {
  simulation::GameFlowState flow = simulation::GameFlowState::kPregameMenu;
  simulation::Experience experience = simulation::Experience::kOriginal;
  uint8_t stereo_output = 0;
  bool paused = false;
  bool options_overlay = false;
};

// Names the kind of picture the temporal history holds; a change starts a new temporal epoch.
uint32_t temporal_key(const TemporalKeyInputs& in);

}  // namespace zorvane::app
