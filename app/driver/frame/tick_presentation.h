// The values of the previous and the current logic tick that a presented frame blends between:
// the camera, background layer 2's scrolls, the circle effect and the sprite table. Taken once
// after each tick from the simulation.
#pragma once

#include <array>
#include <cstdint>

#include "app/driver/frame/picture_unit_frame.h"
#include "render/presentation/object_snapshots.h"
#include "simulation/game/game_host_records.h"
#include "simulation/game/renderer_readouts.h"
#include "timing/transform_interpolation.h"

namespace zorvane::simulation {
class GameSimulation;
class TrigTables;
}  // namespace zorvane::simulation

namespace zorvane::app {

struct PresentationSymbols;

struct ScrollPair {
  uint16_t x = 0;
  uint16_t y = 0;
};

struct TickPresentation {
  timing::TransformSnapshot camera;
  ScrollPair game_scroll;  // "BG2XSCROLL"/"BG2SCROLL", or the map machine's override
  ScrollPair ppu_scroll;   // the picture unit's layer-2 scroll registers
  ScrollTables scroll_tables;
  uint8_t bg_mode = 0;
  simulation::CircleEffectState circle;
  simulation::WindowWipeState wipe;
  std::array<uint8_t, 544> oam{};
  int16_t view_float = 0;     // "VIEWFLOATY"
  uint16_t cockpit_roll = 0;  // "HUDROT": bit 15 while the ship is flown from the cockpit
  render::ObjectSnapshotTable objects;
};

TickPresentation capture_tick_presentation(const simulation::GameSimulation& game,
                                           const PresentationSymbols& symbols,
                                           const simulation::TrigTables& trig);

// Previous and current tick; a new tick moves the current values to the previous ones.
class TickPresentationPair {
 public:
  // Takes the tick's values when `tick` differs from the last one seen (and at the first call,
  // which fills both sides).
  void update(uint64_t tick, const simulation::GameSimulation& game,
              const PresentationSymbols& symbols, const simulation::TrigTables& trig);

  // Both sides at `taken`, as after a load.
  static TickPresentationPair restarted(uint64_t tick, TickPresentation taken);

  const TickPresentation& previous() const { return previous_; }
  const TickPresentation& current() const { return current_; }

 private:
  TickPresentation previous_;
  TickPresentation current_;
  uint64_t tick_ = 0;
  bool started_ = false;
};

}  // namespace zorvane::app
