// Every row of the native pre-game menu: one tick with the row selected and a button pressed,
// the fields that change, the page and row after it and the sound; then the same buttons still
// held on the next tick change nothing (the latch of B, Select, Start and A, the Left/Right hold).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "simulation/game/joypad_buttons.h"
#include "simulation/game/pregame_menu_order.h"
#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using input::kButtonA;
using input::kButtonB;
using input::kButtonLeft;
using input::kButtonRight;
using input::kButtonSelect;
using ::testing::ElementsAreArray;

// A field of the host state the menu may touch, read and written as a number.
struct Field {
  // Both accessors are plain function pointers, so a Field holds no state and no game: run passes
  // in the simulation to read or change. Only lambdas without captures convert to such pointers,
  // which is why the member to use comes in as a template argument below.
  uint32_t (*get)(const GameSimulation&);
  void (*set)(GameSimulation&, uint32_t);
};

// Builds the two accessors for one member of the simulation. The auto parameter takes a pointer to
// a member of whatever type, so flags, enums and integers share this template, provided that the
// type casts to and from uint32_t.
template <auto Member>
Field field() {
  // Member is a compile-time constant and needs no capture, so the lambda still converts to a
  // function pointer. The cast turns a flag into 0 or 1 and an enum into its number, so the case
  // tables can write plain numbers for every kind of field.
  return {[](const GameSimulation& game) { return static_cast<uint32_t>(game.*Member); },
          [](GameSimulation& game, uint32_t value) {
            using Value = std::remove_cvref_t<decltype(game.*Member)>;
            // The number is cast back to the member's own type, since an enum does not accept an
            // integer without a cast. The expression game.*Member yields a reference, so Value
            // drops the reference first. A value that does not fit a narrow member is cut down
            // here without a message, and a flag takes every nonzero number as true.
            game.*Member = static_cast<Value>(value);
          }};
}

// The same pair for one element of an array member, which makes each element a field with a name
// of its own: a change to environment[1] is then reported apart from environment[0]. Index is
// fixed at compile time and must lie inside the array; nothing here checks it.
template <auto Member, size_t Index>
Field element() {
  // The parentheses are needed because the index operator binds tighter than the member access.
  // The setter casts to uint8_t, so an element keeps values from 0 to 255 and loses the higher
  // bits of larger ones.
  return {[](const GameSimulation& game) { return static_cast<uint32_t>((game.*Member)[Index]); },
          [](GameSimulation& game, uint32_t value) {
            (game.*Member)[Index] = static_cast<uint8_t>(value);
          }};
}

using G = GameSimulation;

