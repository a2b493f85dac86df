// What a restored state may carry. The host block fails as a whole ("Invalid game host state");
// the trailing settings, added over time, each name their own field so that a bad state file
// says what is wrong with it.
#include "simulation/game/settings_rules.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "catalogue/effect_catalogue.h"
#include "catalogue/environment_limits.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/pregame_menu_order.h"

namespace zorvane::simulation {
namespace {

constexpr uint32_t kLastTwoDFilter = 5;
constexpr uint32_t kLastDisplayMode = 5;
constexpr uint32_t kLastRenderScale = 9;
constexpr uint32_t kLastCrosshairColour = 7;
constexpr uint32_t kLastLevel = 3;  // anti-aliasing and the four-step enhancement levels
constexpr uint32_t kLastLaser = 2;
constexpr uint32_t kLastLanguage = 5;
constexpr uint32_t kFullIntensity = 100;
constexpr double kMostDrift = 2.0;
constexpr uint32_t kLastMapAddress = 0xFFFFFF;

constexpr uint8_t kLastAaType = 6;
constexpr uint32_t kGlobalEnhancementsLimit = 0x04000000;
constexpr uint32_t kGlobalEnhancementsInUse = 0x03CFFF3F;
constexpr uint8_t kSceneEnhancementsInUse = 0x3F;
constexpr uint8_t kLastFourBitLevel = 15;
constexpr uint8_t kLastCameraResponse = 63;
constexpr uint8_t kCameraResponseInUse = 0x0F;
constexpr uint16_t kLeastStereoSeparation = 1;
constexpr uint16_t kMostStereoSeparation = 512;
constexpr uint16_t kLeastStereoDepth = 16;  // convergence, and a reticle depth other than off

template <typename Enum>
uint32_t raw(Enum value) {
  return static_cast<uint32_t>(value);
}

void require(bool accepted, const char* message) {
  if (!accepted) throw std::runtime_error(message);
}

bool effect_in_slot(render::EffectSlot slot, uint8_t id) {
  return render::slot_accepts(slot, id);
}

}  // namespace

bool modern_unsupported_row(uint32_t row) {
  if (row < row_id(MenuRow::kEnhancedLighting) || row > row_id(MenuRow::kDlss45)) return false;
  using enum MenuRow;
  constexpr MenuRow kSupported[] = {
      kVsync,         kOptions, kStartGame, kPreview,        kTwoDOptions,
      kThreeDOptions, kBack,    kShadows,   kIntegerScaling, kGlobalEnhancements,
      kShadowSoftness};
  constexpr uint32_t kNamingNoRow[] = {19, 25, 26, 31, 51, 58, 64, 75};
  const auto is = [row](auto id) { return row == static_cast<uint32_t>(id); };
  return std::none_of(std::begin(kSupported), std::end(kSupported), is) &&
         std::none_of(std::begin(kNamingNoRow), std::end(kNamingNoRow), is);
}

void settle_retired_effect_ids(GameSimulation& game) {
  game.model_effect = render::canonical_effect(game.model_effect);
  game.world_effect = render::canonical_effect(game.world_effect);
}

void check_restored_host_state(const GameSimulation& game) {
  using render::EffectSlot;
  const struct {
    uint32_t value;
    uint32_t most;
  } bounds[] = {
      {raw(game.flow_state), kLastGameFlowState},
      {raw(game.frontend_phase), GameSimulation::kLastFrontendPhase},
      {raw(game.pregame_page), kLastPregamePage},
      {raw(game.experience), raw(Experience::kOv)},
      {raw(game.timing_mode), raw(TimingMode::kOriginal)},
      {raw(game.display_mode), kLastDisplayMode},
      {raw(game.renderer_mode), raw(RendererMode::kSoftware)},
      {raw(game.render_scale), kLastRenderScale},
      {raw(game.crosshair_colour), kLastCrosshairColour},
      {raw(game.two_d_filter), kLastTwoDFilter},
      {raw(game.anti_aliasing), kLastLevel},
      {game.pending_level_map, kLastMapAddress},
      {game.default_laser, kLastLaser},
      {game.music_volume, kFullIntensity},
      {game.sfx_volume, kFullIntensity},
      {game.model_effect_intensity, kFullIntensity},
      {game.world_effect_intensity, kFullIntensity},
      {game.manipulation_intensity, kFullIntensity},
      {game.language, kLastLanguage},
      {game.rtx_lighting, kLastLevel},
      {game.bloom, kLastLevel},
      {game.bloom_2d, kLastLevel},
      {game.model_smoothing, kLastLevel},
      {game.chromatic_aberration, kLastLevel},
      {game.hdr_effect, kLastLevel},
  };
  // A rate outside the options' set would reach the presentation pacer and the raster clock.
  const bool known_rate = std::find(kPresentationRates.begin(), kPresentationRates.end(),
                                    game.presentation_fps) != kPresentationRates.end();
  bool accepted = known_rate && std::isfinite(game.pace_drift) &&
                  std::abs(game.pace_drift) <= kMostDrift &&
                  render::valid_environment(game.environment) &&
                  effect_in_slot(EffectSlot::kManipulation, game.manipulation_effect) &&
                  effect_in_slot(EffectSlot::kMaterial, game.material_effect) &&
                  render::selectable_effect(game.model_effect, false) &&
                  render::selectable_effect(game.world_effect, true);
  for (const auto& bound : bounds) accepted = accepted && bound.value <= bound.most;
  require(accepted, "Invalid game host state");
}

void check_restored_trailing_settings(GameSimulation& game) {
  require(game.aa_type <= kLastAaType, "Invalid AA type");
  require(game.rt_quality >= 1 && game.rt_quality <= kLastLevel, "Invalid ray tracing quality");
  const std::array<uint8_t, 3> stored = game.extra_effects;
  game.set_extra_effects(stored[0], stored[1], stored[2]);
  require(game.extra_effects == stored, "Invalid special effects");
  require(game.global_enhancements < kGlobalEnhancementsLimit, "Invalid global enhancements");
  game.global_enhancements &= kGlobalEnhancementsInUse;
  game.scene_enhancements &= kSceneEnhancementsInUse;
  require(game.depth_enhancements <= kLastFourBitLevel, "Invalid depth enhancements");
  require(game.particle_enhancements <= kLastFourBitLevel, "Invalid particle enhancements");
  require(game.phosphor_persistence <= kLastLevel, "Invalid phosphor persistence");
  require(game.adaptive_exposure <= kLastLevel, "Invalid adaptive exposure");
  require(game.water_caustics <= kLastLevel, "Invalid water caustics");
  require(game.shadow_softness <= kLastLevel, "Invalid shadow softness");
  require(game.camera_response <= kLastCameraResponse, "Invalid camera response");
  game.camera_response &= kCameraResponseInUse;
  require(game.volumetric_fog <= kLastLevel, "Invalid volumetric fog");
  require(game.stereo_reticle_depth == 0 || game.stereo_reticle_depth >= kLeastStereoDepth,
          "Invalid stereo reticle depth");
  require(game.stereo_separation >= kLeastStereoSeparation &&
              game.stereo_separation <= kMostStereoSeparation &&
              game.stereo_convergence >= kLeastStereoDepth,
          "Invalid stereo rig");
  require(game.motion_blur <= kLastLevel, "Invalid motion blur");
}

void keep_running_settings(const GameSimulation& running, GameSimulation& restored) {
  restored.draw_cost_table = running.draw_cost_table;
  restored.stereo_output = running.stereo_output;
  restored.stereo_separation = running.stereo_separation;
  restored.stereo_convergence = running.stereo_convergence;
  restored.stereo_reticle_depth = running.stereo_reticle_depth;
  restored.reflective_surfaces = running.reflective_surfaces;
  restored.asteroid_models = running.asteroid_models;
  restored.hipoly_zephyls = running.hipoly_zephyls;
  restored.dynamic_lighting = running.dynamic_lighting;
  restored.dlss_mode = running.dlss_mode;
  restored.dlss45_mode = running.dlss45_mode;
  restored.fsr1_mode = running.fsr1_mode;
  restored.upscaler_flag = running.upscaler_flag;
  restored.modern_renderer_allowed = running.modern_renderer_allowed;
  restored.gpu_renderer = running.gpu_renderer;
}

}  // namespace zorvane::simulation
