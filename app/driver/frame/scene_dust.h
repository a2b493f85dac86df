// The space dust or ground grid of the scene layer: which of them a frame draws, and where the
// dust is centred.
#pragma once

#include <cstdint>

#include "simulation/game/game_flow.h"

namespace zorvane::app {

enum class DotsDrawing { kNothing, kDust, kGridLines, kGridLattice };

// By the map machine's dots mode: negative draws dust, positive a grid (connected lines when
// the cartridge asks for them), zero nothing; the planet map and the continue screen never draw.
DotsDrawing choose_dots_drawing(simulation::GameFlowState flow, int8_t dots_mode, bool grid_lines);

struct DustOffsetInputs {
  simulation::GameFlowState flow = simulation::GameFlowState::kLevel;
  int16_t vanish_x = 0;  // "M_VANISHX"
  int16_t vanish_y = 0;  // "M_VANISHY"
  int32_t message_left = 16;
  uint32_t viewport_height = 224;
  uint32_t scene_width = 256;  // logical
  uint32_t scene_height = 224;
};

struct DustOffset {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const DustOffset&) const = default;
};

// The controls screens centre the dust on their 3D preview's vanishing point.
DustOffset dust_offset(const DustOffsetInputs& in);

}  // namespace zorvane::app