// The list of what run watches, keyed by the names that the case tables use. A field that is
// absent here is neither recorded before the tick nor compared after it, so a wrong change to it
// would go unseen: when a menu row starts to write another field, add that field here. The page
// and the row are not in the list, because run checks them by themselves.
const std::map<std::string, Field>& fields() {
  // Built on the first call and shared by all later ones. The map is sorted by name, so several
  // wrong fields in one case are reported in that order and not in the order written here.
  static const std::map<std::string, Field> kFields = {
      {"timing_mode", field<&G::timing_mode>()},
      {"display_mode", field<&G::display_mode>()},
      {"presentation_fps", field<&G::presentation_fps>()},
      {"experience", field<&G::experience>()},
      {"god_mode", field<&G::god_mode>()},
      {"god_mode_setting", field<&G::god_mode_setting>()},
      {"show_fps", field<&G::show_fps>()},
      {"anti_aliasing", field<&G::anti_aliasing>()},
      {"aa_type", field<&G::aa_type>()},
      {"integer_scaling", field<&G::integer_scaling>()},
      {"rtx_lighting", field<&G::rtx_lighting>()},
      {"two_d_filter", field<&G::two_d_filter>()},
      {"model_effect", field<&G::model_effect>()},
      {"model_effect_intensity", field<&G::model_effect_intensity>()},
      {"manipulation_effect", field<&G::manipulation_effect>()},
      {"extra_effects[0]", element<&G::extra_effects, 0>()},
      {"extra_effects[1]", element<&G::extra_effects, 1>()},
      {"extra_effects[2]", element<&G::extra_effects, 2>()},
      {"global_enhancements", field<&G::global_enhancements>()},
      {"scene_enhancements", field<&G::scene_enhancements>()},
      {"depth_enhancements", field<&G::depth_enhancements>()},
      {"particle_enhancements", field<&G::particle_enhancements>()},
      {"phosphor_persistence", field<&G::phosphor_persistence>()},
      {"adaptive_exposure", field<&G::adaptive_exposure>()},
      {"water_caustics", field<&G::water_caustics>()},
      {"shadow_softness", field<&G::shadow_softness>()},
      {"camera_response", field<&G::camera_response>()},
      {"volumetric_fog", field<&G::volumetric_fog>()},
      {"motion_blur", field<&G::motion_blur>()},
      {"manipulation_intensity", field<&G::manipulation_intensity>()},
      {"material_effect", field<&G::material_effect>()},
      {"environment[0]", element<&G::environment, 0>()},
      {"environment[1]", element<&G::environment, 1>()},
      {"environment[2]", element<&G::environment, 2>()},
      {"environment[3]", element<&G::environment, 3>()},
      {"environment[4]", element<&G::environment, 4>()},
      {"environment[5]", element<&G::environment, 5>()},
      {"world_effect", field<&G::world_effect>()},
      {"bloom", field<&G::bloom>()},
      {"bloom_2d", field<&G::bloom_2d>()},
      {"language", field<&G::language>()},
      {"software_shadows", field<&G::software_shadows>()},
      {"ray_tracing", field<&G::ray_tracing>()},
      {"rt_quality", field<&G::rt_quality>()},
      {"reflective_surfaces", field<&G::reflective_surfaces>()},
      {"asteroid_models", field<&G::asteroid_models>()},
      {"hipoly_zephyls", field<&G::hipoly_zephyls>()},
      {"dynamic_lighting", field<&G::dynamic_lighting>()},
      {"dlss_mode", field<&G::dlss_mode>()},
      {"dlss45_mode", field<&G::dlss45_mode>()},
      {"fsr1_mode", field<&G::fsr1_mode>()},
      {"upscaler_flag", field<&G::upscaler_flag>()},
      {"infinite_bombs", field<&G::infinite_bombs>()},
      {"infinite_lives", field<&G::infinite_lives>()},
      {"infinite_boost", field<&G::infinite_boost>()},
      {"planet_select_cheat", field<&G::planet_select_cheat>()},
      {"planet_cheat_active", field<&G::planet_cheat_active>()},
      {"default_laser", field<&G::default_laser>()},
      {"apply_default_laser", field<&G::apply_default_laser>()},
      {"selected_level", field<&G::selected_level>()},
      {"stereo_output", field<&G::stereo_output>()},
      {"stereo_separation", field<&G::stereo_separation>()},
      {"stereo_convergence", field<&G::stereo_convergence>()},
      {"stereo_reticle_depth", field<&G::stereo_reticle_depth>()},
      {"chromatic_aberration", field<&G::chromatic_aberration>()},
      {"hdr_effect", field<&G::hdr_effect>()},
      {"world_effect_intensity", field<&G::world_effect_intensity>()},
      {"menu_toggle_request", field<&G::menu_toggle_request>()},
      {"restart_requested", field<&G::restart_requested>()},
      {"vsync", field<&G::vsync>()},
      {"renderer_mode", field<&G::renderer_mode>()},
      {"gpu_renderer", field<&G::gpu_renderer>()},
      {"modern_renderer_allowed", field<&G::modern_renderer_allowed>()},
      {"msu1_enabled", field<&G::msu1_enabled>()},
      {"msu1_available", field<&G::msu1_available>()},
      {"rumble", field<&G::rumble>()},
      {"music_volume", field<&G::music_volume>()},
      {"sfx_volume", field<&G::sfx_volume>()},
      {"on_screen_controls", field<&G::on_screen_controls>()},
      {"swap_face_buttons", field<&G::swap_face_buttons>()},
      {"crosshair_colour", field<&G::crosshair_colour>()},
      {"render_scale", field<&G::render_scale>()},
      {"frontend_phase", field<&G::frontend_phase>()},
      {"runtime_options_running", field<&G::runtime_options_running>()},
      {"runtime_options_toggled", field<&G::runtime_options_toggled>()},
  };
  return kFields;
}

using Values = std::vector<std::pair<const char*, uint32_t>>;

// Sound number that RowCase expects by default. It is queued when a row changes a value and when
// one opens or leaves a page; a few rows play it although nothing changes, such as MSU-1 without a
// pack.
constexpr uint8_t kMove = 0x11;
// Expected instead of kMove for START GAME, row 15 of the main page.
constexpr uint8_t kStart = 0x10;
// The renderer_mode that stands for the software renderer. With renderer_mode at 0 the choice is
// in gpu_renderer, so stepping off Software writes both: Right from renderer_mode 1 and
// gpu_renderer 2 must end at 0 and 0, whatever GPU choice was left behind.
constexpr uint32_t kSoftware = 1;

