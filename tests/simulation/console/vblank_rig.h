// Running the bridge's vertical-blank service a set number of times: a sled of NOPs ending in
// RTL, entered so that exactly `runs` instructions execute with the service on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/simulation/console/bridge_rig.h"

namespace zorvane::simulation::bridge_test {

inline constexpr uint32_t kSledStart = 0x008000;
inline constexpr uint32_t kSledReturn = 0x008010;  // the RTL after 16 NOPs

// A cartridge holding the sled; tests add their own symbols and bytes.
inline testing::CartridgeKit sled_kit() {
  testing::CartridgeKit kit;
  std::string text;
  for (uint32_t i = kSledStart; i < kSledReturn; ++i) text += "NOP\n";
  place(kit, kSledStart, text + "RTL");
  return kit;
}

// The service runs before each instruction, so `runs` instructions give `runs` service steps.
inline void serve(Wdc65816& bridge, uint32_t runs) {
  ASSERT_GE(runs, 1u);
  ASSERT_LE(runs, kSledReturn - kSledStart + 1);
  Wdc65816Registers registers = small_registers();
  bridge.call_long(kSledReturn + 1 - runs, registers, 100, true);
}

}  // namespace zorvane::simulation::bridge_test
