// The console bridge's implementation over a synthetic cartridge, for driving the native
// coprocessor routines directly: their inputs and results are coprocessor RAM variables.
#pragma once

#include <cstdint>
#include <memory>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "simulation/console/bridge_impl.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::simulation::bridge_test {

struct CoprocessorRig {
  explicit CoprocessorRig(const testing::CartridgeKit& kit)
      : rom(kit.rom()),
        symbols(kit.symbols()),
        impl(std::make_unique<Wdc65816::Impl>(rom, &symbols)) {}
  CoprocessorRig(const CoprocessorRig&) = delete;
  CoprocessorRig& operator=(const CoprocessorRig&) = delete;

  // Variables by their symbol's console address ($70xxxx).
  uint16_t word(uint32_t address) const { return impl->coprocessor_word(address); }
  uint8_t byte(uint32_t address) const { return impl->coprocessor_byte(address); }
  void set_word(uint32_t address, uint16_t value) { impl->set_coprocessor_word(address, value); }
  void set_byte(uint32_t address, uint8_t value) { impl->set_coprocessor_byte(address, value); }

  assets::RomImage rom;
  assets::SymbolMap symbols;
  std::unique_ptr<Wdc65816::Impl> impl;
};

}  // namespace zorvane::simulation::bridge_test