// One tick of the menu, written as data. The tables fill the members by position, so their order
// here must not change without changing the tables. The last three have defaults, which lets a
// usual case stop after its changed fields; a case that names its sounds has to spell out the page
// and row before them, mostly as -1, -1.
struct RowCase {
  PregamePage page;
  // The row's own number as the menu stores it, not its position on the page. The main page, for
  // example, goes from row 3 to row 43 and then to row 4. Numbers repeat between pages: row 23 is
  // on both option pages and on the global enhancements.
  uint8_t row;
  uint16_t buttons;     // pressed and held
  // Written onto a new rig's defaults, and before the expected state is recorded. A value set here
  // therefore has to survive the tick unless the next list names the same field.
  Values before;        // set before the tick
  // Must name each field that the row writes with a new value, side effects included. Right on row
  // 30 with dlss45_mode at 2 lists dlss_mode 1 and also dlss45_mode 0, as one setting switches the
  // other off. An empty list says that no watched field changes, as with Right at the upper limit
  // of 512 for stereo_separation.
  Values after;         // every other field must keep its value
  // An int and not a PregamePage, because 0 is a real page that the rows leading back to the main
  // page use, so "the same page" needs a value outside the range.
  int page_after = -1;  // -1: the same page
  // Independent of the page: a case that changes the page and leaves this at -1 expects the old
  // row number on the new page. The cases that change pages therefore give both, such as 2, 8 for
  // row 20 of the main page.
  int row_after = -1;   // -1: the same row
  // The whole queue in order, not just a sound that has to be in it. An empty list demands
  // silence, which is how rows that do not react are told apart from rows that react without
  // changing a field.
  std::vector<uint8_t> sounds = {kMove};
};

using P = PregamePage;

