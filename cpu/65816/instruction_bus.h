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
  // A handler's bus. When EmulateInstruction read the opcode from a plain block it left the
  // fetch's cycle and open-bus byte to the handler, to be stored with the handler's own.
  enum AfterFetch { kAfterFetch };
  [[gnu::always_inline]] InstructionBus(WDC65C816* core, AfterFetch) : core_(core) {
    if (const uint8_t* bytes = core->instruction_bytes) [[likely]] {
      bus_byte_ = kDrove | bytes[0];
      cycles_ = 1;
    } else {
      // The fetch stored its own; holding the byte again keeps the final store unconditional.
      bus_byte_ = kDrove | core->bus->open_bus;
    }
  }
  ~InstructionBus() { Flush(); }
  InstructionBus(const InstructionBus&) = delete;
  InstructionBus& operator=(const InstructionBus&) = delete;

  // The core's registers and flag words.
  WDC65C816* operator->() const { return core_; }
  WDC65C816& core() const { return *core_; }

  [[gnu::always_inline]] uint8_t Read8(uint32_t address) {
    if (const uint8_t* data = core_->bus->fast_read[SystemBus::FastIndex(address)]) [[likely]] {
      const uint8_t value = data[address & SystemBus::kFastMask];
      Drive(value);
      return value;
    }
    // Handed over before the call: should a device throw, nothing is left to store twice.
    const uint64_t cycles = cycles_;
    const uint32_t bus_byte = bus_byte_;
    Forget();
    const uint8_t value = ReadOther(core_, address, cycles, bus_byte);
    // What the bus holds now, held again: every road leaves the bus driven, which keeps the
    // handlers' final store unconditional.
    bus_byte_ = kDrove | value;
    return value;
  }

  [[gnu::always_inline]] void Write8(uint32_t address, uint8_t value) {
    if (uint8_t* data = core_->bus->fast_write[SystemBus::FastIndex(address)]) [[likely]] {
      data[address & SystemBus::kFastMask] = value;
      Drive(core_->bus->open_bus_follows_data ? value : static_cast<uint8_t>(address));
      return;
    }
    const uint64_t cycles = cycles_;
    const uint32_t bus_byte = bus_byte_;
    Forget();
    bus_byte_ = kDrove | WriteOther(core_, address, value, cycles, bus_byte);
  }

  [[gnu::always_inline]] uint32_t OperandAddress(uint32_t k) const {
    return core_->state.pc_base | ((core_->state.pc + k) & 0xFFFF);
  }

  [[gnu::always_inline]] void InternalCycles(uint32_t count) {
    cycles_ += uint64_t{core_->internal_cycle_cost} * count;
  }

  // Where the N bytes from `address` on lie in one plain block, reads them (the first in the
  // low bits) with one table entry and returns true; else does nothing. A block holds no wrap
  // point of a bank or of the address space, so its bytes are the consecutive ones whatever rule
  // the caller wraps by; a failed try leaves the caller to go byte by byte.
  template <uint32_t N>
  [[gnu::always_inline]] bool ReadRun(uint32_t address, uint32_t& value) {
    const uint32_t offset = address & SystemBus::kFastMask;
    if (offset > SystemBus::kFastMask + 1 - N) return false;
    const uint8_t* data = core_->bus->fast_read[SystemBus::FastIndex(address)];
    if (data == nullptr) [[unlikely]]
      return false;
    const uint8_t* at = data + offset;
    value = at[0] | (uint32_t{at[1]} << 8);
    if constexpr (N == 3) value |= uint32_t{at[2]} << 16;
    bus_byte_ = kDrove | at[N - 1];
    cycles_ += N;
    return true;
  }
  template <uint32_t N>
  [[gnu::always_inline]] bool WriteRun(uint32_t address, uint32_t value) {
    const uint32_t offset = address & SystemBus::kFastMask;
    if (offset > SystemBus::kFastMask + 1 - N) return false;
    uint8_t* data = core_->bus->fast_write[SystemBus::FastIndex(address)];
    if (data == nullptr) [[unlikely]]
      return false;
    uint8_t* at = data + offset;
    for (uint32_t i = 0; i < N; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
    const uint8_t last = static_cast<uint8_t>(value >> (8 * (N - 1)));
    Drive(core_->bus->open_bus_follows_data ? last : static_cast<uint8_t>(address + N - 1));
    cycles_ += N - 1;
    return true;
  }

  // Operand byte k of the current instruction; operand bytes never leave the program bank.
  [[gnu::always_inline]] uint8_t Operand8(uint32_t k) {
    if (const uint8_t* bytes = core_->instruction_bytes) [[likely]] {
      Drive(bytes[k]);
      return bytes[k];
    }
    return Read8(OperandAddress(k));
  }
  [[gnu::always_inline]] uint16_t Operand16() {
    if (const uint8_t* bytes = core_->instruction_bytes) [[likely]] {
      Drive(bytes[2]);
      cycles_ += 1;
      return static_cast<uint16_t>(bytes[1] | (bytes[2] << 8));
    }
    const uint8_t low = Read8(OperandAddress(1));
    return static_cast<uint16_t>(low | (Read8(OperandAddress(2)) << 8));
  }
  [[gnu::always_inline]] uint32_t Operand24() {
    if (const uint8_t* bytes = core_->instruction_bytes) [[likely]] {
      Drive(bytes[3]);
      cycles_ += 2;
      return bytes[1] | (uint32_t{bytes[2]} << 8) | (uint32_t{bytes[3]} << 16);
    }
    const uint32_t low = Read8(OperandAddress(1));
    const uint32_t middle = Read8(OperandAddress(2));
    return low | (middle << 8) | (static_cast<uint32_t>(Read8(OperandAddress(3))) << 16);
  }
  // Bank-0 word whose second byte wraps within the bank.
  [[gnu::always_inline]] uint16_t ReadBank0Word(uint32_t address) {
    uint32_t value;
    if (ReadRun<2>(address & 0xFFFF, value)) [[likely]]
      return static_cast<uint16_t>(value);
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
    Store(core_, cycles_, bus_byte_);
    Forget();
  }

 private:
  // The open-bus byte the accesses so far leave, with kDrove set once any access drove the bus;
  // passed with the cycles as plain scalars, so the cold road's calls stay cheap to set up.
  static constexpr uint32_t kDrove = 0x100;

  [[gnu::always_inline]] void Forget() {
    cycles_ = 0;
    bus_byte_ = 0;
  }
  [[gnu::always_inline]] static void Store(WDC65C816* core, uint64_t cycles, uint32_t bus_byte) {
    if ((bus_byte & kDrove) != 0) core->bus->open_bus = static_cast<uint8_t>(bus_byte);
    core->state.cycles += cycles;
  }
  // A device or an unmapped page: out of line, so the handlers' fast paths stay straight.
  [[gnu::cold, gnu::noinline]] static uint8_t ReadOther(WDC65C816* core, uint32_t address,
                                                        uint64_t cycles, uint32_t bus_byte) {
    Store(core, cycles, bus_byte);
    return core->Read8(address);
  }
  // Returns the open-bus byte the write left (a device may have changed the byte).
  [[gnu::cold, gnu::noinline]] static uint8_t WriteOther(WDC65C816* core, uint32_t address,
                                                         uint8_t value, uint64_t cycles,
                                                         uint32_t bus_byte) {
    Store(core, cycles, bus_byte);
    core->Write8(address, value);
    return core->bus->open_bus;
  }

  // Every access on the fast road costs 1 cycle: the table holds only such pages.
  [[gnu::always_inline]] void Drive(uint8_t byte) {
    bus_byte_ = kDrove | byte;
    cycles_ += 1;
  }

  WDC65C816* core_;
  uint64_t cycles_ = 0;
  uint32_t bus_byte_ = 0;
};
