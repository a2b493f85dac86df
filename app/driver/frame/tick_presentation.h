// The values of the previous and the current logic tick that a presented frame blends between:
// the camera, background layer 2's scrolls, the circle effect and the sprite table. The logic
// step takes them after every tick, so a frame that follows several ticks blends between the
// last two of them.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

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

// The background and scroll registers of one tick: the game's layer-2 scroll words, the picture
// unit's layer-2 scroll registers, its per-line and offset-per-tile tables and its background
// mode.
struct ScrollRegisterCapture {
  ScrollPair game_scroll;  // "BG2XSCROLL"/"BG2SCROLL", or the map machine's override
  ScrollPair ppu_scroll;   // the picture unit's layer-2 scroll registers
  ScrollTables scroll_tables;
  uint8_t bg_mode = 0;
};

ScrollRegisterCapture capture_scroll_registers(const simulation::GameSimulation& game,
                                               const PresentationSymbols& symbols);

struct TickPresentation : ScrollRegisterCapture {
  timing::TransformSnapshot camera;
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
  // Both sides at `taken`: the run's start, or a load.
  static TickPresentationPair restarted(TickPresentation taken);
  // The two ticks a save-state slot kept.
  static TickPresentationPair resumed(TickPresentation previous, TickPresentation current);

  // Before a logic tick: the current values become the previous ones.
  void rotate();
  // After the tick: its values become the current ones.
  void take(TickPresentation taken) { current_ = std::move(taken); }

  bool started() const { return started_; }
  const TickPresentation& previous() const { return previous_; }
  const TickPresentation& current() const { return current_; }

 private:
  TickPresentation previous_;
  TickPresentation current_;
  bool started_ = false;
};

}  // namespace zorvane::app