// One case per row of each page, in the pages' order.
const RowCase kEveryRow[] = {
    // Main page.
    {P::kMain, 0, kButtonB, {}, {{"experience", 1}}},
    {P::kMain, 1, kButtonRight, {}, {{"timing_mode", 0}}},
    {P::kMain, 2, kButtonLeft, {{"presentation_fps", 75}}, {{"presentation_fps", 30}}},
    {P::kMain, 3, kButtonLeft, {}, {{"display_mode", 5}}},
    {P::kMain, 43, kButtonA, {}, {{"integer_scaling", 1}}},
    {P::kMain,
     4,
     kButtonLeft,
     {{"gpu_renderer", 1}, {"render_scale", 5}},
     {{"gpu_renderer", 0}, {"render_scale", 3}}},
    {P::kMain, 5, kButtonSelect, {}, {{"msu1_enabled", 1}}},
    {P::kMain, 6, kButtonRight, {}, {{"rumble", 0}}},
    {P::kMain, 20, kButtonA, {}, {}, 2, 8},
    {P::kMain, 21, kButtonSelect, {}, {}, 3, 42},
    {P::kMain, 47, kButtonA, {}, {}, 5, 29},
    {P::kMain, 14, kButtonB, {}, {}, 1, 0},
    {P::kMain, 15, kButtonA, {}, {{"frontend_phase", 1}}, -1, -1, {kStart}},
    {P::kMain, 16, kButtonRight, {}, {{"menu_toggle_request", 1}}, -1, -1, {}},
    // Options.
    {P::kOptions, 16, kButtonRight, {}, {}, -1, -1, {}},
    {P::kOptions, 15, kButtonA, {}, {}, -1, -1, {}},
    {P::kOptions, 9, kButtonRight, {}, {}, 6, 0},
    {P::kOptions, 0, kButtonA, {}, {}, 4, 0},
    {P::kOptions, 1, kButtonSelect, {}, {{"show_fps", 1}}},
    {P::kOptions, 2, kButtonLeft, {}, {{"crosshair_colour", 7}}},
    {P::kOptions, 3, kButtonA, {}, {}, -1, -1, {}},
    {P::kOptions, 4, kButtonRight, {}, {{"on_screen_controls", 0}}},
    {P::kOptions, 5, kButtonA, {}, {{"swap_face_buttons", 1}}},
    {P::kOptions, 6, kButtonRight, {{"music_volume", 95}}, {{"music_volume", 100}}},
    {P::kOptions, 7, kButtonLeft, {{"sfx_volume", 5}}, {{"sfx_volume", 0}}},
    {P::kOptions, 8, kButtonRight, {}, {}, -1, -1, {}},
    {P::kOptions, 12, kButtonLeft, {}, {{"language", 5}}},
    {P::kOptions, 14, kButtonA, {}, {}, -1, -1, {}},
    {P::kOptions, 17, kButtonSelect, {}, {}, 7, 0},
    {P::kOptions, 11, kButtonA, {}, {}, 0, 14},
    // 2D options.
    {P::kTwoDOptions, 8, kButtonLeft, {}, {{"two_d_filter", 5}}},
    {P::kTwoDOptions, 18, kButtonRight, {}, {{"bloom_2d", 1}}},
    {P::kTwoDOptions, 36, kButtonRight, {{"environment[0]", 1}}, {{"environment[0]", 0}}},
    {P::kTwoDOptions, 37, kButtonLeft, {}, {{"environment[1]", 9}}},
    {P::kTwoDOptions, 38, kButtonRight, {}, {{"environment[2]", 1}}},
    {P::kTwoDOptions, 39, kButtonA, {}, {{"environment[3]", 1}}},
    {P::kTwoDOptions, 40, kButtonRight, {{"environment[4]", 3}}, {{"environment[4]", 0}}},
    {P::kTwoDOptions, 41, kButtonLeft, {}, {{"environment[5]", 2}}},
    {P::kTwoDOptions, 13, kButtonRight, {}, {{"world_effect", 12}}},  // CEL-DRAWN is models only
    {P::kTwoDOptions, 24, kButtonLeft, {}, {{"world_effect_intensity", 90}}},
    {P::kTwoDOptions, 44, kButtonRight, {}, {{"extra_effects[0]", 43}}},
    {P::kTwoDOptions, 46, kButtonLeft, {}, {{"extra_effects[2]", 89}}},
    {P::kTwoDOptions, 23, kButtonA, {}, {}, 0, 20},
    // 3D options.
    {P::kThreeDOptions, 42, kButtonLeft, {}, {{"aa_type", 6}}},
    {P::kThreeDOptions, 7, kButtonRight, {}, {{"anti_aliasing", 1}}},
    {P::kThreeDOptions, 11, kButtonSelect, {}, {{"vsync", 1}}},
    {P::kThreeDOptions,
     9,
     kButtonRight,
     {{"gpu_renderer", 1}, {"render_scale", 9}},
     {{"render_scale", 0}}},
    {P::kThreeDOptions,
     30,
     kButtonRight,
     {{"dlss45_mode", 2}},
     {{"dlss_mode", 1}, {"dlss45_mode", 0}}},
    {P::kThreeDOptions,
     78,
     kButtonRight,
     {{"dlss_mode", 3}},
     {{"dlss45_mode", 1}, {"dlss_mode", 0}}},
    {P::kThreeDOptions, 17, kButtonRight, {{"bloom", 3}}, {{"bloom", 0}}},
    {P::kThreeDOptions, 79, kButtonLeft, {}, {{"asteroid_models", 3}}},
    {P::kThreeDOptions, 80, kButtonA, {}, {{"hipoly_zephyls", 1}}},
    {P::kThreeDOptions, 81, kButtonRight, {}, {{"dynamic_lighting", 1}}},
    {P::kThreeDOptions, 12, kButtonRight, {}, {{"model_effect", 1}}},
    {P::kThreeDOptions,
     22,
     kButtonRight,
     {{"model_effect_intensity", 95}},
     {{"model_effect_intensity", 100}}},
    {P::kThreeDOptions, 35, kButtonRight, {}, {{"material_effect", 27}}},
    {P::kThreeDOptions, 33, kButtonLeft, {}, {{"manipulation_effect", 91}}},
    {P::kThreeDOptions,
     34,
     kButtonLeft,
     {{"manipulation_intensity", 5}},
     {{"manipulation_intensity", 0}}},
    {P::kThreeDOptions, 45, kButtonRight, {}, {{"extra_effects[1]", 39}}},
    {P::kThreeDOptions, 23, kButtonSelect, {}, {}, 0, 21},
    // Cheats.
    {P::kCheats, 0, kButtonA, {}, {{"god_mode", 1}, {"god_mode_setting", 1}}},
    {P::kCheats, 1, kButtonRight, {}, {{"selected_level", 11}}},
    {P::kCheats,
     2,
     kButtonLeft,
     {{"apply_default_laser", 0}},
     {{"default_laser", 2}, {"apply_default_laser", 1}}},
    {P::kCheats, 3, kButtonSelect, {}, {{"infinite_bombs", 1}}},
    {P::kCheats, 4, kButtonRight, {}, {{"infinite_boost", 1}}},
    {P::kCheats, 5, kButtonA, {}, {{"infinite_lives", 1}}},
    {P::kCheats,
     7,
     kButtonRight,
     {{"planet_select_cheat", 1}, {"planet_cheat_active", 1}},
     {{"planet_select_cheat", 0}, {"planet_cheat_active", 0}}},
    {P::kCheats, 6, kButtonLeft, {}, {}, 1, 0},  // BACK answers to Left and Right too
    // Global enhancements.
    {P::kGlobalEnhancements, 29, kButtonRight, {}, {{"ray_tracing", 1}, {"rt_quality", 1}}},
    {P::kGlobalEnhancements, 72, kButtonRight, {}, {{"shadow_softness", 3}}},
    {P::kGlobalEnhancements,
     32,
     kButtonRight,
     {{"renderer_mode", kSoftware}},
     {{"reflective_surfaces", 1}}},
    {P::kGlobalEnhancements, 71, kButtonLeft, {}, {{"water_caustics", 3}}},
    {P::kGlobalEnhancements, 76, kButtonRight, {}, {{"volumetric_fog", 1}}},
    {P::kGlobalEnhancements, 77, kButtonA, {}, {{"motion_blur", 1}}},
    {P::kGlobalEnhancements, 10, kButtonRight, {}, {{"rtx_lighting", 1}}},
    {P::kGlobalEnhancements,
     65,
     kButtonRight,
     {{"depth_enhancements", 0x0C}},
     {{"depth_enhancements", 0x0D}}},
    {P::kGlobalEnhancements,
     66,
     kButtonRight,
     {{"depth_enhancements", 0x0C}},
     {{"depth_enhancements", 0x00}}},
    {P::kGlobalEnhancements, 28, kButtonRight, {}, {{"hdr_effect", 1}}},
    {P::kGlobalEnhancements, 70, kButtonLeft, {}, {{"adaptive_exposure", 3}}},
    {P::kGlobalEnhancements, 27, kButtonRight, {}, {{"chromatic_aberration", 1}}},
    {P::kGlobalEnhancements, 73, kButtonLeft, {}, {{"camera_response", 0x03}}},
    {P::kGlobalEnhancements, 74, kButtonRight, {}, {{"camera_response", 0x04}}},
    {P::kGlobalEnhancements, 61, kButtonRight, {}, {{"scene_enhancements", 0x01}}},
    {P::kGlobalEnhancements, 62, kButtonRight, {}, {{"scene_enhancements", 0x04}}},
    {P::kGlobalEnhancements, 67, kButtonRight, {}, {{"particle_enhancements", 0x01}}},
    {P::kGlobalEnhancements, 63, kButtonLeft, {}, {{"scene_enhancements", 0x30}}},
    {P::kGlobalEnhancements, 68, kButtonRight, {}, {{"particle_enhancements", 0x04}}},
    {P::kGlobalEnhancements, 48, kButtonRight, {}, {{"global_enhancements", 0x1}}},
    {P::kGlobalEnhancements, 49, kButtonRight, {}, {{"global_enhancements", 0x4}}},
    {P::kGlobalEnhancements, 50, kButtonRight, {}, {{"global_enhancements", 0x10}}},
    {P::kGlobalEnhancements, 52, kButtonRight, {}, {{"global_enhancements", 0x100}}},
    {P::kGlobalEnhancements, 53, kButtonLeft, {}, {{"global_enhancements", 0xC00}}},
    {P::kGlobalEnhancements, 54, kButtonRight, {}, {{"global_enhancements", 0x1000}}},
    {P::kGlobalEnhancements, 55, kButtonRight, {}, {{"global_enhancements", 0x4000}}},
    {P::kGlobalEnhancements, 56, kButtonRight, {}, {{"global_enhancements", 0x10000}}},
    {P::kGlobalEnhancements, 57, kButtonRight, {}, {{"global_enhancements", 0x40000}}},
    {P::kGlobalEnhancements, 69, kButtonRight, {}, {{"phosphor_persistence", 1}}},
    {P::kGlobalEnhancements, 59, kButtonRight, {}, {{"global_enhancements", 0x400000}}},
    {P::kGlobalEnhancements,
     60,
     kButtonRight,
     {{"global_enhancements", 0x3000000}},
     {{"global_enhancements", 0}}},
    {P::kGlobalEnhancements, 23, kButtonA, {}, {}, 0, 47},
    // Stereoscopic 3D.
    {P::kStereoscopic, 0, kButtonLeft, {}, {{"stereo_output", 9}}},
    {P::kStereoscopic, 1, kButtonRight, {}, {{"stereo_separation", 17}}},
    {P::kStereoscopic, 2, kButtonLeft, {}, {{"stereo_convergence", 960}}},
    {P::kStereoscopic, 3, kButtonRight, {}, {{"stereo_reticle_depth", 2048}}},
    {P::kStereoscopic,
     4,
     kButtonA,
     {{"stereo_separation", 100}, {"stereo_convergence", 5000}, {"stereo_reticle_depth", 300}},
     {{"stereo_separation", 16}, {"stereo_convergence", 1024}, {"stereo_reticle_depth", 0}}},
    {P::kStereoscopic, 6, kButtonA, {}, {}},
    {P::kStereoscopic, 5, kButtonRight, {}, {}, 1, 9},
    // Game updates: the driver's rows, and BACK.
    {P::kGameUpdates, 0, kButtonA, {}, {}, -1, -1, {}},
    {P::kGameUpdates, 1, kButtonA, {}, {}, -1, -1, {}},
    {P::kGameUpdates, 2, kButtonA, {}, {}, -1, -1, {}},
    {P::kGameUpdates, 3, kButtonA, {}, {}, 1, 17},
};

