// Level launch and the reset that every change of scene starts with: the per-scene host state
// is cleared, and a stage starts either from the route the planet map, the results or the
// continue screen chose, or from the pre-game menu's level select as if the route had led there.
#include <algorithm>
#include <string>
#include <vector>

#include "assets/symbol_map.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

constexpr uint64_t kMusicLimit = 50'000'000;

// Where the coprocessor's model view centres until a scene sets its own vanishing point.
constexpr int16_t kDefaultVanishX = 112;
constexpr int16_t kDefaultVanishY = 96;

}  // namespace

void GameSimulation::reset_scene_transition_state() {
  planet_cheat_active = false;
  music_stopped_for_death = false;
  paused = false;
  pace_drift = 0.0;
  phase_frame_count = 0;
  frontend_phase = FrontendPhase::kNormal;
  logic_tick_count = 0;
  tracked_handles.clear();

  remembered_boss_music.reset();
  boss_music_message = false;
  circle_effect = {};
  colour_window = {};

  map_vm.write_native_byte(ram_symbol("WINDOWMODE"), 0);
  if (windowptr_address != 0) map_vm.write_native_word(windowptr_address, 0);
  for (const uint32_t word : {circleanim_address, circleobj_address, circlerad_address}) {
    map_vm.write_native_word(word, 0);
  }
  for (const uint32_t byte : {circleaff_address, doawipe_address, doingwipe_address}) {
    map_vm.write_native_byte(byte, 0);
  }
  window_wipe_kind = 0;

  Wdc65816& console = map_vm.bridge();
  console.set_bg2_vertical_offsets_enabled(false);
  console.capture_bg2_horizontal_offsets(0, false);
  console.set_native_model_draw({.vanish_x = kDefaultVanishX, .vanish_y = kDefaultVanishY});

  particles.reset();
  dust.reset();
  clear_communications();

  // The exit countdown is left alone: present_frame still counts it down across the change.
  briefing_text_1 = 0;
  briefing_text_2 = 0;
  briefing_shown_1 = 0;
  briefing_length_1 = 0;
  briefing_shown_2 = 0;
  briefing_length_2 = 0;
  briefing_delay = 0;
  briefing_type_step = 0;
  briefing_done_ticks = 0;
  planet_zoom_countdown = 0;
  briefing_fade_level = 0;
  briefing_variant = false;
  briefing_active = false;

  deferred_msu_track.reset();
  deferred_msu_delay = 0;
  deferred_msu_repeat = false;
  results_task_running = false;
  results_task_done = false;
  music_handshake_timer = 0;
  music_resend_timer = 0;
  music_resend_reload = 0;
  music_resend_pending = false;
}

void GameSimulation::launch_pending_stage() {
  apply_default_laser = true;
  uint32_t map = pending_level_map;
  if (map == 0) map = selected_route_stage(map_vm.read_native_word(stage_address));
  pending_level_map = 0;
  route_stage = map_vm.read_native_word(stage_address);
  if (route_active) {
    // The planet map numbers the first two routes the other way round.
    const uint8_t route = map_vm.read_native_byte(whichroute_address);
    if (route <= 1) map_vm.write_native_byte(whichroute_address, route ^ 1U);
    route_active = false;
  }
  initialize_native_map(map);
  flow_frame_count = 0;
  phase_frame_count = 0;
  set_flow(GameFlowState::kLevel, FrontendPhase::kNormal);
}

bool GameSimulation::launch_selected_level() {
  if (selected_level == 0 || runtime_options_toggled) return false;
  const std::vector<uint8_t> levels = selectable_levels();
  if (std::find(levels.begin(), levels.end(), selected_level) == levels.end()) return false;

  const std::string name = selected_level_name();
  const uint32_t map = rom_symbol(name);
  if (!ov_rom) {
    // The music the route would have loaded on the way: the stages before this one of its
    // tens, where the cartridge has a routine for them, then the map music.
    const unsigned tens = selected_level / 10U;
    const unsigned units = selected_level % 10U;
    if (units >= 2) {
      for (unsigned stage = 0; stage < units; ++stage) {
        const std::vector<uint32_t>& routine =
            symbols->find("DO_BGM_" + std::to_string(tens) + std::to_string(stage));
        if (!routine.empty()) call_routine(routine.front(), kMusicLimit, true);
      }
    }
    call_routine(do_bgm_map_address, kMusicLimit, true);
  }
  configure_route_for_map(name);
  pending_level_map = map;
  launch_pending_stage();
  return true;
}

}  // namespace zorvane::simulation
