/*
 * Forces chosen game states at set frames by writing straight into the simulation. The defeat acts
 * on one exact frame and edits a pool object, while the broken wings act from their frame onward
 * and edit a RAM byte, so both must be called every frame with the current frame number.
 */
#include "app/driver/test_runs/scheduled_fixtures.h"

#include <algorithm>

#include "app/driver/test_runs/fixtures.h"
#include "assets/symbol_map.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

constexpr uint8_t kDefeatedFlag = 0x01;  // AL_FLAGS bit 0
constexpr uint8_t kWingDamage = 0x18;    // the two wing bits of "PSHIPFLAGS"
constexpr uint32_t kLargestScale = 10;
constexpr uint32_t kSupersampling = 3;  // AA_TYPE

}  // namespace

void apply_scheduled_defeat(const ScheduledDefeat& defeat, const assets::SymbolMap& symbols,
                            simulation::GameSimulation& game, uint64_t frame) {
  if (frame != defeat.frame) return;
  // This check has to come before the front() call below, which needs a non-empty list.
  if (!fixture_symbols_present(symbols, "ZORVANE_TEST_DEFEAT", {defeat.shape, defeat.strategy})) {
    return;
  }
  // A record's shape word holds the low 16 bits of the shape's address.
  const std::vector<uint32_t> shapes = symbols.find(defeat.shape);
  // One name can have several addresses, and only one below 0x10000 can equal a shape word: from
  // 0x128000 and 0x8F20, the second is chosen.
  const auto shape = std::find_if(shapes.begin(), shapes.end(),
                                  [](uint32_t address) { return address < 0x10000; });
  // Stays 0 when no address fits or no active object has the shape; the record is written either
  // way.
  int objects = 0;
  if (shape != shapes.end()) {
    for (const uint16_t handle : game.pool.active_handles()) {
      simulation::GameObject& object = game.pool.at(handle);
      if (object.shape != *shape) continue;
      object.hp = 0;
      object.flags |= kDefeatedFlag;
      object.strategy = symbols.find(defeat.strategy).front();
      objects = 1;
      break;
    }
  }
  diagnostics::write_line("scheduled-defeat frame=" + std::to_string(frame) +
                          " objects=" + std::to_string(objects));
}

void apply_broken_wings(const BrokenWings& wings, const assets::SymbolMap& symbols,
                        simulation::GameSimulation& game, uint64_t frame) {
  if (frame < wings.frame) return;
  const std::optional<uint32_t> address = symbols.first("PSHIPFLAGS", assets::SymbolSpace::kRam);
  if (!address) {
    // Said once, on the first frame the fixture would act.
    if (frame == wings.frame) {
      fixture_symbols_present(symbols, "ZORVANE_TEST_BROKEN_WINGS", {"PSHIPFLAGS"});
    }
    return;
  }
  // The mask lets only the wing bits through and the OR keeps what is already stored: flags 0x1F
  // give 0x18, and a stored 0x41 becomes 0x59. Repeating this each frame restores bits the game
  // has cleared.
  game.map_vm.write_native_byte(
      *address,
      static_cast<uint8_t>(game.map_vm.read_native_byte(*address) | (wings.flags & kWingDamage)));
}

}  // namespace zorvane::app
