/*
 * Copies the values that presentation blends out of the live game into plain snapshots, and keeps
 * the snapshots of two ticks side by side. Game variables are read through symbol addresses, the
 * registers and sprite table come from the picture unit's state, and the objects from the pool. A
 * pair starts full through `restarted` or `resumed`; after that each tick needs `rotate` before it
 * and `take` after it.
 */
#include "app/driver/frame/tick_presentation.h"

#include <utility>

#include "app/driver/frame/presentation_symbols.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

ScrollRegisterCapture capture_scroll_registers(const simulation::GameSimulation& game,
                                               const PresentationSymbols& symbols) {
  ScrollRegisterCapture c;
  const simulation::TaviPpuState& ppu = game.map_vm.bridge().ppu_state();
  const auto word = [&](uint32_t address) {
    return address ? game.map_vm.read_native_word(address) : uint16_t{0};
  };
  // An override replaces both scroll words at once; the game's variables are read only when there
  // is none.
  if (const auto scroll = game.map_vm.peek_background_scroll_override()) {
    c.game_scroll = {static_cast<uint16_t>(scroll->first), static_cast<uint16_t>(scroll->second)};
  } else {
    c.game_scroll = {word(symbols.bg2xscroll), word(symbols.bg2scroll)};
  }
  c.ppu_scroll = {static_cast<uint16_t>(ppu.bg2_hofs), static_cast<uint16_t>(ppu.bg2_vofs)};
  c.scroll_tables = capture_scroll_tables(ppu);
  c.bg_mode = ppu.bg_mode;
  return c;
}

TickPresentation capture_tick_presentation(const simulation::GameSimulation& game,
                                           const PresentationSymbols& symbols,
                                           const simulation::TrigTables& trig) {
  TickPresentation t;
  const simulation::TaviPpuState& ppu = game.map_vm.bridge().ppu_state();
  const auto word = [&](uint32_t address) {
    return address ? game.map_vm.read_native_word(address) : uint16_t{0};
  };
  // Positions are signed words, so 0xFFF0 becomes -16 and not 65520. The angles below stay
  // unsigned.
  const auto position = [&](uint32_t address) {
    return static_cast<int32_t>(static_cast<int16_t>(word(address)));
  };
  t.camera.position = {position(symbols.viewposx), position(symbols.viewposy),
                       position(symbols.viewposz)};
  t.camera.angles = {word(symbols.viewrotxw), word(symbols.viewrotyw), word(symbols.viewrotzw)};
  // Assigns only the base part of `t`, so the camera filled in above is kept.
  static_cast<ScrollRegisterCapture&>(t) = capture_scroll_registers(game, symbols);
  t.circle = game.circle_effect;
  t.wipe = game.window_wipe_state();
  t.oam = ppu.oam;
  t.view_float = static_cast<int16_t>(word(symbols.viewfloaty));
  t.cockpit_roll = word(symbols.hudrot);
  t.objects = render::capture_object_snapshots(game.pool, trig);
  return t;
}

TickPresentationPair TickPresentationPair::restarted(TickPresentation taken) {
  TickPresentationPair pair;
  // The copy has to come before the move, or the previous side would receive an emptied snapshot.
  // With both sides equal, a blend at any alpha shows the same tick.
  pair.previous_ = taken;
  pair.current_ = std::move(taken);
  pair.started_ = true;
  return pair;
}

TickPresentationPair TickPresentationPair::resumed(TickPresentation previous,
                                                   TickPresentation current) {
  TickPresentationPair pair;
  pair.previous_ = std::move(previous);
  pair.current_ = std::move(current);
  pair.started_ = true;
  return pair;
}

void TickPresentationPair::rotate() {
  // `take` fills the current side again once the tick has run.
  previous_ = std::move(current_);
}

}  // namespace zorvane::app
