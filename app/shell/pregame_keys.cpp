/*
 * Describes the keys of the options file as rows of one constant table: the key's text, a getter
 * and setter for the field behind it, a check on the number and the rules for older versions.
 * Small templates turn a member pointer, an array index or a pair of bounds into plain functions,
 * so a row needs no state of its own. A row's check has to run before its setter, because the
 * setters narrow with a cast and refuse nothing. The rule between fields comes last, once the
 * whole record is filled.
 */
#include "app/shell/pregame_keys.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "catalogue/effect_catalogue.h"
#include "catalogue/environment_limits.h"

namespace zorvane::app {

namespace {

using Kind = PregameKeyKind;
using S = PregameSettings;

// The member is a template argument, not a capture, so both lambdas convert to the plain function
// pointers that PregameField holds. The setter checks nothing: 300 sent to a uint8_t field would
// be stored as 44.
template <auto Member>
constexpr PregameField member() {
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

// A pointer to member cannot name one element of an array, so the environment slots get their
// accessors by index. Index has to stay below 6, the size of the array.
template <size_t Index>
constexpr PregameField environment() {
  return {
      .get = [](const S& settings) -> int64_t { return settings.environment[Index]; },
      .set = [](S& settings,
                int64_t value) { settings.environment[Index] = static_cast<uint8_t>(value); },
  };
}

// Retired: still checked in old files, and the stored value is always 1.
constexpr PregameField retired_wireframe() {
  return {
      .get = [](const S& settings) -> int64_t { return settings.wireframe_thickness; },
      .set = [](S& settings, int64_t) { settings.wireframe_thickness = 1; },
  };
}

// For a key that is still recognised and checked but stores nothing. The getter is null, so code
// that reads fields must test it before the call; the setter is an empty function and can be
// called without a test.
constexpr PregameField no_field() {
  return {.get = nullptr, .set = [](S&, int64_t) {}};
}

// Both ends are included: range<0, 3> takes 0 and 3 and refuses -1 and 4. The bounds are template
// arguments because the `valid` pointer of a row could not carry them.
template <int64_t Low, int64_t High>
bool range(int64_t value) {
  return value >= Low && value <= High;
}
constexpr auto boolean = range<0, 1>;

bool presentation_rate(int64_t value) {
  // A list rather than a range: 60 passes, while 100 fails although it lies between 90 and 120.
  constexpr std::array<int64_t, 8> kRates = {20, 30, 60, 90, 120, 240, 360, 480};
  return std::find(kRates.begin(), kRates.end(), value) != kRates.end();
}
// Level numbers: planet digit 1-7, stage digit 1-9.
bool selectable_level(int64_t value) {
  // The bounds alone would let 20, 30 and the like through; the remainder test drops them. 47
  // passes, 40 fails on its last digit, 10 and 80 fail on the bounds. 0 is the field's default and
  // has to pass.
  return value == 0 || (value >= 11 && value <= 79 && value % 10 != 0);
}
// 0 is off; depths 1-15 would put the reticle inside the viewer.
bool reticle_depth(int64_t value) {
  // 65535 is the most the uint16_t field can hold, so a value that passes is stored unchanged.
  return value == 0 || (value >= 16 && value <= 65535);
}
// Adds 0, the default of the effect slots, to a set of effect numbers. It is tested first, so it
// passes whatever the set says of it.
template <bool (*Set)(int64_t)>
bool zero_or(int64_t value) {
  return value == 0 || Set(value);
}
// The limit itself is refused: with a limit of 4 the slot takes 0 to 3. Index must match the one
// given to environment<Index>() in the same row; a mismatch would compile and check against
// another slot's limit.
template <size_t Index>
bool below_environment_limit(int64_t value) {
  return value >= 0 && value < render::environment_limits[Index];
}

// The kind stays at its default, kBounded. `valid` judges the number before the mask, so bits
// outside the mask are dropped, not refused: SCENE_ENHANCEMENTS takes 0 to 255 with mask 0x3F, so
// 200 (0xC8) passes and 8 remains. GLOBAL_ENHANCEMENTS loses bits 6, 7, 20 and 21 in the same way.
constexpr PregameKey bounded(std::string_view key, PregameField field, bool (*valid)(int64_t),
                             uint32_t mask = 0xFFFFFFFF) {
  return {.key = key, .field = field, .valid = valid, .mask = mask};
}

// ANTI_ALIASING has since 3, narrow_until 4 and old_on 2: a version 2 file may omit it, a 1 in
// version 4 means 2, and a 1 in version 5 stays 1. The default narrow_until of 0 lies below the
// first version, so such a key has no old reading. A new key needs the version that introduces it
// as `since`, or older files without it would be rejected.
constexpr PregameKey required(std::string_view key, PregameField field, bool (*valid)(int64_t),
                              uint8_t since, uint8_t narrow_until = 0, uint8_t old_on = 1) {
  return {.key = key,
          .field = field,
          .valid = valid,
          .kind = Kind::kRequired,
          .since = since,
          .narrow_until = narrow_until,
          .old_on = old_on};
}

// clang-format off
const PregameKey kKeys[] = {
    required("EXPERIENCE", member<&S::experience>(), boolean, 2),
    required("TIMING_MODE", member<&S::timing_mode>(), boolean, 1),
    required("PRESENTATION_FPS", member<&S::presentation_fps>(), presentation_rate, 1),
    required("DISPLAY_MODE", member<&S::display_mode>(), range<0, 5>, 1),
    required("GOD_MODE", member<&S::god_mode>(), boolean, 1),
    required("SHOW_FPS", member<&S::show_fps>(), boolean, 1),
    // Before version 5 the option was on or off; on reads as the middle quality.
    required("ANTI_ALIASING", member<&S::anti_aliasing>(), range<0, 3>, 3, 4, 2),
    required("ENHANCED_GRAPHICS", member<&S::enhanced_graphics>(), boolean, 3),
    required("SMOOTH_POLYS", member<&S::smooth_polys>(), boolean, 4),
    // Before version 11 lighting was on or off; on reads as the highest level.
    required("RTX_LIGHTING", member<&S::rtx_lighting>(), range<0, 3>, 3, 10, 3),
    required("TWO_D_FILTER", member<&S::two_d_filter>(), range<0, 5>, 12),
    bounded("EFFECTS", member<&S::effects>(), range<0, 91>),
    bounded("EFFECT_INTENSITY", member<&S::effect_intensity>(), range<0, 100>),
    bounded("MANIPULATION", member<&S::manipulation>(), zero_or<is_manipulation_effect>),
    bounded("MATERIAL", member<&S::material>(), zero_or<is_material_effect>),
    bounded("ENVIRONMENT_0", environment<0>(), below_environment_limit<0>),
    bounded("ENVIRONMENT_1", environment<1>(), below_environment_limit<1>),
    bounded("ENVIRONMENT_2", environment<2>(), below_environment_limit<2>),
    bounded("ENVIRONMENT_3", environment<3>(), below_environment_limit<3>),
    bounded("ENVIRONMENT_4", environment<4>(), below_environment_limit<4>),
    bounded("ENVIRONMENT_5", environment<5>(), below_environment_limit<5>),
    bounded("MANIPULATION_INTENSITY", member<&S::manipulation_intensity>(), range<0, 100>),
    bounded("WORLD_EFFECTS", member<&S::world_effects>(), range<0, 91>),
    bounded("WORLD_DISTORTION", member<&S::world_distortion>(),
            zero_or<is_world_distortion_effect>),
    bounded("MODEL_SPECIAL_FX", member<&S::model_special_fx>(), zero_or<is_special_effect>),
    bounded("WORLD_SPECIAL_FX", member<&S::world_special_fx>(), zero_or<is_special_effect>),
    bounded("GLOBAL_ENHANCEMENTS", member<&S::global_enhancements>(), range<0, 0x03FFFFFF>,
            0x03CFFF3F),
    bounded("SCENE_ENHANCEMENTS", member<&S::scene_enhancements>(), range<0, 255>, 0x3F),
    bounded("DEPTH_ENHANCEMENTS", member<&S::depth_enhancements>(), range<0, 15>),
    bounded("PARTICLE_ENHANCEMENTS", member<&S::particle_enhancements>(), range<0, 15>),
    bounded("PHOSPHOR_PERSISTENCE", member<&S::phosphor_persistence>(), range<0, 3>),
    bounded("ADAPTIVE_EXPOSURE", member<&S::adaptive_exposure>(), range<0, 3>),
    bounded("WATER_CAUSTICS", member<&S::water_caustics>(), range<0, 3>),
    bounded("SHADOW_SOFTNESS", member<&S::shadow_softness>(), range<0, 3>),
    bounded("CAMERA_RESPONSE", member<&S::camera_response>(), range<0, 63>, 0x0F),
    bounded("VOLUMETRIC_FOG", member<&S::volumetric_fog>(), range<0, 3>),
    bounded("MOTION_BLUR", member<&S::motion_blur>(), range<0, 3>),
    bounded("WORLD_EFFECT_INTENSITY", member<&S::world_effect_intensity>(), range<0, 100>),
    bounded("BLOOM", member<&S::bloom>(), range<0, 3>),
    bounded("BLOOM_2D", member<&S::bloom_2d>(), range<0, 3>),
    bounded("MODEL_SMOOTHING", member<&S::model_smoothing>(), range<0, 3>),
    bounded("ASTEROID_MODELS", member<&S::asteroid_models>(), range<0, 3>),
    bounded("LANGUAGE", member<&S::language>(), range<0, 5>),
    bounded("CHROMATIC_ABERRATION", member<&S::chromatic_aberration>(), range<0, 3>),
    bounded("HDR_EFFECT", member<&S::hdr_effect>(), range<0, 3>),
    bounded("RAY_TRACING", member<&S::ray_tracing>(), boolean),
    bounded("RAY_TRACING_QUALITY", member<&S::ray_tracing_quality>(), range<1, 3>),
    bounded("SOFTWARE_SHADOWS", member<&S::software_shadows>(), boolean),
    bounded("DLSS_MODE", member<&S::dlss_mode>(), range<0, 4>),
    bounded("FSR1_MODE", member<&S::fsr1_mode>(), range<0, 4>),
    bounded("REFLECTIVE_SURFACES", member<&S::reflective_surfaces>(), range<0, 3>),
    bounded("INFINITE_BOMBS", member<&S::infinite_bombs>(), boolean),
    bounded("INFINITE_LIVES", member<&S::infinite_lives>(), boolean),
    bounded("PLANET_SELECT_CHEAT", member<&S::planet_select_cheat>(), boolean),
    bounded("FULLSCREEN", member<&S::fullscreen>(), boolean),
    bounded("WINDOW_WIDTH", member<&S::window_width>(), range<0, 16384>),
    bounded("WINDOW_HEIGHT", member<&S::window_height>(), range<0, 16384>),
    bounded("AA_TYPE", member<&S::aa_type>(), range<0, 6>),
    bounded("INTEGER_SCALING", member<&S::integer_scaling>(), boolean),
    bounded("INFINITE_BOOST", member<&S::infinite_boost>(), boolean),
    bounded("DEFAULT_LASER", member<&S::default_laser>(), range<0, 2>),
    bounded("SELECTED_LEVEL", member<&S::selected_level>(), selectable_level),
    bounded("STEREO_OUTPUT", member<&S::stereo_output>(), range<0, 9>),
    bounded("LEIA_SR", member<&S::leia_sr>(), boolean),
    bounded("STEREO_SEPARATION", member<&S::stereo_separation>(), range<1, 512>),
    bounded("STEREO_CONVERGENCE", member<&S::stereo_convergence>(), range<16, 65535>),
    bounded("STEREO_CROSSHAIR_DEPTH", member<&S::stereo_crosshair_depth>(), reticle_depth),
    required("VSYNC", member<&S::vsync>(), boolean, 3),
    required("RENDERER_MODE", member<&S::renderer_mode>(), boolean, 8),
    bounded("RENDERER_BACKEND", member<&S::renderer_backend>(), range<0, 5>),
    bounded("DLSS45_MODE", member<&S::dlss45_mode>(), range<0, 4>),
    required("MSU1_MUSIC", member<&S::msu1_music>(), boolean, 6),
    required("RUMBLE", member<&S::rumble>(), boolean, 6),
    required("CROSSHAIR_COLOUR", member<&S::crosshair_colour>(), range<0, 7>, 1),
    required("MUSIC_VOLUME", member<&S::music_volume>(), range<0, 100>, 7),
    required("SFX_VOLUME", member<&S::sfx_volume>(), range<0, 100>, 7),
    required("RENDER_SCALE", member<&S::render_scale>(), range<0, 9>, 9),
    required("ON_SCREEN_CONTROLS", member<&S::on_screen_controls>(), boolean, 10),
    required("SWAP_FACE_BUTTONS", member<&S::swap_face_buttons>(), boolean, 10),
    {.key = "GPU_RENDERER", .field = member<&S::gpu_renderer>(), .valid = range<0, 2>,
     .kind = Kind::kLenient},
    bounded("HIPOLY_ZEPHYLS", member<&S::hipoly_zephyls>(), boolean),
    bounded("DYNAMIC_LIGHTING", member<&S::dynamic_lighting>(), boolean),
    {.key = "WIREFRAME_THICKNESS", .field = retired_wireframe(), .valid = range<1, 4>,
     .written = false},
    {.key = "ENHANCED_SHADOWS", .field = no_field(), .valid = boolean, .written = false},
};
// clang-format on

}  // namespace

// The effect catalogue's sets over numbers read from the file; a value outside a byte is in none.
bool is_world_distortion_effect(int64_t id) {
  // The range test has to come before the cast, which would turn 257 into 1 and look up the wrong
  // effect. The render:: prefix matters too: without it the name finds this function itself and
  // the call recurses.
  return id >= 0 && id <= 0xFF && render::is_world_distortion_effect(static_cast<uint8_t>(id));
}
bool is_manipulation_effect(int64_t id) {
  // The manipulation slot is checked against the catalogue's distortion set; world distortions
  // have a set and a key of their own.
  return id >= 0 && id <= 0xFF && render::is_distortion_effect(static_cast<uint8_t>(id));
}
bool is_special_effect(int64_t id) {
  return id >= 0 && id <= 0xFF && render::is_special_effect(static_cast<uint8_t>(id));
}
bool is_material_effect(int64_t id) {
  return id >= 0 && id <= 0xFF && render::is_material_effect(static_cast<uint8_t>(id));
}

// The span views static storage, so it and pointers to its rows stay valid while the program runs.
std::span<const PregameKey> pregame_keys() {
  return kKeys;
}

// Compares the whole key, case included, and returns null for a name with no row. Retired keys are
// found as well. The pointer lies in the array behind pregame_keys(), so subtracting that span's
// data() gives the row's index. Were a key listed twice, only the first row would be found.
const PregameKey* find_pregame_key(std::string_view key) {
  const auto row = std::find_if(std::begin(kKeys), std::end(kKeys),
                                [key](const PregameKey& entry) { return entry.key == key; });
  return row == std::end(kKeys) ? nullptr : &*row;
}

// Fields can pass their own checks and still disagree as a pair, so this belongs after the whole
// record is filled; a half-read one could fail for no good reason.
bool pregame_fields_agree(const PregameSettings& settings) {
  // At most one of the two modes may be on: 2 and 0 pass, 2 and 1 do not.
  if (settings.dlss_mode != 0 && settings.dlss45_mode != 0) return false;
  // No saved window size, or one at least as large as the console picture.
  if (settings.window_width == 0 && settings.window_height == 0) return true;
  // A single zero reaches this line and fails, as 0 by 720 does; 256 by 224 is the smallest pair
  // that passes.
  return settings.window_width >= 256 && settings.window_height >= 224;
}

}  // namespace zorvane::app
