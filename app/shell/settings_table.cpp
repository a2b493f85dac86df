/*
 * Builds, at compile time, the constant array of settings that the lookups below and the callers
 * of settings_table() read. Each entry starts from in_game or in_record, which fill in the key,
 * the accessors and the bound; chained Row calls then adjust the file rule, override names, holder
 * and menu place, and the closing .row takes the finished SettingRow out of the temporary builder.
 * An entry with no file-rule call keeps FileRule's defaults, a bounded key that may be absent. The
 * functions at the end search the array, test one value against a row, or test a whole record
 * across fields, and change nothing.
 */
#include "app/shell/settings_table.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "simulation/game/game_setting_fields.h"
#include "simulation/game/pregame_menu_order.h"

namespace zorvane::app {

namespace {

namespace game = simulation::game_setting;
using simulation::CheatsRow;
using simulation::GameSettingField;
using simulation::MenuRow;
using simulation::OptionsRow;
using simulation::PregamePage;
using simulation::SettingBound;
using simulation::StereoRow;
using S = PregameSettings;

// Turns a pointer to member into a pair of plain functions. The member is a template argument, not
// a captured value, because only a lambda without captures converts to the function pointers
// RecordField holds; each member gets its own instantiation.
template <auto Member>
constexpr RecordField member() {
  return {
      .get = [](const S& settings) -> int64_t { return settings.*Member; },
      .set =
          [](S& settings, int64_t value) {
            using Field = std::remove_reference_t<decltype(settings.*Member)>;
            // Booleans store value != 0; narrower fields keep the low bits.
            settings.*Member = static_cast<Field>(value);
          },
  };
}

// The same accessors for one element of the environment array, which a pointer to member cannot
// name. The index is fixed at compile time, and the table uses 0 to 5.
template <size_t Index>
constexpr RecordField environment() {
  // The setter does no range check: 300 would be stored as 44, the low eight bits. A value has to
  // pass its bound before it is set, since afterwards the wrapped number can look valid.
  return {
      .get = [](const S& settings) -> int64_t { return settings.environment[Index]; },
      .set = [](S& settings,
                int64_t value) { settings.environment[Index] = static_cast<uint8_t>(value); },
  };
}

// Retired: still checked in old files, and the stored value is always 1.
constexpr RecordField retired_wireframe() {
  // The setter ignores its argument, so an old file holding 3 passes the row's bound of 1 to 4 and
  // still leaves 1 in the record.
  return {
      .get = [](const S& settings) -> int64_t { return settings.wireframe_thickness; },
      .set = [](S& settings, int64_t) { settings.wireframe_thickness = 1; },
  };
}

// For a key that is recognised but has nowhere to go. The setter is an empty function, so storing
// through it is harmless, but the getter is null and must be tested before it is called.
constexpr RecordField no_field() {
  return {.get = nullptr, .set = [](S&, int64_t) {}};
}

// The page a row of the shared id space is first shown on.
constexpr PregamePage list_page(MenuRow row) {
  // The order of this list decides the answer for a row shown on several pages: one on both the 2D
  // and the 3D page is placed on the 2D page. Reordering the list moves such rows.
  constexpr PregamePage kListPages[] = {PregamePage::kMain, PregamePage::kTwoDOptions,
                                        PregamePage::kThreeDOptions,
                                        PregamePage::kGlobalEnhancements};
  for (const PregamePage page : kListPages) {
    const auto order = simulation::pregame_menu_order(page);
    if (std::find(order.begin(), order.end(), simulation::row_id(row)) != order.end()) return page;
  }
  // A row found on none of the listed pages falls back to the main page, which the result alone
  // does not tell apart from a row that really is there.
  return PregamePage::kMain;
}

// Row::menu picks one of these overloads by the type of the enum it is given. Only MenuRow needs a
// search, because several pages share its ids; each of the other enums belongs to a single page,
// so its overload names that page outright.
constexpr MenuPlace place(MenuRow row) {
  return {list_page(row), simulation::row_id(row)};
}
constexpr MenuPlace place(OptionsRow row) {
  return {PregamePage::kOptions, simulation::row_id(row)};
}
constexpr MenuPlace place(CheatsRow row) {
  return {PregamePage::kCheats, simulation::row_id(row)};
}
constexpr MenuPlace place(StereoRow row) {
  return {PregamePage::kStereoscopic, simulation::row_id(row)};
}

// The builders of the table's rows.
struct Row {
  // Filled in place by the calls below. Each returns the same builder, so calls can be chained,
  // and where two of them write the same member the later one wins.
  SettingRow row;

