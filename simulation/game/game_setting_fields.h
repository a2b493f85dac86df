// The user settings as the simulation holds them: for each, its member (read and written as a
// plain number), its bound, and whether a restored state is checked against that bound. The
// driver's settings table points at these; the restore checks list them in stream order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "catalogue/effect_catalogue.h"
#include "catalogue/enhancement_levels.h"
#include "catalogue/environment_limits.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/setting_bound.h"

namespace zorvane::simulation {

// Each setting is seen as an int64_t through two plain function pointers, so members of different
// types fit one table. The setter stores what it is given without looking at the bound; the caller
// has to apply that first.
struct GameSettingField {
  // Null only in a default-made entry; the two builders below fill in both pointers.
  int64_t (*get)(const GameSimulation&) = nullptr;
  void (*set)(GameSimulation&, int64_t) = nullptr;
  SettingBound bound;
  // The message a restored state gets when it holds a value outside the bound; null when a
  // restore does not check the setting (the save does not carry it, or keeps the running value).
  const char* restore = nullptr;
};

// Shared by many settings, so the message alone doesn't tell which one failed. The edition check
// of the restore throws the same text.
inline constexpr const char* kInvalidHostState = "Invalid game host state";

namespace setting_values {

// Values outside a byte belong to no effect slot.
template <render::EffectSlot Slot>
bool in_slot(int64_t id) {
  // The range is tested before the cast. Without that, 256 would narrow to 0 and be judged as
  // effect 0.
  return id >= 0 && id <= 0xFF && render::slot_accepts(Slot, static_cast<uint8_t>(id));
}
// Ids outside a byte come back unchanged instead of being narrowed to some other effect's id, so
// the slot test can still refuse them.
inline int64_t effect_successor(int64_t id) {
  return id >= 0 && id <= 0xFF ? render::canonical_effect(static_cast<uint8_t>(id)) : id;
}
// A rate has to be one of the listed ones; lying between the least and the greatest is not enough.
inline bool presentation_rate(int64_t value) {
  return std::find(kPresentationRates.begin(), kPresentationRates.end(), value) !=
         kPresentationRates.end();
}
// Level numbers: planet digit 1-7, stage digit 1-9, or 0 for none.
inline bool level_number(int64_t value) {
  // 47 is planet 4, stage 7. 40 is refused for its stage digit of 0, and 1-10 and anything from 80
  // up fall outside the planets.
  return value == 0 || (value >= 11 && value <= 79 && value % 10 != 0);
}
// 0 is at the screen; depths 1-15 would put the reticle inside the viewer.
inline bool reticle_depth(int64_t value) {
  // Negative depths are refused too, being neither 0 nor at least 16.
  return value == 0 || value >= 16;
}

// The member is a template argument, so the lambdas capture nothing. That is what lets them become
// plain function pointers and the result a compile-time constant.
template <auto Member>
constexpr GameSettingField field(SettingBound bound, const char* restore = nullptr) {
  return {.get = [](const GameSimulation& game) -> int64_t {
            return static_cast<int64_t>(game.*Member);
          },
          .set =
              [](GameSimulation& game, int64_t value) {
                using Field = std::remove_reference_t<decltype(game.*Member)>;
                // The cast goes to the member's own type, so switches, enums and integers share
                // this one setter. A value too big for the member would change silently, which is
                // why the bound comes first.
                game.*Member = static_cast<Field>(value);
              },
          .bound = bound,
          .restore = restore};
}

// The counterpart of field for one entry of an array member. The index is fixed at compile time
// and the value is stored as a byte, so an unchecked 300 would be kept as 44.
template <auto Array, size_t Index>
constexpr GameSettingField element(SettingBound bound, const char* restore = nullptr) {
  return {.get = [](const GameSimulation& game) -> int64_t { return (game.*Array)[Index]; },
          .set = [](GameSimulation& game,
                    int64_t value) { (game.*Array)[Index] = static_cast<uint8_t>(value); },
          .bound = bound,
          .restore = restore};
}

// Four steps, 0 to 3, with 0 as the value for anything outside.
constexpr SettingBound level_or_off() {
  return {.least = 0, .most = 3, .outside = 0};
}
// Effect ids are numbered across the whole catalogue, so the range covers all of them and the slot
// test narrows it. An id can lie within the range and still be refused because it belongs to
// another slot.
template <render::EffectSlot Slot>
constexpr SettingBound effect_slot() {
  return {.least = 0,
          .most = render::kEffectCount - 1,
          .in_set = in_slot<Slot>,
          .outside = 0,
          .successor = effect_successor};
}
// The table holds the number of choices, so the greatest value is one less: a limit of 4 allows 0
// to 3.
template <size_t Index>
constexpr SettingBound environment_option() {
  return {.least = 0, .most = render::environment_limits[Index] - 1, .outside = 0};
}

}  // namespace setting_values

// One constant per setting, named for the simulation's member.
namespace game_setting {

using setting_values::element;
using setting_values::field;
using G = GameSimulation;
using render::EffectSlot;

inline constexpr auto kExperience = field<&G::experience>(kSwitchBound, kInvalidHostState);
inline constexpr auto kTimingMode = field<&G::timing_mode>(kSwitchBound, kInvalidHostState);
// The range and the list both apply: a rate between 20 and 480 that is not in the list is still
// outside the bound, for which 60 is given.
inline constexpr auto kPresentationFps = field<&G::presentation_fps>(
    {.least = 20, .most = 480, .in_set = setting_values::presentation_rate, .outside = 60},
    kInvalidHostState);
inline constexpr auto kDisplayMode =
    field<&G::display_mode>({.least = 0, .most = 5, .outside = 0}, kInvalidHostState);
// The host block streams this member, but with no message here a restore does not check it against
// its bound. The save's separate god_mode_setting has no entry in this list.
inline constexpr auto kGodMode = field<&G::god_mode>(kSwitchBound);
inline constexpr auto kShowFps = field<&G::show_fps>(kSwitchBound);
inline constexpr auto kAntiAliasing = field<&G::anti_aliasing>(kLevelBound, kInvalidHostState);
inline constexpr auto kRtxLighting = field<&G::rtx_lighting>(kLevelBound, kInvalidHostState);
inline constexpr auto kTwoDFilter =
    field<&G::two_d_filter>({.least = 0, .most = 5, .outside = 0}, kInvalidHostState);
inline constexpr auto kModelEffect = field<&G::model_effect>(
    setting_values::effect_slot<EffectSlot::kModelEffect>(), kInvalidHostState);
inline constexpr auto kModelEffectIntensity =
    field<&G::model_effect_intensity>(kPercentBound, kInvalidHostState);
inline constexpr auto kManipulationEffect = field<&G::manipulation_effect>(
    setting_values::effect_slot<EffectSlot::kManipulation>(), kInvalidHostState);
inline constexpr auto kMaterialEffect = field<&G::material_effect>(
    setting_values::effect_slot<EffectSlot::kMaterial>(), kInvalidHostState);
// One constant for each entry, since the index is a template argument. The index of the element
// and that of its limit must be the same, or an option would be held to another option's range.
// The save reads the array as one unit.
inline constexpr auto kEnvironment0 =
    element<&G::environment, 0>(setting_values::environment_option<0>(), kInvalidHostState);
inline constexpr auto kEnvironment1 =
    element<&G::environment, 1>(setting_values::environment_option<1>(), kInvalidHostState);
inline constexpr auto kEnvironment2 =
    element<&G::environment, 2>(setting_values::environment_option<2>(), kInvalidHostState);
inline constexpr auto kEnvironment3 =
    element<&G::environment, 3>(setting_values::environment_option<3>(), kInvalidHostState);
inline constexpr auto kEnvironment4 =
    element<&G::environment, 4>(setting_values::environment_option<4>(), kInvalidHostState);
inline constexpr auto kEnvironment5 =
    element<&G::environment, 5>(setting_values::environment_option<5>(), kInvalidHostState);
inline constexpr auto kManipulationIntensity =
    field<&G::manipulation_intensity>(kPercentBound, kInvalidHostState);
inline constexpr auto kWorldEffect = field<&G::world_effect>(
    setting_values::effect_slot<EffectSlot::kWorldEffect>(), kInvalidHostState);
// The position in the array decides the kind of effect: 0 is world distortion, 1 the model's
// special effect, 2 the world's. Each is held to its own slot, so swapping two indices would
// refuse valid ids.
inline constexpr auto kWorldDistortion = element<&G::extra_effects, 0>(
    setting_values::effect_slot<EffectSlot::kWorldDistortion>(), "Invalid special effects");
inline constexpr auto kModelSpecialFx = element<&G::extra_effects, 1>(
    setting_values::effect_slot<EffectSlot::kModelSpecialFx>(), "Invalid special effects");
inline constexpr auto kWorldSpecialFx = element<&G::extra_effects, 2>(
    setting_values::effect_slot<EffectSlot::kWorldSpecialFx>(), "Invalid special effects");
// The greatest value has the low 26 bits set. The range only limits the width; the mask says which
// bits may be used.
inline constexpr auto kGlobalEnhancements = field<&G::global_enhancements>(
    {.least = 0, .most = 0x03FFFFFF, .mask = render::kGlobalEnhancementMask},
    "Invalid global enhancements");
// Every byte is a valid word here: only the mask applies.
inline constexpr auto kSceneEnhancements = field<&G::scene_enhancements>(
    {.least = 0, .most = 255, .mask = render::kSceneEnhancementMask}, "Invalid scene enhancements");
// Values 0 to 15 fill four bits exactly. With no mask or set given, the range is the whole rule.
inline constexpr auto kDepthEnhancements =
    field<&G::depth_enhancements>({.least = 0, .most = 15}, "Invalid depth enhancements");
inline constexpr auto kParticleEnhancements =
    field<&G::particle_enhancements>({.least = 0, .most = 15}, "Invalid particle enhancements");
inline constexpr auto kPhosphorPersistence =
    field<&G::phosphor_persistence>(kLevelBound, "Invalid phosphor persistence");
inline constexpr auto kAdaptiveExposure =
    field<&G::adaptive_exposure>(kLevelBound, "Invalid adaptive exposure");
inline constexpr auto kWaterCaustics =
    field<&G::water_caustics>(kLevelBound, "Invalid water caustics");
inline constexpr auto kShadowSoftness =
    field<&G::shadow_softness>(kLevelBound, "Invalid shadow softness");
// Six bits wide, with the mask choosing among them as for the other masked words.
inline constexpr auto kCameraResponse = field<&G::camera_response>(
    {.least = 0, .most = 63, .mask = render::kCameraResponseMask}, "Invalid camera response");
inline constexpr auto kVolumetricFog =
    field<&G::volumetric_fog>(kLevelBound, "Invalid volumetric fog");
inline constexpr auto kMotionBlur = field<&G::motion_blur>(kLevelBound, "Invalid motion blur");
inline constexpr auto kWorldEffectIntensity =
    field<&G::world_effect_intensity>(kPercentBound, kInvalidHostState);
inline constexpr auto kBloom = field<&G::bloom>(setting_values::level_or_off(), kInvalidHostState);
inline constexpr auto kBloom2d =
    field<&G::bloom_2d>(setting_values::level_or_off(), kInvalidHostState);
inline constexpr auto kModelSmoothing = field<&G::model_smoothing>(kLevelBound, kInvalidHostState);
// The save's field lists don't include this member, so there is no message for a restore to give.
inline constexpr auto kAsteroidModels = field<&G::asteroid_models>(setting_values::level_or_off());
inline constexpr auto kLanguage =
    field<&G::language>({.least = 0, .most = 5, .outside = 0}, kInvalidHostState);
inline constexpr auto kChromaticAberration =
    field<&G::chromatic_aberration>(setting_values::level_or_off(), kInvalidHostState);
inline constexpr auto kHdrEffect =
    field<&G::hdr_effect>(setting_values::level_or_off(), kInvalidHostState);
inline constexpr auto kRayTracing = field<&G::ray_tracing>(kSwitchBound);
// Starts at 1, so 0 is outside the bound and does not mean "off"; ray tracing has its own switch
// above. The middle quality, 2, stands in for values outside.
inline constexpr auto kRtQuality =
    field<&G::rt_quality>({.least = 1, .most = 3, .outside = 2}, "Invalid ray tracing quality");
inline constexpr auto kSoftwareShadows = field<&G::software_shadows>(kSwitchBound);
// This mode and the two settings after it are not in the save's field lists either, so they too
// have no restore message.
inline constexpr auto kDlssMode = field<&G::dlss_mode>({.least = 0, .most = 4, .outside = 0});
inline constexpr auto kFsr1Mode = field<&G::fsr1_mode>({.least = 0, .most = 4, .outside = 0});
inline constexpr auto kReflectiveSurfaces = field<&G::reflective_surfaces>(kLevelBound);
inline constexpr auto kInfiniteBombs = field<&G::infinite_bombs>(kSwitchBound);
inline constexpr auto kInfiniteLives = field<&G::infinite_lives>(kSwitchBound);
inline constexpr auto kPlanetSelectCheat = field<&G::planet_select_cheat>(kSwitchBound);
inline constexpr auto kAaType =
    field<&G::aa_type>({.least = 0, .most = 6, .outside = 0}, "Invalid AA type");
inline constexpr auto kIntegerScaling = field<&G::integer_scaling>(kSwitchBound);
inline constexpr auto kInfiniteBoost = field<&G::infinite_boost>(kSwitchBound);
inline constexpr auto kDefaultLaser =
    field<&G::default_laser>({.least = 0, .most = 2, .outside = 0}, kInvalidHostState);
// Both tests are needed: 30 lies within 0 to 79, but level_number refuses it because its stage
// digit is 0. The member is streamed, yet a restore does not check it here.
inline constexpr auto kSelectedLevel = field<&G::selected_level>(
    {.least = 0, .most = 79, .in_set = setting_values::level_number, .outside = 0});
inline constexpr auto kStereoOutput =
    field<&G::stereo_output>({.least = 0, .most = 9, .outside = 0});
// A separation of 0 is outside the bound. Separation and convergence are saved as one unit, so an
// older state lacks both or neither, and they share one message.
inline constexpr auto kStereoSeparation =
    field<&G::stereo_separation>({.least = 1, .most = 512}, "Invalid stereo rig");
inline constexpr auto kStereoConvergence =
    field<&G::stereo_convergence>({.least = 16, .most = 65535}, "Invalid stereo rig");
// The range alone would let 1-15 through, so the set test refuses them. A depth of 5 is outside,
// for which the bound gives 16, the nearest depth beyond the gap, and not 0.
inline constexpr auto kStereoReticleDepth = field<&G::stereo_reticle_depth>(
    {.least = 0, .most = 65535, .in_set = setting_values::reticle_depth, .outside = 16},
    "Invalid stereo reticle depth");
inline constexpr auto kVsync = field<&G::vsync>(kSwitchBound);
// Checked on restore, unlike the plain switches around it, so a bad value here rejects the whole
// state.
inline constexpr auto kRendererMode = field<&G::renderer_mode>(kSwitchBound, kInvalidHostState);
inline constexpr auto kDlss45Mode = field<&G::dlss45_mode>({.least = 0, .most = 4, .outside = 0});
inline constexpr auto kMsu1Enabled = field<&G::msu1_enabled>(kSwitchBound);
inline constexpr auto kRumble = field<&G::rumble>(kSwitchBound);
inline constexpr auto kCrosshairColour =
    field<&G::crosshair_colour>({.least = 0, .most = 7, .outside = 0}, kInvalidHostState);
inline constexpr auto kMusicVolume = field<&G::music_volume>(kPercentBound, kInvalidHostState);
inline constexpr auto kSfxVolume = field<&G::sfx_volume>(kPercentBound, kInvalidHostState);
// Ten steps, with no outside value named here, so the bound type's own default applies.
inline constexpr auto kRenderScale =
    field<&G::render_scale>({.least = 0, .most = 9}, kInvalidHostState);
inline constexpr auto kOnScreenControls = field<&G::on_screen_controls>(kSwitchBound);
inline constexpr auto kSwapFaceButtons = field<&G::swap_face_buttons>(kSwitchBound);
// Three choices, 0 to 2. This setting and the two switches after it are absent from the save's
// field lists, while separated_models at the end is streamed but not checked.
inline constexpr auto kGpuRenderer = field<&G::gpu_renderer>({.least = 0, .most = 2, .outside = 0});
inline constexpr auto kHipolyZephyls = field<&G::hipoly_zephyls>(kSwitchBound);
inline constexpr auto kDynamicLighting = field<&G::dynamic_lighting>(kSwitchBound);
inline constexpr auto kSeparatedModels = field<&G::separated_models>(kSwitchBound);

}  // namespace game_setting

}  // namespace zorvane::simulation
