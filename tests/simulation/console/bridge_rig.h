// A console bridge over a synthetic cartridge: the image and symbols live beside the bridge,
// which keeps references to them.
#pragma once

#include <cstdint>
#include <string_view>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "simulation/console/bridge.h"
#include "tests/support/assembly_kit.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::simulation::bridge_test {

struct BridgeRig {
  explicit BridgeRig(const testing::CartridgeKit& kit = testing::CartridgeKit())
      : rom(kit.rom()), symbols(kit.symbols()), bridge(rom, &symbols) {}
  BridgeRig(const BridgeRig&) = delete;
  BridgeRig& operator=(const BridgeRig&) = delete;

  assets::RomImage rom;
  assets::SymbolMap symbols;
  Wdc65816 bridge;
};

// Assembles `text` at `address` into the cartridge (routines start in 8-bit native mode unless
// told otherwise).
inline testing::CartridgeKit& place(testing::CartridgeKit& kit, uint32_t address,
                                    std::string_view text,
                                    testing::CpuMode mode = testing::CpuMode::kNative8) {
  return kit.bytes(address, testing::assemble(address, text, mode).bytes);
}

// A call's usual registers: 8-bit widths, a stack in the low work RAM mirror.
inline Wdc65816Registers small_registers() {
  Wdc65816Registers registers;
  registers.sp = 0x1FFF;
  registers.p = 0x30;
  return registers;
}

}  // namespace zorvane::simulation::bridge_test
