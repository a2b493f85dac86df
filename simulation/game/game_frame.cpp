// One frame of the cartridge game inside a logic tick: pause handling, the controller input,
// the fixed sequence of the game's own frame routines, the per-video-frame interrupt work, the
// object strategies, view, dust and particles, the palette and sprite tables, and the front-end
// rules. The order is the cartridge's main loop; every call has its own instruction limit so a
// runaway routine ends the run with an error instead of hanging the frame.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::simulation {
namespace {

// Sound clock units of one logic tick; each video phase services the ports at its share.
constexpr uint32_t kTickSoundClock = 51200;
constexpr uint64_t kSpriteTableBytes = 544;

constexpr uint8_t kFreezeShipOnly = 0x02;  // "FREEZESTRATS": run only the ship this frame
constexpr uint8_t kPauseSoundEnter = 2;    // "PAUSESND" commands
constexpr uint8_t kPauseSoundLeave = 1;
constexpr uint8_t kMenuSelectedMusic = 3;      // "MENUSELECTED": the pause menu's music row
constexpr uint8_t kShipFlagsNoControl = 0x20;  // "PSHIPFLAGS": the ship flies itself
constexpr uint8_t kBossFlagsNoPause = 0x10;
constexpr uint8_t kStratFlagsNoPause = 0x20;
constexpr uint8_t kStayBlackOff = 0xFF;
constexpr uint8_t kObjectFlagOnScreen = 0x02;  // the object's first flag byte, set by culling
constexpr uint8_t kDustOn = 0x80;              // bit 7 of the map's dust mode
constexpr uint8_t kDebugFlashPause = 5;
constexpr uint8_t kDebugAlienPause = 2;

constexpr uint16_t kBoss8ShrapnelScroll = 0x1F8;
constexpr uint16_t kBoss8ShrapnelScrollMask = 0xFFFC;
constexpr uint16_t kBoss8ShrapnelScrollStep = 256;

constexpr uint8_t kLaserShipFlag = 0x01;   // "PSHIPFLAGS2": twin laser
constexpr uint8_t kLaserShipFlag3 = 0x10;  // "PSHIPFLAGS3": the stronger laser
constexpr uint8_t kInfiniteBoostAnim = 0x28;
constexpr uint8_t kInfiniteLives = 2;
constexpr uint16_t kInfiniteBombs = 3;

constexpr uint8_t kFramesPerSecond = 60;

bool is_level_or_training(GameFlowState flow) {
  return flow == GameFlowState::kLevel || flow == GameFlowState::kTraining;
}

}  // namespace

