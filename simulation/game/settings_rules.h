// The rules for the user's options where they enter the simulation from outside: the
// options-menu rows the MODERN GPU renderer cannot show, the retired effect ids, what a restored
// save state may carry, and the options it takes from the running simulation instead.
#pragma once

#include <cstdint>

namespace zorvane::simulation {

class GameSimulation;

// True for the rows from ENHANCED LIGHTING (10) to DLSS 4.5 (78) of the shared row space whose
// option the MODERN renderer does not support (the menu shows "GPU ONLY" there); false for the
// rows it supports, the ids that name no row and every other id.
bool modern_unsupported_row(uint32_t row);

// Stored model and world effect ids of retired styles become their successors (15 becomes 21,
// 26 becomes 0); every other id is left alone.
void settle_retired_effect_ids(GameSimulation& game);

// A restored host block: flow state, phase and menu page within their enumerations, a
// presentation rate the options offer, a finite
// pacing drift within [-2, 2], a 24-bit pending map, and every setting of the block within the
// values it may hold (enum ranges, levels, volumes and intensities, effect ids of their sets,
// environment bounds). std::runtime_error "Invalid game host state" otherwise.
void check_restored_host_state(const GameSimulation& game);

// The trailing settings of a restored state, checked in stream order, each failure a
// std::runtime_error with the field's own message ("Invalid AA type", "Invalid ray tracing
// quality", "Invalid special effects", ...). Accepted enhancement and camera values are masked
// to the bits in use.
void check_restored_trailing_settings(GameSimulation& game);

// The options a save never carries (the stereo rig, the upscalers, the renderer variant, the
// scenery switches) and the driver's draw-cost table: taken from the simulation running at load
// time.
void keep_running_settings(const GameSimulation& running, GameSimulation& restored);

}  // namespace zorvane::simulation
