#include "app/driver/loop/settings_push.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "render/effects/effect_catalogue.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

using simulation::GameSimulation;

bool in_ranges(uint8_t value, std::initializer_list<std::pair<uint8_t, uint8_t>> ranges) {
  return std::any_of(ranges.begin(), ranges.end(), [&](const auto& range) {
    return value >= range.first && value <= range.second;
  });
}

uint8_t below_or(uint8_t value, uint8_t limit, uint8_t otherwise) {
  return value < limit ? value : otherwise;
}

// Retired effect ids become their successors; an id its slot does not accept becomes 0.
uint8_t effect_copy(uint8_t id, bool world) {
  if (id == 15) id = 21;
  if (id == 26) id = 0;
  return render::selectable_effect(id, world) ? id : 0;
}

uint16_t convergence_copy(uint16_t value) {
  return value < 17 ? 16 : value;
}

}  // namespace

void push_settings(const PregameSettings& s, uint32_t experience, bool msu_pack_valid,
                   GameSimulation& game) {
  const auto timing = static_cast<simulation::TimingMode>(s.timing_mode);
  if (timing != game.timing_mode) game.pace_drift = 0.0;
  game.timing_mode = timing;
  game.presentation_fps = s.presentation_fps;
  game.display_mode = static_cast<simulation::DisplayMode>(s.display_mode);
  game.show_fps = s.show_fps;
  game.anti_aliasing = static_cast<simulation::AntiAliasingMode>(s.anti_aliasing);
  game.integer_scaling = s.integer_scaling;
  game.vsync = s.vsync;
  game.renderer_mode = static_cast<simulation::RendererMode>(s.renderer_mode);
  game.rumble = s.rumble;
  game.on_screen_controls = s.on_screen_controls;
  game.swap_face_buttons = s.swap_face_buttons;
  game.crosshair_colour = static_cast<simulation::CrosshairColour>(s.crosshair_colour);
  game.planet_select_cheat = s.planet_select_cheat;
  game.software_shadows = s.software_shadows;
  game.infinite_bombs = s.infinite_bombs;
  game.infinite_boost = s.infinite_boost;
  game.infinite_lives = s.infinite_lives;
  game.hipoly_zephyls = s.hipoly_zephyls;
  game.dynamic_lighting = s.dynamic_lighting;
  game.experience = static_cast<simulation::Experience>(experience);

  game.set_god_mode(s.god_mode);
  game.aa_type = below_or(s.aa_type, 7, 0);
  game.rtx_lighting = below_or(s.rtx_lighting, 3, 3);
  game.two_d_filter = static_cast<simulation::TwoDFilterMode>(below_or(s.two_d_filter, 6, 0));
  game.gpu_renderer = s.gpu_renderer == 1 || (s.gpu_renderer == 2 && game.modern_renderer_allowed)
                          ? s.gpu_renderer
                          : 0;
  game.msu1_available = msu_pack_valid;
  game.msu1_enabled = s.msu1_music && msu_pack_valid;
  game.music_volume = std::min<uint8_t>(s.music_volume, 100);
  game.sfx_volume = std::min<uint8_t>(s.sfx_volume, 100);
  game.model_effect_intensity = std::min<uint8_t>(s.effect_intensity, 100);
  game.world_effect_intensity = std::min<uint8_t>(s.world_effect_intensity, 100);
  game.manipulation_intensity = std::min<uint8_t>(s.manipulation_intensity, 100);
  game.render_scale = static_cast<simulation::RenderScale>(below_or(s.render_scale, 9, 9));
  game.model_effect = effect_copy(s.effects, false);
  game.world_effect = effect_copy(s.world_effects, true);
  game.manipulation_effect =
      in_ranges(s.manipulation, {{43, 53}, {58, 60}, {90, 91}}) ? s.manipulation : 0;
  game.material_effect =
      in_ranges(s.material, {{27, 30}, {54, 57}, {61, 63}, {74, 83}}) ? s.material : 0;
  game.set_extra_effects(s.world_distortion, s.model_special_fx, s.world_special_fx);
  game.set_environment(s.environment);
  game.global_enhancements = s.global_enhancements & 0x3CFFF3F;
  game.scene_enhancements = s.scene_enhancements & 0x3F;
  game.depth_enhancements = s.depth_enhancements & 0xF;
  game.particle_enhancements = s.particle_enhancements & 0xF;
  game.phosphor_persistence = s.phosphor_persistence & 3;
  game.adaptive_exposure = s.adaptive_exposure & 3;
  game.water_caustics = s.water_caustics & 3;
  game.shadow_softness = s.shadow_softness & 3;
  game.camera_response = s.camera_response & 0xF;
  game.volumetric_fog = std::min<uint8_t>(s.volumetric_fog, 3);
  game.motion_blur = std::min<uint8_t>(s.motion_blur, 3);
  game.stereo_separation =
      s.stereo_separation == 0 ? 1 : std::min<uint16_t>(s.stereo_separation, 512);
  game.stereo_convergence = convergence_copy(s.stereo_convergence);
  game.stereo_reticle_depth =
      s.stereo_crosshair_depth == 0 ? 0 : convergence_copy(s.stereo_crosshair_depth);
  game.bloom = below_or(s.bloom, 4, 0);
  game.bloom_2d = below_or(s.bloom_2d, 4, 0);
  game.asteroid_models = below_or(s.asteroid_models, 4, 0);
  game.chromatic_aberration = below_or(s.chromatic_aberration, 4, 0);
  game.hdr_effect = below_or(s.hdr_effect, 4, 0);
  game.model_smoothing = 0;
  game.set_language(s.language);
  game.ray_tracing = s.ray_tracing && s.ray_tracing_quality != 0;
  game.rt_quality = s.ray_tracing_quality >= 4 ? 2 : s.ray_tracing_quality;
  game.reflective_surfaces = std::min<uint8_t>(s.reflective_surfaces, 3);
  game.dlss_mode = below_or(s.dlss_mode, 5, 0);
  game.dlss45_mode = below_or(s.dlss45_mode, 5, 0);
  game.fsr1_mode = below_or(s.fsr1_mode, 5, 0);
  if (game.dlss_mode != 0) game.dlss45_mode = 0;
  if (game.dlss45_mode != 0) game.dlss_mode = 0;
  game.default_laser = below_or(s.default_laser, 3, 0);
  game.set_selected_level(s.selected_level);
  game.stereo_output = below_or(s.stereo_output, 10, 0);
  if (s.effects == 7 || s.world_effects == 7) {
    game.bloom = 2;
    game.bloom_2d = 2;
  }
}

