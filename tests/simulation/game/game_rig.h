// A game simulation over a synthetic cartridge: the image and the symbol map live beside the
// simulation, which keeps pointers to them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "tests/support/game_cartridge.h"

namespace zorvane::simulation::game_test {

struct GameRig {
  explicit GameRig(const testing::GameCartridge& cartridge, const std::string& start = "BOOT",
                   std::span<const uint8_t> cartridge_ram = {}, bool native_map_init = true)
      : image(cartridge.build()),
        game(image.rom, image.symbols, start, cartridge_ram, native_map_init) {}
  GameRig(const GameRig&) = delete;
  GameRig& operator=(const GameRig&) = delete;

  uint32_t address(const std::string& name) const { return image.symbols.find(name).front(); }
  uint8_t byte(const std::string& name) const {
    return game.map_vm.read_native_byte(address(name));
  }
  uint16_t word(const std::string& name) const {
    return game.map_vm.read_native_word(address(name));
  }
  void set_byte(const std::string& name, uint8_t value) {
    game.map_vm.write_native_byte(address(name), value);
  }
  void set_word(const std::string& name, uint16_t value) {
    game.map_vm.write_native_word(address(name), value);
  }

  testing::GameCartridgeImage image;
  GameSimulation game;
};

// The test cartridge of the enhanced edition or of the retail game.
inline testing::GameCartridge edition_cartridge(bool ov) {
  return ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
}

// Builds the cartridge and constructs a simulation from it, for tests that expect the
// construction to fail.
inline void construct(const testing::GameCartridge& cartridge, const std::string& start = "BOOT",
                      std::span<const uint8_t> cartridge_ram = {}, bool native_map_init = true) {
  const testing::GameCartridgeImage image = cartridge.build();
  GameSimulation game(image.rom, image.symbols, start, cartridge_ram, native_map_init);
}

// "$7E9000": a console address as an assembler operand.
inline std::string long_address(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "$%06X", address);
  return text;
}

// Code that leaves the cartridge for unmapped ROM: the call fails as soon as it runs.
inline constexpr const char* kEscape = "JMP $408000";

}  // namespace zorvane::simulation::game_test
