// The entries a scripted test run uses to set up a situation: a map started at a script address
// and a ROM routine called with a chosen accumulator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using Access = GameSimulationTestAccess;

TEST(ScriptedSituations, MapStartedAtAnAddressMatchesTheNamedStart) {
  GameRig by_name(testing::GameCartridge::retail(), "LEVEL1_1", {}, false);
  GameRig by_address(testing::GameCartridge::retail(), "LEVEL1_1", {}, false);
  Access::start_map(by_name.game, "LEVEL1_1");
  by_address.game.paused = true;
  by_address.game.start_map_at(by_address.address("LEVEL1_1"));

  EXPECT_FALSE(by_address.game.paused);
  EXPECT_EQ(by_address.game.scene_serial, by_name.game.scene_serial);
  EXPECT_EQ(by_address.game.map_vm.map_pc(), by_name.game.map_vm.map_pc());
  EXPECT_EQ(by_address.game.map_vm.ended(), by_name.game.map_vm.ended());
}

TEST(ScriptedSituations, RomRoutineGetsTheAccumulator) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  char store[64];
  std::snprintf(store, sizeof store, "STA $%06X\nRTL", cartridge.address_of("FRIENDS_METER"));
  cartridge.replace("TEST_STORE_A", store);
  GameRig rig(cartridge);
  rig.set_byte("FRIENDS_METER", 0);

  EXPECT_GT(rig.game.call_rom_routine(rig.address("TEST_STORE_A"), 1000, 0x5A), 0U);
  EXPECT_EQ(rig.byte("FRIENDS_METER"), 0x5A);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
