// Map scripts for the interpreter tests: a byte builder for records, and a machine over a
// cartridge whose shape and strategy tables are filled with recognisable values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "simulation/map/map_control.h"
#include "tests/simulation/console/bridge_rig.h"
#include "tests/simulation/map/map_vm_rig.h"

namespace zorvane::simulation::map_vm_test {

inline constexpr uint32_t kScript = 0x018200;

// Shape index i is $1000 + i; strategy index i is the routine $028000 + $10 i with default
// shape index i + 1.
inline uint16_t table_shape(uint8_t index) {
  return static_cast<uint16_t>(0x1000 + index);
}
inline uint32_t table_strategy(uint8_t index) {
  return 0x028000U + 0x10U * index;
}

struct Script {
  std::vector<uint8_t> bytes;
  Script& u8(uint8_t value) {
    bytes.push_back(value);
    return *this;
  }
  Script& control(MapControl value) { return u8(static_cast<uint8_t>(value)); }
  Script& u16(uint16_t value) { return u8(static_cast<uint8_t>(value)).u8(value >> 8); }
  Script& u24(uint32_t value) { return u16(static_cast<uint16_t>(value)).u8(value >> 16); }
  Script& code(std::string_view text, testing::CpuMode mode = testing::CpuMode::kWideIndex) {
    const testing::AssembledBlock block =
        testing::assemble(kScript + static_cast<uint32_t>(bytes.size()), text, mode);
    bytes.insert(bytes.end(), block.bytes.begin(), block.bytes.end());
    return *this;
  }
  uint32_t here() const { return kScript + static_cast<uint32_t>(bytes.size()); }
};

// A condition on `routine`: true jumps over the end record to set flag 1 and end there.
inline Script condition_script(uint32_t routine) {
  return Script()
      .control(MapControl::kCondition)
      .u24(routine)
      .u16((kScript + 7) & 0xFFFF)
      .control(MapControl::kEnd)
      .control(MapControl::kScriptFlag1On)
      .control(MapControl::kEnd);
}

inline testing::CartridgeKit script_kit(const Script& script) {
  testing::CartridgeKit kit;
  for (uint32_t i = 0; i < 64; ++i) {  // the strategy table ends at the script
    kit.word(kShapes + 2 * i, table_shape(static_cast<uint8_t>(i)));
    const uint32_t strategy = table_strategy(static_cast<uint8_t>(i));
    kit.bytes(kStrategies + 4 * i,
              {static_cast<uint8_t>(strategy), static_cast<uint8_t>(strategy >> 8),
               static_cast<uint8_t>(strategy >> 16), static_cast<uint8_t>(i + 1)});
  }
  kit.bytes(kScript, script.bytes);
  return kit;
}

}  // namespace zorvane::simulation::map_vm_test