GameTickResult GameSimulation::run_game_frame(const input::TickInput& input, uint8_t phases) {
  GameTickResult result;
  Wdc65816& console = map_vm.bridge();
  const bool start_pressed = (input.pressed & input::kButtonStart) != 0;

  // Pause. The OV edition's pause routine may release one frame ("FREEZESTRATS" 0) or one frame
  // of the ship alone (bit 1); the retail pause only keeps the sound going.
  bool frame_advance = false;
  bool ship_only = false;
  if (paused) {
    write_input(input);
    if (ov_rom) {
      set_ram_byte(freezestrats_address, 1);
      console.begin_voxtel_bitmap_frame();
      result.rom_instructions += run_routine(stratdebug_l_address, 20'000'000, true);
      const uint8_t freeze = ram_byte(freezestrats_address);
      frame_advance = !start_pressed && (freeze == 0 || (freeze & kFreezeShipOnly) != 0);
      if (!frame_advance) console.submit_voxtel_bitmap();
      ship_only = !start_pressed && (freeze & kFreezeShipOnly) != 0;
    }
    if (start_pressed) {
      paused = false;
      set_ram_byte(pausesnd_address, kPauseSoundLeave);
      if (ov_rom) {
        if (ram_byte(menuselected_address) == kMenuSelectedMusic)
          set_ram_byte(setnewbgm_address, 1);
        set_ram_byte(freezestrats_address, 0);
        set_ram_byte(debugalien_address, ram_byte(debugbackup_address));
        set_ram_byte(debugflash_address, 0);
        for (const uint32_t pad :
             {cont0_address, contl0_address, cont0l_address, contl0l_address}) {
          set_ram_byte(pad, 0);
        }
        console.begin_voxtel_bitmap_frame();
        console.submit_voxtel_bitmap();
      }
    }
    if (!frame_advance) {
      // A paused tick reports no game work, only the sound it kept alive.
      GameTickResult paused_result;
      service_video_phase_interrupts(phases, paused_result.sound_commands, false);
      paused_result.apu_port_writes = console.take_apu_port_writes();
      return paused_result;
    }
  }

  const bool pause_requested =
      flow_state == GameFlowState::kLevel && start_pressed && ram_byte(singlestep_address) == 0 &&
      (ram_byte(pshipflags_address) & kShipFlagsNoControl) == 0 &&
      (ram_byte(bossflags_address) & kBossFlagsNoPause) == 0 &&
      (ram_byte(pstratflags_address) & kStratFlagsNoPause) == 0 &&
      ram_byte(doingwipe_address) == 0 && ram_byte(stayblack_address) == kStayBlackOff;
  if (pause_requested) set_ram_byte(pausesnd_address, kPauseSoundEnter);

  for (const uint16_t handle : pool.active_handles()) {
    pool.at(handle).flags &= static_cast<uint8_t>(~kObjectFlagOnScreen);
  }
  set_ram_word(m_bosshp_address, 0);
  set_ram_byte(framer_address, ram_byte(framec_address));
  set_ram_byte(framec_address, 0);

  const bool ov_play = ov_rom && is_level_or_training(flow_state);
  if (!frame_advance) {
    write_input(filtered_input(input));
    if (ov_play) result.rom_instructions += run_ov_frame_requests();
    if (flow_state == GameFlowState::kTitle || ov_play) console.begin_voxtel_bitmap_frame();
    result.rom_instructions += run_routine(setblack_l_address, 2'000'000, true);
  } else if (flow_state == GameFlowState::kTitle) {
    console.begin_voxtel_bitmap_frame();
  }

  result.rom_instructions += run_circle_effect();
  result.rom_instructions += run_background_scroll();
  result.rom_instructions += update_colour_window();
  if (!ship_only) result.rom_instructions += scheduler.begin_tick();
  service_video_phase_interrupts(phases, result.sound_commands, true);
  console.set_apu_clock_offset(((phases - 1U) * kTickSoundClock) / phases + 1U);

  if (ship_only) {
    result.rom_instructions += run_routine(setship_address, 5'000'000, true);
    refresh_player_reference();
  } else {
    result.rom_instructions += run_routine(update_objects_l_address, 10'000'000, true);
    map_vm.restore_map_state_from_native();
    refresh_player_reference();
    apply_god_mode_state();
    uint16_t bombs = 0;
    std::vector<uint16_t> nukes;
    apply_cheats_before_strategies(input, bombs, nukes);
    run_object_strategies(result);
    refresh_player_reference();
    apply_god_mode_state();
    if (god_mode || infinite_bombs) {
      set_ram_word(specwepcnt_address, std::max(ram_word(specwepcnt_address), bombs));
    }
    service_god_nuke(input, nukes);
  }

  copy_controller_history();
  if (!ship_only) calculate_view();
  advance_dust();
  result.rom_instructions += update_view_flags_and_cull();
  particles.tick(pool, ram_word(m_particleson_address) != 0);
  result.rom_instructions += run_routine(dosounds_l_address, 5'000'000, true);

  if (!(ov_rom && ram_byte(nobgmode_address) != 0)) {
    result.rom_instructions += run_routine(palgoto_l_address, 5'000'000, true);
    result.rom_instructions += run_routine(fadepalto_l_address, 5'000'000, true);
    if (ov_rom) result.rom_instructions += run_ov_palette_fade_schedule();
  }
  result.rom_instructions += run_routine(do_sprites_l_address, 5'000'000, true);
  result.rom_instructions += run_routine(do_window_wipe_l_address, 5'000'000, true);
  if (ram_byte(doawipe_address) != 0) window_wipe_kind = ram_byte(m_winwbglog_address);

  if (!frame_advance && (flow_state == GameFlowState::kIntro || is_level_or_training(flow_state))) {
    result.rom_instructions += run_radio_messages();
  }
  apply_frame_palette();
  console.upload_oam(spriteblk_address, kSpriteTableBytes);

  calculate_meters();
  result.rom_instructions += run_routine(generate_collist_l_address, 5'000'000, false);
  result.rom_instructions += run_routine(init_strats_ram_l_address, 10'000'000, false);
  service_transfer_request();
  if (flow_state == GameFlowState::kTitle) console.submit_voxtel_bitmap();
  refresh_player_reference();
  service_level_exit();
  if (frontend_phase == FrontendPhase::kSpecialExitFadingOut) update_special_exit();
  count_cartridge_frames();
  draw_ov_transfer_overlay(result);

  switch (flow_state) {
    case GameFlowState::kTitle:
    case GameFlowState::kIntro:
    case GameFlowState::kControlsTestFlight:
    case GameFlowState::kControlsMenu:
    case GameFlowState::kTraining:
    case GameFlowState::kGameOver:
      apply_frontend_rules(input, result);
      break;
    default:
      break;
  }

  if (pause_requested && flow_state == GameFlowState::kLevel) {
    paused = true;
    if (ov_rom) {
      set_ram_byte(debugflash_address, kDebugFlashPause);
      set_ram_byte(debugalien_address, kDebugAlienPause);
      set_ram_byte(freezestrats_address, 1);
      set_ram_byte(menuselected_address, 0);
    }
  }
  if (frame_advance) {
    // One frame was let through; the game stays paused where it still is a level.
    paused = flow_state == GameFlowState::kLevel;
    set_ram_byte(freezestrats_address, paused ? 1 : 0);
  }

  stop_music_on_player_death();
  result.apu_port_writes = console.take_apu_port_writes();
  return result;
}

