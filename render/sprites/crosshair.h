// The aiming crosshair: four sprites of tile 0x61 mirrored into a 32 x 32 ring. The game moves it
// once per logic tick; the driver finds it, interpolates it between ticks, draws it alone (for the
// stereo reticle depth) or hides it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "render/sprites/oam.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::render {

inline constexpr uint32_t kCrosshairTile = 0x61;  // low seven bits of the tile number

struct CrosshairGroup {
  uint32_t first = 0;    // entries first..first + 3: plain, h-flipped, v-flipped, both
  int64_t anchor_x = 0;  // centre: the first entry's 9-bit x + 8
  int64_t anchor_y = 0;  // the first entry's y + 8
};

// The lowest-numbered group of four consecutive entries that form the crosshair.
std::optional<CrosshairGroup> find_crosshair_oam_group(const Oam& oam);

// Moves the state's crosshair to the previous tick's position plus t (clamped to [0, 1]) of the
// way to its current one, along the shorter wrapped direction. Nothing changes unless both OAMs
// hold a crosshair.
void interpolate_crosshair_oam(std::span<const uint8_t, 544> previous, double t,
                               simulation::TaviPpuState& state);

// An OAM holding only the crosshair's four entries (and their high-table bits), moved dx pixels.
std::optional<Oam> isolated_crosshair_oam(const simulation::TaviPpuState& state, int32_t dx);

// Zeroes the crosshair's entries and their high-table bits.
void suppress_crosshair_oam(simulation::TaviPpuState& state);

}  // namespace zorvane::render
