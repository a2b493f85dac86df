// The row catalogue of the list pages (main, 2D OPTIONS, 3D OPTIONS, GLOBAL ENHANCEMENTS): what
// each row id is called and what it shows for the current settings.
#include <array>
#include <string>

#include "app/menus/menu_pages.h"
#include "catalogue/effect_catalogue.h"
#include "catalogue/setting_names.h"
#include "simulation/game/pregame_menu_order.h"

namespace zorvane::app {
namespace {

using simulation::GameSimulation;
using simulation::MenuRow;
using simulation::on_row;

std::string effect_name(uint8_t id) {
  return std::string(render::name_at(render::effect_names, id));
}

// Reads one level from a word that packs several. The mask keeps it in 0 to 3, so the name is
// never blank: for word 9, shift 0 gives 1, LOW, and shift 2 gives 2, MEDIUM.
std::string two_bits(uint32_t word, uint32_t shift) {
  return std::string(level_name((word >> shift) & 3));
}

std::string display_name(simulation::DisplayMode mode) {
  static constexpr std::array<std::string_view, 6> kNames = {"4 BY 3 STANDARD", "16 BY 9 WIDE",
                                                             "16 BY 10 WIDE",   "21 BY 9 ULTRA",
                                                             "32 BY 9 SUPER",   "FIT TO SCREEN"};
  // The unsigned cast turns a negative mode into a large index, so every value outside the table
  // falls back to the first name.
  const auto index = static_cast<uint32_t>(mode);
  return std::string(index < kNames.size() ? kNames[index] : kNames[0]);
}

// Shows the first reason the chosen type cannot run, and the quality only when there is none. The
// type numbers follow the name table of the AA TYPE row: 4 is TAA, 5 SMAA and 6 MSAA, and those
// above 3 need the native GPU.
std::string aa_quality(const MenuFrame& frame) {
  const GameSimulation& g = frame.game;
  const MenuWindowFacts& window = frame.context.window;
  if (g.aa_type > 3 && !window.native_gpu) return "GPU REQUIRED";
  if (g.aa_type == 4 && g.stereo_output != 0) return "MONO REQUIRED";
  // SMAA (5) is left out, so it still shows its quality while an upscaler is active.
  if ((g.aa_type == 4 || g.aa_type == 6) && window.upscaler_active && window.native_gpu) {
    return "UPSCALER ACTIVE";
  }
  const auto level = static_cast<uint32_t>(g.anti_aliasing);
  // Levels above 3 have a blank name, so they are shown as OFF here.
  return level >= 1 && level <= 3 ? std::string(level_name(level)) : "OFF";
}

// One row serves two upscalers; the flag decides which label and which stored mode it shows.
RowText upscaler(const MenuFrame& frame) {
  const GameSimulation& g = frame.game;
  if (g.upscaler_flag) {
    // Comes before the GPU and stereo test, so a mode that is switched off reads OFF even where it
    // could not run.
    if (g.fsr1_mode == 0) return {"FSR1", "OFF"};
    if (frame.context.window.native_gpu && g.stereo_output == 0) {
      return {"FSR1", std::string(render::name_at(render::fsr1_mode_names, g.fsr1_mode))};
    }
    return {"FSR1", "UNAVAILABLE"};
  }
  return {"DLSS", dlss_value(frame, g.dlss_mode)};
}

}  // namespace

// Mode 0 is OFF everywhere. For any other mode the renderer is checked before the stereo output,
// so a software frame in stereo reads GPU REQUIRED; a mono GPU frame ends at NO RUNTIME, whatever
// the mode number.
std::string dlss_value(const MenuFrame& frame, uint8_t mode) {
  if (mode == 0) return "OFF";
  if (frame.software()) return "GPU REQUIRED";
  if (frame.game.stereo_output != 0) return "MONO ONLY";
  return "NO RUNTIME";
}

std::string_view on_off(bool on) {
  return on ? "ON" : "OFF";
}

// The views point at string literals, so callers may keep them. A level above 3 gives an empty
// view instead of reading past the table.
std::string_view level_name(uint32_t level) {
  static constexpr std::array<std::string_view, 4> kLevels = {"OFF", "LOW", "MEDIUM", "HIGH"};
  return level < kLevels.size() ? kLevels[level] : std::string_view{};
}

std::string percent(uint32_t value) {
  return std::to_string(value) + "%";
}

// Rows with their own rule are handled in the switch; the rest fall through to the table of global
// enhancements below it. It only reads the settings, so the text follows the current state each
// time it is called.
RowText list_row_text(const MenuFrame& frame, uint8_t id) {
  const GameSimulation& g = frame.game;
  const bool hw_rt = frame.context.window.hardware_ray_tracing;
  // RowText holds std::string, which a string_view does not convert to implicitly, hence the
  // explicit wrap.
  const auto on = [](bool value) { return std::string(on_off(value)); };
  switch (static_cast<MenuRow>(id)) {
    case MenuRow::kExperience:
      // The lock wins over the edition's name: while the options run over a game the row reads
      // LOCKED. The same flag turns START GAME into RESUME.
      return {"EXPERIENCE", g.runtime_options_toggled                     ? "LOCKED"
                            : g.experience == simulation::Experience::kOv ? "ZORVANE OV"
                                                                          : "ORIGINAL"};
    case MenuRow::kPaceSpeed:
      return {"PACE/SPEED",
              g.timing_mode == simulation::TimingMode::kUnlocked ? "UNLOCKED 20 HZ" : "ORIGINAL"};
    case MenuRow::kRenderFps:
      return {"RENDER FPS", std::to_string(g.presentation_fps) + " FPS"};
    case MenuRow::kDisplay:
      return {"DISPLAY", display_name(g.display_mode)};
    case MenuRow::kIntegerScaling:
      return {"INTEGER SCALING", on(g.integer_scaling)};
    case MenuRow::kRenderer:
      return {"RENDERER", frame.renderer_name};
    case MenuRow::kMsu1Music:
      // Availability is tested first, so a stored ON is not shown when the music is missing.
      return {"MSU-1 MUSIC", g.msu1_available ? on(g.msu1_enabled) : "NOT FOUND"};
    case MenuRow::kRumble:
      return {"RUMBLE", on(g.rumble)};
    case MenuRow::kTwoDOptions:
      return {"2D OPTIONS", "A  OPEN"};
    case MenuRow::kThreeDOptions:
      return {"3D OPTIONS", "A  OPEN"};
    case MenuRow::kGlobalEnhancements:
      return {"GLOBAL ENHANCEMENTS", "A  OPEN"};
    case MenuRow::kOptions:
      return {"OPTIONS", "A  OPEN"};
    case MenuRow::kStartGame:
      return {g.runtime_options_toggled ? "RESUME" : "START GAME", ""};
    case MenuRow::kPreview:
      return {"PREVIEW", on(g.menu_toggle_request)};
    case MenuRow::kTwoDFilter:
      return {"2D FILTER", two_d_filter_name(g.two_d_filter)};
    case MenuRow::kTwoDBloom:
      return {"2D BLOOM", std::string(render::name_at(render::bloom_names, g.bloom_2d))};
    case MenuRow::kThreeDBloom:
      return {"3D BLOOM", std::string(render::name_at(render::bloom_names, g.bloom))};
    case MenuRow::kEnhancedGround:
      // The environment array holds ground in slots 0 to 2 and sky in slots 3 to 5. In each group
      // the first slot is the switch, followed by two indices into name tables: material and
      // motion for the ground, style and motion for the sky.
      return {"ENHANCED GROUND", on(g.environment[0])};
    case MenuRow::kEnhancedSky:
      return {"ENHANCED SKY", on(g.environment[3])};
    case MenuRow::kGroundMaterial:
      return {"GROUND MATERIAL",
              std::string(render::name_at(render::ground_material_names, g.environment[1]))};
    case MenuRow::kGroundMotion:
      return {"GROUND MOTION",
              std::string(render::name_at(render::ground_motion_names, g.environment[2]))};
    case MenuRow::kSkyStyle:
      return {"SKY STYLE", std::string(render::name_at(render::sky_style_names, g.environment[4]))};
    case MenuRow::kSkyMotion:
      return {"SKY MOTION",
              std::string(render::name_at(render::sky_motion_names, g.environment[5]))};
    case MenuRow::kTwoDColourStyle:
      return {"2D COLOR / STYLE", effect_name(g.world_effect)};
    case MenuRow::kThreeDColourStyle:
      return {"3D COLOR / STYLE", effect_name(g.model_effect)};
    case MenuRow::kTwoDDistortion:
      // The slots of extra_effects do not follow a 2D and 3D pairing: 0 is 2D distortion, 1 is 3D
      // special and 2 is 2D special. The 3D distortion lives in manipulation_effect instead.
      return {"2D DISTORTION", effect_name(g.extra_effects[0])};
    case MenuRow::kThreeDSpecialFx:
      return {"3D SPECIAL FX", effect_name(g.extra_effects[1])};
    case MenuRow::kTwoDSpecialFx:
      return {"2D SPECIAL FX", effect_name(g.extra_effects[2])};
    case MenuRow::kThreeDDistortion:
      return {"3D DISTORTION", effect_name(g.manipulation_effect)};
    case MenuRow::kWorldEffectIntensity:
      return {"WORLD EFFECT INTENSITY", percent(g.world_effect_intensity)};
    case MenuRow::kModelEffectIntensity:
      return {"MODEL EFFECT INTENSITY", percent(g.model_effect_intensity)};
    case MenuRow::kDistortionIntensity:
      return {"DISTORTION INTENSITY", percent(g.manipulation_intensity)};
    case MenuRow::kBack:
      return {"BACK", ""};
    case MenuRow::kAaType: {
      static constexpr std::array<std::string_view, 7> kTypes = {
          "FXAA", "SHARP EDGE", "SOFT EDGE", "SSAA", "TAA", "SMAA", "MSAA"};
      // A type above 6 leaves the value blank rather than indexing past the seven names.
      return {"AA TYPE", g.aa_type < kTypes.size() ? std::string(kTypes[g.aa_type]) : ""};
    }
    case MenuRow::kAaQuality:
      return {"AA QUALITY", aa_quality(frame)};
    case MenuRow::kVsync:
      return {"VSYNC", on(g.vsync)};
    case MenuRow::kRenderUpscale: {
      const auto scale = static_cast<uint32_t>(g.render_scale);
      // The stored scale is one less than the factor shown: 3 gives 4X and 8 gives 9X. From 9 up
      // the row stays at 10X.
      return {"RENDER UPSCALE", scale == 0  ? "1X  NATIVE"
                                : scale < 9 ? std::to_string(scale + 1) + "X"
                                            : "10X"};
    }
    case MenuRow::kUpscaler:
      return upscaler(frame);
    case MenuRow::kDlss45:
      return {"DLSS 4.5", dlss_value(frame, g.dlss45_mode)};
    case MenuRow::kAsteroids:
      return {"3D ASTEROIDS",
              std::string(render::name_at(render::asteroid_model_names, g.asteroid_models))};
    case MenuRow::kHipolyZephyls:
      // The stored switch shows only on the modern GPU renderer; any other renderer reads MODERN
      // ONLY, even if the switch is on.
      return {"HIGH POLY ZEPHYLS", frame.gpu_modern() ? on(g.hipoly_zephyls) : "MODERN ONLY"};
    case MenuRow::kDynamicLighting:
      return {"DYNAMIC LIGHTING", frame.gpu_modern() ? on(g.dynamic_lighting) : "MODERN ONLY"};
    case MenuRow::kThreeDMaterial: {
      // Effect 0 counts as active, so the label carries no warning when no numbered effect is set.
      // Any other effect needs a GPU renderer, hardware ray tracing, ray tracing switched on and a
      // reflection level above 0; if one is absent, the label says INACTIVE but the effect's name
      // still shows.
      const bool active = g.material_effect == 0 || (!frame.software() && g.ray_tracing &&
                                                     g.reflective_surfaces != 0 && hw_rt);
      return {active ? "3D MATERIAL" : "3D MATERIAL - INACTIVE", effect_name(g.material_effect)};
    }
    case MenuRow::kShadows: {
      // The software renderer has its own shadow switch, so this row changes both its label and
      // the setting it reads.
      if (frame.software()) return {"ENHANCED SHADOWS", on(g.software_shadows)};
      // The quality counts only while ray tracing is on: a stored quality of 2 with ray tracing
      // off gives level 0, OFF.
      const uint32_t level = g.ray_tracing ? g.rt_quality : 0;
      // The modern renderer shows a plain switch and is answered before the hardware test; the
      // other GPU renderer shows the level's name, or UNAVAILABLE without hardware support.
      if (frame.gpu_modern()) return {"RAY TRACING", on(level != 0)};
      return {"RAY TRACING", hw_rt ? std::string(level_name(level)) : "UNAVAILABLE"};
    }
    case MenuRow::kShadowSoftness: {
      static constexpr std::array<std::string_view, 4> kSoftness = {"HARD", "LOW", "MEDIUM",
                                                                    "HIGH"};
      // Needs its own names because level 0 here is HARD, not OFF.
      return {"SHADOW SOFTNESS",
              g.shadow_softness < 4 ? std::string(kSoftness[g.shadow_softness]) : ""};
    }
    case MenuRow::kReflectiveSurfaces: {
      // Missing hardware is reported before ray tracing being off, since turning it on would not
      // help. The software renderer skips both tests and shows its level.
      if (!frame.software() && !hw_rt) return {"REFLECTIVE SURFACES", "NEEDS HW RT"};
      if (!frame.software() && !g.ray_tracing) return {"REFLECTIVE SURFACES", "RT OFF"};
      const uint32_t level = frame.software() || g.ray_tracing ? g.reflective_surfaces : 0;
      // A level above 3 would have a blank name, so it reads UNAVAILABLE.
      return {"REFLECTIVE SURFACES", level <= 3 ? std::string(level_name(level)) : "UNAVAILABLE"};
    }
    case MenuRow::kWaterCaustics: {
      // The same two gates in the same order as for the reflective surfaces.
      if (!frame.software() && !hw_rt) return {"WATER CAUSTICS", "NEEDS HW RT"};
      if (!frame.software() && !g.ray_tracing) return {"WATER CAUSTICS", "RT OFF"};
      return {"WATER CAUSTICS", std::string(level_name(g.water_caustics))};
    }
    case MenuRow::kVolumetricFog:
      return {"VOLUMETRIC FOG", std::string(level_name(g.volumetric_fog))};
    case MenuRow::kEnhancedLighting:
      return {"ENHANCED LIGHTING", std::string(level_name(g.rtx_lighting))};
    case MenuRow::kContrast:
      return {"CONTRAST", std::string(level_name(g.hdr_effect))};
    case MenuRow::kAdaptiveExposure:
      return {"ADAPTIVE EXPOSURE", std::string(level_name(g.adaptive_exposure))};
    case MenuRow::kChromaticAberration:
      return {"CHROMATIC ABERRATION", std::string(level_name(g.chromatic_aberration))};
    case MenuRow::kPhosphorPersistence:
      return {"CRT PHOSPHOR PERSISTENCE", std::string(level_name(g.phosphor_persistence))};
    case MenuRow::kMotionBlur:
      // Only a level above 0 reads GPU ONLY under the software renderer; level 0 still reads OFF
      // there.
      return {"MOTION BLUR", g.motion_blur != 0 && frame.software()
                                 ? "GPU ONLY"
                                 : std::string(level_name(g.motion_blur))};
    case MenuRow::kAmbientOcclusion:
      // Each of these rows shares a packed word with its neighbours, two bits per row. With
      // depth_enhancements at 6, this row reads 2, MEDIUM, and depth of field reads 1, LOW.
      return {"AMBIENT OCCLUSION", two_bits(g.depth_enhancements, 0)};
    case MenuRow::kDepthOfField:
      return {"DEPTH OF FIELD", two_bits(g.depth_enhancements, 2)};
    case MenuRow::kImpactShake:
      return {"IMPACT SHAKE", two_bits(g.camera_response, 0)};
    case MenuRow::kWeaponRecoil:
      return {"WEAPON RECOIL", two_bits(g.camera_response, 2)};
    case MenuRow::kExplosionShockwaves:
      // Three rows share this word, at shifts 0, 2 and 4: a value of 36 gives OFF, LOW and MEDIUM
      // in that order.
      return {"EXPLOSION SHOCKWAVES", two_bits(g.scene_enhancements, 0)};
    case MenuRow::kWeaponLighting:
      return {"WEAPON LIGHTING", two_bits(g.scene_enhancements, 2)};
    case MenuRow::kExhaustTrails:
      return {"EXHAUST TRAILS", two_bits(g.scene_enhancements, 4)};
    case MenuRow::kImpactSparks:
      return {"IMPACT SPARKS / DEBRIS", two_bits(g.particle_enhancements, 0)};
    case MenuRow::kExhaustHeatDistortion:
      return {"EXHAUST HEAT DISTORTION", two_bits(g.particle_enhancements, 2)};
    default:
      break;
  }
  // The global enhancements: one two-bit level each.
  struct GlobalRow {
    MenuRow row;
    const char* label;
    uint32_t shift;
  };
  // The shifts are not evenly spaced: 6 and 20 are not used in this table, so a shift cannot be
  // worked out from an entry's position. For a word of 4352, bits 8 and 12 are set, so RADIAL BLUR
  // and SHARPEN read LOW and the others OFF.
  static constexpr std::array<GlobalRow, 11> kGlobal = {
      {{MenuRow::kLightShafts, "LIGHT SHAFTS", 0},
       {MenuRow::kAnamorphicFlare, "ANAMORPHIC FLARE", 2},
       {MenuRow::kHalation, "HALATION", 4},
       {MenuRow::kRadialBlur, "RADIAL BLUR", 8},
       {MenuRow::kHeatHaze, "HEAT HAZE", 10},
       {MenuRow::kSharpen, "SHARPEN", 12},
       {MenuRow::kVignette, "VIGNETTE", 14},
       {MenuRow::kFilmGrain, "FILM GRAIN", 16},
       {MenuRow::kCrtScanlines, "CRT SCANLINES", 18},
       {MenuRow::kCrtCurvature, "CRT CURVATURE", 22},
       {MenuRow::kLensGhosts, "LENS GHOSTS", 24}}};
  for (const GlobalRow& row : kGlobal) {
    if (on_row(id, row.row)) return {row.label, two_bits(g.global_enhancements, row.shift)};
  }
  // Both strings are empty, which tells the caller that the id names no row.
  return {};
}

}  // namespace zorvane::app
