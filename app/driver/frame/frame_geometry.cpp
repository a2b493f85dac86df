/*
 * Works out a frame's sizes, render scale, feature switches, fallback palette and temporal key
 * from the values passed in, and keeps no state between calls. The switches come in two steps:
 * layer_tag_inputs gathers the game's settings into a plain struct, and frame_layer_tags decides
 * from that struct alone.
 */
#include "app/driver/frame/frame_geometry.h"

#include <algorithm>

#include "app/menus/hud_layout_editor.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

using simulation::Experience;
using simulation::GameFlowState;

}  // namespace

render::HudLayout clamp_hud_layout(const render::HudLayout& layout, uint32_t canvas_width,
                                   simulation::Experience experience) {
  const bool ov = experience == Experience::kOv;
  const auto w = static_cast<int32_t>(canvas_width);
  render::HudLayout clamped = layout;
  for (size_t i = 0; i < render::kHudElementCount; ++i) {
    // Each box is measured from the original layout, not from the partly clamped copy, so the
    // order of the elements does not affect the result.
    const HudBox box = hud_element_box(i, w, ov, layout);
    clamped.elements[i] =
        hud_drag_offset(i, static_cast<float>(box.x), static_cast<float>(box.y), w, ov);
  }
  return clamped;
}

uint32_t frame_render_scale(simulation::RenderScale index, simulation::RendererMode renderer,
                            uint8_t gpu_renderer) {
  // The index is limited before 1 is added: 0 gives 1, 9 gives 10, and anything higher stays at
  // 10. An index of 6 gives 7 when unlimited and 4 otherwise.
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(index), 9) + 1;
  const bool unlimited =
      renderer == simulation::RendererMode::kGpu && (gpu_renderer == 1 || gpu_renderer == 2);
  return unlimited ? n : std::min<uint32_t>(n, 4);
}

uint32_t audited_render_scale(simulation::RenderScale index, uint8_t aa_type,
                              uint8_t anti_aliasing) {
  uint32_t n = static_cast<uint32_t>(index);
  // Here n still counts from zero, so index 1 with aa_type 3 and anti_aliasing 3 becomes 3 and
  // returns 4. The limit of 4 in frame_render_scale is not applied.
  if (aa_type == 3 && anti_aliasing != 0) n = std::max<uint32_t>(n, anti_aliasing);
  return std::min<uint32_t>(n + 1, 10);
}

FlowGeometry flow_geometry(const FlowGeometryInputs& in) {
  FlowGeometry g;
  // Flow states not named here keep the struct's defaults; the credits and the ended game are full
  // height only under their own conditions.
  switch (in.flow) {
    case GameFlowState::kOvPregameMenu:
    case GameFlowState::kIntro:
    case GameFlowState::kStageResults:
      g.full_height = true;
      break;
    case GameFlowState::kTraining:
    case GameFlowState::kLevel:
      g.full_height = true;
      g.in_level = true;
      break;
    case GameFlowState::kCredits:
      g.full_height = in.end_sequence_scene;
      break;
    case GameFlowState::kGameEnded:
      g.full_height = in.end_sequence_finished;
      break;
    default:
      break;
  }
  g.hud_sprites = g.in_level || in.results_panel;
  const bool wide = in.canvas_width > 256;
  g.wide_sprites = wide && g.hud_sprites;
  // Levels and the intro are tall at any width, other full-height screens only on a canvas wider
  // than 256. Stage results at 256 therefore get 192 lines starting at 16, and at 400 they get 224
  // starting at 0.
  const bool tall = g.in_level || in.flow == GameFlowState::kIntro || (wide && g.full_height);
  g.viewport_height = tall ? 224 : 192;
  g.viewport_y = tall ? 0 : 16;
  return g;
}

bool end_sequence_scene(bool end_sequence_running, uint8_t scene) {
  // Both ends count: scenes 26 and 32 are in, 25 and 33 are out.
  return end_sequence_running && scene >= 26 && scene <= 32;
}

