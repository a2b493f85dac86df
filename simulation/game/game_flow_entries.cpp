// The screen entries of the pre-game menu, the title, the intro and the controls screens, and
// the two ways a map starts. The planet map's, game over's, the continue screen's and the
// credits' entries live beside their screens.
#include "simulation/game/game_simulation.h"
#include "simulation/game/rom_call_registers.h"

#include <array>

namespace zorvane::simulation {
namespace {

constexpr uint32_t kApuPort0 = 0x2140;
constexpr uint32_t kMsuControl = 0x2007;

}  // namespace

void GameSimulation::set_flow(GameFlowState flow, FrontendPhase phase) {
  flow_state = flow;
  frontend_phase = phase;
}

void GameSimulation::enter_pregame_menu() {
  reset_scene_transition_state();
  map_vm.write_native_word(m_meters_address, 0);
  map_vm.write_native_word(levelfinished_address, 0);
  map_vm.write_native_byte(doingwipe_address, 0);
  // The menu's own colours in palette entries 112-127, where the game keeps its text colours.
  static constexpr std::array<uint16_t, 16> kMenuColours = {
      0x0000, 0x14A5, 0x0000, 0x0000, 0x7D20, 0x0000, 0x0000, 0x56B5,
      0x0000, 0x0000, 0x03FF, 0x0000, 0x0000, 0x6318, 0x7FFF, 0x0000};
  map_vm.bridge().write_cgram(112, kMenuColours);
  map_vm.set_display_brightness(15);

  // The menu starts from its own defaults; the driver pushes the user's settings afterwards.
  timing_mode = TimingMode::kOriginal;
  display_mode = DisplayMode::kStandard4By3;
  presentation_fps = 60;
  experience = Experience::kOriginal;
  god_mode = false;
  show_fps = false;
  anti_aliasing = AntiAliasingMode::kOff;
  aa_type = 0;
  integer_scaling = false;
  render_option_flag = false;
  separated_models = false;
  rtx_lighting = 0;
  two_d_filter = TwoDFilterMode::kOff;
  vsync = false;
  msu1_enabled = false;
  swap_face_buttons = false;
  crosshair_colour = CrosshairColour::kGreen;
  render_scale = RenderScale::kScale1;
  rumble = true;
  on_screen_controls = true;
  music_volume = 100;
  sfx_volume = 100;

  pregame_row = 0;
  pregame_page = PregamePage::kMain;
  pending_nuke_handles.clear();
  flow_frame_count = 0;
  phase_frame_count = 0;
  set_flow(GameFlowState::kPregameMenu, FrontendPhase::kNormal);
  ++scene_serial;
}

void GameSimulation::enter_title() {
  if (ov_rom && flow_state == GameFlowState::kIntro) {
    // The intro's music is still playing: stop the sound program ($F0 on port 0) and the MSU-1.
    map_vm.write_native_byte(kApuPort0, 0xF0);
    map_vm.write_native_byte(kMsuControl, 0);
  }
  initialize_native_map(titlemap_address);
  tracked_handles.clear();
  call_routine(setcharmapkiro_l_address, 5'000'000, true);
  map_vm.write_native_word(m_meters_address, 0);
  map_vm.write_native_word(levelfinished_address, 0);
  flow_frame_count = 0;
  phase_frame_count = 0;
  intro_black_frames = 0;
  set_flow(GameFlowState::kTitle, FrontendPhase::kNormal);
  apply_title_logo();
}

void GameSimulation::enter_intro() {
  call_routine(do_bgm_init_address, 20'000'000, true);
  call_routine(do_bgm_intro_address, 20'000'000, true);
  initialize_native_map(intromap_address);
  deferred_msu_track.reset();
  deferred_msu_delay = 0;
  if (!ov_rom && msuplay_l_address != 0) {
    // MSU-1 track 1, played once.
    Wdc65816Registers registers = rom_call_registers(1, 1);
    map_vm.call_native_routine(msuplay_l_address, registers, 5'000'000, true);
  }
  call_routine(setcharmapkiro_l_address, 5'000'000, true);
  map_vm.write_native_word(m_meters_address, 0);
  map_vm.write_native_byte(exitintro_address, 0);
  map_vm.write_native_byte(oncewipe_address, 0);
  map_vm.write_native_word(levelfinished_address, 0);
  // Black for 15 video phases before the intro fades in.
  map_vm.set_display_brightness(0);
  intro_black_frames = 15;
  flow_frame_count = 0;
  phase_frame_count = 0;
  set_flow(GameFlowState::kIntro, FrontendPhase::kNormal);
}

void GameSimulation::enter_controls(GameFlowState flow, uint8_t choice) {
  call_routine(do_bgm_ops_address, 20'000'000, true);
  initialize_native_map(contmap_address);
  if (!ov_rom && msuplay_l_address != 0) {
    // The screen's MSU-1 track, repeating, once the 90 black video phases are over.
    deferred_msu_track = 3;
    deferred_msu_repeat = true;
    deferred_msu_delay = 90;
  }
  music_resend_reload = 90;
  call_routine(setcharmapkiro_l_address, 5'000'000, true);
  map_vm.write_native_word(m_meters_address, 0);
  map_vm.write_native_word(m_vanishx_address, 64);
  map_vm.write_native_word(m_vanishy_address, 48);
  // The controls menu's cursor: on the game when set, on the training flight when clear.
  map_vm.write_native_byte(contexit_address, choice != 0 ? 1 : 0);
  load_control_screen_sprites();
  flow_frame_count = 0;
  phase_frame_count = 0;
  map_vm.set_display_brightness(0);
  set_flow(flow, FrontendPhase::kControlsBlack);
  set_language(language);
  const uint8_t ship_flags = map_vm.read_native_byte(pshipflags_address);
  // The test flight hands the ship to the player; the menu takes it away (bits 5 and 6).
  map_vm.write_native_byte(pshipflags_address, flow == GameFlowState::kControlsTestFlight
                                                   ? ship_flags & 0x1FU
                                                   : ship_flags | 0x60U);
  apply_control_type();
  update_control_screen_sprites();
}

void GameSimulation::initialize_native_map(uint32_t map) {
  reset_scene_transition_state();
  // The cartridge reads the map's address with bit 15 cleared and its bank apart.
  map_vm.write_native_word(ram_symbol("MAPPTR"), static_cast<uint16_t>(map & 0x7FFFU));
  map_vm.write_native_byte(ram_symbol("MAPBANK"), static_cast<uint8_t>(map >> 16));
  call_routine(initgame_l_address, 50'000'000, true);
  map_vm.restore_map_state_from_native();

  // Palette entries 112-127 all black (bit 15 aside): the map set up no game colours.
  bool black = true;
  for (uint32_t offset = 0xE0; offset <= 0xFE && black; offset += 2) {
    black = (map_vm.read_native_word(pal0palette_address + offset) & 0x7FFFU) == 0;
  }
  if (black) call_routine(rom_symbol("SETGAMEPAL_L"), 5'000'000, true);

  const uint16_t player =
      map_vm.native_object_handle(map_vm.read_native_word(internalplaypt_address));
  if (player != 0 && pool.is_active(player)) {
    player_handle = player;
    map_vm.set_player(player);
  }
  tracked_handles = pool.active_handles();
  ++scene_serial;
}

void GameSimulation::start_map(const std::string& name) {
  start_map_at(rom_symbol(name));
}

}  // namespace zorvane::simulation
