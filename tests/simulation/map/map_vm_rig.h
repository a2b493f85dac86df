// A map script machine over a synthetic cartridge: the image, symbols and pool live beside the
// machine, which keeps pointers to them.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "simulation/map/map_vm.h"
#include "simulation/objects/object_pool.h"
#include "tests/support/cartridge_kit.h"

namespace zorvane::simulation {

// Reaches the registers that only the interpreter and a loaded state set.
struct MapVmTestAccess {
  static std::vector<uint32_t>& return_stack(MapVm& vm) { return vm.return_stack_; }
  static std::unordered_map<uint32_t, uint16_t>& loop_counters(MapVm& vm) {
    return vm.loop_counters_;
  }
  static void set_current_object(MapVm& vm, uint16_t handle) { vm.current_object_ = handle; }
  static void set_background(MapVm& vm, uint16_t background) { vm.background_ = background; }
};

namespace map_vm_test {

inline constexpr uint32_t kShapes = 0x018000;
inline constexpr uint32_t kStrategies = 0x018100;

// Builds the pool (capacity and layout given) and the machine; `with_symbols` false builds the
// machine without a symbol map.
struct MapVmRig {
  explicit MapVmRig(const testing::CartridgeKit& kit = testing::CartridgeKit(),
                    size_t capacity = 70, ObjectMemoryLayout layout = ObjectMemoryLayout::Retail,
                    bool with_symbols = true)
      : rom(kit.rom()),
        symbols(kit.symbols()),
        pool(capacity, layout),
        vm(rom, MapDatabase(rom, kShapes, kStrategies), pool, with_symbols ? &symbols : nullptr) {}
  MapVmRig(const MapVmRig&) = delete;
  MapVmRig& operator=(const MapVmRig&) = delete;

  // Allocates `count` objects at the end of the active list.
  std::vector<uint16_t> spawn(size_t count) {
    std::vector<uint16_t> handles;
    for (size_t i = 0; i < count; ++i) {
      const std::vector<uint16_t> active = pool.active_handles();
      handles.push_back(pool.allocate_after(active.empty() ? 0 : active.back()));
    }
    return handles;
  }

  assets::RomImage rom;
  assets::SymbolMap symbols;
  ObjectPool pool;
  MapVm vm;
};

}  // namespace map_vm_test
}  // namespace zorvane::simulation