  // Replaces both names at once, so a second call would drop the first call's alias. With one
  // argument the alias stays empty, and find_setting_override relies on refusing empty names to
  // keep such slots from matching.
  constexpr Row& override_as(std::string_view name, std::string_view alias = {}) {
    row.overrides = {name, alias};
    return *this;
  }
  // Several settings may name the same menu row: ray tracing, its quality and software shadows all
  // sit on kShadows. A menu place therefore does not identify one setting.
  template <typename MenuRowEnum>
  constexpr Row& menu(MenuRowEnum menu_row) {
    row.menu = place(menu_row);
    return *this;
  }
  // Needed only where the holder chosen by in_game (kGame) or in_record (its last argument) is not
  // the right one.
  constexpr Row& held(Holder holder) {
    row.holder = holder;
    return *this;
  }
  // kRequired from file version `since`; before `narrow_until` the key held only 0 and 1.
  constexpr Row& required(uint8_t since, uint8_t narrow_until = 0, uint8_t old_on = 1) {
    // For example, required(3, 4, 2) on ANTI_ALIASING means that files from version 3 on must hold
    // the key, that versions up to and including 4 hold 0 or 1 with 1 meaning quality 2, and that
    // version 5 is the first to hold the full range. With narrow_until left at 0 no version is
    // narrow, and old_on has no effect.
    row.file.kind = FileKind::kRequired;
    row.file.since = since;
    row.file.narrow_until = narrow_until;
    row.file.old_on = old_on;
    return *this;
  }
  // Changes only the kind: the bound still decides which values are valid, but one outside it
  // becomes 0 instead of rejecting the file.
  constexpr Row& lenient() {
    row.file.kind = FileKind::kLenient;
    return *this;
  }
  // Makes file_holds ignore the row's bound for this key. The bound itself stays in the row, so it
  // can be narrower than what the file accepts.
  constexpr Row& any_effect_id() {
    row.file.any_effect_id = true;
    return *this;
  }
  // Stops the key from being written and also replaces the holder. The two are separate:
  // SMOOTH_POLYS is given Holder::kRetired directly and does not come through here, so its key is
  // still written and is still required from version 4. The kind is left alone, so an invalid
  // value in an old file is still judged by the row's kind and bound.
  constexpr Row& retired() {
    row.file.written = false;
    row.holder = Holder::kRetired;
    return *this;
  }
};

// A setting the simulation holds: its bound is the simulation member's.
constexpr Row in_game(std::string_view key, RecordField record, const GameSettingField& field) {
  // The row keeps the address of the simulation's field but its own copy of the bound. The field
  // must have static storage duration, or the constexpr table could not hold its address. The
  // holder stays kGame until held() changes it.
  Row made;
  made.row.key = key;
  made.row.record = record;
  made.row.game = &field;
  made.row.bound = field.bound;
  return made;
}
// A setting only the record (or the window) holds.
constexpr Row in_record(std::string_view key, RecordField record, SettingBound bound,
                        Holder holder = Holder::kRecord) {
  // The game pointer stays null here, so code that goes through it must test it first. The bound
  // has to be given, as there is no simulation member to take it from.
  Row made;
  made.row.key = key;
  made.row.record = record;
  made.row.bound = bound;
  made.row.holder = holder;
  return made;
}

// Zero is inside the bound because 0 by 0 stands for no saved size. The smallest usable size is a
// rule about both sides together and belongs to pregame_fields_agree, so a width of 100 passes
// here and is refused there.
constexpr SettingBound kWindowSide{.least = 0, .most = 16384};

// clang-format off
constexpr SettingRow kTable[] = {
    in_game("EXPERIENCE", member<&S::experience>(), game::kExperience)
        .required(2).held(Holder::kGamePushRule).menu(MenuRow::kExperience).row,
    in_game("TIMING_MODE", member<&S::timing_mode>(), game::kTimingMode)
        .required(1).override_as("TIMING_MODE").menu(MenuRow::kPaceSpeed).row,
    in_game("PRESENTATION_FPS", member<&S::presentation_fps>(), game::kPresentationFps)
        .required(1).override_as("PRESENTATION_FPS").menu(MenuRow::kRenderFps).row,
    in_game("DISPLAY_MODE", member<&S::display_mode>(), game::kDisplayMode)
        .required(1).menu(MenuRow::kDisplay).row,
    in_game("GOD_MODE", member<&S::god_mode>(), game::kGodMode)
        .required(1).held(Holder::kGamePushRule).menu(CheatsRow::kGodMode).row,
    in_game("SHOW_FPS", member<&S::show_fps>(), game::kShowFps)
        .required(1).override_as("SHOW_FPS").menu(OptionsRow::kOnScreenFps).row,
    // Before version 5 the option was on or off; on reads as the middle quality.
    in_game("ANTI_ALIASING", member<&S::anti_aliasing>(), game::kAntiAliasing)
        .required(3, 4, 2).override_as("ANTI_ALIASING").menu(MenuRow::kAaQuality).row,
    in_record("ENHANCED_GRAPHICS", member<&S::enhanced_graphics>(), simulation::kSwitchBound)
        .required(3).override_as("ENHANCED").row,
    in_record("SMOOTH_POLYS", member<&S::smooth_polys>(), simulation::kSwitchBound,
              Holder::kRetired).required(4).row,
    // Before version 11 lighting was on or off; on reads as the highest level.
    in_game("RTX_LIGHTING", member<&S::rtx_lighting>(), game::kRtxLighting)
        .required(3, 10, 3).override_as("RTX_LIGHTING").menu(MenuRow::kEnhancedLighting).row,
    in_game("TWO_D_FILTER", member<&S::two_d_filter>(), game::kTwoDFilter)
        .required(12).override_as("2D_FILTER").menu(MenuRow::kTwoDFilter).row,
    in_game("EFFECTS", member<&S::effects>(), game::kModelEffect)
        .any_effect_id().override_as("EFFECT").menu(MenuRow::kThreeDColourStyle).row,
    in_game("EFFECT_INTENSITY", member<&S::effect_intensity>(), game::kModelEffectIntensity)
        .menu(MenuRow::kModelEffectIntensity).row,
    in_game("MANIPULATION", member<&S::manipulation>(), game::kManipulationEffect)
        .override_as("MANIPULATION").menu(MenuRow::kThreeDDistortion).row,
    in_game("MATERIAL", member<&S::material>(), game::kMaterialEffect)
        .override_as("MATERIAL").menu(MenuRow::kThreeDMaterial).row,
    // The six environment options are pushed together: a set with any value beyond its bound
    // becomes the defaults as a whole.
    in_game("ENVIRONMENT_0", environment<0>(), game::kEnvironment0).held(Holder::kGamePushRule)
        .override_as("ENVIRONMENT_0").menu(MenuRow::kEnhancedGround).row,
    in_game("ENVIRONMENT_1", environment<1>(), game::kEnvironment1).held(Holder::kGamePushRule)
        .override_as("ENVIRONMENT_1").menu(MenuRow::kGroundMaterial).row,
    in_game("ENVIRONMENT_2", environment<2>(), game::kEnvironment2).held(Holder::kGamePushRule)
        .override_as("ENVIRONMENT_2").menu(MenuRow::kGroundMotion).row,
    in_game("ENVIRONMENT_3", environment<3>(), game::kEnvironment3).held(Holder::kGamePushRule)
        .override_as("ENVIRONMENT_3").menu(MenuRow::kEnhancedSky).row,
    in_game("ENVIRONMENT_4", environment<4>(), game::kEnvironment4).held(Holder::kGamePushRule)
        .override_as("ENVIRONMENT_4").menu(MenuRow::kSkyStyle).row,
    in_game("ENVIRONMENT_5", environment<5>(), game::kEnvironment5).held(Holder::kGamePushRule)
        .override_as("ENVIRONMENT_5").menu(MenuRow::kSkyMotion).row,
    in_game("MANIPULATION_INTENSITY", member<&S::manipulation_intensity>(),
            game::kManipulationIntensity).menu(MenuRow::kDistortionIntensity).row,
    in_game("WORLD_EFFECTS", member<&S::world_effects>(), game::kWorldEffect)
        .any_effect_id().override_as("WORLD_EFFECT").menu(MenuRow::kTwoDColourStyle).row,
    in_game("WORLD_DISTORTION", member<&S::world_distortion>(), game::kWorldDistortion)
        .override_as("WORLD_DISTORTION").menu(MenuRow::kTwoDDistortion).row,
    in_game("MODEL_SPECIAL_FX", member<&S::model_special_fx>(), game::kModelSpecialFx)
        .override_as("MODEL_FX").menu(MenuRow::kThreeDSpecialFx).row,
    in_game("WORLD_SPECIAL_FX", member<&S::world_special_fx>(), game::kWorldSpecialFx)
        .override_as("WORLD_FX").menu(MenuRow::kTwoDSpecialFx).row,
    in_game("GLOBAL_ENHANCEMENTS", member<&S::global_enhancements>(), game::kGlobalEnhancements)
        .override_as("GLOBAL_ENHANCEMENTS").menu(MenuRow::kLightShafts).row,
    in_game("SCENE_ENHANCEMENTS", member<&S::scene_enhancements>(), game::kSceneEnhancements)
        .override_as("SCENE_ENHANCEMENTS").menu(MenuRow::kExplosionShockwaves).row,
    in_game("DEPTH_ENHANCEMENTS", member<&S::depth_enhancements>(), game::kDepthEnhancements)
        .override_as("DEPTH_ENHANCEMENTS").menu(MenuRow::kAmbientOcclusion).row,
    in_game("PARTICLE_ENHANCEMENTS", member<&S::particle_enhancements>(),
            game::kParticleEnhancements)
        .override_as("PARTICLE_ENHANCEMENTS").menu(MenuRow::kImpactSparks).row,
    in_game("PHOSPHOR_PERSISTENCE", member<&S::phosphor_persistence>(),
            game::kPhosphorPersistence)
        .override_as("PHOSPHOR_PERSISTENCE").menu(MenuRow::kPhosphorPersistence).row,
    in_game("ADAPTIVE_EXPOSURE", member<&S::adaptive_exposure>(), game::kAdaptiveExposure)
        .override_as("ADAPTIVE_EXPOSURE").menu(MenuRow::kAdaptiveExposure).row,
    in_game("WATER_CAUSTICS", member<&S::water_caustics>(), game::kWaterCaustics)
        .override_as("WATER_CAUSTICS").menu(MenuRow::kWaterCaustics).row,
    in_game("SHADOW_SOFTNESS", member<&S::shadow_softness>(), game::kShadowSoftness)
        .override_as("SHADOW_SOFTNESS").menu(MenuRow::kShadowSoftness).row,
    in_game("CAMERA_RESPONSE", member<&S::camera_response>(), game::kCameraResponse)
        .override_as("CAMERA_RESPONSE").menu(MenuRow::kImpactShake).row,
    // One setting under two names: the fog's quality.
    in_game("VOLUMETRIC_FOG", member<&S::volumetric_fog>(), game::kVolumetricFog)
        .override_as("VOLUMETRIC_FOG", "VOLUMETRIC_FOG_QUALITY").menu(MenuRow::kVolumetricFog).row,
    in_game("MOTION_BLUR", member<&S::motion_blur>(), game::kMotionBlur)
        .override_as("MOTION_BLUR_QUALITY").menu(MenuRow::kMotionBlur).row,
    in_game("WORLD_EFFECT_INTENSITY", member<&S::world_effect_intensity>(),
            game::kWorldEffectIntensity).menu(MenuRow::kWorldEffectIntensity).row,
    in_game("BLOOM", member<&S::bloom>(), game::kBloom)
        .override_as("BLOOM").menu(MenuRow::kThreeDBloom).row,
    in_game("BLOOM_2D", member<&S::bloom_2d>(), game::kBloom2d).menu(MenuRow::kTwoDBloom).row,
    // Smoothing is always off while a game runs.
    in_game("MODEL_SMOOTHING", member<&S::model_smoothing>(), game::kModelSmoothing)
        .override_as("MODEL_SMOOTHING").held(Holder::kGameRules).row,
    in_game("ASTEROID_MODELS", member<&S::asteroid_models>(), game::kAsteroidModels)
        .override_as("ASTEROID_MODELS").menu(MenuRow::kAsteroids).row,
    in_game("LANGUAGE", member<&S::language>(), game::kLanguage)
        .override_as("LANGUAGE").held(Holder::kGamePushRule).menu(OptionsRow::kLanguage).row,
    in_game("CHROMATIC_ABERRATION", member<&S::chromatic_aberration>(),
            game::kChromaticAberration)
        .override_as("CHROMATIC_ABERRATION").menu(MenuRow::kChromaticAberration).row,
    in_game("HDR_EFFECT", member<&S::hdr_effect>(), game::kHdrEffect)
        .override_as("HDR_EFFECT").menu(MenuRow::kContrast).row,
    // Ray tracing runs only with a quality; the record keeps the quality while it is off.
    in_game("RAY_TRACING", member<&S::ray_tracing>(), game::kRayTracing)
        .override_as("RAY_TRACING").held(Holder::kGamePushRule).menu(MenuRow::kShadows).row,
    in_game("RAY_TRACING_QUALITY", member<&S::ray_tracing_quality>(), game::kRtQuality)
        .override_as("RT_QUALITY").held(Holder::kGameRules).menu(MenuRow::kShadows).row,
    in_game("SOFTWARE_SHADOWS", member<&S::software_shadows>(), game::kSoftwareShadows)
        .override_as("SOFTWARE_SHADOWS").menu(MenuRow::kShadows).row,
    // A DLSS mode turns DLSS 4.5 off, and the other way round.
    in_game("DLSS_MODE", member<&S::dlss_mode>(), game::kDlssMode)
        .menu(MenuRow::kUpscaler).row,
    in_game("FSR1_MODE", member<&S::fsr1_mode>(), game::kFsr1Mode)
        .menu(MenuRow::kUpscaler).row,
    in_game("REFLECTIVE_SURFACES", member<&S::reflective_surfaces>(), game::kReflectiveSurfaces)
        .override_as("REFLECTIVE_SURFACES").menu(MenuRow::kReflectiveSurfaces).row,
    in_game("INFINITE_BOMBS", member<&S::infinite_bombs>(), game::kInfiniteBombs)
        .menu(CheatsRow::kInfiniteBombs).row,
    in_game("INFINITE_LIVES", member<&S::infinite_lives>(), game::kInfiniteLives)
        .menu(CheatsRow::kInfiniteLives).row,
    in_game("PLANET_SELECT_CHEAT", member<&S::planet_select_cheat>(), game::kPlanetSelectCheat)
        .menu(CheatsRow::kPlanetSelectCheat).row,
    in_record("FULLSCREEN", member<&S::fullscreen>(), simulation::kSwitchBound, Holder::kWindow)
        .menu(OptionsRow::kFullscreen).row,
    in_record("WINDOW_WIDTH", member<&S::window_width>(), kWindowSide, Holder::kWindow).row,
    in_record("WINDOW_HEIGHT", member<&S::window_height>(), kWindowSide, Holder::kWindow).row,
    in_game("AA_TYPE", member<&S::aa_type>(), game::kAaType)
        .override_as("AA_TYPE").menu(MenuRow::kAaType).row,
    in_game("INTEGER_SCALING", member<&S::integer_scaling>(), game::kIntegerScaling)
        .menu(MenuRow::kIntegerScaling).row,
    in_game("INFINITE_BOOST", member<&S::infinite_boost>(), game::kInfiniteBoost)
        .menu(CheatsRow::kInfiniteBoost).row,
    in_game("DEFAULT_LASER", member<&S::default_laser>(), game::kDefaultLaser)
        .menu(CheatsRow::kDefaultLaser).row,
    // The simulation keeps a level only when the cartridge names its map.
    in_game("SELECTED_LEVEL", member<&S::selected_level>(), game::kSelectedLevel)
        .held(Holder::kGamePushRule).menu(CheatsRow::kLevelSelect).row,
    in_game("STEREO_OUTPUT", member<&S::stereo_output>(), game::kStereoOutput)
        .menu(StereoRow::kOutput).row,
    in_record("LEIA_SR", member<&S::leia_sr>(), simulation::kSwitchBound, Holder::kWindow)
        .menu(StereoRow::kStereoDisplay).row,
    in_game("STEREO_SEPARATION", member<&S::stereo_separation>(), game::kStereoSeparation)
        .override_as("STEREO_SEPARATION").menu(StereoRow::kSeparation).row,
    in_game("STEREO_CONVERGENCE", member<&S::stereo_convergence>(), game::kStereoConvergence)
        .override_as("STEREO_CONVERGENCE").menu(StereoRow::kConvergence).row,
    in_game("STEREO_CROSSHAIR_DEPTH", member<&S::stereo_crosshair_depth>(),
            game::kStereoReticleDepth).menu(StereoRow::kReticleDepth).row,
    in_game("VSYNC", member<&S::vsync>(), game::kVsync)
        .required(3).override_as("VSYNC").menu(MenuRow::kVsync).row,
    in_game("RENDERER_MODE", member<&S::renderer_mode>(), game::kRendererMode)
        .required(8).menu(MenuRow::kRenderer).row,
    in_record("RENDERER_BACKEND", member<&S::renderer_backend>(), {.least = 0, .most = 5},
              Holder::kWindow).menu(OptionsRow::kGpuBackend).row,
    in_game("DLSS45_MODE", member<&S::dlss45_mode>(), game::kDlss45Mode)
        .menu(MenuRow::kDlss45).row,
    // On only when the MSU-1 pack opened.
    in_game("MSU1_MUSIC", member<&S::msu1_music>(), game::kMsu1Enabled)
        .required(6).override_as("MSU1").held(Holder::kGamePushRule).menu(MenuRow::kMsu1Music).row,
    in_game("RUMBLE", member<&S::rumble>(), game::kRumble)
        .required(6).menu(MenuRow::kRumble).row,
    in_game("CROSSHAIR_COLOUR", member<&S::crosshair_colour>(), game::kCrosshairColour)
        .required(1).override_as("CROSSHAIR_COLOUR").menu(OptionsRow::kCrosshairColour).row,
    in_game("MUSIC_VOLUME", member<&S::music_volume>(), game::kMusicVolume)
        .required(7).menu(OptionsRow::kMusicVolume).row,
    in_game("SFX_VOLUME", member<&S::sfx_volume>(), game::kSfxVolume)
        .required(7).menu(OptionsRow::kSfxVolume).row,
    in_game("RENDER_SCALE", member<&S::render_scale>(), game::kRenderScale)
        .required(9).override_as("RENDER_SCALE").menu(MenuRow::kRenderUpscale).row,
    in_game("ON_SCREEN_CONTROLS", member<&S::on_screen_controls>(), game::kOnScreenControls)
        .required(10).menu(OptionsRow::kOnScreenButtons).row,
    in_game("SWAP_FACE_BUTTONS", member<&S::swap_face_buttons>(), game::kSwapFaceButtons)
        .required(10).menu(OptionsRow::kSwapFaceButtons).row,
    // MODERN (2) only where the simulation allows it.
    in_game("GPU_RENDERER", member<&S::gpu_renderer>(), game::kGpuRenderer)
        .lenient().held(Holder::kGamePushRule).menu(MenuRow::kRenderer).row,
    in_game("HIPOLY_ZEPHYLS", member<&S::hipoly_zephyls>(), game::kHipolyZephyls)
        .override_as("HIPOLY_ZEPHYLS").menu(MenuRow::kHipolyZephyls).row,
    in_game("DYNAMIC_LIGHTING", member<&S::dynamic_lighting>(), game::kDynamicLighting)
        .override_as("DYNAMIC_LIGHTING").menu(MenuRow::kDynamicLighting).row,
    in_record("WIREFRAME_THICKNESS", retired_wireframe(), {.least = 1, .most = 4}).retired().row,
    in_record("ENHANCED_SHADOWS", no_field(), simulation::kSwitchBound).retired().row,
    // Not a setting of the file: the simulation's own switch.
    in_game("", {}, game::kSeparatedModels)
        .override_as("SEPARATED_MODELS").held(Holder::kGameRules).row,
};
// clang-format on

}  // namespace

// The span refers to a constant array that lives as long as the program, so rows and pointers to
// them can be kept. The order of the entries is the order of the keys in the written file, so
// moving an entry changes the file's layout.
std::span<const SettingRow> settings_table() {
  return kTable;
}

// The first exact, case-sensitive match wins, so a duplicate key further down would never be
// found.
const SettingRow* find_setting_key(std::string_view key) {
  // The row for kSeparatedModels has an empty key and null record accessors. Without this test an
  // empty key would return that row, and a caller storing through it would call a null function.
  if (key.empty()) return nullptr;
  const auto row = std::find_if(std::begin(kTable), std::end(kTable),
                                [key](const SettingRow& entry) { return entry.key == key; });
  return row == std::end(kTable) ? nullptr : &*row;
}

// Override names need not equal the file keys: "2D_FILTER" finds the row with the key
// TWO_D_FILTER, and "VOLUMETRIC_FOG_QUALITY" finds the same row as "VOLUMETRIC_FOG".
const SettingRow* find_setting_override(std::string_view name) {
  // Unused name slots are empty strings, so an empty name would otherwise match the first row,
  // EXPERIENCE, which has no override at all.
  if (name.empty()) return nullptr;
  const auto row = std::find_if(std::begin(kTable), std::end(kTable), [name](const SettingRow& r) {
    return r.overrides[0] == name || r.overrides[1] == name;
  });
  return row == std::end(kTable) ? nullptr : &*row;
}

// Judges a value in the file's current meaning. It knows nothing of versions, so the 0 or 1 of a
// narrow older file has to be translated through old_on separately.
bool file_holds(const SettingRow& row, int64_t value) {
  // Effect ids run from 0 to kEffectCount - 1; the count itself is already out of range.
  if (row.file.any_effect_id) return value >= 0 && value < int64_t{render::kEffectCount};
  return row.bound.holds(value);
}

// Covers what a bound on one row cannot express. It does not repeat the bounds, so a record needs
// both checks: every value can be within its own bound and the combination still fail here.
bool pregame_fields_agree(const PregameSettings& settings) {
  // Zero means off for both modes. Either may be nonzero alone, or both may be zero; only two
  // nonzero values together are refused.
  if (settings.dlss_mode != 0 && settings.dlss45_mode != 0) return false;
  // No saved window size, or one at least as large as the console picture.
  if (settings.window_width == 0 && settings.window_height == 0) return true;
  // Reached when at least one side is nonzero, so a half-set size is refused: 0 by 600 fails on
  // the width. The smallest size that passes is 256 by 224. The upper limit is not tested here but
  // comes from kWindowSide.
  return settings.window_width >= 256 && settings.window_height >= 224;
}

}  // namespace zorvane::app
