// Instruction families that work on a datum through an addressing mode: loads, stores, shifts
// and rotates, INC and DEC on memory, logic, compare, bit test, ADC and SBC. The width of each
// instance is fixed by its addressing template's types.
#pragma once

#include <cstdint>

#include "cpu/65816/addressing_modes.h"
#include "cpu/65816/emulated_cpu.h"

// Register policies.
struct RegA {
  [[gnu::always_inline]] static uint16_t& Get(InstructionBus& cpu) { return cpu->a; }
};
struct RegX {
  [[gnu::always_inline]] static uint16_t& Get(InstructionBus& cpu) { return cpu->x; }
};
struct RegY {
  [[gnu::always_inline]] static uint16_t& Get(InstructionBus& cpu) { return cpu->y; }
};
using LdaImpl = RegA;
using LdxImpl = RegX;
using LdyImpl = RegY;
using StaImpl = RegA;
using StxImpl = RegX;
using StyImpl = RegY;

template <typename Addr, typename Reg, typename T>
struct OpLoad {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    T value;
    Addr::Read(cpu, value);
    cpu65816_detail::StoreLow<T>(Reg::Get(cpu), value);
    cpu->SetNZ<T>(value);
    cpu->AdvancePc(Addr::kLength);
  }
};

template <typename Addr, typename Reg, typename T>
struct OpStore {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    Addr::Write(cpu, static_cast<T>(Reg::Get(cpu)));
    cpu->AdvancePc(Addr::kLength);
  }
};

template <typename Addr>
struct STZ {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    Addr::Write(cpu, typename Addr::Acc{0});
    cpu->AdvancePc(Addr::kLength);
  }
};

// Read-modify-write operations on a value of type T; `carry` is read before it is replaced.
struct AslImpl {
  template <typename T>
  [[gnu::always_inline]] static T Apply(InstructionBus& cpu, T value) {
    cpu->SetCarry((value & cpu65816_detail::kTopBit<T>) != 0);
    return static_cast<T>(value << 1);
  }
};
struct LsrImpl {
  template <typename T>
  [[gnu::always_inline]] static T Apply(InstructionBus& cpu, T value) {
    cpu->SetCarry((value & 1) != 0);
    return static_cast<T>(value >> 1);
  }
};
struct RolImpl {
  template <typename T>
  [[gnu::always_inline]] static T Apply(InstructionBus& cpu, T value) {
    const T carry_in = cpu->CarrySet() ? 1 : 0;
    cpu->SetCarry((value & cpu65816_detail::kTopBit<T>) != 0);
    return static_cast<T>((value << 1) | carry_in);
  }
};
struct RorImpl {
  template <typename T>
  [[gnu::always_inline]] static T Apply(InstructionBus& cpu, T value) {
    const T carry_in = cpu->CarrySet() ? cpu65816_detail::kTopBit<T> : 0;
    cpu->SetCarry((value & 1) != 0);
    return static_cast<T>((value >> 1) | carry_in);
  }
};
struct IncImpl {
  template <typename T>
  [[gnu::always_inline]] static T Apply(InstructionBus&, T value) {
    return static_cast<T>(value + 1);
  }
};
struct DecImpl {
  template <typename T>
  [[gnu::always_inline]] static T Apply(InstructionBus&, T value) {
    return static_cast<T>(value - 1);
  }
};

// Shifts, rotates, INC and DEC at the accumulator width, on A or on memory. Memory forms compute
// the address once, read, store the flags, count one internal cycle and write back low byte first.
template <typename Addr, typename Impl>
struct OpReadModifyWrite {
  using T = typename Addr::Acc;
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    if constexpr (std::is_same_v<Addr, AddrA<typename Addr::Acc, typename Addr::Index>>) {
      const T result = Impl::Apply(cpu, static_cast<T>(cpu->a));
      cpu65816_detail::StoreLow<T>(cpu->a, result);
      cpu->SetNZ<T>(result);
      cpu.InternalCycles(1);
    } else {
      const uint32_t ea = Addr::CalcEffectiveAddress(cpu);
      const T value = Addr::template ReadAt<T>(cpu, ea);
      const T result = Impl::Apply(cpu, value);
      cpu->SetNZ<T>(result);
      cpu.InternalCycles(1);
      Addr::template WriteAt<T>(cpu, ea, result);
    }
    cpu->AdvancePc(Addr::kLength);
  }
};
template <typename Addr>
using OpAsl = OpReadModifyWrite<Addr, AslImpl>;
template <typename Addr>
using OpLsr = OpReadModifyWrite<Addr, LsrImpl>;
template <typename Addr>
using OpRol = OpReadModifyWrite<Addr, RolImpl>;
template <typename Addr>
using OpRor = OpReadModifyWrite<Addr, RorImpl>;
template <typename Addr>
using OpIncMem = OpReadModifyWrite<Addr, IncImpl>;
template <typename Addr>
using OpDecMem = OpReadModifyWrite<Addr, DecImpl>;

struct OrImpl {
  template <typename T>
  [[gnu::always_inline]] static T Apply(T a, T b) {
    return static_cast<T>(a | b);
  }
};
struct AndImpl {
  template <typename T>
  [[gnu::always_inline]] static T Apply(T a, T b) {
    return static_cast<T>(a & b);
  }
};
struct XorImpl {
  template <typename T>
  [[gnu::always_inline]] static T Apply(T a, T b) {
    return static_cast<T>(a ^ b);
  }
};

