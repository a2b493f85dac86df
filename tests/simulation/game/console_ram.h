// Console RAM helpers of the frame and front-end tests: writes inside named tables, the
// sound-effect ring, and counting stand-ins for ROM routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {

// Writes `offset` bytes into the variable or table `name`.
inline void set_byte_at(GameRig& rig, const std::string& name, uint32_t offset, uint8_t value) {
  rig.game.map_vm.write_native_byte(rig.address(name) + offset, value);
}

inline void set_word_at(GameRig& rig, const std::string& name, uint32_t offset, uint16_t value) {
  rig.game.map_vm.write_native_word(rig.address(name) + offset, value);
}

// The effects waiting in the 16-byte port-3 ring, oldest first.
inline std::vector<uint8_t> queued_sounds(const GameRig& rig) {
  std::vector<uint8_t> sounds;
  const uint32_t ring = rig.address("SDPORT3");
  for (uint8_t i = rig.byte("SDGPT3") & 15; i != (rig.byte("SDSPT3") & 15); i = (i + 1) & 15) {
    sounds.push_back(rig.game.map_vm.read_native_byte(ring + i));
  }
  return sounds;
}

// Work RAM that the synthetic cartridge leaves free: counters of the stand-in routines.
inline constexpr uint32_t kCounters = 0x7EF000;

// A routine (8-bit accumulator) that counts its runs in the byte kCounters + `counter`.
inline std::string counting_routine(uint32_t counter) {
  const std::string address = long_address(kCounters + counter);
  return "LDA " + address + "\nINA\nSTA " + address + "\nRTL";
}

inline uint8_t runs(const GameRig& rig, uint32_t counter) {
  return rig.game.map_vm.read_native_byte(kCounters + counter);
}

}  // namespace zorvane::simulation::game_test
