// Small records of the simulation's host state: the planet-map routine sets and the screen
// effects the logic tick decodes for the presentation.
#pragma once

#include <cstdint>

namespace zorvane::simulation {

// One campaign's planet-map routines and tables, as ROM addresses. The active set lives in the
// simulation's individual address fields; a campaign switch copies one of these over them.
struct PlanetMapRoutines {
  uint32_t initplanets_l = 0;
  uint32_t setup_planets_l = 0;
  uint32_t setupplanetpal_l = 0;
  uint32_t copylight = 0;
  uint32_t drawplanetsprites = 0;
  uint32_t drawselectedplanet = 0;
  uint32_t drawplanetincentre = 0;
  uint32_t clearscreen = 0;
  uint32_t dma256screen = 0;
  uint32_t switchbuffer_fast = 0;
  uint32_t drawroutename = 0;
  uint32_t drawplanetlines_l = 0;
  uint32_t undrawplanetlines_l = 0;
  uint32_t moveshipalongpath = 0;
  uint32_t startplanetpos = 0;  // tables from here on
  uint32_t planetsprs = 0;
  uint32_t planetpos = 0;

  bool operator==(const PlanetMapRoutines&) const = default;
};

// The circular (iris) screen effect of the tick.
struct CircleEffectState {
  bool active = false;
  int16_t x = 0;  // screen position of the centre
  int16_t y = 0;
  uint16_t radius = 0;
  uint8_t red = 0;  // as the ROM holds them
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t affect_mask = 0;  // the layers the effect applies to

  bool operator==(const CircleEffectState&) const = default;
};

// The colour window the cartridge set up for the tick, decoded from its window records.
struct ColourWindow {
  bool valid = false;
  bool subtract = false;
  bool half = false;
  uint8_t layers = 0;  // 6 bits used
  uint8_t red = 0;     // 5 bits used each
  uint8_t green = 0;
  uint8_t blue = 0;

  bool operator==(const ColourWindow&) const = default;
};

// The HUD meters as the game's RAM shows them after a tick, drawn by the sprite renderer.
// Defaults are the retail game's fixed values.
struct MeterState {
  uint8_t shield = 0;  // player one's shield
  uint8_t boost = 0;
  bool shield_up = false;
  bool meters_visible = false;
  uint8_t boss_hp = 0;
  uint8_t boss_max_hp = 0;
  bool ov_hud = false;  // the enhanced edition's HUD
  bool boost_meter = true;
  bool player_two_active = false;
  bool player_two = false;
  bool player_one_down = false;
  uint8_t player_two_shield = 0;
  bool player_two_shield_up = false;
  uint8_t shield_capacity = 40;         // width of the shield frame
  uint8_t active_shield_capacity = 36;  // limit of the shield fill

  bool operator==(const MeterState&) const = default;
};

}  // namespace zorvane::simulation