// The cartridge's vertical-blank handler ran once per video frame: the frame counter and the
// sound ports, each at its phase's share of the tick's sound clock.
void GameSimulation::service_video_phase_interrupts(uint8_t phases,
                                                    std::vector<uint8_t>& sound_commands,
                                                    bool count_frames) {
  Wdc65816& console = map_vm.bridge();
  for (uint32_t i = 0; i < phases; ++i) {
    console.set_apu_clock_offset(i * kTickSoundClock / phases);
    if (count_frames)
      set_ram_byte(framec_address, static_cast<uint8_t>(ram_byte(framec_address) + 1));
    service_audio_irq(sound_commands);
  }
}

// OV edition in play: a music change asked for by the pause menu, and the HUD, sound-effect and
// dust switches of its options.
uint64_t GameSimulation::run_ov_frame_requests() {
  uint64_t instructions = 0;
  if (ram_byte(bgmsfx_address) <= 1 && ram_byte(setnewbgm_address) != 0) {
    const uint32_t playlist =
        ram_byte(cursedbgm_address) != 0 ? bgmplaylistcursed_address : bgmplaylist_address;
    const uint8_t entry = static_cast<uint8_t>(ram_word(bgmtest_address));
    set_ram_word(textpt_address, ram_word(playlist + 2U * entry));
    set_ram_byte(textpt_address + 2, static_cast<uint8_t>(playlist >> 16));
    instructions += run_routine(do_bgm_reset_address, 50'000'000, true);
    instructions += run_routine(do_bgm_generic_l_address, 50'000'000, true);
    set_ram_byte(setnewbgm_address, 0);
  }
  if (ram_byte(nohud_address) != 0) set_ram_word(m_meters_address, 0);
  if ((ram_byte(nosfx_address) & 0x01) != 0) set_ram_byte(nosetport3_address, 1);
  if ((ram_byte(dotsstars_address) & ~0x02) != 0) set_ram_word(dotsflag_address, 0);
  return instructions;
}