// Rules with several roads, in the same form.
const RowCase kMoreRoads[] = {
    // RENDERER: Software, GPU, GPU FAST and MODERN when allowed; B steps backwards too.
    {P::kMain, 4, kButtonRight, {{"gpu_renderer", 1}}, {{"renderer_mode", kSoftware}}},
    {P::kMain,
     4,
     kButtonRight,
     {{"gpu_renderer", 1}, {"modern_renderer_allowed", 1}},
     {{"gpu_renderer", 2}}},
    {P::kMain,
     4,
     kButtonB,
     {{"renderer_mode", kSoftware}, {"gpu_renderer", 2}},
     {{"renderer_mode", 0}, {"gpu_renderer", 1}}},
    {P::kMain,
     4,
     kButtonRight,
     {{"renderer_mode", kSoftware}, {"gpu_renderer", 2}, {"render_scale", 7}},
     {{"renderer_mode", 0}, {"gpu_renderer", 0}, {"render_scale", 3}}},
    {P::kMain,
     4,
     kButtonLeft,
     {{"gpu_renderer", 2}, {"render_scale", 7}},  // MODERN not allowed
     {{"renderer_mode", kSoftware}, {"gpu_renderer", 0}, {"render_scale", 3}}},
    // RENDER FPS: a rate the table lacks counts as 60.
    {P::kMain, 2, kButtonRight, {{"presentation_fps", 75}}, {{"presentation_fps", 90}}},
    {P::kMain, 2, kButtonRight, {{"presentation_fps", 480}}, {{"presentation_fps", 20}}},
    {P::kMain, 3, kButtonRight, {{"display_mode", 9}}, {{"display_mode", 1}}},
    // EXPERIENCE and PREVIEW stand still over a running game (RESUME instead of START).
    {P::kMain,
     0,
     kButtonA,
     {{"runtime_options_toggled", 1}, {"runtime_options_running", 1}},
     {},
     -1,
     -1,
     {}},
    {P::kMain,
     16,
     kButtonA,
     {{"runtime_options_toggled", 1}, {"runtime_options_running", 1}},
     {},
     -1,
     -1,
     {}},
    // MSU-1 without a pack: the switch stays, the sound plays.
    {P::kMain, 5, kButtonA, {{"msu1_available", 0}}, {}},
    // RENDER UPSCALE: 4 choices unless a fast GPU renderer draws; out-of-range values first
    // come back in range.
    {P::kThreeDOptions, 9, kButtonRight, {{"render_scale", 3}}, {{"render_scale", 0}}},
    {P::kThreeDOptions, 9, kButtonLeft, {{"render_scale", 8}}, {{"render_scale", 2}}},
    {P::kThreeDOptions, 9, kButtonRight, {{"render_scale", 12}}, {{"render_scale", 1}}},
    {P::kThreeDOptions,
     9,
     kButtonLeft,
     {{"gpu_renderer", 2}, {"render_scale", 0}},
     {{"render_scale", 9}}},
    // FSR1 replaces DLSS while an upscaler runs.
    {P::kThreeDOptions,
     30,
     kButtonLeft,
     {{"upscaler_flag", 1}, {"dlss45_mode", 2}},
     {{"fsr1_mode", 4}}},
    // ENHANCED SHADOWS / RAY TRACING.
    {P::kGlobalEnhancements,
     29,
     kButtonA,
     {{"renderer_mode", kSoftware}},
     {{"software_shadows", 1}}},
    {P::kGlobalEnhancements,
     29,
     kButtonLeft,
     {{"ray_tracing", 1}, {"rt_quality", 1}, {"reflective_surfaces", 2}},
     {{"ray_tracing", 0}, {"reflective_surfaces", 0}}},
    {P::kGlobalEnhancements,
     29,
     kButtonRight,
     {{"ray_tracing", 1}, {"rt_quality", 3}},
     {{"ray_tracing", 0}}},
    {P::kGlobalEnhancements,
     29,
     kButtonRight,
     {{"gpu_renderer", 2}, {"rt_quality", 3}},
     {{"ray_tracing", 1}, {"rt_quality", 2}}},
    {P::kGlobalEnhancements,
     29,
     kButtonRight,
     {{"gpu_renderer", 2}, {"ray_tracing", 1}, {"rt_quality", 0}},
     {{"rt_quality", 2}}},
    {P::kGlobalEnhancements,
     29,
     kButtonLeft,
     {{"gpu_renderer", 2}, {"ray_tracing", 1}, {"reflective_surfaces", 3}},
     {{"ray_tracing", 0}, {"reflective_surfaces", 0}}},
    // REFLECTIVE SURFACES need the software renderer or ray tracing.
    {P::kGlobalEnhancements, 32, kButtonRight, {}, {}, -1, -1, {}},
    {P::kGlobalEnhancements, 32, kButtonLeft, {{"ray_tracing", 1}}, {{"reflective_surfaces", 3}}},
    // Effect steppers: the retired CROSSHATCH counts as OFF; backwards from OFF.
    {P::kThreeDOptions, 12, kButtonRight, {{"model_effect", 26}}, {{"model_effect", 1}}},
    {P::kThreeDOptions, 12, kButtonLeft, {}, {{"model_effect", 73}}},
    {P::kTwoDOptions, 13, kButtonLeft, {{"world_effect", 12}}, {{"world_effect", 0}}},
    {P::kThreeDOptions, 35, kButtonLeft, {}, {{"material_effect", 83}}},
    {P::kThreeDOptions, 35, kButtonRight, {{"material_effect", 30}}, {{"material_effect", 54}}},
    {P::kThreeDOptions,
     33,
     kButtonRight,
     {{"manipulation_effect", 53}},
     {{"manipulation_effect", 58}}},
    {P::kTwoDOptions, 44, kButtonRight, {{"extra_effects[0]", 45}}, {{"extra_effects[0]", 48}}},
    {P::kThreeDOptions, 45, kButtonRight, {{"extra_effects[1]", 39}}, {{"extra_effects[1]", 84}}},
    {P::kThreeDOptions, 45, kButtonRight, {{"extra_effects[1]", 89}}, {{"extra_effects[1]", 0}}},
    {P::kThreeDOptions,
     22,
     kButtonLeft,
     {{"model_effect_intensity", 3}},
     {{"model_effect_intensity", 0}}},
    // Options: volumes in tens, a colour out of range counts as GREEN, languages wrap.
    {P::kOptions, 6, kButtonLeft, {{"music_volume", 25}}, {{"music_volume", 15}}},
    {P::kOptions, 7, kButtonRight, {{"sfx_volume", 93}}, {{"sfx_volume", 100}}},
    {P::kOptions, 2, kButtonRight, {{"crosshair_colour", 9}}, {{"crosshair_colour", 1}}},
    {P::kOptions, 12, kButtonA, {{"language", 5}}, {{"language", 0}}},
    {P::kOptions, 3, kButtonB, {}, {}, 0, 14},
    // Cheats.
    {P::kCheats, 7, kButtonA, {{"planet_cheat_active", 1}}, {{"planet_select_cheat", 1}}},
    {P::kCheats, 2, kButtonRight, {{"default_laser", 2}}, {{"default_laser", 0}}},
    {P::kCheats, 1, kButtonLeft, {}, {{"selected_level", 11}}},
    {P::kCheats, 1, kButtonRight, {{"selected_level", 37}}, {{"selected_level", 11}}},
    {P::kCheats, 3, kButtonB, {}, {}, 1, 0},
    // Stereoscopic 3D: limits, and the reticle's depths.
    {P::kStereoscopic, 1, kButtonRight, {{"stereo_separation", 512}}, {}},
    {P::kStereoscopic, 1, kButtonLeft, {{"stereo_separation", 1}}, {}},
    {P::kStereoscopic, 2, kButtonLeft, {{"stereo_convergence", 40}}, {{"stereo_convergence", 16}}},
    {P::kStereoscopic,
     2,
     kButtonRight,
     {{"stereo_convergence", 65500}},
     {{"stereo_convergence", 65535}}},
    {P::kStereoscopic, 0, kButtonRight, {{"stereo_output", 9}}, {{"stereo_output", 0}}},
    {P::kStereoscopic, 3, kButtonLeft, {}, {{"stereo_reticle_depth", 65535}}},
    {P::kStereoscopic,
     3,
     kButtonLeft,
     {{"stereo_reticle_depth", 128}},
     {{"stereo_reticle_depth", 0}}},
    {P::kStereoscopic,
     3,
     kButtonLeft,
     {{"stereo_reticle_depth", 140}},
     {{"stereo_reticle_depth", 16}}},
    {P::kStereoscopic,
     3,
     kButtonRight,
     {{"stereo_reticle_depth", 65535}},
     {{"stereo_reticle_depth", 0}}},
    {P::kStereoscopic,
     3,
     kButtonRight,
     {{"stereo_reticle_depth", 65500}},
     {{"stereo_reticle_depth", 65535}}},
    {P::kStereoscopic,
     3,
     kButtonRight,
     {{"stereo_reticle_depth", 1000}},
     {{"stereo_reticle_depth", 1128}}},
    {P::kStereoscopic, 3, kButtonB, {}, {}, 1, 9},
    // Game updates: BACK answers to Select and A only; B leaves from any row.
    {P::kGameUpdates, 3, kButtonRight, {}, {}, -1, -1, {}},
    {P::kGameUpdates, 0, kButtonB, {}, {}, 1, 17},
    // B leaves the option pages for the main page from any row.
    {P::kTwoDOptions, 8, kButtonB, {}, {}, 0, 20},
    {P::kThreeDOptions, 42, kButtonB, {}, {}, 0, 21},
    {P::kGlobalEnhancements, 29, kButtonB, {}, {}, 0, 47},
};

