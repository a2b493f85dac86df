// Moving the picture unit's per-tick values to the presentation instant between two logic ticks:
// scroll registers, the circle (iris) effect and its growth on wide canvases. Pure functions of
// the two ticks' values and the fraction; the fraction is clamped to [0, 1] at each use.
#pragma once

#include <array>
#include <cstdint>

#include "simulation/console/tavi_ppu_state.h"
#include "simulation/game/game_host_records.h"

namespace zorvane::app {

// previous + d x alpha, rounded, with d the signed difference wrapped into [-32768, 32767]: a
// scroll that wraps from 65535 to 1 moves forward by 2, not back by 65534.
int16_t interpolate_signed_scroll(uint16_t previous, uint16_t current, double alpha);

// A per-line scroll entry on 13 bits: (previous + round(d x alpha)) & 0x1FFF, d sign-extended
// from 13 bits.
uint16_t interpolate_line_scroll(uint16_t previous, uint16_t current, double alpha);

// The scroll values of one logic tick besides layer 2's pair: layer 1's and layer 3's scroll
// registers, layer 2's per-line horizontal table and the 32 offset-per-tile words in video memory.
struct ScrollTables {
  static constexpr uint32_t kColumnAddress = 0x5F40;  // byte address of the offset-per-tile words
  std::array<uint16_t, 4> registers{};                // BG1 h, BG1 v, BG3 h, BG3 v
  std::array<uint16_t, simulation::TaviPpuState::kLines> lines{};
  std::array<uint16_t, 32> columns{};
};

ScrollTables capture_scroll_tables(const simulation::TaviPpuState& ppu);

struct ScrollTableFrame {
  double alpha = 1.0;
  bool end_sequence_scene = false;  // the registers stay as the snapshot has them
  bool enhanced_menu = false;       // flow state 2
};

// Moves `ppu`'s (the frame's copy of the current snapshot) further scroll values to the
// presentation instant: the four registers unless in the end sequence, the per-line table always,
// and the offset-per-tile words that scroll in both ticks. In the enhanced menu's mode 2 with the
// column offsets on, those words then step one line further.
void interpolate_scroll_tables(const ScrollTables& previous, const ScrollTables& current,
                               const ScrollTableFrame& frame, simulation::TaviPpuState& ppu);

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