// The circle routine must not see the object that owns the effect; the pointer comes back
// afterwards while the animation runs, and also when the routine fails, so that an error leaves
// the cartridge's state as it found it.
uint64_t GameSimulation::run_circle_effect() {
  const uint16_t owner = ram_word(circleobj_address);
  set_ram_word(circleobj_address, 0);
  uint64_t instructions = 0;
  try {
    instructions = run_routine(do_circle_explosion_l_address, 5'000'000, true);
  } catch (...) {
    set_ram_word(circleobj_address, owner);
    throw;
  }
  if (ram_word(circleanim_address) != 0) set_ram_word(circleobj_address, owner);
  update_circle_effect();
  return instructions;
}

uint64_t GameSimulation::run_background_scroll() {
  Wdc65816& console = map_vm.bridge();
  uint64_t instructions = run_routine(calcbgscroll_l_address, 1'000'000, false);
  instructions += run_routine(calcbg2voffsets_l_address, 1'000'000, false);
  console.set_bg2_vertical_offsets_enabled(ram_byte(dovofs_address) != 0);
  if (console.ppu_state().bg2_vertical_offsets_enabled) {
    instructions += run_routine(dmabg2voffsets_l_address, 1'000'000, false);
  }
  const uint8_t horizontal = ram_byte(dohofs_address);
  set_ram_word(oldviewposz_address, ram_word(bgsscrollz_address));
  if (ram_byte(bg3scrollflag_address) != 0) {
    // The view block lies in work RAM; "VIEWPT" holds its 16-bit address.
    const uint32_t view = 0x7E0000U | static_cast<uint16_t>(ram_word(viewpt_address) + 12U);
    const auto depth = static_cast<int16_t>(ram_word(view));
    set_ram_word(bg3scroll_address, static_cast<uint16_t>((depth >> 3) - 4));
  }
  if (horizontal != 0) {
    instructions += run_routine(do_hpositions_l_address, 1'000'000, false);
    instructions += run_routine(dmahpos_l_address, 1'000'000, false);
  }
  console.capture_bg2_horizontal_offsets(ram_word(hdmabg2hofs2_address), horizontal != 0);
  return instructions;
}

// The cheats and the chosen laser reach the player before the strategies run; the bomb count
// and the bombs on screen are noted so that god mode can keep and detonate them afterwards.
void GameSimulation::apply_cheats_before_strategies(const input::TickInput& input, uint16_t& bombs,
                                                    std::vector<uint16_t>& nukes) {
  if (apply_default_laser) {
    if (default_laser != 0) {
      const uint32_t flags2 = ram_symbol("PSHIPFLAGS2");
      set_ram_byte(flags2, ram_byte(flags2) | kLaserShipFlag);
      if (default_laser == 2) {
        set_ram_byte(pshipflags3_address, ram_byte(pshipflags3_address) | kLaserShipFlag3);
      }
    }
    apply_default_laser = false;
  }
  if (infinite_boost) set_ram_byte(m_boostanim_address, kInfiniteBoostAnim);
  if (infinite_lives) {
    std::vector<uint32_t> lives = {lives_address};
    if (ov_rom) {
      for (const char* name : {"LIVESTWO", "LIVESTHREE", "LIVESFOUR", "LIVESFIVE"}) {
        lives.push_back(ram_symbol(name));
      }
    }
    for (const uint32_t address : lives) {
      if (ram_byte(address) < kInfiniteLives) set_ram_byte(address, kInfiniteLives);
    }
  }
  if (infinite_bombs && ram_word(specwepcnt_address) < kInfiniteBombs) {
    set_ram_word(specwepcnt_address, kInfiniteBombs);
  }
  bombs = god_mode || infinite_bombs ? ram_word(specwepcnt_address) : 0;
  if (god_mode && (input.pressed & input::kButtonA) != 0) {
    for (const uint16_t handle : pool.active_handles()) {
      if (pool.at(handle).shape == nuke_shape) nukes.push_back(handle);
    }
  }
}

