// The planet map between the controls screen and the first stage (flow state 7, with the route
// choice) and between two stages (flow state 8, where the ship travels to the next planet). The
// cartridge's routines set the map up and draw it; the entry runs them in the cartridge's own
// order and the tick keeps the map's flow: the route choice, the OV edition's campaign switch,
// the wait for the ship, and the hand-over to the stage once the briefing has left.
#include <array>
#include <vector>

#include "assets/rom_image.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "simulation/game/rom_call_registers.h"

namespace zorvane::simulation {
namespace {

using Phase = GameSimulation::FrontendPhase;

// The console's whole sprite memory: 128 entries of 4 bytes make 512, and the table of high bits
// adds 32.
constexpr uint64_t kSpriteBlockBytes = 544;
constexpr uint32_t kFirstFreeSprite = 0x20;  // entries 0-7 are the route marks and the ship
constexpr uint16_t kLightDistance = 150;
constexpr uint16_t kMapSpritePalette = 6;
constexpr size_t kMapCharacterBytes = 960;
constexpr std::array<uint16_t, 2> kMapCharacterPlaces = {0x4040, 0xA040};

constexpr uint16_t kMapMsuTrack = 5;
constexpr uint16_t kSpecialPlanetMsuTrack = 6;
constexpr uint8_t kSpecialPlanetMusic = 0x0F;
constexpr std::array<uint8_t, 2> kSpecialPlanets = {10, 14};

constexpr uint32_t kTickSoundServices = 3;
constexpr uint8_t kRouteChangeSound = 0x11;
constexpr uint8_t kBriefingLeaveSound = 0x13;
constexpr uint16_t kBriefingLeaveCountdown = 60;
constexpr uint32_t kBriefingLeavePhases = 34;
// Compared with "greater than", so an untouched briefing leaves once its count reaches 90.
constexpr uint16_t kBriefingReadTicks = 89;
constexpr uint8_t kBriefingSkipLetters = 10;

// The route choice and the briefing take these three buttons on both cartridges; X and Y confirm
// only in the retail wait for the ship.
constexpr uint16_t kConfirm = input::kButtonB | input::kButtonStart | input::kButtonA;
constexpr uint16_t kRetailConfirm = kConfirm | input::kButtonY | input::kButtonX;
constexpr uint16_t kPreviousRoute = input::kButtonSelect | input::kButtonUp | input::kButtonLeft;
constexpr uint16_t kNextRoute = input::kButtonDown | input::kButtonRight;

}  // namespace

// The registers go in by reference and come back as the routine left them, so a caller can read an
// answer from the flags, as animate_planet_frame reads the ship's arrival from the carry.
Wdc65816Registers GameSimulation::run_near_routine(uint32_t routine, uint64_t limit,
                                                   bool transfers) {
  Wdc65816Registers registers = rom_call_registers();
  map_vm.call_native_near_routine(routine, registers, limit, transfers);
  return registers;
}

void GameSimulation::upload_sprite_block() {
  map_vm.bridge().upload_oam(spriteblk_address, kSpriteBlockBytes);
}

// Stores a 24-bit address low byte first: 0x058123 becomes 0x23, 0x81, 0x05. The top byte of
// pending_level_map is dropped.
void GameSimulation::write_pending_map_to_newmap() {
  for (uint32_t i = 0; i < 3; ++i) {
    set_ram_byte(newmap_address + i, static_cast<uint8_t>(pending_level_map >> (8 * i)));
  }
}

// Builds the whole map while the screen is dark. With first set, the player will choose a route;
// otherwise the ship travels from the planet just left. A pending_map of 0 means no stage is known
// yet, and confirm makes the arrived ship wait for a button.
void GameSimulation::enter_planet_map(bool first, uint32_t pending_map, bool confirm) {
  reset_scene_transition_state();
  // The flag keeps a later entry from swapping the numbering a second time while the route is
  // still active.
  if (!route_active) {
    swap_route_numbering();
    route_active = true;
  }
  pending_level_map = pending_map;
  ship_arrived = false;
  confirm_before_selection = confirm;
  route_blink_counter = 0;
  route_lines_drawn = false;

  set_ram_word(m_meters_address, 0);
  set_ram_word(lightx_address, 0);
  set_ram_word(lighty_address, 0);
  set_ram_word(lightz_address, kLightDistance);
  set_ram_word(m_lxpos_address, 0);
  set_ram_word(m_lypos_address, 0);
  set_ram_word(m_lzpos_address, kLightDistance);
  set_ram_word(mspr_pal_address, kMapSpritePalette);
  for (uint32_t i = 0; i < kSpriteBlockBytes; ++i) set_ram_byte(spriteblk_address + i, 0);
  // Sprites are added from entry 8 on (8 entries of 4 bytes are 0x20), which leaves the ship's
  // entries 4-7 to update_planet_ship_sprite.
  set_ram_word(ram_symbol("CURRENTSPRITE"),
               static_cast<uint16_t>(spriteblk_address + kFirstFreeSprite));
  set_ram_byte(flashship_address, 0);
  // update_planet_ship_sprite turns this into the ship's first tile: 1 gives tile 5, 2 gives tile
  // 13.
  set_ram_word(shipangle_address, planet_map2_active ? 2 : 1);

  run_routine(setup_planets_l_address, 50'000'000, true);
  Wdc65816& console = map_vm.bridge();
  console.set_bg2_vertical_offsets_enabled(false);
  console.capture_bg2_horizontal_offsets(0, false);
  run_routine(setupplanetpal_l_address, 2'000'000, true);
  std::vector<uint8_t> characters(kMapCharacterBytes);
  for (uint32_t i = 0; i < characters.size(); ++i) {
    characters[i] = rom->read8(mycrapchars_address + i);
  }
  for (const uint16_t place : kMapCharacterPlaces) console.write_vram(place, characters);

  map_vm.set_display_brightness(0);
  flow_frame_count = 0;
  phase_frame_count = 0;
  // Must come before the animate_planet_frame calls below, which return without drawing in any
  // other flow state. The fading-in phase also keeps them from moving the ship.
  set_flow(first ? GameFlowState::kPlanetMapFirstEntry : GameFlowState::kPlanetMap,
           Phase::kPlanetMapFadingIn);

  uint32_t start = 0;  // the planet the ship leaves from
  if (first) {
    redraw_planet_route(true);
    destination_planet = 0;
  } else {
    start = redraw_post_level_route();
  }

  run_routine(do_bgm_map_address, 20'000'000, true);
  uint16_t track = kMapMsuTrack;
  // On a first entry the destination has just been set to 0, so the special music belongs to
  // journeys between stages.
  if (!first &&
      (destination_planet == kSpecialPlanets[0] || destination_planet == kSpecialPlanets[1])) {
    request_music(kSpecialPlanetMusic);
    track = kSpecialPlanetMsuTrack;
  }
  defer_msu_music(track, true, 1);
  if (pending_level_map != 0) write_pending_map_to_newmap();

  const uint8_t current = ram_byte(currentplanet_address);
  // An unusable start falls back to the current planet and then to planet 0, so the read below
  // stays inside the position table.
  if (!first && start >= planet_count) start = current < planet_count ? current : 0;
  // Positions are two bytes each, x in the low byte and y in the high one: planet 3 is read at
  // offset 6, and 0x5030 means x 0x30, y 0x50. Position and target get the same value, so the ship
  // stands still until a new target is set.
  const uint16_t ship = rom->read16(startplanetpos_address + 2 * start);
  set_ram_word(shipxy_address, ship);
  set_ram_word(newshipxy_address, ship);
  if (first) {
    set_ram_word(x1_address, 0);
  } else if (ram_word(stage_address) == 0) {
    // The first stage of a route starts at its planet: there is no journey to wait for.
    set_ram_word(x1_address, 0);
    ship_arrived = true;
  }

  tracked_handles.clear();
  present_phase_counter = 0;
  planet_rotation = {};
  ++scene_serial;
  // Each call draws the planets and then runs switchbuffer_fast, so the picture is drawn once on
  // either side of a switch. Passing false leaves the rotation words alone.
  animate_planet_frame(false);
  animate_planet_frame(false);
  // The calls above uploaded the sprite block before the ship's entries were written, so it has to
  // be uploaded once more.
  update_planet_ship_sprite();
  upload_sprite_block();
}

GameTickResult GameSimulation::tick_planet_map(const input::TickInput& input) {
  GameTickResult result;
  write_input(input);
  // The map does not follow the paced phases: three sound services, as the console's frames.
  service_video_phase_interrupts(kTickSoundServices, result.sound_commands, false);
  ++flow_frame_count;
  // When the cheat returns true it has used up this tick's input, even if it has just ended by
  // choosing a stage, and the map's own flow must not act on the same buttons.
  if (!tick_planet_cheat(input)) {
    if (flow_state == GameFlowState::kPlanetMapFirstEntry &&
        frontend_phase == Phase::kPlanetMapWaiting) {
      choose_planet_route(input);
    } else {
      wait_for_planet_stage(input);
    }
  }
  // Taken last, so that port writes made by this tick's routines go out with this tick.
  result.apu_port_writes = map_vm.bridge().take_apu_port_writes();
  return result;
}

void GameSimulation::choose_planet_route(const input::TickInput& input) {
  if (ov_rom) {
    // Only the button of the campaign not shown counts: L in the first, R in the second. A switch
    // ends the tick's choice, so a direction or confirm pressed with it is ignored.
    const uint16_t other_campaign = planet_map2_active ? input::kButtonR : input::kButtonL;
    if ((input.pressed & other_campaign) != 0) {
      switch_planet_campaign(!planet_map2_active);
      return;
    }
  }
  // The choice covers routes 0-2 on retail, 0-3 in the OV edition's first campaign and 4-6 in its
  // second. Going back from route 4 gives position 0, step -1, wrapped to 2, hence route 6. Route
  // 10, which the cheat can leave behind, is position 6; a step on gives 7, wrapped to 1, hence
  // route 5.
  const int base = planet_map2_active ? 4 : 0;
  const int count = ov_rom && !planet_map2_active ? 4 : 3;
  const int position = ram_byte(whichroute_address) - base;
  int step = 0;
  // If buttons of both directions are pressed in one tick, the previous route wins.
  if ((input.pressed & kPreviousRoute) != 0) {
    step = -1;
  } else if ((input.pressed & kNextRoute) != 0) {
    step = 1;
  }
  if (step != 0) {
    // Wraps within the campaign's routes; a route outside them is brought back in.
    const auto route = static_cast<uint8_t>(((position + step) % count + count) % count + base);
    set_ram_byte(whichroute_address, route);
    if (actualroute_address != 0) set_ram_byte(actualroute_address, route);
    redraw_planet_route(true);
    queue_sound_effect(kRouteChangeSound);
  }
  // Runs after the step, so a direction and a confirm in the same tick start the newly chosen
  // route. The stage has to be resolved before write_pending_map_to_newmap copies its address.
  if ((input.pressed & kConfirm) != 0) {
    set_ram_word(stage_address, 0);
    pending_level_map = selected_route_stage(0);
    redraw_planet_route(false);
    write_pending_map_to_newmap();
    // Also moves the flow state on to kPlanetMap, so later ticks go to wait_for_planet_stage
    // instead of back to the choice.
    begin_planet_selection_sequence();
  }
}

// Acts in three phases only; during the fades and the planet's zoom and scroll it leaves
// everything as it is.
void GameSimulation::wait_for_planet_stage(const input::TickInput& input) {
  switch (frontend_phase) {
    case Phase::kBriefingLeaving:
      // All three must hold: the 34 phases have passed, the countdown has run out and the screen
      // is black, so the stage never replaces a visible briefing.
      if (phase_frame_count >= kBriefingLeavePhases && briefing_exit_countdown == 0 &&
          map_vm.brightness() == 0) {
        launch_pending_stage();
      }
      break;
    case Phase::kBriefingText:
      // A confirm pressed before ten letters of the first text are shown is not remembered; it has
      // to be pressed again.
      if (briefing_done_ticks > kBriefingReadTicks ||
          (briefing_shown_1 >= kBriefingSkipLetters && (input.pressed & kConfirm) != 0)) {
        queue_sound_effect(kBriefingLeaveSound);
        briefing_exit_countdown = kBriefingLeaveCountdown;
        frontend_phase = Phase::kBriefingLeaving;
        // The count restarts here because kBriefingLeavePhases is measured from the start of the
        // leaving phase.
        phase_frame_count = 0;
      }
      break;
    case Phase::kPlanetMapWaiting: {
      // A press while the ship is still travelling is dropped, so it cannot cut the journey short.
      if (flow_state != GameFlowState::kPlanetMap || !ship_arrived) break;
      const uint16_t confirm = ov_rom ? kConfirm : kRetailConfirm;
      // Without confirm_before_selection the sequence starts by itself on the first tick that
      // finds the ship arrived.
      if (!confirm_before_selection || (input.pressed & confirm) != 0) {
        begin_planet_selection_sequence();
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace zorvane::simulation
