/*
 * Records what a scripted press did to the game. The constructor resolves the camera words once;
 * the caller then takes bombs() before a tick and hands it to after_tick, which reads the new
 * count itself.
 */
#include "app/driver/test_runs/scripted_input_trace.h"

#include "app/driver/test_runs/fixtures.h"
#include "assets/symbol_map.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

// The camera's distances: the view distance and the distance behind the pivot.
constexpr const char* kGateWords[] = {"VIEWDIST", "OUTDIST"};

}  // namespace

ScriptedInputTrace::ScriptedInputTrace(const assets::SymbolMap& symbols) {
  for (const char* name : kGateWords) {
    // Each word is checked alone, so a missing one does not remove the other.
    if (!fixture_symbols_present(symbols, "scripted-input-gate", {name})) continue;
    if (const auto address = symbols.first(name, assets::SymbolSpace::kRam)) {
      gates_.emplace_back(name, *address);
    }
  }
}

// An address of 0 means the count has no known location.
int32_t ScriptedInputTrace::bombs(const simulation::GameSimulation& game) {
  return game.specwepcnt_address != 0 ? game.map_vm.read_native_word(game.specwepcnt_address) : -1;
}

// A bomb used during the tick shows as "3->2"; equal numbers mean the count did not change.
void ScriptedInputTrace::after_tick(const simulation::GameSimulation& game, uint64_t frame,
                                    uint16_t pressed, int32_t bombs_before) const {
  diagnostics::line("scripted-input",
                    {{"frame", std::to_string(frame)},
                     {"pressed", std::to_string(pressed)},
                     {"bombs", std::to_string(bombs_before) + "->" + std::to_string(bombs(game))}});
  for (const auto& [name, address] : gates_) {
    diagnostics::line("scripted-input-gate",
                      {{name, std::to_string(game.map_vm.read_native_word(address))}});
  }
}

}  // namespace zorvane::app