void GameSimulation::run_object_strategies(GameTickResult& result) {
  StrategyTickCounts counts;
  if (ov_rom && ram_byte(noobjmode_address) != 0) {
    // The OV "no objects" option keeps only the player and its three collision boxes.
    const std::array<uint16_t, 4> keep = {
        player_handle, handle_from_native_pointer(ram_word(pcboxobj_b_address)),
        handle_from_native_pointer(ram_word(pcboxobj_lw_address)),
        handle_from_native_pointer(ram_word(pcboxobj_rw_address))};
    counts = scheduler.tick_all_no_objects(keep);
  } else {
    counts = scheduler.tick_all();
  }
  result.strategies_run = counts.objects_ticked;
  result.dead_object_sweeps = counts.removal_runs;
  result.strategy_instructions = counts.instructions;

  // The last boss's shrapnel scrolls the background down one screen while it flies.
  if (boss8shrap_strat_address == 0 || bg2yscroll_address == 0) return;
  const uint16_t scroll = ram_word(bg2yscroll_address);
  if ((scroll & kBoss8ShrapnelScrollMask) != kBoss8ShrapnelScroll) return;
  const std::vector<uint16_t> handles = pool.active_handles();
  const bool shrapnel = std::any_of(handles.begin(), handles.end(), [this](uint16_t handle) {
    return (pool.at(handle).strategy & 0xFFFFFFU) == boss8shrap_strat_address;
  });
  if (shrapnel)
    set_ram_word(bg2yscroll_address, static_cast<uint16_t>(scroll - kBoss8ShrapnelScrollStep));
}

void GameSimulation::copy_controller_history() {
  set_ram_byte(lastcont0_address, ram_byte(cont0_address));
  set_ram_byte(lastcontl0_address, ram_byte(contl0_address));
  if (!ov_rom) return;
  set_ram_byte(lastcont1_address, ram_byte(cont1_address));
  set_ram_byte(lastcontl1_address, ram_byte(contl1_address));
  set_ram_word(lastcon3_address, ram_word(con3_address));
  set_ram_word(lastcon4_address, ram_word(con4_address));
  set_ram_word(lastcon5_address, ram_word(con5_address));
}

void GameSimulation::advance_dust() {
  VectorQ15 position{};
  for (uint32_t i = 0; i < position.size(); ++i) {
    position[i] = static_cast<int16_t>(ram_word(viewposx_address + 2 * i));
  }
  MatrixQ15 matrix{};
  for (uint32_t i = 0; i < matrix.size(); ++i) {
    matrix[i] = static_cast<int16_t>(ram_word(wmat11_address + 2 * i));
  }
  const bool enabled = (static_cast<uint8_t>(map_vm.dots_mode()) & kDustOn) != 0;
  dust.tick(position, matrix, enabled, dust_point_count());
}

// The radio messages; a message that ends plays the closing blip.
uint64_t GameSimulation::run_radio_messages() {
  const bool second_channel = friends_msg2_address != 0;
  const uint8_t first_before = ram_byte(msg_count1_address);
  const uint8_t second_before = second_channel ? ram_byte(msg_count12_address) : 0;
  uint64_t instructions = run_routine(friends_messages_l_address, 5'000'000, true);
  if (friends_messages2_l_address != 0) {
    instructions += run_routine(friends_messages2_l_address, 5'000'000, true);
  }
  const bool first_ended = first_before != 0 && ram_byte(msg_count1_address) == 0;
  const bool second_ended =
      second_channel && second_before != 0 && ram_byte(msg_count12_address) == 0;
  if (first_ended || second_ended) queue_message_end_sound();
  if (cestimer_l_address != 0 && (ram_byte(scored_address) & 0x01) != 0) {
    instructions += run_routine(cestimer_l_address, 5'000'000, true);
  }
  return instructions;
}

// The frame-rate counters the cartridge shows: video frames per game frame, and game frames per
// second once 60 video frames have passed.
void GameSimulation::count_cartridge_frames() {
  set_ram_byte(framerate_address, ram_byte(framec_address));
  unsigned video_frames = ram_byte(framecount_address) + ram_byte(framer_address);
  unsigned game_frames = ram_byte(frames_address) + 1U;
  if (video_frames >= kFramesPerSecond) {
    set_ram_byte(framesb_address, static_cast<uint8_t>(game_frames));
    video_frames -= kFramesPerSecond;
    game_frames = 0;
  }
  set_ram_byte(framecount_address, static_cast<uint8_t>(video_frames));
  set_ram_byte(frames_address, static_cast<uint8_t>(game_frames));
}

}  // namespace zorvane::simulation
