// Moving the picture unit's per-tick values to the presentation instant between two logic ticks:
// scroll registers, the circle (iris) effect and its growth on wide canvases. Pure functions of
// the two ticks' values and the fraction; the fraction is clamped to [0, 1] at each use.
#pragma once

#include <cstdint>

#include "simulation/game/game_host_records.h"

namespace zorvane::app {

// previous + d x alpha, rounded, with d the signed difference wrapped into [-32768, 32767]: a
// scroll that wraps from 65535 to 1 moves forward by 2, not back by 65534.
int16_t interpolate_signed_scroll(uint16_t previous, uint16_t current, double alpha);

// A per-line scroll entry on 13 bits: (previous + round(d x alpha)) & 0x1FFF, d sign-extended
// from 13 bits.
uint16_t interpolate_line_scroll(uint16_t previous, uint16_t current, double alpha);

// The circle effect at the presentation instant, its centre moved right by `game_left`.
simulation::CircleEffectState interpolate_circle(const simulation::CircleEffectState& previous,
                                                 const simulation::CircleEffectState& current,
                                                 double alpha, int32_t game_left);

struct WideCircleInputs {
  uint32_t canvas_width = 256;
  uint32_t canvas_height = 224;
  uint32_t whitefill_circle = 0;  // "WHITEFILLSCREEN_CIRCLE", 0 when missing
  uint32_t laststage_circle = 0;  // "LASTSTAGE_CIRCLE", 0 when missing
  uint16_t circle_animation = 0;  // the word at "CIRCLEANIM"
};

// The screen-filling circles were sized for 256 x 224: on a larger canvas their radius grows so
// they still reach the farthest corner. Other circle animations keep their radius.
simulation::CircleEffectState widen_circle(simulation::CircleEffectState circle,
                                           const WideCircleInputs& in);

}  // namespace zorvane::app
