/*
 * Walks the active object list and runs strategies as ROM calls through MapVm. A completed call
 * has copied the pool to the console and back, so the list may have changed after it, and the
 * walks choose their next object with that in mind. A strategy reports its object's death through
 * the ALDEAD byte, which tick_object clears beforehand and the walk reads afterwards to decide on
 * removal. Neither walk calls begin_tick, which advances the frame counter and runs the set-up
 * routine.
 */
#include "simulation/map/strategy_scheduler.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/symbol_map.h"
#include "diagnostics/console_address.h"
#include "diagnostics/trace.h"
#include "simulation/map/map_database.h"
#include "simulation/map/map_vm.h"
#include "simulation/objects/game_object.h"
#include "simulation/objects/object_pool.h"

namespace zorvane::simulation {

namespace {

using diagnostics::console_address;
using diagnostics::hex_digits;

constexpr uint64_t kSetUpLimit = 1'000'000;    // INIT_STRATS_L
constexpr uint64_t kRemovalLimit = 1'000'000;  // REMOVEDEADAL_L
constexpr size_t kWalkSteps = 4096;
constexpr uint8_t kStrategyBank = 0x7E;
// The index-width bit 0x10 stays clear, so X and Y are 16 bits wide and can carry a whole record
// pointer.
constexpr uint8_t kStrategyFlags = 0x24;  // 8-bit accumulator, interrupts off
// The retail image's XPATHPTR and XHEAP, read only for the failure report.
constexpr uint32_t kPathPointer = 0x7EF13B;
constexpr uint32_t kHeap = 0x7EA12F;
constexpr size_t kHeapBytes = 16;
constexpr size_t kStrategyMemoryOffset = 48;  // ALX_STRATMEM in the extended record

uint32_t strategy_rom_symbol(const assets::SymbolMap& symbols, const char* name) {
  return symbols.require(name, assets::SymbolSpace::kRom, "missing strategy ROM symbol: ");
}

uint32_t strategy_ram_symbol(const assets::SymbolMap& symbols, const char* name) {
  return symbols.require(name, assets::SymbolSpace::kWorkRam, "missing strategy RAM symbol: ");
}

}  // namespace

// Only pointers to the pool and the VM are kept, so both must outlive the scheduler. The pool must
// be the one the VM copies to and from the console, since handles pass freely between the two.
NativeStrategyScheduler::NativeStrategyScheduler(const assets::SymbolMap& symbols, ObjectPool& pool,
                                                 MapVm& vm, uint64_t instruction_limit)
    : pool_(&pool),
      vm_(&vm),
      do_strat_l_(strategy_rom_symbol(symbols, "DO_STRAT_L")),
      init_strats_l_(strategy_rom_symbol(symbols, "INIT_STRATS_L")),
      removedeadal_l_(strategy_rom_symbol(symbols, "REMOVEDEADAL_L")),
      pathdha_istrat_(strategy_rom_symbol(symbols, "PATHDHA_ISTRAT")),
      paths_(strategy_rom_symbol(symbols, "PATHS")),
      aldead_(strategy_ram_symbol(symbols, "ALDEAD")),
      gameframe_(strategy_ram_symbol(symbols, "GAMEFRAME")),
      viewoutoflb1_strat_(strategy_rom_symbol(symbols, "VIEWOUTOFLB1_STRAT")),
      mapvar1_(strategy_ram_symbol(symbols, "MAPVAR1")),
      gameflags2_(strategy_ram_symbol(symbols, "GAMEFLAGS2")),
      instruction_limit_(instruction_limit) {
  if (instruction_limit == 0) {
    throw std::invalid_argument("native object instruction limit cannot be zero");
  }
}

// Reads the byte again rather than writing back a saved one, so changes the strategy made to the
// other bits survive.
NativeStrategyScheduler::RestoreBurstFlag::~RestoreBurstFlag() {
  if (vm_ == nullptr) return;
  vm_->write_native_byte(gameflags2_, static_cast<uint8_t>(vm_->read_native_byte(gameflags2_) | 1));
}

uint64_t NativeStrategyScheduler::begin_tick() {
  vm_->write_native_word(gameframe_, static_cast<uint16_t>(vm_->read_native_word(gameframe_) + 1));
  Wdc65816Registers registers;
  registers.sp = 0x01FF;
  registers.db = kStrategyBank;
  registers.p = kStrategyFlags;
  return vm_->call_native_routine(init_strats_l_, registers, kSetUpLimit, false);
}

uint64_t NativeStrategyScheduler::remove_dead(uint16_t handle) {
  return vm_->call_native_object_routine(removedeadal_l_, handle, kStrategyBank, kStrategyFlags,
                                         kRemovalLimit);
}

bool NativeStrategyScheduler::dead_flag() const {
  return vm_->read_native_byte(aldead_) != 0;
}

// Reads the object from the pool and the rest from console RAM, so it has to run before any
// removal. The two memory bytes are a little-endian offset into the heap: 0x20, 0x01 give 0x0120,
// and the dump starts at 0x7EA24F.
std::string NativeStrategyScheduler::diagnostic(uint16_t handle,
                                                const std::exception& error) const {
  const GameObject& o = pool_->at(handle);
  const uint16_t memory = static_cast<uint16_t>(o.extended[kStrategyMemoryOffset] |
                                                (o.extended[kStrategyMemoryOffset + 1] << 8));
  std::string text = "native strategy dispatch failed for object " + std::to_string(handle) +
                     " at " + console_address(o.strategy) + " shape=" + console_address(o.shape) +
                     " sword2=" + console_address(static_cast<uint16_t>(o.strategy_words[1])) +
                     " rot=(" + hex_digits(o.rot_x) + "," + hex_digits(o.rot_y) + "," +
                     hex_digits(o.rot_z) + ")" + " sflags=(";
  for (size_t i = 0; i < o.strategy_flags.size(); ++i) {
    text += (i == 0 ? "" : ",") + hex_digits(o.strategy_flags[i]);
  }
  text += ") coll=" + console_address(o.collision_object) + " stratmem=" + console_address(memory) +
          " pathptr=" + console_address(vm_->read_native_word(kPathPointer)) + " heap=";
  for (uint32_t i = 0; i < kHeapBytes; ++i) {
    text += hex_digits(vm_->read_native_byte(kHeap + memory + i)) + ",";
  }
  return text + ": " + error.what();
}

// Returns the instructions of the strategy call, or after a recovered failure those of the removal
// alone, 0 if that failed too.
uint64_t NativeStrategyScheduler::tick_object(uint16_t handle) {
  const GameObject& object = pool_->at(handle);
  std::optional<RestoreBurstFlag> burst;
  if (object.strategy == viewoutoflb1_strat_) {
    const uint8_t flags = vm_->read_native_byte(gameflags2_);
    // Bit 0 is hidden from this one strategy while MAPVAR1 names no active object. The guard lives
    // outside the try block, so the bit comes back on return, on a throw and after recovery alike.
    if ((flags & 1) != 0 &&
        !pool_->is_active(vm_->native_object_handle(vm_->read_native_word(mapvar1_)))) {
      vm_->write_native_byte(gameflags2_, static_cast<uint8_t>(flags & ~1U));
      burst.emplace(*vm_, gameflags2_);
    }
  }
  // Without this, a flag left by an earlier object would get this one removed.
  vm_->write_native_byte(aldead_, 0);
  try {
    return vm_->call_native_object_routine(do_strat_l_, handle, kStrategyBank, kStrategyFlags,
                                           instruction_limit_);
  } catch (const std::exception& error) {
    const std::string text = diagnostic(handle, error);
    const uint32_t strategy = pool_->at(handle).strategy;
    // The range is half open: a strategy at PATHS itself is no path object. Only an execution
    // error in a path object is recovered; other failures end the tick with the report as their
    // message.
    const bool path_object = strategy >= pathdha_istrat_ && strategy < paths_;
    if (!path_object || dynamic_cast<const Wdc65816ExecutionError*>(&error) == nullptr) {
      throw std::runtime_error(text);
    }
    diagnostics::warning("recovered failed path object: " + text);
    try {
      return remove_dead(handle);
    } catch (const std::exception& cleanup) {
      diagnostics::warning("native path cleanup failed; dropping host object " +
                           std::to_string(handle) + ": " + cleanup.what());
      // Only the host's pool changes here; the next copy to the console rebuilds its list heads
      // and links from the pool.
      pool_->remove(handle);
      return 0;
    }
  }
}

// Follows the live list, so an object that a strategy inserts right after its own is ticked in the
// same walk. Slots are compared by generation, so a slot freed and filled again counts as
// unticked. The table starts at 0, so an active object needs a nonzero generation to be ticked at
// all.
StrategyTickCounts NativeStrategyScheduler::tick_all() {
  // Generation at which each slot was ticked in this walk: a reused slot is a new object.
  std::array<uint64_t, ObjectPool::kSlotCount> ticked{};
  StrategyTickCounts counts;
  const auto first_unticked = [&]() -> uint16_t {
    const std::vector<uint16_t> active = pool_->active_handles();
    const auto found = std::find_if(active.begin(), active.end(),
                                    [&](uint16_t h) { return ticked[h] != pool_->generation(h); });
    return found == active.end() ? uint16_t{0} : *found;
  };
  const std::vector<uint16_t> active = pool_->active_handles();
  uint16_t current = active.empty() ? uint16_t{0} : active.front();
  for (size_t steps = 0; current != 0; ++steps) {
    // Strategies that keep spawning objects could feed the walk forever; it gives up after 4096
    // passes.
    if (steps == kWalkSteps) {
      throw std::runtime_error("native strategy list exceeded the per-tick execution limit");
    }
    // A changed list can lead back to an object already ticked. The walk then goes on with the
    // first unticked one from the front, and ends if there is none.
    if (ticked[current] == pool_->generation(current)) {
      current = first_unticked();
      if (current == 0) break;
    }
    ticked[current] = pool_->generation(current);
    // Kept for the case where the call removes the current object, whose own link can then no
    // longer be followed.
    const uint16_t successor = pool_->next_active(current);
    counts.instructions += tick_object(current);
    counts.objects_ticked += 1;
    if (pool_->is_active(current)) {
      // Taken after the strategy, to see new neighbours, but before the removal, which unlinks the
      // current object.
      const uint16_t next = pool_->next_active(current);
      if (dead_flag()) {
        counts.instructions += remove_dead(current);
        counts.removal_runs += 1;
      }
      current = next;
    } else {
      current = pool_->is_active(successor) ? successor : first_unticked();
    }
  }
  return counts;
}

// Ticks only the objects in keep and removes the others it meets; an empty keep ticks nothing.
StrategyTickCounts NativeStrategyScheduler::tick_all_no_objects(std::span<const uint16_t> keep) {
  StrategyTickCounts counts;
  const std::vector<uint16_t> active = pool_->active_handles();
  uint16_t current = active.empty() ? uint16_t{0} : active.front();
  for (size_t steps = 0; current != 0; ++steps) {
    if (steps == kWalkSteps) {
      throw std::runtime_error("native no-objects list exceeded the per-tick execution limit");
    }
    // Read before the strategy runs, unlike in tick_all: an object inserted directly after the
    // current one is neither ticked nor removed in this walk.
    const uint16_t successor = pool_->next_active(current);
    if (std::find(keep.begin(), keep.end(), current) != keep.end()) {
      counts.instructions += tick_object(current);
      counts.objects_ticked += 1;
      if (pool_->is_active(current) && dead_flag()) {
        counts.instructions += remove_dead(current);
        counts.removal_runs += 1;
      }
    } else {
      counts.instructions += remove_dead(current);
      counts.removal_runs += 1;
    }
    current = successor;
  }
  return counts;
}

}  // namespace zorvane::simulation
