// The simulation's own fields in its save section, in their stored order. The order and widths
// are a file format: slot files written by one build must load in another, so every field is
// listed once here and the writer and the reader both walk the same list. Fields are streamed
// with no names, counts or padding between them; enums go out as their raw numbers and the
// restore checks their ranges afterwards.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "simulation/game/game_simulation.h"
#include "state/stream.h"

namespace zorvane::simulation {

// One resumable task's register set: A, X, Y, D, S, then DB and P.
template <typename Stream, typename Registers>
void transfer_task_registers(Stream& stream, Registers& r) {
  stream(r.a, r.x, r.y, r.d, r.sp, r.db, r.p);
}

// The host block, which stands before the nested sections. `Game` is a const GameSimulation
// for the state Writer and a GameSimulation for the state Reader. With empty handle lists and
// both optionals empty it is 303 bytes.
template <typename Stream, typename Game>
void transfer_host_state(Stream& stream, Game& g) {
  static_assert(std::is_same_v<std::remove_const_t<Game>, GameSimulation>);
  stream(g.player_handle, g.planet_map2_active, g.continue_spin_x, g.continue_spin_y,
         g.continue_spin_z, g.continue_angle_x, g.continue_angle_y, g.continue_angle_z,
         g.continue_distance, g.pace_drift, g.tracked_handles, g.pending_nuke_handles);
  transfer_task_registers(stream, g.ov_menu_task_registers);
  transfer_task_registers(stream, g.results_task_registers);
  transfer_task_registers(stream, g.ending_task_registers);

  // Flow and pacing.
  stream(g.flow_frame_count, g.phase_frame_count, g.intro_black_frames, g.video_phases_presented,
         g.video_phases_last_tick, g.present_phase_counter, g.logic_tick_count, g.planet_rotation,
         g.route_blink_counter, g.pending_level_map, g.route_stage, g.scene_serial, g.flow_state,
         g.frontend_phase);

  // Settings and the native menu's place.
  stream(g.timing_mode, g.display_mode, g.presentation_fps, g.pregame_row, g.pregame_page,
         g.experience, g.god_mode, g.show_fps, g.anti_aliasing, g.render_option_flag,
         g.separated_models, g.rtx_lighting, g.two_d_filter, g.model_effect,
         g.model_effect_intensity, g.world_effect, g.bloom, g.bloom_2d, g.model_smoothing,
         g.language, g.software_shadows, g.ray_tracing, g.infinite_bombs, g.infinite_boost,
         g.default_laser, g.selected_level, g.apply_default_laser, g.chromatic_aberration,
         g.hdr_effect, g.world_effect_intensity, g.runtime_options_running, g.menu_toggle_request,
         g.restart_requested, g.vsync, g.renderer_mode, g.msu1_enabled, g.msu1_available, g.rumble,
         g.music_volume, g.sfx_volume, g.on_screen_controls, g.swap_face_buttons,
         g.menu_left_right_held, g.menu_button_latch, g.crosshair_colour, g.render_scale);

  // The planet map, the stage results and the briefing.
  stream(g.ship_arrived, g.confirm_before_selection, g.destination_planet, g.results_percent,
         g.results_counter, g.results_score, g.results_total, g.briefing_text_1, g.briefing_text_2,
         g.briefing_shown_1, g.briefing_length_1, g.briefing_shown_2, g.briefing_length_2,
         g.briefing_delay, g.briefing_type_step, g.briefing_done_ticks, g.briefing_exit_countdown,
         g.planet_zoom_countdown, g.briefing_fade_level, g.briefing_variant, g.briefing_active,
         g.route_active, g.route_lines_drawn);

  // Screen effects.
  auto& circle = g.circle_effect;
  stream(circle.active, circle.x, circle.y, circle.radius, circle.red, circle.green, circle.blue,
         circle.affect_mask);
  auto& window = g.colour_window;
  stream(window.valid, window.subtract, window.half, window.layers, window.red, window.green,
         window.blue, g.window_wipe_kind);

  // Input beside the first pad.
  for (auto& input : g.secondary_inputs) stream(input.held, input.pressed, input.released);
  stream(g.mouse_dx, g.mouse_dy, g.pointer_buttons, g.scope_x, g.scope_y, g.keypad_buttons);

  // Sound service.
  stream(g.music_handshake_timer, g.music_resend_timer, g.music_resend_reload,
         g.music_resend_pending, g.music_stopped_for_death, g.deferred_msu_track,
         g.deferred_msu_delay, g.deferred_msu_repeat, g.remembered_boss_music, g.boss_music_message,
         g.apu_upload_generation);

  // Stage exit and ending.
  stream(g.results_task_running, g.results_task_done, g.final_stage_cleared, g.direct_stage_launch,
         g.level_exit_code, g.special_exit_frames, g.end_sequence_running, g.ending_task_active,
         g.ending_reached, g.paused);
}

// The settings that follow the nested sections, grown over time at the end of the section. A
// reader takes them unit by unit while input is left, so a state from before a unit existed
// still loads; a unit is read whole or not at all. 39 bytes when complete.
enum class TrailingUnit : size_t {
  kInfiniteLives,
  kGodModeSetting,
  kManipulation,  // effect and intensity
  kMaterial,
  kEnvironment,
  kPlanetCheat,  // the cheat switch and whether it is engaged
  kAaType,
  kIntegerScaling,
  kRtQuality,
  kExtraEffects,
  kGlobalEnhancements,
  kSceneEnhancements,
  kDepthEnhancements,
  kParticleEnhancements,
  kPhosphorPersistence,
  kAdaptiveExposure,
  kWaterCaustics,
  kShadowSoftness,
  kCameraResponse,
  kVolumetricFog,
  kStereoRig,  // separation and convergence
  kStereoReticleDepth,
  kMotionBlur,
  kCount,
};

// The trailing units in their stored order, each a tuple of references to its fields.
template <typename Game>
auto trailing_setting_units(Game& g) {
  static_assert(std::is_same_v<std::remove_const_t<Game>, GameSimulation>);
  return std::make_tuple(
      std::tie(g.infinite_lives), std::tie(g.god_mode_setting),
      std::tie(g.manipulation_effect, g.manipulation_intensity), std::tie(g.material_effect),
      std::tie(g.environment), std::tie(g.planet_select_cheat, g.planet_cheat_active),
      std::tie(g.aa_type), std::tie(g.integer_scaling), std::tie(g.rt_quality),
      std::tie(g.extra_effects), std::tie(g.global_enhancements), std::tie(g.scene_enhancements),
      std::tie(g.depth_enhancements), std::tie(g.particle_enhancements),
      std::tie(g.phosphor_persistence), std::tie(g.adaptive_exposure), std::tie(g.water_caustics),
      std::tie(g.shadow_softness), std::tie(g.camera_response), std::tie(g.volumetric_fog),
      std::tie(g.stereo_separation, g.stereo_convergence), std::tie(g.stereo_reticle_depth),
      std::tie(g.motion_blur));
}

static_assert(
    std::tuple_size_v<decltype(trailing_setting_units(std::declval<GameSimulation&>()))> ==
    static_cast<size_t>(TrailingUnit::kCount));

// `Stream` is a state::Writer or a state::SizeCounter.
template <typename Stream>
void write_trailing_settings(Stream& writer, const GameSimulation& game) {
  std::apply([&writer](const auto&... units) { (std::apply(writer, units), ...); },
             trailing_setting_units(game));
}

// Reads the units the input still holds, in order, and returns the first unit it did not read
// (kCount when all were there). Once one unit is missing no later one is read; a unit cut short
// fails with "truncated save state".
inline TrailingUnit read_trailing_settings(state::Reader& reader, GameSimulation& game) {
  size_t read = 0;
  const auto take = [&](auto& unit) {
    // An ended input stays ended: every later unit is skipped too.
    if (reader.remaining() == 0) return;
    std::apply(reader, unit);
    ++read;
  };
  std::apply([&take](auto&&... units) { (take(units), ...); }, trailing_setting_units(game));
  return static_cast<TrailingUnit>(read);
}

}  // namespace zorvane::simulation
