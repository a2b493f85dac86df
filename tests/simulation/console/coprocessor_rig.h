// The console bridge's implementation over a synthetic cartridge, for driving the native
// coprocessor routines directly: their inputs and results are coprocessor RAM variables.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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

// What a routine changed in coprocessor RAM that held `fill` everywhere before it ran.
struct RamChanges {
  uint32_t count = 0;
  uint32_t end = 0;  // one past the last offset changed; 0 when nothing changed
};

inline RamChanges run_over_filled_ram(CoprocessorRig& rig, uint8_t fill,
                                      const std::function<void(Wdc65816::Impl&)>& routine) {
  std::fill(rig.impl->coprocessor_ram.begin(), rig.impl->coprocessor_ram.end(), fill);
  routine(*rig.impl);
  RamChanges changes;
  for (uint32_t offset = 0; offset < rig.impl->coprocessor_ram.size(); ++offset) {
    if (rig.impl->coprocessor_ram[offset] == fill) continue;
    ++changes.count;
    changes.end = offset + 1;
  }
  return changes;
}

// Absent symbols make every variable and table the one at coprocessor RAM offset 0 (and every
// ROM table address 0, which reads as zeroes): the routine must still run, and what it writes
// must land in the `window` bytes from offset 0. `writes` routines must write something there.
struct AbsentSymbolsCase {
  const char* name;
  std::function<void(Wdc65816::Impl&)> routine;
  uint32_t window;
  bool writes = true;
};

inline void expect_offset_zero_use(const AbsentSymbolsCase& c) {
  SCOPED_TRACE(c.name);
  bool wrote = false;
  for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0x5A}}) {
    CoprocessorRig rig{testing::CartridgeKit()};
    const RamChanges changes = run_over_filled_ram(rig, fill, c.routine);
    EXPECT_LE(changes.end, c.window) << "fill " << int{fill};
    wrote = wrote || changes.count != 0;
  }
  if (c.writes) {
    EXPECT_TRUE(wrote) << "nothing was written at offset 0";
  }
}

}  // namespace zorvane::simulation::bridge_test
