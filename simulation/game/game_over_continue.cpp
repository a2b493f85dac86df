// The game-over screen and the continue screen after it. Both are the cartridge's screens, set up
// by its routines; the continue screen's choice, its spinning ship model and its time-out are
// native, as the cartridge's main loop kept them.
#include <algorithm>
#include <array>
#include <vector>

#include "assets/decrunch.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::simulation {
namespace {

using Phase = GameSimulation::FrontendPhase;

constexpr uint16_t kGameOverMsuTrack = 40;
constexpr uint16_t kContinueMsuTrack = 41;
constexpr uint8_t kFullLives = 4;
constexpr std::array<const char*, 4> kOtherPlayersLives = {"LIVESTWO", "LIVESTHREE", "LIVESFOUR",
                                                           "LIVESFIVE"};

// The continue screen's graphics.
constexpr size_t kBackgroundCharacterBytes = 6144;
// 4096 map entries of two bytes each. The sizes here are what goes to video memory: shorter
// decrunched data is filled up with zeros and longer data is cut.
constexpr size_t kBackgroundMapBytes = 8192;
constexpr size_t kObjectCharacterBytes = 4096;
// A byte offset into the map, not an entry number: each entry takes two bytes, so 0x31D * 2 =
// 0x63A.
constexpr uint16_t kContinuesDigitEntry = 0x063A;  // map entry $31D
constexpr uint16_t kDigitTile = 0x68;
constexpr uint16_t kDigitAttributes = 0x3400;
constexpr size_t kBackgroundColours = 256;
constexpr uint16_t kCharacterColours = 128;
constexpr uint16_t kCharacterColourFirst = 0x3E13;
constexpr uint16_t kCharacterColourLast = 0x456B;
// With a fixed colour on either side this makes 16 colours, one whole object palette: entries
// 65-78 land on 129-142, and the fixed ones on 128 and 143.
constexpr size_t kCharacterColoursCopied = 14;
constexpr size_t kCharacterColoursSource = 65;
constexpr uint32_t kBackgroundMode = 0x2105;
constexpr uint32_t kMainScreenLayers = 0x212C;
constexpr uint8_t kContinueMode = 1;
// Bits 0, 1 and 4 of the main-screen register: backgrounds 1 and 2 and the objects.
constexpr uint8_t kContinueLayers = 0x13;

// The spinning ship: its distance from the viewer and the model's vanishing point.
constexpr int16_t kShipDistance = 350;
// The limit is tested before the step, so the ship goes one step past it. From 350 in steps of 20,
// L still moves at 170 and stops at 150; R still moves at 950 and stops at 970.
constexpr int16_t kNearestMoving = 170;  // the last distances L and R still change
constexpr int16_t kFarthestMoving = 960;
constexpr int16_t kDistanceStep = 20;
// Added to a byte angle on each tick of the choice, so the angle runs through its 256 values in 64
// ticks.
constexpr uint8_t kStartSpinY = 4;
constexpr int16_t kVanishX = 76;
constexpr int16_t kVanishY = 92;

constexpr uint32_t kTickSoundServices = 3;
// Counted in ticks from entering the screen, the fade-in included. Button presses don't restart
// it.
constexpr uint32_t kContinueTimeOut = 1200;
constexpr uint8_t kChoiceGiveUp = 0xFF;
constexpr uint8_t kContinueMusic = 0xF1;
constexpr uint8_t kContinueSound = 0x67;
constexpr uint8_t kGiveUpSound = 0x10;
constexpr uint16_t kConfirm = input::kButtonA | input::kButtonB | input::kButtonStart;

}  // namespace

// The fade starts from the brightness set just before it, so the picture comes up from black. The
// tracked handles are taken after both cartridge set-up routines, so they list the pool as those
// leave it.
void GameSimulation::enter_game_over() {
  reset_scene_transition_state();
  run_routine(gameoverinit_l_address, 50'000'000, true);
  run_routine(rom_symbol("DO_BGM_GAMEOVER"), 20'000'000, true);
  request_msu_music(kGameOverMsuTrack, false);
  map_vm.restore_map_state_from_native();
  refresh_player_reference();
  run_routine(bg_gameover_1_address, 50'000'000, true);
  map_vm.set_display_brightness(0);
  map_vm.start_display_fade(1);
  set_ram_word(levelfinished_address, 0);
  tracked_handles = pool.active_handles();
  flow_frame_count = 0;
  phase_frame_count = 0;
  set_flow(GameFlowState::kGameOver, Phase::kNormal);
  ++scene_serial;
}

