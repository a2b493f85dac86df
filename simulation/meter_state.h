// The HUD meters as the game's RAM shows them after a tick: a plain record the sprite renderer
// draws the shield, boost and boss meters from. Defaults are the retail game's fixed values.
#pragma once

#include <cstdint>

namespace zorvane::simulation {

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