// Names a case in failure messages by its page, row and buttons. Cases in the second table can
// share all three and differ only in the fields set before, so there the text may fit more than
// one case.
std::string describe(const RowCase& c) {
  // Room for the dollar sign, four hex digits and the closing zero, six characters in all; a
  // 16-bit value never needs more than four digits.
  char buttons[8];
  std::snprintf(buttons, sizeof buttons, "$%04X", c.buttons);
  // Going through to_string matters for the row: it is a uint8_t, which would be added to the text
  // as a character and not as a number. The page needs its cast to become a number at all.
  return "page " + std::to_string(static_cast<int>(c.page)) + " row " + std::to_string(c.row) +
         " buttons " + buttons;
}

// Plays one case: set the fields, record the whole watched state, lay the expected changes over
// it, tick, compare everything, then tick and compare again. Recording all fields is what catches
// side effects, since a case only lists what should change. It returns void because ASSERT_TRUE
// leaves the function with a bare return.
void run(const testing::GameCartridge& cartridge, const RowCase& c) {
  // The comparisons below name only the field, so the trace adds which case of the table was
  // running.
  SCOPED_TRACE(describe(c));
  // A new simulation for each case. Values, queued sounds and above all the latched buttons of one
  // case would otherwise carry over into the next, where a press could be taken for one still
  // held.
  GameRig rig(cartridge);
  GameSimulation& game = rig.game;
  // A misspelled name throws from at() here and ends the test, so it cannot pass as a field that
  // was set. The cast in set lets deliberately odd values through, such as a render_scale of 12.
  for (const auto& [name, value] : c.before) fields().at(name).set(game, value);
  // Page and row are placed directly, without walking the cursor there, so a case depends on no
  // other row and plays no cursor sound.
  game.pregame_page = c.page;
  game.pregame_row = c.row;
  std::map<std::string, uint32_t> expected;
  // Must come after the values set above and before the tick. Taken earlier, it would expect the
  // defaults back; taken later, it would accept whatever the menu did.
  for (const auto& [name, entry] : fields()) expected[name] = entry.get(game);
  for (const auto& [name, value] : c.after) {
    // Without this check a misspelled name would add a new entry to expected that the loops below
    // never read, as they go through fields(), and the change would go untested. A failure ends
    // this case only; the caller goes on with the next one.
    ASSERT_TRUE(fields().count(name) != 0) << name;
    expected[name] = value;
  }
  const PregamePage page_after = c.page_after < 0 ? c.page : static_cast<PregamePage>(c.page_after);
  const uint8_t row_after = c.row_after < 0 ? c.row : static_cast<uint8_t>(c.row_after);

  // Both masks carry the same buttons: they went down on this tick and are down during it.
  const input::TickInput press{.held = c.buttons, .pressed = c.buttons};
  game.tick_pregame_menu(press);
  // Goes through all watched fields and not just the listed ones. EXPECT keeps going after a
  // mismatch, so one run shows every field that a wrong row has touched.
  for (const auto& [name, entry] : fields()) EXPECT_EQ(entry.get(game), expected[name]) << name;
  EXPECT_EQ(game.pregame_page, page_after);
  EXPECT_EQ(game.pregame_row, row_after);
  // Compares length, order and values; with an empty list it passes only if nothing was queued.
  EXPECT_THAT(rig.queued_sounds(), ElementsAreArray(c.sounds));

  // Pressed again while still held: latched or held over, nothing more happens.
  game.tick_pregame_menu(press);
  // Compared with the same expected values, not with new ones. Left on DISPLAY takes display_mode
  // from 0 to 5; if the second tick counted as another press it would go on to 4 and fail here.
  for (const auto& [name, entry] : fields()) {
    EXPECT_EQ(entry.get(game), expected[name]) << name << " (held)";
  }
  // This matters most for rows that change the page: the button that opened page 2 at row 8 is
  // still down there, and must neither act on that row nor leave the page again.
  EXPECT_EQ(game.pregame_page, page_after);
  EXPECT_EQ(game.pregame_row, row_after);
  // The list is still the one from the first tick, so a repeated sound fails even when no field
  // moved: 0x11 must not have become 0x11, 0x11.
  EXPECT_THAT(rig.queued_sounds(), ElementsAreArray(c.sounds)) << "held";
}