// The retail game has one life counter. The enhanced edition has four more, and their symbols are
// looked up only there. It runs on entering the continue screen and again when the player goes on.
void GameSimulation::set_all_lives() {
  set_ram_byte(lives_address, kFullLives);
  if (!ov_rom) return;
  for (const char* name : kOtherPlayersLives) set_ram_byte(ram_symbol(name), kFullLives);
}

// The order matters: the graphics load fills all 256 colours, so the palette changes come after
// it, and the ship, the sprites and the option bytes must be ready before the first drawing near
// the end.
void GameSimulation::enter_continue_screen() {
  reset_scene_transition_state();
  set_ram_word(m_meters_address, 0);
  // Zero in the option byte means "go on", so that choice is the one marked when the screen opens.
  for (const uint32_t byte : {kiroy_option_address, kiroy_frame_address, kiroy_foot_address}) {
    set_ram_byte(byte, 0);
  }
  set_all_lives();
  // An address of zero means there is no such routine to call.
  if (ov_rom && dopalstuff_l_address != 0) run_routine(dopalstuff_l_address, 5'000'000, true);
  load_continue_screen_graphics();

  run_routine(rom_symbol("SETPAL_L"), 5'000'000, true, 1);
  Wdc65816& console = map_vm.bridge();
  if (ov_rom) {
    // The character's colours from the cartridge's palette, between two fixed ones.
    std::vector<uint16_t> colours;
    colours.push_back(kCharacterColourFirst);
    // A reference to the console's live colours, read after the graphics load and SETPAL_L have
    // changed them. The colours are gathered in a separate vector before any are written back.
    const auto& palette = console.ppu_state().cgram;
    colours.insert(colours.end(), palette.begin() + kCharacterColoursSource,
                   palette.begin() + kCharacterColoursSource + kCharacterColoursCopied);
    colours.push_back(kCharacterColourLast);
    console.write_cgram(kCharacterColours, colours);
  }
  run_routine(setcharmapkiro_l_address, 5'000'000, true);
  // These two addresses are video registers, not work RAM. They are set after the cartridge's
  // set-up routines, so this mode and these layers replace what those left.
  set_ram_byte(kBackgroundMode, kContinueMode);
  set_ram_byte(kMainScreenLayers, kContinueLayers);
  map_vm.set_display_brightness(0);

  set_ram_word(ram_symbol("BG2XSCROLL"), 0);
  set_ram_word(ram_symbol("BG2SCROLL"), 0);
  set_ram_word(m_vanishx_address, kVanishX);
  set_ram_word(m_vanishy_address, kVanishY);
  for (const uint32_t vector : {viewposx_address, pviewposx_address, viewrotxw_address}) {
    for (uint32_t i = 0; i < 3; ++i) set_ram_word(vector + 2 * i, 0);
  }

  // The ship on the screen is the only object.
  pool.reset();
  const uint16_t ship = pool.allocate_after(0);
  // Shapes are 16-bit, so the bank part of the address is dropped.
  pool.at(ship).shape = static_cast<uint16_t>(my_demo_address);
  pool.at(ship).world_z = kShipDistance;
  // The pool was just emptied, so handles from the previous scene no longer name their objects:
  // the player handle moves to the ship and the tracked list is cleared.
  player_handle = ship;
  tracked_handles.clear();

  continue_spin_x = 0;
  continue_spin_y = kStartSpinY;
  continue_spin_z = 0;
  continue_angle_x = 0;
  continue_angle_y = 0;
  continue_angle_z = 0;
  continue_distance = kShipDistance;
  // The tick passes later distance changes to this word and to the native draw; the object's own
  // world_z keeps its starting value.
  set_ram_word(ram_symbol("M_BIGZ"), static_cast<uint16_t>(continue_distance));
  // The fade-in phase draws nothing itself, so the first picture of the ship and the sprites has
  // to be made here.
  draw_continue_ship();
  update_continue_sprites();

  run_routine(do_bgm_continue_address, 20'000'000, true);
  request_msu_music(kContinueMsuTrack, true);
  flow_frame_count = 0;
  phase_frame_count = 0;
  set_flow(GameFlowState::kContinueScreen, Phase::kContinueFadingIn);
  ++scene_serial;
}

