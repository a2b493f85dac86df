/*
 * Turns the rumble state in console RAM into one gamepad command per step. A script position other
 * than 0 wins over the plain command byte, which plays only while its step count is not 0.
 * Position and count are advanced in RAM as part of the step, so a second call plays the next
 * step.
 */
#include "simulation/map/rumble_sequencer.h"

#include "assets/symbol_map.h"
#include "simulation/map/map_vm.h"

namespace zorvane::simulation {

namespace {

uint32_t first_address(const assets::SymbolMap& symbols, const char* name) {
  return symbols.first(name, assets::SymbolSpace::kAny).value_or(0);
}

}  // namespace

RumbleSequencer::RumbleSequencer(const assets::SymbolMap& symbols)
    : command_(first_address(symbols, "RUMBLE_CMD")),
      time_(first_address(symbols, "RUMBLE_TIME")),
      index_(first_address(symbols, "RUMBLE_INDEX")),
      table_(first_address(symbols, "RUMBLE_TABLE")) {}

std::optional<RumbleCommand> RumbleSequencer::advance(MapVm& vm, bool enabled) const {
  if (!available() || !enabled) return std::nullopt;

  const uint8_t index = vm.read_native_byte(index_);
  uint8_t value = 0;
  if (index != 0) {
    value = vm.read_native_byte(table_ + index - 1);
    vm.write_native_byte(index_, static_cast<uint8_t>(index + 1));
    if (value == kLoopMarker) {
      // Back to entry 0, which is then read like any entry; a loop marker there is not followed
      // again, so the position stays at entry 0.
      vm.write_native_byte(index_, 1);
      value = vm.read_native_byte(table_);
      if (value != kLoopMarker) vm.write_native_byte(index_, 2);
    }
    if (value == kEndMarker) {
      vm.write_native_byte(index_, 0);
      value = 0;
    }
  } else if (vm.read_native_byte(time_) != 0) {
    value = vm.read_native_byte(command_);
  }

  // The count also runs down while a script plays. The value was chosen above, so a count of 1
  // still plays its last step.
  if (const uint8_t time = vm.read_native_byte(time_); time != 0) {
    vm.write_native_byte(time_, static_cast<uint8_t>(time - 1));
  }
  // Each nibble is repeated over 16 bits: 0x4A gives 0x4444 low and 0xAAAA high.
  return RumbleCommand{static_cast<uint16_t>((value >> 4) * 0x1111),
                       static_cast<uint16_t>((value & 0x0F) * 0x1111), kStepMilliseconds};
}

}  // namespace zorvane::simulation
