// What a restored state may carry. The host block fails as a whole ("Invalid game host state");
// the trailing settings, added over time, each name their own field so that a bad state file
// says what is wrong with it.
#include "simulation/game/settings_rules.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "catalogue/effect_catalogue.h"
#include "simulation/game/game_setting_fields.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/pregame_menu_order.h"

namespace zorvane::simulation {
namespace {

// The limit applies to both signs and is itself accepted.
constexpr double kMostDrift = 2.0;
constexpr uint32_t kLastMapAddress = 0xFFFFFF;

// Widens an enumeration to unsigned, so that one upper limit is enough: a negative underlying
// value would turn into a huge number and fail it.
template <typename Enum>
uint32_t raw(Enum value) {
  return static_cast<uint32_t>(value);
}

// The message becomes the exception's text, so it must not be null.
void require(bool accepted, const char* message) {
  if (!accepted) throw std::runtime_error(message);
}

// The settings of the host block, judged as a whole.
constexpr const GameSettingField* kHostSettings[] = {
    &game_setting::kExperience,
    &game_setting::kTimingMode,
    &game_setting::kPresentationFps,
    &game_setting::kDisplayMode,
    &game_setting::kRendererMode,
    &game_setting::kRenderScale,
    &game_setting::kCrosshairColour,
    &game_setting::kTwoDFilter,
    &game_setting::kAntiAliasing,
    &game_setting::kDefaultLaser,
    &game_setting::kMusicVolume,
    &game_setting::kSfxVolume,
    &game_setting::kModelEffectIntensity,
    &game_setting::kWorldEffectIntensity,
    &game_setting::kManipulationIntensity,
    &game_setting::kLanguage,
    &game_setting::kRtxLighting,
    &game_setting::kBloom,
    &game_setting::kBloom2d,
    &game_setting::kModelSmoothing,
    &game_setting::kChromaticAberration,
    &game_setting::kHdrEffect,
    &game_setting::kEnvironment0,
    &game_setting::kEnvironment1,
    &game_setting::kEnvironment2,
    &game_setting::kEnvironment3,
    &game_setting::kEnvironment4,
    &game_setting::kEnvironment5,
    &game_setting::kManipulationEffect,
    &game_setting::kMaterialEffect,
    &game_setting::kModelEffect,
    &game_setting::kWorldEffect,
};

// The trailing settings in stream order; each failure names its own field.
constexpr const GameSettingField* kTrailingSettings[] = {
    &game_setting::kAaType,
    &game_setting::kRtQuality,
    &game_setting::kWorldDistortion,
    &game_setting::kModelSpecialFx,
    &game_setting::kWorldSpecialFx,
    &game_setting::kGlobalEnhancements,
    &game_setting::kSceneEnhancements,
    &game_setting::kDepthEnhancements,
    &game_setting::kParticleEnhancements,
    &game_setting::kPhosphorPersistence,
    &game_setting::kAdaptiveExposure,
    &game_setting::kWaterCaustics,
    &game_setting::kShadowSoftness,
    &game_setting::kCameraResponse,
    &game_setting::kVolumetricFog,
    &game_setting::kStereoReticleDepth,
    &game_setting::kStereoSeparation,
    &game_setting::kStereoConvergence,
    &game_setting::kMotionBlur,
};

// For a trailing setting `restore` is the text of its failure, which goes straight to require().
constexpr bool checked_on_restore(const GameSettingField* setting) {
  return setting->restore != nullptr;
}
// A setting added to either list without a `restore` text stops the build here, instead of handing
// a null message to std::runtime_error when a bad state is loaded.
static_assert(std::all_of(std::begin(kHostSettings), std::end(kHostSettings), checked_on_restore));
static_assert(std::all_of(std::begin(kTrailingSettings), std::end(kTrailingSettings),
                          checked_on_restore));

}  // namespace

// Works by exclusion: a row inside the range counts as unsupported unless one of the two lists
// names it. A new row within the range therefore reads as unsupported until it is added to
// kSupported.
bool modern_unsupported_row(uint32_t row) {
  if (row < row_id(MenuRow::kEnhancedLighting) || row > row_id(MenuRow::kDlss45)) return false;
  using enum MenuRow;
  constexpr MenuRow kSupported[] = {
      kVsync,         kOptions, kStartGame, kPreview,        kTwoDOptions,
      kThreeDOptions, kBack,    kShadows,   kIntegerScaling, kGlobalEnhancements,
      kShadowSoftness};
  // 51, 58, 64 and 75 are the old numbers that move_rows_to_current_pages replaces on the
  // global-enhancements page. Row 51, for example, passes the range test but is found here, so the
  // answer is false.
  constexpr uint32_t kNamingNoRow[] = {19, 25, 26, 31, 51, 58, 64, 75};
  // Generic, because one list holds MenuRow values and the other plain numbers.
  const auto is = [row](auto id) { return row == static_cast<uint32_t>(id); };
  return std::none_of(std::begin(kSupported), std::end(kSupported), is) &&
         std::none_of(std::begin(kNamingNoRow), std::end(kNamingNoRow), is);
}

// Has to run before check_restored_host_state: SettingBound::holds judges an id as it stands and
// does not apply the bound's successor, so the check itself converts nothing.
void settle_retired_effect_ids(GameSimulation& game) {
  game.model_effect = render::canonical_effect(game.model_effect);
  game.world_effect = render::canonical_effect(game.world_effect);
}

// Only reads the game. Every test feeds one flag and the single throw comes at the end, so the
// error does not tell which field was wrong.
void check_restored_host_state(const GameSimulation& game) {
  const struct {
    uint32_t value;
    uint32_t most;
  } bounds[] = {
      {raw(game.flow_state), kLastGameFlowState},
      {raw(game.frontend_phase), GameSimulation::kLastFrontendPhase},
      {raw(game.pregame_page), kLastPregamePage},
      {game.pending_level_map, kLastMapAddress},
  };
  // Infinity and NaN are refused along with finite values beyond the limit; a drift of exactly -2
  // or 2 passes.
  bool accepted = std::isfinite(game.pace_drift) && std::abs(game.pace_drift) <= kMostDrift;
  for (const auto& bound : bounds) accepted = accepted && bound.value <= bound.most;
  for (const GameSettingField* setting : kHostSettings) {
    // Once something has failed, the short circuit skips the remaining getters and bounds; the
    // loop merely runs out.
    accepted = accepted && setting->bound.holds(setting->get(game));
  }
  require(accepted, kInvalidHostState);
}

// Unlike SettingBound::settle, this never pulls a value back into range: a value outside its bound
// throws. Settings ahead of the failing one have already been written back by then, so after an
// exception the game may be partly updated.
void check_restored_trailing_settings(GameSimulation& game) {
  // Accepted values keep only the bits in use.
  for (const GameSettingField* setting : kTrailingSettings) {
    const int64_t value = setting->get(game);
    // The bound judges the value as stored, before masking, so unused bits can still make it fail.
    require(setting->bound.holds(value), setting->restore);
    setting->set(game, value & setting->bound.mask);
  }
}

// Call this once the state's own fields are in `restored`, since reading them later would
// overwrite these values. An option that saves do not carry needs its own line here, or `restored`
// keeps whatever it held before.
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
