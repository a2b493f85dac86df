// The user's option record and its text file "pregame.cfg" (versions 1 to 15). What each value
// means is decided where the simulation, the window and the renderers read it; here the values
// are only stored, checked and carried forward from older files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "app/shell/atomic_file.h"

namespace zorvane::app {

struct PregameSettings {
  uint8_t timing_mode = 1;
  uint16_t presentation_fps = 60;
  uint8_t display_mode = 0;
  bool god_mode = false;
  bool show_fps = false;
  uint8_t anti_aliasing = 0;
  bool enhanced_graphics = false;
  bool smooth_polys = false;
  uint8_t rtx_lighting = 0;
  uint8_t two_d_filter = 0;
  bool vsync = false;
  uint8_t renderer_mode = 0;
  bool msu1_music = false;
  bool rumble = true;
  uint8_t crosshair_colour = 0;
  uint8_t experience = 0;
  uint8_t music_volume = 100;
  uint8_t sfx_volume = 100;
  uint8_t render_scale = 0;
  bool on_screen_controls = true;
  bool swap_face_buttons = false;
  uint8_t effects = 0;
  uint8_t effect_intensity = 100;
  uint8_t world_effects = 0;
  uint8_t world_effect_intensity = 100;
  uint8_t bloom = 0;
  uint8_t bloom_2d = 0;
  uint8_t model_smoothing = 0;
  uint8_t language = 0;
  uint8_t wireframe_thickness = 1;  // retired: always 1 in practice, never written
  bool software_shadows = false;
  uint8_t chromatic_aberration = 0;
  uint8_t hdr_effect = 0;
  bool ray_tracing = false;
  bool infinite_bombs = false;
  bool infinite_boost = false;
  uint8_t default_laser = 0;
  uint8_t selected_level = 0;
  uint8_t stereo_output = 0;
  bool infinite_lives = false;
  uint8_t dlss_mode = 0;
  uint8_t reflective_surfaces = 0;
  uint8_t fsr1_mode = 0;
  uint8_t manipulation = 0;
  uint8_t manipulation_intensity = 100;
  uint8_t material = 0;
  std::array<uint8_t, 6> environment{};
  bool planet_select_cheat = false;
  bool fullscreen = true;
  uint8_t aa_type = 0;
  bool integer_scaling = false;
  uint8_t ray_tracing_quality = 2;
  uint8_t world_distortion = 0;
  uint8_t model_special_fx = 0;
  uint8_t world_special_fx = 0;
  uint32_t global_enhancements = 0;
  uint8_t scene_enhancements = 0;
  uint8_t depth_enhancements = 0;
  uint8_t particle_enhancements = 0;
  uint8_t phosphor_persistence = 0;
  uint8_t adaptive_exposure = 0;
  uint8_t water_caustics = 0;
  uint8_t shadow_softness = 2;
  uint8_t camera_response = 0;
  uint8_t volumetric_fog = 0;
  uint16_t stereo_separation = 16;
  uint16_t stereo_convergence = 1024;
  uint16_t stereo_crosshair_depth = 0;
  uint8_t motion_blur = 0;
  uint8_t renderer_backend = 0;
  uint8_t dlss45_mode = 0;
  bool leia_sr = false;
  uint8_t asteroid_models = 0;
  uint8_t gpu_renderer = 0;
  uint16_t window_width = 0;
  uint16_t window_height = 0;
  bool hipoly_zephyls = false;
  bool dynamic_lighting = false;

  bool operator==(const PregameSettings&) const = default;
};

// True when the file was read and accepted: `settings` is then replaced whole, keys absent from
// the file taking the defaults. False (and `settings` untouched) for a missing, unreadable or
// rejected file. Never throws.
bool load_pregame_settings(const std::filesystem::path& path, PregameSettings& settings);

// Replaces the file whole with a version-15 text, or returns false and writes nothing when a
// field is outside the values the file may hold. Never throws.
bool save_pregame_settings(const std::filesystem::path& path, const PregameSettings& settings,
                           const AtomicFileIo& io = sdl_atomic_file_io());

}  // namespace zorvane::app
