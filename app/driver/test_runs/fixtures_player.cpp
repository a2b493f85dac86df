// The player situations a test run sets up: the ship revived from its map checkpoint (before
// the first frame, or by the main loop at a chosen frame), a copy of the ship flashing as on an
// upgrade, and the final core defeated.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/driver/test_runs/fixtures.h"
#include "assets/symbol_map.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

constexpr int kRevivalSettleTicks = 12;
constexpr uint8_t kRevivalLives = 2;
constexpr uint8_t kDefeatedFlag = 0x01;  // AL_FLAGS bit 0

simulation::GameObject* active_player(simulation::GameSimulation& game) {
  return game.pool.is_active(game.player_handle) ? &game.pool.at(game.player_handle) : nullptr;
}

// The map checkpoint the game keeps for a lost ship: set once the level has passed one.
bool checkpoint_set(const assets::SymbolMap& symbols, const simulation::GameSimulation& game) {
  return game.map_vm.read_native_byte(fixture_symbol(symbols, "MAPRESTARTBANK")) != 0 ||
         game.map_vm.read_native_word(fixture_symbol(symbols, "MAPRESTART")) != 0;
}

// The ship loses its last life but one, and dies: the game takes it back to the checkpoint.
void revive(const assets::SymbolMap& symbols, simulation::GameSimulation& game,
            simulation::GameObject& player) {
  game.map_vm.write_native_byte(fixture_symbol(symbols, "LIVES"), kRevivalLives);
  player.strategy = fixture_symbol(symbols, "PLAYERDEAD_ISTRAT");
}

}  // namespace

void apply_revival_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                           simulation::GameSimulation& game) {
  if (!test.revival || test.revival_frame || active_player(game) == nullptr) return;
  if (!fixture_symbols_present(
          symbols, "ZORVANE_TEST_REVIVAL",
          {"MAPRESTARTBANK", "MAPRESTART", "RESTARTBG", "LIVES", "PLAYERDEAD_ISTRAT"})) {
    return;
  }
  if (!checkpoint_set(symbols, game)) {
    throw std::runtime_error(
        "Forced revival requires an initialized map checkpoint; increase "
        "ZORVANE_TEST_PREROLL_TICKS");
  }
  const simulation::MapVm& map = game.map_vm;
  diagnostics::write_line(
      "revival-checkpoint MAPRESTARTBANK=" +
      std::to_string(map.read_native_byte(fixture_symbol(symbols, "MAPRESTARTBANK"))));
  diagnostics::write_line(
      "revival-checkpoint MAPRESTART=" +
      std::to_string(map.read_native_word(fixture_symbol(symbols, "MAPRESTART"))));
  diagnostics::write_line(
      "revival-checkpoint RESTARTBG=" +
      std::to_string(map.read_native_word(fixture_symbol(symbols, "RESTARTBG"))));
  for (int i = 0; i < kRevivalSettleTicks; ++i) game.tick({});
  if (simulation::GameObject* player = active_player(game)) revive(symbols, game, *player);
}

void apply_scheduled_revival(const assets::SymbolMap& symbols, simulation::GameSimulation& game,
                             uint64_t frame) {
  if (!fixture_symbols_present(symbols, "ZORVANE_TEST_REVIVAL_FRAME",
                               {"MAPRESTARTBANK", "MAPRESTART", "LIVES", "PLAYERDEAD_ISTRAT"})) {
    return;
  }
  simulation::GameObject* player = active_player(game);
  if (player == nullptr || !checkpoint_set(symbols, game)) {
    throw std::runtime_error(
        "Scheduled revival requires an active player and initialized checkpoint");
  }
  revive(symbols, game, *player);
  diagnostics::write_line("scheduled-revival frame=" + std::to_string(frame));
}

void apply_upgrade_flash_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                                 simulation::GameSimulation& game) {
  if (!test.upgrade_flash || active_player(game) == nullptr) return;
  if (!fixture_symbols_present(symbols, "ZORVANE_TEST_UPGRADE_FLASH", {"FLASHPLAYER_ISTRAT"})) {
    return;
  }
  const uint16_t handle = game.pool.allocate_after(game.player_handle);
  if (handle == 0) throw std::runtime_error("No free slot for upgrade capture");
  const simulation::GameObject& player = game.pool.at(game.player_handle);
  simulation::GameObject& flash = game.pool.at(handle);
  flash.world_x = player.world_x;
  flash.world_y = player.world_y;
  flash.world_z = player.world_z;
  flash.shape = player.shape;
  flash.rot_x = player.rot_x;
  flash.rot_y = player.rot_y;
  flash.rot_z = player.rot_z;
  flash.type = player.type;
  flash.flags = player.flags;
  flash.strategy = fixture_symbol(symbols, "FLASHPLAYER_ISTRAT");
}

void apply_core_defeat_fixture(const TestRunSettings& test, const assets::SymbolMap& symbols,
                               simulation::GameSimulation& game) {
  if (!test.core_defeat) return;
  if (!fixture_symbols_present(symbols, "ZORVANE_TEST_CORE_DEFEAT",
                               {"BOSS_8_0", "BOSS8DIE_ISTRAT"})) {
    return;
  }
  // The shape word of a record holds the low 16 bits of the shape's address.
  const auto core_shape = static_cast<uint16_t>(fixture_symbol(symbols, "BOSS_8_0"));
  bool found = false;
  for (const uint16_t handle : game.pool.active_handles()) {
    simulation::GameObject& object = game.pool.at(handle);
    if (object.shape != core_shape) continue;
    object.hp = 0;
    object.flags |= kDefeatedFlag;
    object.strategy = fixture_symbol(symbols, "BOSS8DIE_ISTRAT");
    found = true;
  }
  if (!found) throw std::runtime_error("core defeat fixture has not reached the boss");
}

}  // namespace zorvane::app
