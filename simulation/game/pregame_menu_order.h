// The rows of the native pre-game menu's pages, named, and the order the cursor walks them.
// Pages 0, 2, 3 and 5 share one space of row ids (`MenuRow`); pages 1, 4, 6 and 7 number their
// rows themselves. The cursor (`pregame_row`) holds the id, not the position; the options menu
// draws the rows in this order too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "simulation/game/game_flow.h"

namespace zorvane::simulation {

// The rows of the main page and of the 2D OPTIONS, 3D OPTIONS and GLOBAL ENHANCEMENTS pages.
// Ids 19, 25, 26, 31, 51, 58, 64 and 75 name no row.
enum class MenuRow : uint8_t {
  kExperience = 0,
  kPaceSpeed = 1,
  kRenderFps = 2,
  kDisplay = 3,
  kRenderer = 4,
  kMsu1Music = 5,
  kRumble = 6,
  kAaQuality = 7,
  kTwoDFilter = 8,
  kRenderUpscale = 9,
  kEnhancedLighting = 10,
  kVsync = 11,
  kThreeDColourStyle = 12,
  kTwoDColourStyle = 13,
  kOptions = 14,
  kStartGame = 15,  // RESUME over a running game
  kPreview = 16,
  kThreeDBloom = 17,
  kTwoDBloom = 18,
  kTwoDOptions = 20,
  kThreeDOptions = 21,
  kModelEffectIntensity = 22,
  kBack = 23,
  kWorldEffectIntensity = 24,
  kChromaticAberration = 27,
  kContrast = 28,
  kShadows = 29,   // ENHANCED SHADOWS in software, RAY TRACING on the GPU
  kUpscaler = 30,  // FSR1 or DLSS
  kReflectiveSurfaces = 32,
  kThreeDDistortion = 33,
  kDistortionIntensity = 34,
  kThreeDMaterial = 35,
  kEnhancedGround = 36,  // the six environment options, 36-41 in their order
  kGroundMaterial = 37,
  kGroundMotion = 38,
  kEnhancedSky = 39,
  kSkyStyle = 40,
  kSkyMotion = 41,
  kAaType = 42,
  kIntegerScaling = 43,
  kTwoDDistortion = 44,  // the three extra effects, 44-46 in their order
  kThreeDSpecialFx = 45,
  kTwoDSpecialFx = 46,
  kGlobalEnhancements = 47,
  kLightShafts = 48,  // 48-60: a two-bit level of the global enhancements at bits 2 x (id - 48)
  kAnamorphicFlare = 49,
  kHalation = 50,
  kRadialBlur = 52,
  kHeatHaze = 53,
  kSharpen = 54,
  kVignette = 55,
  kFilmGrain = 56,
  kCrtScanlines = 57,
  kCrtCurvature = 59,
  kLensGhosts = 60,
  kExplosionShockwaves = 61,  // scene enhancements, bits 0-1, 2-3, 4-5
  kWeaponLighting = 62,
  kExhaustTrails = 63,
  kAmbientOcclusion = 65,  // depth enhancements, bits 0-1, 2-3
  kDepthOfField = 66,
  kImpactSparks = 67,  // particle enhancements, bits 0-1, 2-3
  kExhaustHeatDistortion = 68,
  kPhosphorPersistence = 69,
  kAdaptiveExposure = 70,
  kWaterCaustics = 71,
  kShadowSoftness = 72,
  kImpactShake = 73,  // camera response, bits 0-1, 2-3
  kWeaponRecoil = 74,
  kVolumetricFog = 76,
  kMotionBlur = 77,
  kDlss45 = 78,
  kAsteroids = 79,
  kHipolyZephyls = 80,
  kDynamicLighting = 81,
};

// Page 1, OPTIONS. 10 names no row.
enum class OptionsRow : uint8_t {
  kCheats = 0,
  kOnScreenFps = 1,
  kCrosshairColour = 2,
  kCustomizeScreen = 3,  // the HUD layout editor (the driver's)
  kOnScreenButtons = 4,
  kSwapFaceButtons = 5,
  kMusicVolume = 6,
  kSfxVolume = 7,
  kController = 8,  // the remap screen (the driver's)
  kStereoscopic = 9,
  kBack = 11,
  kLanguage = 12,
  kCustomizeButtonLayout = 13,  // the touch layout editor (the driver's)
  kFullscreen = 14,             // the window's
  kGpuBackend = 15,             // the window's
  kRenderer = 16,               // the window's
  kCheckForUpdates = 17,
};

// Page 4, CHEATS.
enum class CheatsRow : uint8_t {
  kGodMode = 0,
  kLevelSelect = 1,
  kDefaultLaser = 2,
  kInfiniteBombs = 3,
  kInfiniteBoost = 4,
  kInfiniteLives = 5,
  kBack = 6,
  kPlanetSelectCheat = 7,
};

// Page 6, STEREOSCOPIC 3D.
enum class StereoRow : uint8_t {
  kOutput = 0,
  kSeparation = 1,
  kConvergence = 2,
  kReticleDepth = 3,
  kResetDepth = 4,
  kBack = 5,
  kStereoDisplay = 6,  // DISPLAYXR LEIA (the driver's)
};

// Page 7, GAME UPDATES: every row but BACK is the driver's.
enum class UpdatesRow : uint8_t {
  kCheckNow = 0,  // CANCEL while a check or download runs
  kInstallUpdate = 1,
  kReleaseNotes = 2,
  kBack = 3,
};

// The id a row enum stands for, as `pregame_row` holds it.
template <typename Row>
constexpr uint8_t row_id(Row row) {
  return static_cast<uint8_t>(row);
}

// Whether the cursor `id` is on `row`.
template <typename Row>
constexpr bool on_row(uint8_t id, Row row) {
  return id == row_id(row);
}

// A page's order table: the ids of `rows` in display order.
template <typename Row, size_t N>
constexpr std::array<uint8_t, N> row_order(const Row (&rows)[N]) {
  std::array<uint8_t, N> ids{};
  for (size_t index = 0; index < N; ++index) ids[index] = row_id(rows[index]);
  return ids;
}

inline constexpr std::array<uint8_t, 14> main_menu_order = [] {
  using enum MenuRow;
  return row_order({kExperience, kPaceSpeed, kRenderFps, kDisplay, kIntegerScaling, kRenderer,
                    kMsu1Music, kRumble, kTwoDOptions, kThreeDOptions, kGlobalEnhancements,
                    kOptions, kStartGame, kPreview});
}();
inline constexpr std::array<uint8_t, 16> options_menu_order = [] {
  using enum OptionsRow;
  return row_order({kRenderer, kGpuBackend, kStereoscopic, kCheats, kOnScreenFps, kCrosshairColour,
                    kCustomizeScreen, kOnScreenButtons, kSwapFaceButtons, kMusicVolume, kSfxVolume,
                    kController, kLanguage, kFullscreen, kCheckForUpdates, kBack});
}();
inline constexpr std::array<uint8_t, 13> two_d_menu_order = [] {
  using enum MenuRow;
  return row_order({kTwoDFilter, kTwoDBloom, kEnhancedGround, kGroundMaterial, kGroundMotion,
                    kEnhancedSky, kSkyStyle, kSkyMotion, kTwoDColourStyle, kWorldEffectIntensity,
                    kTwoDDistortion, kTwoDSpecialFx, kBack});
}();
inline constexpr std::array<uint8_t, 17> three_d_menu_order = [] {
  using enum MenuRow;
  return row_order({kAaType, kAaQuality, kVsync, kRenderUpscale, kUpscaler, kDlss45, kThreeDBloom,
                    kAsteroids, kHipolyZephyls, kDynamicLighting, kThreeDColourStyle,
                    kModelEffectIntensity, kThreeDMaterial, kThreeDDistortion, kDistortionIntensity,
                    kThreeDSpecialFx, kBack});
}();
inline constexpr std::array<uint8_t, 8> cheats_menu_order = [] {
  using enum CheatsRow;
  return row_order({kGodMode, kLevelSelect, kDefaultLaser, kInfiniteBombs, kInfiniteBoost,
                    kInfiniteLives, kPlanetSelectCheat, kBack});
}();
inline constexpr std::array<uint8_t, 32> global_menu_order = [] {
  using enum MenuRow;
  return row_order({kShadows,
                    kShadowSoftness,
                    kReflectiveSurfaces,
                    kWaterCaustics,
                    kVolumetricFog,
                    kMotionBlur,
                    kEnhancedLighting,
                    kAmbientOcclusion,
                    kDepthOfField,
                    kContrast,
                    kAdaptiveExposure,
                    kChromaticAberration,
                    kImpactShake,
                    kWeaponRecoil,
                    kExplosionShockwaves,
                    kWeaponLighting,
                    kImpactSparks,
                    kExhaustTrails,
                    kExhaustHeatDistortion,
                    kLightShafts,
                    kAnamorphicFlare,
                    kHalation,
                    kRadialBlur,
                    kHeatHaze,
                    kSharpen,
                    kVignette,
                    kFilmGrain,
                    kCrtScanlines,
                    kPhosphorPersistence,
                    kCrtCurvature,
                    kLensGhosts,
                    kBack});
}();
inline constexpr std::array<uint8_t, 7> stereo_menu_order = [] {
  using enum StereoRow;
  return row_order(
      {kOutput, kSeparation, kConvergence, kReticleDepth, kResetDepth, kStereoDisplay, kBack});
}();
inline constexpr std::array<uint8_t, 4> updates_menu_order = [] {
  using enum UpdatesRow;
  return row_order({kCheckNow, kInstallUpdate, kReleaseNotes, kBack});
}();

// The order table of a page; an empty span for a value outside the enumeration.
constexpr std::span<const uint8_t> pregame_menu_order(PregamePage page) {
  switch (page) {
    case PregamePage::kMain:
      return main_menu_order;
    case PregamePage::kOptions:
      return options_menu_order;
    case PregamePage::kTwoDOptions:
      return two_d_menu_order;
    case PregamePage::kThreeDOptions:
      return three_d_menu_order;
    case PregamePage::kCheats:
      return cheats_menu_order;
    case PregamePage::kGlobalEnhancements:
      return global_menu_order;
    case PregamePage::kStereoscopic:
      return stereo_menu_order;
    case PregamePage::kGameUpdates:
      return updates_menu_order;
  }
  return {};
}

}  // namespace zorvane::simulation