template <typename Addr, typename Impl>
struct OpAlu {
  using T = typename Addr::Acc;
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    T value;
    Addr::Read(cpu, value);
    const T result = Impl::Apply(static_cast<T>(cpu->a), value);
    cpu65816_detail::StoreLow<T>(cpu->a, result);
    cpu->SetNZ<T>(result);
    cpu->AdvancePc(Addr::kLength);
  }
};

template <typename Addr, typename Reg, typename T>
struct OpCompare {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    T value;
    Addr::Read(cpu, value);
    const T reg = static_cast<T>(Reg::Get(cpu));
    cpu->SetNZ<T>(static_cast<T>(reg - value));
    cpu->SetCarry(reg >= value);
    cpu->AdvancePc(Addr::kLength);
  }
};
template <typename Addr>
using OpCmp = OpCompare<Addr, RegA, typename Addr::Acc>;
template <typename Addr>
using OpCpx = OpCompare<Addr, RegX, typename Addr::Index>;
template <typename Addr>
using OpCpy = OpCompare<Addr, RegY, typename Addr::Index>;

template <typename Addr>
struct OpBit {
  using T = typename Addr::Acc;
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    T value;
    Addr::Read(cpu, value);
    cpu->state.nz_result = static_cast<T>(cpu->a) & value;
    cpu->state.negative = value >> (cpu65816_detail::kBits<T> - 1);
    const uint32_t overflow = (value >> (cpu65816_detail::kBits<T> - 2)) & 1;
    cpu->state.flags = (cpu->state.flags & ~uint32_t{WDC65C816::kFlagV}) | (overflow << 6);
    cpu->AdvancePc(Addr::kLength);
  }
};

// BIT #: only Z changes.
template <typename Addr>
struct OpBitImm {
  using T = typename Addr::Acc;
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    T value;
    Addr::Read(cpu, value);
    cpu->state.nz_result = static_cast<T>(cpu->a) & value;
    cpu->AdvancePc(Addr::kLength);
  }
};

// TSB and TRB: Z from A AND the old value; no internal cycle of their own.
template <typename Addr, bool kSet>
struct OpTestBits {
  using T = typename Addr::Acc;
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    const uint32_t ea = Addr::CalcEffectiveAddress(cpu);
    const T value = Addr::template ReadAt<T>(cpu, ea);
    const T mask = static_cast<T>(cpu->a);
    cpu->state.nz_result = mask & value;
    const T result = kSet ? static_cast<T>(value | mask) : static_cast<T>(value & ~mask);
    Addr::template WriteAt<T>(cpu, ea, result);
    cpu->AdvancePc(Addr::kLength);
  }
};
template <typename Addr>
using OpTsb = OpTestBits<Addr, true>;
template <typename Addr>
using OpTrb = OpTestBits<Addr, false>;

// Binary ADC and SBC. Decimal mode is deliberately not implemented: with D set the instruction
// prints a panic line and leaves A and every flag as they were (the operand is still read).

// A + addend + C at the width of T. SBC passes NOT M: A - M - 1 + C, carry out = no borrow.
template <typename T>
[[gnu::always_inline]] inline void AddWithCarry(InstructionBus& cpu, T addend) {
  const uint32_t acc = static_cast<T>(cpu->a);
  const uint32_t sum = acc + addend + ((cpu->state.carry >> 1) & 1);
  const T result = static_cast<T>(sum);
  cpu->state.nz_result = result;
  // Bit 0 of negative is the result's sign; bit 1 of carry is the carry out.
  cpu->state.negative = sum >> (cpu65816_detail::kBits<T> - 1);
  cpu->state.carry = sum >> (cpu65816_detail::kBits<T> - 1);
  const bool overflow = (~(acc ^ addend) & (acc ^ result) & cpu65816_detail::kTopBit<T>) != 0;
  cpu->state.flags =
      (cpu->state.flags & ~uint32_t{WDC65C816::kFlagV}) | (overflow ? WDC65C816::kFlagV : 0u);
  cpu65816_detail::StoreLow<T>(cpu->a, result);
}

[[gnu::always_inline]] inline bool DecimalArithmetic(const InstructionBus& cpu) {
  return (cpu->state.flags & WDC65C816::kFlagD) != 0 && cpu->decimal_enabled;
}

template <typename Addr>
struct OpAdc {
  using T = typename Addr::Acc;

  template <typename EffectiveSize>
  static void AddDec(WDC65C816*) {
    DoPanic(__FILE__, __LINE__, __PRETTY_FUNCTION__);
  }

  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    T operand;
    Addr::Read(cpu, operand);
    if (DecimalArithmetic(cpu)) [[unlikely]] {
      cpu.Flush();  // nothing held across the call
      AddDec<T>(&cpu.core());
    } else {
      AddWithCarry<T>(cpu, operand);
    }
    cpu->AdvancePc(Addr::kLength);
  }
};

template <typename Addr>
struct OpSbc {
  using T = typename Addr::Acc;

  template <typename EffectiveSize>
  static void SubDec(WDC65C816*) {
    DoPanic(__FILE__, __LINE__, __PRETTY_FUNCTION__);
  }

  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    T operand;
    Addr::Read(cpu, operand);
    if (DecimalArithmetic(cpu)) [[unlikely]] {
      cpu.Flush();  // nothing held across the call
      SubDec<T>(&cpu.core());
    } else {
      AddWithCarry<T>(cpu, static_cast<T>(~operand));
    }
    cpu->AdvancePc(Addr::kLength);
  }
};
