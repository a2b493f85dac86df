// Both editions of the demo cartridge boot from "BOOT" through the cartridge's own start-up:
// the player map makes the ship and its three collision boxes, the strategy set-up makes the
// dummy, and the enhanced edition prepares its save RAM with its own defaults or loads it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"

namespace zorvane::testing {
namespace {

using simulation::GameFlowState;
using simulation::GameSimulation;

uint8_t ram_byte(const GameSimulation& game, const std::string& name) {
  return game.map_vm.read_native_byte(game.ram_symbol(name));
}

TEST(DemoBoot, BothEditionsBootIntoThePregameMenuWithTheShipAndItsObjects) {
  const tools::demo::CartridgeBuild build = tools::demo::default_cartridge_build();
  for (const DemoEdition& edition : {retail_edition(build), ov_edition(build)}) {
    SCOPED_TRACE(edition.name);
    const GameSimulation game(edition.rom, edition.symbols, "BOOT", {}, true);
    EXPECT_EQ(game.flow_state, GameFlowState::kPregameMenu);
    EXPECT_EQ(game.ov_rom, std::string(edition.name) == "OV");
    ASSERT_EQ(game.pool.active_count(), 5U);

    const auto strategy = [&](const char* name) { return edition.symbols.find(name).front(); };
    const auto object_at = [&](const char* pointer) {
      const uint32_t address = edition.symbols.find(pointer).front();
      return game.map_vm.native_object_handle(game.map_vm.read_native_word(address));
    };
    EXPECT_EQ(game.pool.at(game.player_handle).strategy, strategy("PLAYER_STRAT"));
    EXPECT_EQ(game.pool.at(object_at("PCBOXOBJ_B")).strategy, strategy("BOXB_STRAT"));
    EXPECT_EQ(game.pool.at(object_at("PCBOXOBJ_LW")).strategy, strategy("BOXLW_STRAT"));
    EXPECT_EQ(game.pool.at(object_at("PCBOXOBJ_RW")).strategy, strategy("BOXRW_STRAT"));
    EXPECT_EQ(game.pool.at(object_at("DUMMYOBJ")).strategy, strategy("DUMMY_STRAT"));
    const std::set<uint16_t> distinct = {game.player_handle, object_at("PCBOXOBJ_B"),
                                         object_at("PCBOXOBJ_LW"), object_at("PCBOXOBJ_RW"),
                                         object_at("DUMMYOBJ")};
    EXPECT_EQ(distinct.size(), 5U);

    // The sprite colours came from the cartridge's sprite palette.
    const uint32_t palette = edition.symbols.find("SPRITEPAL").front();
    const auto& cgram = game.map_vm.bridge().ppu_state().cgram;
    for (uint32_t i = 0; i < 128; ++i) {
      ASSERT_EQ(cgram[128 + i], edition.rom.read16(palette + 2 * i)) << i;
    }
  }
}

TEST(DemoBoot, EveryStartMapConstructs) {
  const tools::demo::CartridgeBuild build = tools::demo::default_cartridge_build();
  const char* const maps[] = {"TITLEMAP", "INTROMAP",   "GAMEOVER", "CONTMAP", "PLANETSELECT",
                              "CONTINUE", "CREDITSMAP", "LEVEL1_1", "LEVEL1_2"};
  for (const DemoEdition& edition : {retail_edition(build), ov_edition(build)}) {
    for (const char* map : maps) {
      SCOPED_TRACE(std::string(edition.name) + " " + map);
      EXPECT_NO_THROW(GameSimulation(edition.rom, edition.symbols, map, {}, true));
    }
  }
}

// The enhanced edition's options live in its save RAM: a new save RAM gets the cartridge's
// defaults, a saved one is loaded.
TEST(DemoBoot, TheEnhancedEditionKeepsItsOptionsInSaveRam) {
  const DemoEdition edition = demo_edition(true);
  std::vector<uint8_t> saved;
  {
    GameSimulation game(edition.rom, edition.symbols, "BOOT", {}, true);
    EXPECT_EQ(ram_byte(game, "GODMODE"), 0);
    EXPECT_EQ(ram_byte(game, "M_DOBOOSTMETER"), 1);
    const auto ram = game.map_vm.bridge().cartridge_ram();
    saved.assign(ram.begin(), ram.end());
  }
  EXPECT_THAT(std::vector<uint8_t>(saved.end() - 4, saved.end()),
              ::testing::ElementsAre('Z', 'K', 'O', 'V'));
  saved[0xE000] = 1;  // god mode, as the cartridge's menu saves it
  GameSimulation game(edition.rom, edition.symbols, "BOOT", saved, true);
  EXPECT_EQ(ram_byte(game, "GODMODE"), 1);
}

}  // namespace
}  // namespace zorvane::testing
