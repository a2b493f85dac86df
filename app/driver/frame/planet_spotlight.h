// The planet map's zoom onto the chosen planet as the window's spotlight: everything outside the
// planet's 30 x 30 box darkens by the briefing's fade level, and, once the planet's own picture is
// known, only the planet's pixels inside the box stay lit. The picture is layer 1 at the box,
// drawn into a small frame of its own and turned into one bit per pixel.
#pragma once

#include <array>
#include <cstdint>

#include "app/window/console_colour_effects.h"
#include "simulation/console/tavi_ppu_state.h"
#include "simulation/game/renderer_readouts.h"

namespace zorvane::render {
class RecordingBackgroundRenderer;
}

namespace zorvane::app {

inline constexpr uint32_t kPlanetMarkerSize = 30;

// Layer 1 at the planet box (game-area coordinates) as 30 mask rows: bit k of row r is set when
// pixel (k, r) of the box is not transparent.
std::array<uint32_t, 32> planet_marker_mask(const simulation::TaviPpuState& ppu,
                                            const std::array<int16_t, 4>& planet_box,
                                            render::RecordingBackgroundRenderer& backgrounds);

// The planet record shifted onto a canvas whose game area starts at `game_left`.
Spotlight planet_spotlight(const simulation::PlanetPresentationState& planet, int32_t game_left);

}  // namespace zorvane::app
