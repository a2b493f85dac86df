// Gathers what the frame's overlays read from the running game, its presentation bindings and
// the frame's prepared values, so the drawing itself never touches the game.
#pragma once

#include <cstdint>

#include "app/driver/frame/frame_overlays.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct FrameValues;
struct PresentationSymbols;

struct OverlayTicks {
  uint16_t previous_cockpit_roll = 0;  // "HUDROT" of the previous and the current tick
  uint16_t current_cockpit_roll = 0;
  bool hud_editor_open = false;
};

ResultsTexts results_texts(const PresentationSymbols& symbols);

OverlayFrame gather_overlay_frame(const simulation::GameSimulation& game, const FrameValues& values,
                                  const PresentationSymbols& symbols, const OverlayTicks& ticks);

}  // namespace zorvane::app
