// A synthetic tunnel on layer 2: a 64 x 64-tile map (512 x 512 pixels) whose halves mirror each
// other about column 255.5. Each wall is three bands of solid tiles whose edges widen with the
// distance from the horizon (a colour change at 0.5 and 1.0 times that distance), the upper map
// part (scroll 24) in palette 0 and the lower (scroll 280) in palette 2. Screen rows 0..9 use
// scroll 0, rows 10..111 scroll 24 and rows 112..223 scroll 280.
#pragma once

#include <cstdint>

#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::testing {

class TunnelKit {
 public:
  static constexpr uint16_t kMapBase = 0x0000;
  static constexpr uint16_t kCharBase = 0x1000;
  static constexpr uint32_t kHalfTile = 16;  // tiles 16 + v: rows 0..3 value 15, rows 4..7 v

  TunnelKit();

  // Makes exactly `count` of the 1,680 mirror samples differ, in right-half map cells the fit
  // never reads (tile columns 33..46), so the left half stays a clean tunnel.
  void break_mirror(uint32_t count);

  // The wall value (1..3) of tile (tx, ty) as built.
  static uint32_t wall_value(uint32_t tx, uint32_t ty);

  simulation::TaviPpuState state;
};

// The tunnel with its outer walls (value 3) high-priority tiles.
simulation::TaviPpuState high_walls_tunnel();
// The tunnel with a per-line horizontal scroll that sways, and wall colour 3 black.
simulation::TaviPpuState swaying_tunnel();

}  // namespace zorvane::testing
