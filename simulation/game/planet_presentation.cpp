// What the planet map shows on each video phase: the turning planets redrawn by the cartridge's
// routines, the player's ship moving towards the next planet and flashing once a planet is
// chosen, and the chosen planet drawn alone.
#include <array>
#include <cstdlib>

#include "assets/rom_image.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

using Phase = GameSimulation::FrontendPhase;

// Signed turns of the six rotation words per step; each word turns by half, the odd half
// carried to the next step.
constexpr std::array<int32_t, 6> kRotationSpeeds = {0x600, -0x300, 0x400, 0x300, -0x500, -0x500};

constexpr uint16_t kNoCurrentPlanet = 0xFFFF;
constexpr uint16_t kSphereFlag = 0x80;
constexpr uint16_t kSphereNumber = 0x7F;

constexpr uint8_t kFlashOn = 0x01;
constexpr uint8_t kFlashStep = 0x40;
constexpr uint8_t kFlashHidden = 0x80;
constexpr uint32_t kShipSprites = 0x10;  // sprite entries 4-7
constexpr uint32_t kShipSpriteBytes = 16;
constexpr uint8_t kShipAttribute = 0x3E;

constexpr uint8_t kSelectionMusic = 0xF1;  // the map music stops
constexpr uint8_t kSelectionSound = 0x10;

uint8_t step_towards(uint8_t value, uint8_t target) {
  return static_cast<uint8_t>(value < target ? value + 1 : value - 1);
}

}  // namespace

void GameSimulation::animate_planet_frame(bool advance) {
  if (flow_state != GameFlowState::kPlanetMapFirstEntry &&
      flow_state != GameFlowState::kPlanetMap) {
    return;
  }
  switch (frontend_phase) {
    case Phase::kPlanetChosen:
    case Phase::kPlanetDrawnAlone:
    case Phase::kPlanetScrolling:
    case Phase::kBriefingText:
    case Phase::kBriefingLeaving:
      return;
    case Phase::kPlanetZooming:
      draw_selected_planet(true, advance);
      return;
    default:
      break;
  }
  // Between stages the planets are drawn without the destination's marker, and the sprite
  // drawing must not move the ship's path point.
  const bool travelling =
      flow_state == GameFlowState::kPlanetMap &&
      (frontend_phase == Phase::kPlanetMapFadingIn || frontend_phase == Phase::kPlanetMapWaiting);
  const uint16_t x1 = ram_word(x1_address);
  const uint16_t y1 = ram_word(y1_address);
  const uint16_t planet = ram_word(currentplanet_address);
  run_near_routine(clearscreen_address, 2'000'000, true);
  run_near_routine(copylight_address, 2'000'000, true);
  if (advance) advance_planet_rotation();
  if (travelling) set_ram_word(currentplanet_address, kNoCurrentPlanet);
  run_near_routine(drawplanetsprites_address, 5'000'000, true);
  if (travelling) set_ram_word(currentplanet_address, planet);
  run_near_routine(dma256screen_address, 2'000'000, true);
  run_near_routine(switchbuffer_fast_address, 2'000'000, true);
  if (travelling) {
    set_ram_word(x1_address, x1);
    set_ram_word(y1_address, y1);
  }
  if (flow_state == GameFlowState::kPlanetMap && frontend_phase == Phase::kPlanetMapWaiting &&
      !ship_arrived) {
    // The routine reports the arrival in the carry.
    ship_arrived = (run_near_routine(moveshipalongpath_address, 5'000'000, true).p & 0x01) != 0;
  }
  if (pending_level_map != 0) write_pending_map_to_newmap();
  upload_sprite_block();
}

void GameSimulation::draw_selected_planet(bool centre, bool advance) {
  const uint16_t sprite = rom->read16(planetsprs_address + 2U * ram_byte(currentplanet_address));
  run_near_routine(clearscreen_address, 2'000'000, true);
  run_near_routine(copylight_address, 2'000'000, true);
  if (advance) advance_planet_rotation();
  run_near_routine(centre ? drawplanetincentre_address : drawselectedplanet_address, 5'000'000,
                   true);
  if ((sprite & kSphereFlag) != 0) {
    // The console draws the sphere planets itself, over a cleared picture.
    run_near_routine(clearscreen_address, 2'000'000, true);
    map_vm.bridge().draw_planet_sphere(sprite & kSphereNumber);
  }
  run_near_routine(dma256screen_address, 2'000'000, true);
  run_near_routine(switchbuffer_fast_address, 2'000'000, true);
}

void GameSimulation::advance_planet_rotation() {
  for (uint32_t i = 0; i < kRotationSpeeds.size(); ++i) {
    const int32_t turn = planet_rotation[i] + kRotationSpeeds[i];
    const int32_t half = turn / 2;
    planet_rotation[i] = turn - 2 * half;
    const uint32_t word = roty1_address + 2 * i;
    set_ram_word(word, static_cast<uint16_t>(ram_word(word) + half));
  }
}

void GameSimulation::update_planet_ship_sprite() {
  uint8_t flash = ram_byte(flashship_address);
  if ((flash & kFlashOn) != 0) {
    flash = static_cast<uint8_t>(flash + kFlashStep);
    set_ram_byte(flashship_address, flash);
    if ((flash & kFlashHidden) != 0) {
      for (uint32_t i = 0; i < kShipSpriteBytes; ++i) {
        set_ram_byte(spriteblk_address + kShipSprites + i, 0);
      }
      return;
    }
  }

  const uint16_t ship = ram_word(shipxy_address);
  const uint16_t target = ram_word(newshipxy_address);
  auto x = static_cast<uint8_t>(ship);
  auto y = static_cast<uint8_t>(ship >> 8);
  const auto tx = static_cast<uint8_t>(target);
  const auto ty = static_cast<uint8_t>(target >> 8);
  if (y < ty) {
    // Climbing, the ship drifts up in x whichever side its target lies on.
    ++y;
    if (x != tx) ++x;
  } else {
    if (x != tx && (y == ty || y - ty == std::abs(x - tx))) x = step_towards(x, tx);
    if (y != ty) --y;
  }
  set_ram_word(shipxy_address, static_cast<uint16_t>(x | (y << 8)));

  const uint8_t angle = ram_byte(shipangle_address);
  const uint8_t tile = angle == 0 ? 9 : angle == 1 ? 5 : 13;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t entry = spriteblk_address + kShipSprites + 4 * i;
    set_ram_byte(entry, static_cast<uint8_t>(x + 8 + 8 * (i % 2)));
    set_ram_byte(entry + 1, static_cast<uint8_t>(y + 8 + 8 * (i / 2)));
    set_ram_byte(entry + 2, static_cast<uint8_t>(tile + i));
    set_ram_byte(entry + 3, kShipAttribute);
  }
}

void GameSimulation::begin_planet_selection_sequence() {
  request_music(kSelectionMusic);
  queue_sound_effect(kSelectionSound);
  set_ram_byte(flashship_address, kFlashOn);
  confirm_before_selection = false;
  set_flow(GameFlowState::kPlanetMap, Phase::kPlanetChosen);
  phase_frame_count = 0;
  briefing_fade_level = 0;
}

}  // namespace zorvane::simulation
