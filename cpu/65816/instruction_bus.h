// The bus as one instruction sees it. A handler makes its accesses through an InstructionBus on
// its stack: plain memory is read and written at once, while the open-bus byte and the cycles the
// accesses cost stay in registers and reach the bus record and `state.cycles` once, when the
// instruction ends. A device or unmapped page flushes them first and takes the bus's own road, so
// a device callback sees the bus and the count exactly as they would be after each access.
#pragma once

#include <cstdint>

#include "cpu/65816/system_bus.h"
#include "cpu/65816/wdc65c816.h"

class InstructionBus {
 public:
  explicit InstructionBus(WDC65C816* core) : core_(core) {}
  ~InstructionBus() { Flush(); }
  InstructionBus(const InstructionBus&) = delete;
  InstructionBus& operator=(const InstructionBus&) = delete;

  // The core's registers and flag words.
  WDC65C816* operator->() const { return core_; }
  WDC65C816& core() const { return *core_; }

  [[gnu::always_inline]] uint8_t Read8(uint32_t address) {
    const SystemBus& bus = *core_->bus;
    const uint32_t masked = address & bus.address_mask;
    const Page& page = bus.pages[masked >> bus.page_shift];
    if (page.data != nullptr && (masked & page.io_mask) != page.io_match) [[likely]] {
      const uint8_t value = page.data[masked & bus.page_mask];
      Drive(value, page.cycles);
      return value;
    }
    const uint8_t value = ReadOther(core_, address, Pending());
    Forget();
    return value;
  }

  [[gnu::always_inline]] void Write8(uint32_t address, uint8_t value) {
    const SystemBus& bus = *core_->bus;
    const uint32_t masked = address & bus.address_mask;
    const Page& page = bus.pages[masked >> bus.page_shift];
    if (page.data != nullptr && (page.flags & Page::read_only) == 0 &&
        (masked & page.io_mask) != page.io_match) [[likely]] {
      page.data[masked & bus.page_mask] = value;
      Drive(bus.open_bus_follows_data ? value : static_cast<uint8_t>(masked), page.cycles);
      return;
    }
    WriteOther(core_, address, value, Pending());
    Forget();
  }

  [[gnu::always_inline]] void InternalCycles(uint32_t count) {
    cycles_ += uint64_t{core_->internal_cycle_cost} * count;
  }

  // Operand byte k of the current instruction; operand bytes never leave the program bank.
  [[gnu::always_inline]] uint8_t Operand8(uint32_t k) {
    return Read8(core_->state.pc_base | ((core_->state.pc + k) & 0xFFFF));
  }
  [[gnu::always_inline]] uint16_t Operand16() {
    const uint8_t low = Operand8(1);
    return static_cast<uint16_t>(low | (Operand8(2) << 8));
  }
  [[gnu::always_inline]] uint32_t Operand24() {
    const uint32_t low = Operand16();
    return low | (static_cast<uint32_t>(Operand8(3)) << 16);
  }
  // Bank-0 word whose second byte wraps within the bank.
  [[gnu::always_inline]] uint16_t ReadBank0Word(uint32_t address) {
    const uint8_t low = Read8(address & 0xFFFF);
    return static_cast<uint16_t>(low | (Read8((address + 1) & 0xFFFF) << 8));
  }

  // Stack: push writes at S then decrements; pull increments then reads. In emulation and 6502
  // mode only the low byte of S moves, the 65C816-only pushes and pulls included.
  [[gnu::always_inline]] void Push8(uint8_t value) {
    uint16_t& sp = core_->sp;
    Write8(sp, value);
    sp = core_->emulation ? static_cast<uint16_t>((sp & 0xFF00) | ((sp - 1) & 0xFF))
                          : static_cast<uint16_t>(sp - 1);
  }
  [[gnu::always_inline]] uint8_t Pull8() {
    uint16_t& sp = core_->sp;
    sp = core_->emulation ? static_cast<uint16_t>((sp & 0xFF00) | ((sp + 1) & 0xFF))
                          : static_cast<uint16_t>(sp + 1);
    return Read8(sp);
  }
  [[gnu::always_inline]] void Push16(uint16_t value) {
    Push8(static_cast<uint8_t>(value >> 8));
    Push8(static_cast<uint8_t>(value));
  }
  [[gnu::always_inline]] uint16_t Pull16() {
    const uint8_t low = Pull8();
    return static_cast<uint16_t>(low | (Pull8() << 8));
  }

  // The core's own routines that use the bus, after what this instruction did so far.
  void DoInterrupt(WDC65C816::InterruptType type) {
    Flush();
    core_->DoInterrupt(type);
  }
  void BlockMove(uint8_t source_bank, uint8_t destination_bank, int step) {
    Flush();
    core_->BlockMove(source_bank, destination_bank, step);
  }

  [[gnu::always_inline]] void Flush() {
    Store(core_, Pending());
    Forget();
  }

 private:
  // What the accesses so far leave to store: the cycles, and the open-bus byte when any access
  // drove the bus.
  struct Held {
    uint64_t cycles;
    uint8_t bus_byte;
    bool drove;
  };
  [[gnu::always_inline]] Held Pending() const { return {cycles_, bus_byte_, drove_}; }
  [[gnu::always_inline]] void Forget() {
    cycles_ = 0;
    drove_ = false;
  }
  [[gnu::always_inline]] static void Store(WDC65C816* core, Held held) {
    if (held.drove) core->bus->open_bus = held.bus_byte;
    core->state.cycles += held.cycles;
  }
  // A device or an unmapped page: out of line, so the handlers' fast paths stay straight.
  [[gnu::cold, gnu::noinline]] static uint8_t ReadOther(WDC65C816* core, uint32_t address,
                                                        Held held) {
    Store(core, held);
    return core->Read8(address);
  }
  [[gnu::cold, gnu::noinline]] static void WriteOther(WDC65C816* core, uint32_t address,
                                                      uint8_t value, Held held) {
    Store(core, held);
    core->Write8(address, value);
  }

  [[gnu::always_inline]] void Drive(uint8_t byte, uint32_t cost) {
    bus_byte_ = byte;
    drove_ = true;
    cycles_ += cost;
  }

  WDC65C816* core_;
  uint64_t cycles_ = 0;
  uint8_t bus_byte_ = 0;
  bool drove_ = false;
};
