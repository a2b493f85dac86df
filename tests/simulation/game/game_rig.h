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

  testing::GameCartridgeImage image;
  GameSimulation game;
};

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
