#include "app/driver/frame/tick_presentation.h"

#include <utility>

#include "app/driver/frame/presentation_symbols.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

TickPresentation capture_tick_presentation(const simulation::GameSimulation& game,
                                           const PresentationSymbols& symbols,
                                           const simulation::TrigTables& trig) {
  TickPresentation t;
  const simulation::TaviPpuState& ppu = game.map_vm.bridge().ppu_state();
  const auto word = [&](uint32_t address) {
    return address ? game.map_vm.read_native_word(address) : uint16_t{0};
  };
  const auto position = [&](uint32_t address) {
    return static_cast<int32_t>(static_cast<int16_t>(word(address)));
  };
  t.camera.position = {position(symbols.viewposx), position(symbols.viewposy),
                       position(symbols.viewposz)};
  t.camera.angles = {word(symbols.viewrotxw), word(symbols.viewrotyw), word(symbols.viewrotzw)};
  if (const auto scroll = game.map_vm.peek_background_scroll_override()) {
    t.game_scroll = {static_cast<uint16_t>(scroll->first), static_cast<uint16_t>(scroll->second)};
  } else {
    t.game_scroll = {word(symbols.bg2xscroll), word(symbols.bg2scroll)};
  }
  t.ppu_scroll = {static_cast<uint16_t>(ppu.bg2_hofs), static_cast<uint16_t>(ppu.bg2_vofs)};
  t.scroll_tables = capture_scroll_tables(ppu);
  t.bg_mode = ppu.bg_mode;
  t.circle = game.circle_effect;
  t.wipe = game.window_wipe_state();
  t.oam = ppu.oam;
  t.view_float = static_cast<int16_t>(word(symbols.viewfloaty));
  t.cockpit_roll = word(symbols.hudrot);
  t.objects = render::capture_object_snapshots(game.pool, trig);
  return t;
}

TickPresentationPair TickPresentationPair::restarted(uint64_t tick, TickPresentation taken) {
  TickPresentationPair pair;
  pair.previous_ = taken;
  pair.current_ = std::move(taken);
  pair.started_ = true;
  pair.tick_ = tick;
  return pair;
}

void TickPresentationPair::update(uint64_t tick, const simulation::GameSimulation& game,
                                  const PresentationSymbols& symbols,
                                  const simulation::TrigTables& trig) {
  if (started_ && tick == tick_) return;
  if (started_) previous_ = std::move(current_);
  current_ = capture_tick_presentation(game, symbols, trig);
  if (!started_) previous_ = current_;
  started_ = true;
  tick_ = tick;
}

}  // namespace zorvane::app