void GameSimulation::load_continue_screen_graphics() {
  std::vector<uint8_t> characters = assets::decrunch_reverse(*rom, bgkiroccr_address).bytes;
  std::vector<uint8_t> map = assets::decrunch_reverse(*rom, bgkiropcr_address).bytes;
  std::vector<uint8_t> objects = assets::decrunch_reverse(*rom, kobjccr_address).bytes;
  // The map's tiles are numbered from the physical background's characters; they are loaded at
  // the logical background's.
  const auto tile_offset = static_cast<uint16_t>(
      static_cast<uint16_t>(vchr_logback_address - vchr_physback_address) >> 4);
  // Each entry is low byte first. With an offset of 0x100, entry 0x0012 becomes 0x0112, stored as
  // 12 01. The offset is in tiles: 16 video-memory words make one tile, hence the shift by 4.
  for (size_t i = 0; i + 1 < map.size(); i += 2) {
    const auto entry = static_cast<uint16_t>((map[i] | (map[i + 1] << 8)) + tile_offset);
    map[i] = static_cast<uint8_t>(entry);
    map[i + 1] = static_cast<uint8_t>(entry >> 8);
  }
  // Resizing comes after the renumbering, so the entries added to the map stay zero instead of
  // taking the tile offset.
  characters.resize(kBackgroundCharacterBytes, 0);
  map.resize(kBackgroundMapBytes, 0);
  objects.resize(kObjectCharacterBytes, 0);

  Wdc65816& console = map_vm.bridge();
  // The symbols are word addresses and write_vram takes bytes, hence the doubling here and in the
  // other writes.
  const auto map_place = static_cast<uint16_t>(2 * vsc_base2_address);
  console.write_vram(static_cast<uint16_t>(2 * vchr_logback_address), characters);
  console.write_vram(map_place, map);
  // The continues left, as a digit tile over the map's own entry.
  const auto digit = static_cast<uint16_t>(((tile_offset + kDigitTile) | kDigitAttributes) +
                                           ram_word(ram_symbol("CREDITS")));
  // The count is added to the digit's base tile: with 3 continues and a tile offset of 0 the entry
  // is 0x346B. It is read once, when the screen loads.
  const std::array<uint8_t, 2> digit_bytes = {static_cast<uint8_t>(digit),
                                              static_cast<uint8_t>(digit >> 8)};
  // Has to follow the map write, which would put the map's own entry back.
  console.write_vram(static_cast<uint16_t>(map_place + kContinuesDigitEntry), digit_bytes);
  console.write_vram(static_cast<uint16_t>(2 * vobj_base_address), objects);
  copy_words_to_cgram(bgkiropac_address, 0, kBackgroundColours);
}

