// The planet-select cheat: with the setting on, X and Y together on the planet map take over
// the map until a stage is chosen. Up, Down and Select step through the routes, Left and Right
// through the route's stages, Start or A starts the chosen stage; the OV edition's L and R
// switch campaign as in the route choice.
#include <algorithm>
#include <span>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::simulation {
namespace {

using Phase = GameSimulation::FrontendPhase;

constexpr uint8_t kRetailEngageSound = 0x11;
constexpr uint8_t kOvEngageSound = 0xA0;
constexpr uint8_t kRedrawSound = 0x11;

constexpr uint8_t kRetailRoutes[] = {0, 1, 2, 3, 4};
constexpr uint8_t kOvFirstCampaignRoutes[] = {0, 1, 2, 3, 7, 8, 9};
constexpr uint8_t kOvSecondCampaignRoutes[] = {4, 5, 6, 10, 11};

constexpr uint16_t kEngage = input::kButtonX | input::kButtonY;
constexpr uint16_t kChoose = input::kButtonStart | input::kButtonA;
constexpr uint16_t kRouteBack = input::kButtonSelect | input::kButtonUp;
constexpr uint16_t kRouteStep = kRouteBack | input::kButtonDown;
constexpr uint16_t kStageStep = input::kButtonLeft | input::kButtonRight;

// The last stage the cheat offers on each route (planet-map numbering).
uint16_t last_cheat_stage(uint8_t route, bool ov) {
  if (route <= 1) return 5;
  if (route == 2) return 6;
  if (!ov) return 0;
  if (route == 3 || route == 4 || route == 6) return 4;
  return route == 5 ? 5 : 0;
}

}  // namespace

bool GameSimulation::tick_planet_cheat(const input::TickInput& input) {
  const bool planet_map =
      flow_state == GameFlowState::kPlanetMapFirstEntry || flow_state == GameFlowState::kPlanetMap;
  if (!planet_select_cheat || !planet_map || frontend_phase != Phase::kPlanetMapWaiting) {
    return false;
  }
  if (!planet_cheat_active) {
    const uint16_t down = input.held | input.pressed;
    if ((down & kEngage) != kEngage || (input.pressed & kEngage) == 0) return false;
    planet_cheat_active = true;
    set_ram_word(stage_address, 0);
    queue_sound_effect(ov_rom ? kOvEngageSound : kRetailEngageSound);
    redraw_cheat_route();
    return true;
  }

  const uint16_t other_campaign = planet_map2_active ? input::kButtonR : input::kButtonL;
  if (ov_rom && (input.pressed & other_campaign) != 0) {
    switch_planet_campaign(!planet_map2_active);
    planet_cheat_active = false;
  } else if ((input.pressed & kChoose) != 0) {
    const uint16_t stage = ram_word(stage_address);
    pending_level_map = selected_route_stage(stage);
    redraw_planet_route(false);
    // The drawing walked the route again: resolve once more so the stage's variables are the
    // chosen stage's.
    pending_level_map = selected_route_stage(stage);
    planet_cheat_active = false;
    begin_planet_selection_sequence();
  } else if ((input.pressed & kRouteStep) != 0) {
    std::span<const uint8_t> routes = kRetailRoutes;
    if (ov_rom && planet_map2_active) {
      routes = kOvSecondCampaignRoutes;
    } else if (ov_rom) {
      routes = kOvFirstCampaignRoutes;
    }
    const auto found = std::find(routes.begin(), routes.end(), ram_byte(whichroute_address));
    const auto position = found == routes.end() ? 0 : found - routes.begin();
    const auto size = static_cast<std::ptrdiff_t>(routes.size());
    const std::ptrdiff_t step = (input.pressed & kRouteBack) != 0 ? size - 1 : 1;
    const uint8_t route = routes[static_cast<size_t>((position + step) % size)];
    set_ram_byte(whichroute_address, route);
    if (actualroute_address != 0) set_ram_byte(actualroute_address, route);
    set_ram_word(stage_address, 0);
    redraw_cheat_route();
  } else if ((input.pressed & kStageStep) != 0) {
    const uint16_t last = last_cheat_stage(ram_byte(whichroute_address), ov_rom);
    const uint16_t stage = ram_word(stage_address);
    const bool right = (input.pressed & input::kButtonRight) != 0;
    const uint16_t next = right ? std::min<uint16_t>(static_cast<uint16_t>(stage + 1), last)
                                : static_cast<uint16_t>(stage == 0 ? 0 : stage - 1);
    set_ram_word(stage_address, next);
    redraw_cheat_route();
  }
  // Engaged, the cheat owns the tick whether a button counted or not.
  return true;
}

void GameSimulation::redraw_cheat_route() {
  redraw_planet_route(false);
  run_near_routine(rom_symbol(planet_map2_active ? "SETSHIPPOS2" : "SETSHIPPOS"), 5'000'000, true);
  upload_sprite_block();
  queue_sound_effect(kRedrawSound);
}

}  // namespace zorvane::simulation
