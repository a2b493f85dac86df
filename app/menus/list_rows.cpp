// The row catalogue of the list pages (main, 2D OPTIONS, 3D OPTIONS, GLOBAL ENHANCEMENTS): what
// each row id is called and what it shows for the current settings.
#include <array>
#include <string>

#include "app/menus/menu_pages.h"
#include "render/effects/effect_catalogue.h"
#include "render/effects/setting_names.h"

namespace zorvane::app {
namespace {

using simulation::GameSimulation;

std::string effect_name(uint8_t id) {
  return std::string(render::name_at(render::effect_names, id));
}

std::string two_bits(uint32_t word, uint32_t shift) {
  return std::string(level_name((word >> shift) & 3));
}

std::string display_name(simulation::DisplayMode mode) {
  static constexpr std::array<std::string_view, 6> kNames = {"4 BY 3 STANDARD", "16 BY 9 WIDE",
                                                             "16 BY 10 WIDE",   "21 BY 9 ULTRA",
                                                             "32 BY 9 SUPER",   "FIT TO SCREEN"};
  const auto index = static_cast<uint32_t>(mode);
  return std::string(index < kNames.size() ? kNames[index] : kNames[0]);
}

std::string aa_quality(const MenuFrame& frame) {
  const GameSimulation& g = frame.game;
  const MenuWindowFacts& window = frame.context.window;
  if (g.aa_type > 3 && !window.native_gpu) return "GPU REQUIRED";
  if (g.aa_type == 4 && g.stereo_output != 0) return "MONO REQUIRED";
  if ((g.aa_type == 4 || g.aa_type == 6) && window.upscaler_active && window.native_gpu) {
    return "UPSCALER ACTIVE";
  }
  const auto level = static_cast<uint32_t>(g.anti_aliasing);
  return level >= 1 && level <= 3 ? std::string(level_name(level)) : "OFF";
}

RowText upscaler(const MenuFrame& frame) {
  const GameSimulation& g = frame.game;
  if (g.upscaler_flag) {
    if (g.fsr1_mode == 0) return {"FSR1", "OFF"};
    if (frame.context.window.native_gpu && g.stereo_output == 0) {
      return {"FSR1", std::string(render::name_at(render::fsr1_mode_names, g.fsr1_mode))};
    }
    return {"FSR1", "UNAVAILABLE"};
  }
  return {"DLSS", dlss_value(frame, g.dlss_mode)};
}

}  // namespace

std::string dlss_value(const MenuFrame& frame, uint8_t mode) {
  if (mode == 0) return "OFF";
  if (frame.software()) return "GPU REQUIRED";
  if (frame.game.stereo_output != 0) return "MONO ONLY";
  return "NO RUNTIME";
}

std::string_view on_off(bool on) {
  return on ? "ON" : "OFF";
}

std::string_view level_name(uint32_t level) {
  static constexpr std::array<std::string_view, 4> kLevels = {"OFF", "LOW", "MEDIUM", "HIGH"};
  return level < kLevels.size() ? kLevels[level] : std::string_view{};
}

std::string percent(uint32_t value) {
  return std::to_string(value) + "%";
}

RowText list_row_text(const MenuFrame& frame, uint8_t id) {
  const GameSimulation& g = frame.game;
  const bool hw_rt = frame.context.window.hardware_ray_tracing;
  const auto on = [](bool value) { return std::string(on_off(value)); };
  switch (id) {
    case 0:
      return {"EXPERIENCE", g.runtime_options_toggled                     ? "LOCKED"
                            : g.experience == simulation::Experience::kOv ? "ZORVANE OV"
                                                                          : "ORIGINAL"};
    case 1:
      return {"PACE/SPEED",
              g.timing_mode == simulation::TimingMode::kUnlocked ? "UNLOCKED 20 HZ" : "ORIGINAL"};
    case 2:
      return {"RENDER FPS", std::to_string(g.presentation_fps) + " FPS"};
    case 3:
      return {"DISPLAY", display_name(g.display_mode)};
    case 43:
      return {"INTEGER SCALING", on(g.integer_scaling)};
    case 4:
      return {"RENDERER", frame.renderer_name};
    case 5:
      return {"MSU-1 MUSIC", g.msu1_available ? on(g.msu1_enabled) : "NOT FOUND"};
    case 6:
      return {"RUMBLE", on(g.rumble)};
    case 20:
      return {"2D OPTIONS", "A  OPEN"};
    case 21:
      return {"3D OPTIONS", "A  OPEN"};
    case 47:
      return {"GLOBAL ENHANCEMENTS", "A  OPEN"};
    case 14:
      return {"OPTIONS", "A  OPEN"};
    case 15:
      return {g.runtime_options_toggled ? "RESUME" : "START GAME", ""};
    case 16:
      return {"PREVIEW", on(g.menu_toggle_request)};
    case 8:
      return {"2D FILTER", two_d_filter_name(g.two_d_filter)};
    case 18:
      return {"2D BLOOM", std::string(render::name_at(render::bloom_names, g.bloom_2d))};
    case 17:
      return {"3D BLOOM", std::string(render::name_at(render::bloom_names, g.bloom))};
    case 36:
      return {"ENHANCED GROUND", on(g.environment[0])};
    case 39:
      return {"ENHANCED SKY", on(g.environment[3])};
    case 37:
      return {"GROUND MATERIAL",
              std::string(render::name_at(render::ground_material_names, g.environment[1]))};
    case 38:
      return {"GROUND MOTION",
              std::string(render::name_at(render::ground_motion_names, g.environment[2]))};
    case 40:
      return {"SKY STYLE", std::string(render::name_at(render::sky_style_names, g.environment[4]))};
    case 41:
      return {"SKY MOTION",
              std::string(render::name_at(render::sky_motion_names, g.environment[5]))};
    case 13:
      return {"2D COLOR / STYLE", effect_name(g.world_effect)};
    case 12:
      return {"3D COLOR / STYLE", effect_name(g.model_effect)};
    case 44:
      return {"2D DISTORTION", effect_name(g.extra_effects[0])};
    case 45:
      return {"3D SPECIAL FX", effect_name(g.extra_effects[1])};
    case 46:
      return {"2D SPECIAL FX", effect_name(g.extra_effects[2])};
    case 33:
      return {"3D DISTORTION", effect_name(g.manipulation_effect)};
    case 24:
      return {"WORLD EFFECT INTENSITY", percent(g.world_effect_intensity)};
    case 22:
      return {"MODEL EFFECT INTENSITY", percent(g.model_effect_intensity)};
    case 34:
      return {"DISTORTION INTENSITY", percent(g.manipulation_intensity)};
    case 23:
      return {"BACK", ""};
    case 42: {
      static constexpr std::array<std::string_view, 7> kTypes = {
          "FXAA", "SHARP EDGE", "SOFT EDGE", "SSAA", "TAA", "SMAA", "MSAA"};
      return {"AA TYPE", g.aa_type < kTypes.size() ? std::string(kTypes[g.aa_type]) : ""};
    }
    case 7:
      return {"AA QUALITY", aa_quality(frame)};
    case 11:
      return {"VSYNC", on(g.vsync)};
    case 9: {
      const auto scale = static_cast<uint32_t>(g.render_scale);
      return {"RENDER UPSCALE", scale == 0  ? "1X  NATIVE"
                                : scale < 9 ? std::to_string(scale + 1) + "X"
                                            : "10X"};
    }
    case 30:
      return upscaler(frame);
    case 78:
      return {"DLSS 4.5", dlss_value(frame, g.dlss45_mode)};
    case 79:
      return {"3D ASTEROIDS",
              std::string(render::name_at(render::asteroid_model_names, g.asteroid_models))};
    case 80:
      return {"HIGH POLY ZEPHYLS", frame.gpu_modern() ? on(g.hipoly_zephyls) : "MODERN ONLY"};
    case 81:
      return {"DYNAMIC LIGHTING", frame.gpu_modern() ? on(g.dynamic_lighting) : "MODERN ONLY"};
    case 35: {
      const bool active = g.material_effect == 0 || (!frame.software() && g.ray_tracing &&
                                                     g.reflective_surfaces != 0 && hw_rt);
      return {active ? "3D MATERIAL" : "3D MATERIAL - INACTIVE", effect_name(g.material_effect)};
    }
    case 29: {
      if (frame.software()) return {"ENHANCED SHADOWS", on(g.software_shadows)};
      const uint32_t level = g.ray_tracing ? g.rt_quality : 0;
      if (frame.gpu_modern()) return {"RAY TRACING", on(level != 0)};
      return {"RAY TRACING", hw_rt ? std::string(level_name(level)) : "UNAVAILABLE"};
    }
    case 72: {
      static constexpr std::array<std::string_view, 4> kSoftness = {"HARD", "LOW", "MEDIUM",
                                                                    "HIGH"};
      return {"SHADOW SOFTNESS",
              g.shadow_softness < 4 ? std::string(kSoftness[g.shadow_softness]) : ""};
    }
    case 32: {
      if (!frame.software() && !hw_rt) return {"REFLECTIVE SURFACES", "NEEDS HW RT"};
      if (!frame.software() && !g.ray_tracing) return {"REFLECTIVE SURFACES", "RT OFF"};
      const uint32_t level = frame.software() || g.ray_tracing ? g.reflective_surfaces : 0;
      return {"REFLECTIVE SURFACES", level <= 3 ? std::string(level_name(level)) : "UNAVAILABLE"};
    }
    case 71: {
      if (!frame.software() && !hw_rt) return {"WATER CAUSTICS", "NEEDS HW RT"};
      if (!frame.software() && !g.ray_tracing) return {"WATER CAUSTICS", "RT OFF"};
      return {"WATER CAUSTICS", std::string(level_name(g.water_caustics))};
    }
    case 76:
      return {"VOLUMETRIC FOG", std::string(level_name(g.volumetric_fog))};
    case 10:
      return {"ENHANCED LIGHTING", std::string(level_name(g.rtx_lighting))};
    case 28:
      return {"CONTRAST", std::string(level_name(g.hdr_effect))};
    case 70:
      return {"ADAPTIVE EXPOSURE", std::string(level_name(g.adaptive_exposure))};
    case 27:
      return {"CHROMATIC ABERRATION", std::string(level_name(g.chromatic_aberration))};
    case 69:
      return {"CRT PHOSPHOR PERSISTENCE", std::string(level_name(g.phosphor_persistence))};
    case 77:
      return {"MOTION BLUR", g.motion_blur != 0 && frame.software()
                                 ? "GPU ONLY"
                                 : std::string(level_name(g.motion_blur))};
    case 65:
      return {"AMBIENT OCCLUSION", two_bits(g.depth_enhancements, 0)};
    case 66:
      return {"DEPTH OF FIELD", two_bits(g.depth_enhancements, 2)};
    case 73:
      return {"IMPACT SHAKE", two_bits(g.camera_response, 0)};
    case 74:
      return {"WEAPON RECOIL", two_bits(g.camera_response, 2)};
    case 61:
      return {"EXPLOSION SHOCKWAVES", two_bits(g.scene_enhancements, 0)};
    case 62:
      return {"WEAPON LIGHTING", two_bits(g.scene_enhancements, 2)};
    case 63:
      return {"EXHAUST TRAILS", two_bits(g.scene_enhancements, 4)};
    case 67:
      return {"IMPACT SPARKS / DEBRIS", two_bits(g.particle_enhancements, 0)};
    case 68:
      return {"EXHAUST HEAT DISTORTION", two_bits(g.particle_enhancements, 2)};
    default:
      break;
  }
  // The global enhancements: one two-bit level each.
  struct GlobalRow {
    uint8_t id;
    const char* label;
    uint32_t shift;
  };
  static constexpr std::array<GlobalRow, 11> kGlobal = {{{48, "LIGHT SHAFTS", 0},
                                                         {49, "ANAMORPHIC FLARE", 2},
                                                         {50, "HALATION", 4},
                                                         {52, "RADIAL BLUR", 8},
                                                         {53, "HEAT HAZE", 10},
                                                         {54, "SHARPEN", 12},
                                                         {55, "VIGNETTE", 14},
                                                         {56, "FILM GRAIN", 16},
                                                         {57, "CRT SCANLINES", 18},
                                                         {59, "CRT CURVATURE", 22},
                                                         {60, "LENS GHOSTS", 24}}};
  for (const GlobalRow& row : kGlobal) {
    if (row.id == id) return {row.label, two_bits(g.global_enhancements, row.shift)};
  }
  return {};
}

}  // namespace zorvane::app
