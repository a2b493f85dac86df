#include "app/driver/loop/settings_snapshot.h"

#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

template <typename Enum>
uint8_t byte(Enum value) {
  return static_cast<uint8_t>(value);
}

constexpr uint8_t kDefaultRayTracingQuality = 2;

}  // namespace

PregameSettings snapshot_pregame_settings(const simulation::GameSimulation& game,
                                          const WindowSettings& window,
                                          const PregameSettings& saved) {
  PregameSettings s = saved;
  s.timing_mode = byte(game.timing_mode);
  s.presentation_fps = game.presentation_fps;
  s.display_mode = byte(game.display_mode);
  s.god_mode = game.god_mode;
  s.show_fps = game.show_fps;
  s.anti_aliasing = byte(game.anti_aliasing);
  s.smooth_polys = false;
  s.rtx_lighting = game.rtx_lighting;
  s.two_d_filter = byte(game.two_d_filter);
  s.vsync = game.vsync;
  s.renderer_mode = byte(game.renderer_mode);
  s.msu1_music = game.msu1_enabled;
  s.rumble = game.rumble;
  s.crosshair_colour = byte(game.crosshair_colour);
  s.experience = byte(game.experience);
  s.music_volume = game.music_volume;
  s.sfx_volume = game.sfx_volume;
  s.render_scale = byte(game.render_scale);
  s.on_screen_controls = game.on_screen_controls;
  s.swap_face_buttons = game.swap_face_buttons;
  s.effects = game.model_effect;
  s.effect_intensity = game.model_effect_intensity;
  s.world_effects = game.world_effect;
  s.world_effect_intensity = game.world_effect_intensity;
  s.bloom = game.bloom;
  s.bloom_2d = game.bloom_2d;
  s.model_smoothing = 0;
  s.language = game.language;
  s.wireframe_thickness = 1;
  s.software_shadows = game.software_shadows;
  s.chromatic_aberration = game.chromatic_aberration;
  s.hdr_effect = game.hdr_effect;
  s.ray_tracing = game.ray_tracing;
  s.infinite_bombs = game.infinite_bombs;
  s.infinite_boost = game.infinite_boost;
  s.default_laser = game.default_laser;
  s.selected_level = game.selected_level;
  s.stereo_output = game.stereo_output;
  s.infinite_lives = game.infinite_lives;
  s.dlss_mode = game.dlss_mode;
  s.reflective_surfaces = game.reflective_surfaces;
  s.fsr1_mode = game.fsr1_mode;
  s.manipulation = game.manipulation_effect;
  s.manipulation_intensity = game.manipulation_intensity;
  s.material = game.material_effect;
  s.environment = game.environment;
  s.planet_select_cheat = game.planet_select_cheat;
  s.fullscreen = window.fullscreen;
  s.aa_type = game.aa_type;
  s.integer_scaling = game.integer_scaling;
  s.ray_tracing_quality =
      game.ray_tracing && game.rt_quality != 0 ? game.rt_quality : kDefaultRayTracingQuality;
  s.world_distortion = game.extra_effects[0];
  s.model_special_fx = game.extra_effects[1];
  s.world_special_fx = game.extra_effects[2];
  s.global_enhancements = game.global_enhancements;
  s.scene_enhancements = game.scene_enhancements;
  s.depth_enhancements = game.depth_enhancements;
  s.particle_enhancements = game.particle_enhancements;
  s.phosphor_persistence = game.phosphor_persistence;
  s.adaptive_exposure = game.adaptive_exposure;
  s.water_caustics = game.water_caustics;
  s.shadow_softness = game.shadow_softness;
  s.camera_response = game.camera_response;
  s.volumetric_fog = game.volumetric_fog;
  s.stereo_separation = game.stereo_separation;
  s.stereo_convergence = game.stereo_convergence;
  s.stereo_crosshair_depth = game.stereo_reticle_depth;
  s.motion_blur = game.motion_blur;
  s.renderer_backend = window.renderer_backend;
  s.dlss45_mode = game.dlss45_mode;
  s.leia_sr = window.sr_requested;
  s.asteroid_models = game.asteroid_models;
  s.gpu_renderer = game.gpu_renderer;
  s.window_width = window.saved_width;
  s.window_height = window.saved_height;
  s.hipoly_zephyls = game.hipoly_zephyls;
  s.dynamic_lighting = game.dynamic_lighting;
  return s;
}

}  // namespace zorvane::app
