// The lines of the current route on the planet map, drawn by the cartridge's routines: up to
// the stage in "STAGE", the whole route for the route choice (blinking), or, after a stage, up
// to the next planet with the ship placed on the planet just left.
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

constexpr uint16_t kWholeRoute = 10;           // a "STAGE" past every route's last stage
constexpr uint16_t kNoPlanet = 0xFFFF;         // "CURRENTPLANET": no planet marked
constexpr uint32_t kRouteSpritesFirst = 0x20;  // the route's marks: sprite entries 8-27
constexpr uint32_t kRouteSpritesEnd = 0x70;
constexpr uint32_t kSpriteEntryBytes = 4;
constexpr uint8_t kHiddenSpritePlace = 0xF8;

}  // namespace

void GameSimulation::set_planet_route_lines(bool show, bool whole) {
  if (!show) {
    run_routine(undrawplanetlines_l_address, 2'000'000, true);
    route_lines_drawn = false;
    return;
  }
  const uint16_t stage = ram_word(stage_address);
  if (!whole) {
    run_routine(drawplanetlines_l_address, 5'000'000, true);
    set_ram_word(stage_address, stage);
    route_lines_drawn = true;
    return;
  }
  set_ram_word(stage_address, kWholeRoute);
  run_routine(drawplanetlines_l_address, 5'000'000, true);
  set_ram_word(stage_address, stage);
  set_ram_word(currentplanet_address, kNoPlanet);
  // The marks the drawing did not use would keep their old places: move them off the screen.
  const uint32_t block = spriteblk_address & 0xFFFF;
  const uint32_t next = ram_word(ram_symbol("CURRENTSPRITE"));
  if (next >= block + kRouteSpritesFirst && next <= block + kRouteSpritesEnd &&
      (next - block) % kSpriteEntryBytes == 0) {
    for (uint32_t entry = next - block; entry < kRouteSpritesEnd; entry += kSpriteEntryBytes) {
      set_ram_byte(spriteblk_address + entry, kHiddenSpritePlace);
      set_ram_byte(spriteblk_address + entry + 1, kHiddenSpritePlace);
    }
  }
  route_lines_drawn = true;
}

void GameSimulation::redraw_planet_route(bool whole) {
  run_routine(undrawplanetlines_l_address, 2'000'000, true);
  route_lines_drawn = false;
  set_planet_route_lines(true, whole);
  route_blink_counter = 0;
  route_lines_drawn = true;
  run_near_routine(drawroutename_address, 2'000'000, true);
  upload_sprite_block();
}

// Draws the route up to the next stage, notes its planet as the destination and marks the
// planet of the stage just played, which the function returns.
uint8_t GameSimulation::redraw_post_level_route() {
  run_routine(undrawplanetlines_l_address, 2'000'000, true);
  route_lines_drawn = false;
  const uint16_t stage = ram_word(stage_address);
  const uint8_t current = ram_byte(currentplanet_address);
  run_routine(drawplanetlines_l_address, 5'000'000, true);
  destination_planet = ram_byte(currentplanet_address);
  uint8_t left = current;
  if (stage > 0) {
    set_ram_word(stage_address, static_cast<uint16_t>(stage - 1));
    run_routine(drawplanetlines_l_address, 5'000'000, true);
    left = ram_byte(currentplanet_address);
  }
  set_ram_word(currentplanet_address, left);
  set_ram_word(stage_address, stage);
  route_blink_counter = 0;
  route_lines_drawn = true;
  run_near_routine(drawroutename_address, 2'000'000, true);
  upload_sprite_block();
  return left;
}

}  // namespace zorvane::simulation