// Plays the first table and also proves it complete against the menu's own order, so a row cannot
// be added to a page without a case here.
TEST(PregameMenuRows, EveryRowOfEveryPage) {
  const testing::GameCartridge cartridge = testing::GameCartridge::retail();
  // Keyed by page and row together, since the row number alone is not unique between pages.
  std::set<std::pair<PregamePage, uint8_t>> covered;
  for (const RowCase& c : kEveryRow) {
    // The second member of emplace's result is false when the pair was already there. Each row has
    // one case in this table; further cases for a row belong in kMoreRoads, which has no such
    // check.
    EXPECT_TRUE(covered.emplace(c.page, c.row).second) << describe(c) << " twice";
    run(cartridge, c);
  }
  std::set<std::pair<PregamePage, uint8_t>> rows;
  // The bound is the last page itself, so the comparison includes it. The counter is a plain
  // integer because an enum cannot be counted up directly, and is cast back for each call.
  for (uint32_t page = 0; page <= kLastPregamePage; ++page) {
    for (const uint8_t row : pregame_menu_order(static_cast<PregamePage>(page))) {
      rows.emplace(static_cast<PregamePage>(page), row);
    }
  }
  // Equality works both ways: a listed row without a case fails, and so does a case for a row that
  // its page does not list. Both are sets, so the order of the table does not matter.
  EXPECT_EQ(covered, rows);
}

// Plays the cases that start from special values: limits, wrapping, numbers out of range, and rows
// that depend on another setting. The same row may come up often, as RENDERER does five times, so
// coverage is not counted here.
TEST(PregameMenuRows, RulesWithSeveralRoads) {
  const testing::GameCartridge cartridge = testing::GameCartridge::retail();
  for (const RowCase& c : kMoreRoads) run(cartridge, c);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