void apply_setting_overrides(std::span<const std::pair<std::string, std::string>> overrides,
                             const PregameSettings& settings, uint32_t experience,
                             bool msu_pack_valid, GameSimulation& game) {
  if (overrides.empty()) return;
  // Each override goes through the record and the same push, so it meets the same limits.
  PregameSettings forced = settings;
  for (const auto& [name, text] : overrides) {
    const int value = std::atoi(text.c_str());
    const auto byte = static_cast<uint8_t>(std::clamp(value, 0, 255));
    const auto word = static_cast<uint16_t>(std::clamp(value, 0, 65535));
    if (name == "TIMING_MODE")
      forced.timing_mode = byte;
    else if (name == "PRESENTATION_FPS")
      forced.presentation_fps = word;
    else if (name == "SHOW_FPS")
      forced.show_fps = value != 0;
    else if (name == "AA_TYPE")
      forced.aa_type = byte;
    else if (name == "ANTI_ALIASING")
      forced.anti_aliasing = byte;
    else if (name == "MSU1")
      forced.msu1_music = text != "0";
    else if (name == "VSYNC")
      forced.vsync = value != 0;
    else if (name == "ENHANCED")
      forced.enhanced_graphics = value != 0;
    else if (name == "RTX_LIGHTING")
      forced.rtx_lighting = byte;
    else if (name == "2D_FILTER")
      forced.two_d_filter = byte;
    else if (name == "CROSSHAIR_COLOUR")
      forced.crosshair_colour = byte;
    else if (name == "RENDER_SCALE")
      forced.render_scale = byte;
    else if (name == "VOLUMETRIC_FOG" ||
             name == "VOLUMETRIC_FOG_QUALITY")  // one setting: the fog's quality
      forced.volumetric_fog = byte;
    else if (name == "MOTION_BLUR_QUALITY")
      forced.motion_blur = byte;
    else if (name == "CAMERA_RESPONSE")
      forced.camera_response = byte;
    else if (name == "SHADOW_SOFTNESS")
      forced.shadow_softness = byte;
    else if (name == "WATER_CAUSTICS")
      forced.water_caustics = byte;
    else if (name == "ADAPTIVE_EXPOSURE")
      forced.adaptive_exposure = byte;
    else if (name == "PHOSPHOR_PERSISTENCE")
      forced.phosphor_persistence = byte;
    else if (name == "PARTICLE_ENHANCEMENTS")
      forced.particle_enhancements = byte;
    else if (name == "DEPTH_ENHANCEMENTS")
      forced.depth_enhancements = byte;
    else if (name == "SCENE_ENHANCEMENTS")
      forced.scene_enhancements = byte;
    else if (name == "GLOBAL_ENHANCEMENTS")
      forced.global_enhancements = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
    else if (name == "LANGUAGE")
      forced.language = byte;
    else if (name == "STEREO_SEPARATION")
      forced.stereo_separation = word;
    else if (name == "STEREO_CONVERGENCE")
      forced.stereo_convergence = word;
    else if (name == "RAY_TRACING")
      forced.ray_tracing = value != 0;
    else if (name == "RT_QUALITY")
      forced.ray_tracing_quality = byte;
    else if (name == "WORLD_DISTORTION")
      forced.world_distortion = byte;
    else if (name == "MODEL_FX")
      forced.model_special_fx = byte;
    else if (name == "WORLD_FX")
      forced.world_special_fx = byte;
    else if (name == "REFLECTIVE_SURFACES")
      forced.reflective_surfaces = byte;
    else if (name == "SOFTWARE_SHADOWS")
      forced.software_shadows = value != 0;
    else if (name == "CHROMATIC_ABERRATION")
      forced.chromatic_aberration = byte;
    else if (name == "HDR_EFFECT")
      forced.hdr_effect = byte;
    else if (name == "MODEL_SMOOTHING")
      forced.model_smoothing = byte;
    else if (name == "ASTEROID_MODELS")
      forced.asteroid_models = byte;
    else if (name == "HIPOLY_ZEPHYLS")
      forced.hipoly_zephyls = value != 0;
    else if (name == "DYNAMIC_LIGHTING")
      forced.dynamic_lighting = value != 0;
    else if (name == "BLOOM")
      forced.bloom = byte;
    else if (name == "WORLD_EFFECT")
      forced.world_effects = byte;
    else if (name == "EFFECT")
      forced.effects = byte;
    else if (name == "MANIPULATION")
      forced.manipulation = byte;
    else if (name == "MATERIAL")
      forced.material = byte;
    else if (name.starts_with("ENVIRONMENT_"))
      forced.environment.at(name.back() - '0') = byte;
  }
  push_settings(forced, experience, msu_pack_valid, game);
  for (const auto& [name, text] : overrides) {
    // Not a setting of the record: the simulation's own flag.
    if (name == "SEPARATED_MODELS") game.separated_models = std::atoi(text.c_str()) != 0;
  }
}

}  // namespace zorvane::app
