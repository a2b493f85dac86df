// The rows of the pre-game menu's main page and of its 2D, 3D and global enhancement pages,
// which share one space of row ids.
#include <algorithm>
#include <array>
#include <iterator>

#include "catalogue/effect_catalogue.h"
#include "catalogue/environment_limits.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/pregame_menu_order.h"
#include "simulation/game/pregame_menu_rules.h"

namespace zorvane::simulation::pregame_menu {
namespace {

// Applies one key press to the selected pre-game menu row by stepping the GameSimulation field
// behind it. change_shared_row and change_main_row read the row from game.pregame_row and the
// direction from the keys, then change the field in place through the small step helpers. They
// report the effect as a RowOutcome, and kNone means the row did nothing. Settings that depend on
// one another, such as renderer, render scale, ray tracing and reflections, are corrected in the
// same step, so a row can also change fields other than its own.
constexpr size_t kDefaultRate = 2;  // 60, for a rate the table does not hold
constexpr unsigned kDisplayModes = 6;
constexpr unsigned kRenderScales = 10;
// Also the count for the plain GPU renderer, that is, when gpu_renderer is 0.
constexpr unsigned kSoftwareRenderScales = 4;
constexpr unsigned kAaTypes = 7;
constexpr unsigned kTwoDFilters = 6;
// step_field stores these levels in two bits, so a count above 4 would spill into the neighbouring
// field.
constexpr unsigned kLevels = 4;
constexpr unsigned kUpscalerModes = 5;
constexpr unsigned kEffectIds = 92;
constexpr int kIntensityStep = 10;

// The renderer row's choices.
enum class RendererChoice : uint8_t { kSoftware = 0, kGpu = 1, kGpuFast = 2, kModern = 3 };

// Wraps at both ends: 3 steps forward to 0, and 0 steps backward to 3.
template <typename Value>
void step_level(Value& value, bool backwards) {
  value = cycle(value, kLevels, backwards);
}

// A level kept in two bits of a bit set.
template <typename Bits>
void step_field(Bits& bits, unsigned shift, bool backwards) {
  // Reads the two bits at shift, steps them and writes them back with the other bits unchanged.
  // With bits 0b1101 and shift 2 the field is 3, a forward step wraps it to 0, and the result is
  // 0b0001.
  const auto field = static_cast<unsigned>((bits >> shift) & 3U);
  const unsigned next = cycle(field, kLevels, backwards);
  bits = static_cast<Bits>((bits & ~(Bits{3} << shift)) | static_cast<Bits>(next << shift));
}

// One id at a time through 0-91 until the slot takes it; 0 always does.
uint8_t step_effect(uint8_t id, bool backwards, bool (*accepts)(uint8_t)) {
  // Kept wider than the id so that the sum cannot wrap at 256 before the modulo: 200 + 91 must be
  // reduced from 291.
  unsigned next = id;
  do {
    // Adding 91 modulo 92 is one step back without going below zero, so 0 goes back to 91 and 91
    // goes forward to 0. The loop stops at 0 without asking accepts, so it ends within one round
    // even if the slot takes no other id.
    next = (next + (backwards ? kEffectIds - 1 : 1U)) % kEffectIds;
  } while (next != 0 && !accepts(static_cast<uint8_t>(next)));
  return static_cast<uint8_t>(next);
}

// Stops at the ends instead of wrapping. The sum is an int, so 5 - 10 gives -5 and is clamped to 0
// rather than wrapping to a large byte. 95 steps up to 100, and the next step back gives 90.
void step_intensity(uint8_t& value, bool backwards) {
  const int next = value + (backwards ? -kIntensityStep : kIntensityStep);
  value = static_cast<uint8_t>(std::clamp(next, 0, 100));
}

void step_presentation_rate(uint16_t& rate, bool backwards) {
  const auto found = std::find(kPresentationRates.begin(), kPresentationRates.end(), rate);
  // An unknown rate is treated as if it stood at the default place and is then stepped, so the
  // result is a neighbour of 60 in the table and not 60 itself.
  const size_t place = found == kPresentationRates.end()
                           ? kDefaultRate
                           : static_cast<size_t>(std::distance(kPresentationRates.begin(), found));
  rate = kPresentationRates[cycle(place, kPresentationRates.size(), backwards)];
}

// A stored value of 6 or more counts as 0 before the step, so it moves to 1 forward or to 5
// backward.
void step_display_mode(DisplayMode& mode, bool backwards) {
  const auto value = static_cast<unsigned>(mode);
  mode = static_cast<DisplayMode>(
      cycle(value >= kDisplayModes ? 0U : value, kDisplayModes, backwards));
}

// Software, GPU, GPU FAST and, when allowed, MODERN.
void step_renderer(GameSimulation& game, bool backwards) {
  const bool modern = game.modern_renderer_allowed;
  // GPU is the fallback for gpu_renderer values that match no test below. That includes 2 while
  // MODERN is not allowed, so the position always lies within the count passed to cycle.
  RendererChoice current = RendererChoice::kGpu;
  if (game.renderer_mode == RendererMode::kSoftware) {
    current = RendererChoice::kSoftware;
  } else if (game.gpu_renderer == 1) {
    current = RendererChoice::kGpuFast;
  } else if (game.gpu_renderer == 2 && modern) {
    current = RendererChoice::kModern;
  }
  // MODERN is the last choice, so leaving it out only shortens the cycle: without it, GPU FAST
  // steps forward (2 + 1) % 3 to software.
  const auto choice = cycle(current, modern ? 4U : 3U, backwards);
  switch (choice) {
    case RendererChoice::kSoftware:
      game.renderer_mode = RendererMode::kSoftware;
      // Software otherwise keeps gpu_renderer as it was; only a MODERN value that is no longer
      // allowed is reset here.
      if (game.gpu_renderer == 2 && !modern) game.gpu_renderer = 0;
      break;
    case RendererChoice::kGpu:
      game.renderer_mode = RendererMode::kGpu;
      game.gpu_renderer = 0;
      break;
    case RendererChoice::kGpuFast:
      game.renderer_mode = RendererMode::kGpu;
      game.gpu_renderer = 1;
      break;
    case RendererChoice::kModern:
      game.renderer_mode = RendererMode::kGpu;
      game.gpu_renderer = 2;
      break;
  }
  // Software and the plain GPU renderer scale to 4x at most.
  if ((choice == RendererChoice::kSoftware || choice == RendererChoice::kGpu) &&
      game.render_scale > RenderScale::kScale4) {
    game.render_scale = RenderScale::kScale4;
  }
}

// The range depends on the renderer: ten scales for GPU FAST and MODERN, four otherwise.
void step_render_scale(GameSimulation& game, bool backwards) {
  const unsigned count = game.renderer_mode == RendererMode::kGpu && game.gpu_renderer != 0
                             ? kRenderScales
                             : kSoftwareRenderScales;
  auto value = static_cast<unsigned>(game.render_scale);
  // This must come before the limit below: an invalid 12 starts again at 0, whereas the limit
  // alone would turn it into the highest scale.
  if (value >= kRenderScales) value = 0;
  // A valid scale beyond the current renderer's range is pulled to its last one first. With count
  // 4, a stored 7 becomes 3, then steps to 0 forward or 2 backward.
  value = std::min(value, count - 1);
  game.render_scale = static_cast<RenderScale>(cycle(value, count, backwards));
}

// ENHANCED SHADOWS in software; RAY TRACING with its quality on the GPU renderers.
void step_shadows(GameSimulation& game, bool backwards) {
  // The software switch is a field of its own, so ray tracing and its quality stay untouched here.
  if (game.renderer_mode == RendererMode::kSoftware) {
    toggle(game.software_shadows);
    return;
  }
  // The direction plays no part for MODERN, and ray tracing with quality 0 counts as off, so a
  // press on that state turns it on. Reflections are cleared on the way off because the GPU
  // renderers need ray tracing for them.
  if (game.gpu_renderer == 2) {
    // MODERN switches ray tracing on at quality 2 or off.
    if (!game.ray_tracing || game.rt_quality == 0) {
      game.ray_tracing = true;
      game.rt_quality = 2;
    } else {
      game.ray_tracing = false;
      game.reflective_surfaces = 0;
    }
    return;
  }
  // While ray tracing is off the cycle starts at 0 whatever rt_quality still holds, so switching
  // on gives 1 forward or 3 backward, not the last quality used.
  const uint8_t quality =
      cycle(game.ray_tracing ? game.rt_quality : uint8_t{0}, kLevels, backwards);
  game.ray_tracing = quality != 0;
  if (quality != 0) {
    // Written only for a nonzero quality, so switching off leaves the last value in rt_quality and
    // ray_tracing alone says whether it applies.
    game.rt_quality = quality;
  } else {
    game.reflective_surfaces = 0;  // reflections need ray tracing on the GPU
  }
}

}  // namespace

// Steps the enhancement rows. A row missing from the switch gives kNone and changes nothing, which
// lets the caller go on to change_main_row.
RowOutcome change_shared_row(GameSimulation& game, const MenuKeys& keys) {
  if (!keys.change()) return RowOutcome::kNone;
  const bool back = keys.backwards();
  const uint8_t id = game.pregame_row;
  const auto row = static_cast<MenuRow>(id);
  // The row's place in a run of rows that share one setting.
  const auto after = [id](MenuRow first) { return static_cast<unsigned>(id - row_id(first)); };
  switch (row) {
    case MenuRow::kMotionBlur:
      step_level(game.motion_blur, back);
      break;
    case MenuRow::kVolumetricFog:
      step_level(game.volumetric_fog, back);
      break;
    case MenuRow::kAdaptiveExposure:
      step_level(game.adaptive_exposure, back);
      break;
    case MenuRow::kShadowSoftness:
      step_level(game.shadow_softness, back);
      break;
    case MenuRow::kWaterCaustics:
      step_level(game.water_caustics, back);
      break;
    case MenuRow::kPhosphorPersistence:
      step_level(game.phosphor_persistence, back);
      break;
    case MenuRow::kImpactShake:
    case MenuRow::kWeaponRecoil:
      step_field(game.camera_response, 2U * after(MenuRow::kImpactShake), back);
      break;
    case MenuRow::kImpactSparks:
    case MenuRow::kExhaustHeatDistortion:
      step_field(game.particle_enhancements, 2U * after(MenuRow::kImpactSparks), back);
      break;
    case MenuRow::kAmbientOcclusion:
    case MenuRow::kDepthOfField:
      step_field(game.depth_enhancements, 2U * after(MenuRow::kAmbientOcclusion), back);
      break;
    case MenuRow::kExplosionShockwaves:
    case MenuRow::kWeaponLighting:
    case MenuRow::kExhaustTrails:
      // The three rows use shifts 0, 2 and 4.
      step_field(game.scene_enhancements, 2U * after(MenuRow::kExplosionShockwaves), back);
      break;
    case MenuRow::kLightShafts:
    case MenuRow::kAnamorphicFlare:
    case MenuRow::kHalation:
    case MenuRow::kRadialBlur:
    case MenuRow::kHeatHaze:
    case MenuRow::kSharpen:
    case MenuRow::kVignette:
    case MenuRow::kFilmGrain:
    case MenuRow::kCrtScanlines:
    case MenuRow::kCrtCurvature:
    case MenuRow::kLensGhosts:
      // Eleven rows share this set. The last has distance 10 and shift 20, so the set needs at
      // least 22 bits.
      step_field(game.global_enhancements, 2U * after(MenuRow::kLightShafts), back);
      break;
    case MenuRow::kUpscaler:
      // upscaler_flag decides which mode this row steps. The fsr1_mode branch leaves both DLSS
      // fields alone.
      if (game.upscaler_flag) {
        game.fsr1_mode = cycle(game.fsr1_mode, kUpscalerModes, back);
      } else {
        game.dlss_mode = cycle(game.dlss_mode, kUpscalerModes, back);
        // dlss_mode and dlss45_mode exclude each other: whichever becomes nonzero clears the
        // other, here and in the kDlss45 row. Stepping one to 0 does not bring the other back.
        if (game.dlss_mode != 0) game.dlss45_mode = 0;
      }
      break;
    case MenuRow::kDlss45:
      game.dlss45_mode = cycle(game.dlss45_mode, kUpscalerModes, back);
      if (game.dlss45_mode != 0) game.dlss_mode = 0;
      break;
    case MenuRow::kReflectiveSurfaces:
      // Reflections are drawn by the software renderer or by ray tracing.
      if (game.renderer_mode != RendererMode::kSoftware && !game.ray_tracing) {
        return RowOutcome::kNone;
      }
      step_level(game.reflective_surfaces, back);
      break;
    case MenuRow::kShadows:
      step_shadows(game, back);
      break;
    case MenuRow::kChromaticAberration:
      step_level(game.chromatic_aberration, back);
      break;
    case MenuRow::kContrast:
      step_level(game.hdr_effect, back);
      break;
    case MenuRow::kAsteroids:
      step_level(game.asteroid_models, back);
      break;
    case MenuRow::kHipolyZephyls:
      toggle(game.hipoly_zephyls);
      break;
    case MenuRow::kDynamicLighting:
      toggle(game.dynamic_lighting);
      break;
    case MenuRow::kThreeDMaterial:
      game.material_effect = step_effect(game.material_effect, back, render::is_material_effect);
      break;
    case MenuRow::kThreeDDistortion:
      game.manipulation_effect =
          step_effect(game.manipulation_effect, back, render::is_distortion_effect);
      break;
    case MenuRow::kModelEffectIntensity:
      step_intensity(game.model_effect_intensity, back);
      break;
    case MenuRow::kWorldEffectIntensity:
      step_intensity(game.world_effect_intensity, back);
      break;
    case MenuRow::kDistortionIntensity:
      step_intensity(game.manipulation_intensity, back);
      break;
    case MenuRow::kEnhancedGround:
    case MenuRow::kGroundMaterial:
    case MenuRow::kGroundMotion:
    case MenuRow::kEnhancedSky:
    case MenuRow::kSkyStyle:
    case MenuRow::kSkyMotion: {
      const size_t option = after(MenuRow::kEnhancedGround);
      // The limit is a count, so an option runs from 0 to limit - 1. It must not be 0, because
      // cycle divides by it.
      game.environment[option] =
          cycle(game.environment[option], render::environment_limits[option], back);
      break;
    }
    default:
      return RowOutcome::kNone;
  }
  return RowOutcome::kSound;
}

// Handles the rows that need a confirm key first, then lets main_change decide whether the
// remaining rows react at all.
RowOutcome change_main_row(GameSimulation& game, const MenuKeys& keys) {
  const bool back = keys.backwards();
  const bool confirm = keys.any(input::kButtonB | input::kButtonA);
  const auto row = static_cast<MenuRow>(game.pregame_row);
  // OPTIONS and START GAME answer to B and A only.
  if (row == MenuRow::kOptions) {
    if (!confirm) return RowOutcome::kNone;
    // Page and row change together because the row id is read in terms of the page: the options
    // page counts its rows with OptionsRow.
    game.pregame_page = PregamePage::kOptions;
    game.pregame_row = row_id(OptionsRow::kCheats);
    return RowOutcome::kSound;
  }
  if (row == MenuRow::kStartGame) {
    // Start works on the main page only; on another page the same row id gives kNone.
    return confirm && game.pregame_page == PregamePage::kMain ? RowOutcome::kStart
                                                              : RowOutcome::kNone;
  }
  if (!keys.main_change()) return RowOutcome::kNone;
  switch (row) {
    case MenuRow::kExperience:
      // The edition of a running game cannot change under it.
      if (game.runtime_options_toggled) return RowOutcome::kNone;
      game.experience =
          game.experience == Experience::kOriginal ? Experience::kOv : Experience::kOriginal;
      break;
    case MenuRow::kPaceSpeed:
      game.timing_mode =
          game.timing_mode == TimingMode::kUnlocked ? TimingMode::kOriginal : TimingMode::kUnlocked;
      break;
    case MenuRow::kRenderFps:
      step_presentation_rate(game.presentation_fps, back);
      break;
    case MenuRow::kDisplay:
      step_display_mode(game.display_mode, back);
      break;
    case MenuRow::kRenderer:
      // B steps this row backward whatever backwards() reports.
      step_renderer(game, back || keys.any(input::kButtonB));
      break;
    case MenuRow::kAaType:
      game.aa_type = cycle(game.aa_type, kAaTypes, back);
      break;
    case MenuRow::kIntegerScaling:
      toggle(game.integer_scaling);
      break;
    case MenuRow::kMsu1Music:
      // Without a music pack the switch stays off; the sound plays all the same.
      if (game.msu1_available) toggle(game.msu1_enabled);
      break;
    case MenuRow::kRumble:
      toggle(game.rumble);
      break;
    case MenuRow::kAaQuality:
      game.anti_aliasing = cycle(game.anti_aliasing, kLevels, back);
      break;
    case MenuRow::kTwoDFilter:
      // Every filter 0-5 is built into this program, so one step always lands on a usable one.
      game.two_d_filter = cycle(game.two_d_filter, kTwoDFilters, back);
      break;
    case MenuRow::kRenderUpscale:
      step_render_scale(game, back);
      break;
    case MenuRow::kEnhancedLighting:
      step_level(game.rtx_lighting, back);
      break;
    case MenuRow::kVsync:
      toggle(game.vsync);
      break;
    case MenuRow::kTwoDDistortion:
      game.extra_effects[0] =
          step_effect(game.extra_effects[0], back, render::is_world_distortion_effect);
      break;
    case MenuRow::kThreeDSpecialFx:
    case MenuRow::kTwoDSpecialFx: {
      // The slot is the distance from kTwoDDistortion, which itself owns slot 0. The ids of these
      // rows must therefore follow it directly, or the index leaves its place in extra_effects.
      const size_t slot = game.pregame_row - row_id(MenuRow::kTwoDDistortion);
      game.extra_effects[slot] =
          step_effect(game.extra_effects[slot], back, render::is_special_effect);
      break;
    }
    case MenuRow::kThreeDColourStyle:
      game.model_effect = render::next_effect(game.model_effect, false, back);
      break;
    case MenuRow::kTwoDColourStyle:
      game.world_effect = render::next_effect(game.world_effect, true, back);
      break;
    case MenuRow::kThreeDBloom:
      step_level(game.bloom, back);
      break;
    case MenuRow::kTwoDBloom:
      step_level(game.bloom_2d, back);
      break;
    case MenuRow::kPreview:
      // PREVIEW: the driver shows the game behind the menu; no sound.
      if (game.runtime_options_toggled) return RowOutcome::kNone;
      // This flips the request instead of setting it, so a second press before anything else
      // changes it takes the first one back.
      toggle(game.menu_toggle_request);
      return RowOutcome::kSilent;
    default:
      return RowOutcome::kNone;
  }
  return RowOutcome::kSound;
}

}  // namespace zorvane::simulation::pregame_menu