LayerTagInputs layer_tag_inputs(const simulation::GameSimulation& game, uint32_t render_scale,
                                bool camera_response_on, bool native_gpu_enabled) {
  LayerTagInputs in;
  in.render_scale = render_scale;
  in.enhanced_menu = game.flow_state == GameFlowState::kOvPregameMenu;
  in.environment_0 = game.environment[0];
  // The settings are merged with OR, so the result is nonzero as soon as one is set. Only that is
  // meaningful: 2 and 4 give 6, which is no setting's value.
  in.effects = game.environment[3] | game.model_effect | game.material_effect |
               game.manipulation_effect | game.world_effect | game.bloom | game.bloom_2d |
               game.hdr_effect | game.chromatic_aberration;
  in.anti_aliasing = static_cast<uint32_t>(game.anti_aliasing);
  in.two_d_filter = static_cast<uint32_t>(game.two_d_filter);
  in.enhancements = game.extra_effects[0] | game.extra_effects[1] | game.extra_effects[2] |
                    game.global_enhancements | game.scene_enhancements | game.depth_enhancements |
                    game.particle_enhancements | game.phosphor_persistence;
  in.exposure_or_camera = game.adaptive_exposure != 0 || camera_response_on;
  in.volumetric_fog = game.volumetric_fog;
  in.ray_tracing = game.ray_tracing;
  in.software_shadows = game.software_shadows;
  in.software_reflections =
      game.renderer_mode == simulation::RendererMode::kSoftware && game.reflective_surfaces != 0;
  in.native_gpu_enabled = native_gpu_enabled;
  return in;
}

bool frame_layer_tags(const LayerTagInputs& in) {
  // Only filters 1 to 5 ask for tags; 0 or 6 does not do so by itself.
  const bool filter = in.two_d_filter >= 1 && in.two_d_filter <= 5;
  return in.render_scale > 1 || in.enhanced_menu || in.environment_0 != 0 || in.effects != 0 ||
         in.anti_aliasing != 0 || filter || in.enhancements != 0 || in.exposure_or_camera ||
         in.volumetric_fog != 0 || in.ray_tracing || in.software_shadows ||
         in.software_reflections || in.native_gpu_enabled;
}

bool frame_surfaces_on(const SurfaceInputs& in) {
  // Reflective surfaces alone are not enough: they count with the software renderer or with ray
  // tracing.
  const bool reflections = in.reflective_surfaces != 0 && (in.software_renderer || in.ray_tracing);
  return in.separated_models || in.rtx_lighting != 0 || reflections || in.enhancements != 0;
}

std::array<render::Rgba8, 256> plain_ui_palette() {
  std::array<render::Rgba8, 256> palette{};
  for (size_t i = 0; i < palette.size(); ++i) {
    // The colours repeat every 16 entries, so 4, 20 and 36 are alike.
    switch (i % 16) {
      case 4:
        palette[i] = {105, 124, 138, 255};
        break;
      case 10:
        palette[i] = {255, 220, 64, 255};
        break;
      case 14:
        palette[i] = {255, 255, 255, 255};
        break;
      default:
        palette[i] = {180, 200, 215, 255};
        break;
    }
  }
  // Set after the loop, which gave entry 0 the default colour; entries 16, 32 and so on keep that
  // default.
  palette[0] = {0, 0, 0, 255};
  return palette;
}

uint32_t temporal_key(const TemporalKeyInputs& in) {
  const auto flow = static_cast<uint32_t>(in.flow);
  // Flow and experience fill the low bits and the flags start at bit 24, so the sums act as
  // separate fields while experience stays below 256 and stereo_output below 8. Flow value 4 with
  // experience 1 gives 1025, and pausing adds 268435456.
  uint32_t key = flow * 256 + static_cast<uint32_t>(in.experience);
  key += static_cast<uint32_t>(in.stereo_output) << 25;
  key += static_cast<uint32_t>(in.paused ? 1 : 0) << 28;
  // The pre-game menu shares bit 24 with the options overlay; bit 29 below tells the two apart.
  if (in.options_overlay || in.flow == GameFlowState::kPregameMenu) key += 1u << 24;
  if (in.options_overlay) key += 1u << 29;
  return key;
}

}  // namespace zorvane::app