// The sound service runs in each phase, but the choice and the ship are handled only in the
// default case. A confirmed choice or the time-out moves on to a phase that waits; the two that
// lead to another screen act once the display is dark.
GameTickResult GameSimulation::tick_continue_screen(const input::TickInput& input) {
  write_input(input);
  GameTickResult result;
  service_video_phase_interrupts(kTickSoundServices, result.sound_commands, false);
  ++flow_frame_count;
  switch (frontend_phase) {
    // Nothing in this method ends these two phases; it only keeps the sound service and the frame
    // count going.
    case Phase::kContinueFadingIn:
    case Phase::kContinueChosen:
      break;
    case Phase::kContinueFadingOut:
    case Phase::kContinueGivenUp:
      if (screen_dark()) {
        // Read before the phase is reset. The reset comes before the next screen is entered, so
        // that screen can set a phase of its own.
        const bool go_on = frontend_phase == Phase::kContinueFadingOut;
        frontend_phase = Phase::kNormal;
        if (go_on) {
          continue_current_stage();
        } else {
          enter_title();
        }
      }
      break;
    default: {
      const bool was_give_up = ram_byte(kiroy_option_address) != 0;
      bool give_up = was_give_up;
      // A new press of Down wins over Up, and Up over Select. The same buttons also tilt the ship
      // below, through their held state.
      if ((input.pressed & input::kButtonDown) != 0) {
        give_up = true;
      } else if ((input.pressed & input::kButtonUp) != 0) {
        give_up = false;
      } else if ((input.pressed & input::kButtonSelect) != 0) {
        give_up = !was_give_up;
      }
      set_ram_byte(kiroy_option_address, give_up ? kChoiceGiveUp : 0);

      // Byte arithmetic wraps, which gives negative spins: 0 - 1 is 255, and adding 255 to an
      // angle of 10 gives 9, one step back.
      const auto turn = [](uint8_t& value, int delta) {
        value = static_cast<uint8_t>(value + delta);
      };
      // Held buttons change the speed, not the angle, so the spin builds up each tick and goes on
      // after release.
      if ((input.held & input::kButtonLeft) != 0) turn(continue_spin_y, 1);
      if ((input.held & input::kButtonRight) != 0) turn(continue_spin_y, -1);
      if ((input.held & input::kButtonUp) != 0) turn(continue_spin_x, 1);
      if ((input.held & input::kButtonDown) != 0) turn(continue_spin_x, -1);
      if ((input.pressed & input::kButtonX) != 0) {
        // Stops the ship where it is; the angles and the distance stay.
        continue_spin_x = continue_spin_y = continue_spin_z = 0;
      }
      if ((input.held & input::kButtonL) != 0 && continue_distance >= kNearestMoving) {
        continue_distance = static_cast<int16_t>(continue_distance - kDistanceStep);
      }
      if ((input.held & input::kButtonR) != 0 && continue_distance <= kFarthestMoving) {
        continue_distance = static_cast<int16_t>(continue_distance + kDistanceStep);
      }
      turn(continue_angle_x, continue_spin_x);
      turn(continue_angle_y, continue_spin_y);
      turn(continue_angle_z, continue_spin_z);
      set_ram_word(ram_symbol("M_BIGZ"), static_cast<uint16_t>(continue_distance));
      draw_continue_ship();
      update_continue_sprites();

      // Uses the choice as changed in this same tick, so Down and A together give up. A confirm on
      // the time-out's tick wins over it.
      if ((input.pressed & kConfirm) != 0) {
        map_vm.set_display_brightness(15);
        phase_frame_count = 0;
        frontend_phase = give_up ? Phase::kContinueGivenUp : Phase::kContinueChosen;
        request_music(kContinueMusic);
        queue_sound_effect(give_up ? kGiveUpSound : kContinueSound);
        if (!give_up) {
          // The waiting phase doesn't redraw the sprites, so the changed frame has to be drawn
          // now.
          set_ram_byte(kiroy_frame_address, 1);
          update_continue_sprites();
        }
      } else if (flow_frame_count >= kContinueTimeOut) {
        map_vm.set_display_brightness(15);
        phase_frame_count = 0;
        // Running out of time gives up even when "go on" is marked, and without the music and
        // sound requests of a confirmed choice.
        frontend_phase = Phase::kContinueGivenUp;
      }
      break;
    }
  }
  // Taken last, so the writes made by routines run during this tick go out with it.
  result.apu_port_writes = map_vm.bridge().take_apu_port_writes();
  return result;
}

void GameSimulation::continue_current_stage() {
  set_all_lives();
  // The stage word is set before the planet map is entered, so the map's set-up finds the stage
  // being continued.
  set_ram_word(stage_address, route_stage);
  enter_planet_map(false, selected_route_stage(route_stage), true);
}

void GameSimulation::draw_continue_ship() {
  map_vm.bridge().set_native_model_draw({.active = true,
                                         .shape = static_cast<uint16_t>(my_demo_address),
                                         .z = continue_distance,
                                         .rotation_x = continue_angle_x,
                                         .rotation_y = continue_angle_y,
                                         .rotation_z = continue_angle_z,
                                         .vanish_x = kVanishX,
                                         .vanish_y = kVanishY});
}

// The old sprites are cleared before the new ones are built, and the block is uploaded last.
// Callers set the option and frame bytes first.
void GameSimulation::update_continue_sprites() {
  run_routine(clearsprites_l_address, 2'000'000, true);
  run_routine(kiro_sprites_l_address, 2'000'000, true);
  upload_sprite_block();
}

}  // namespace zorvane::simulation
