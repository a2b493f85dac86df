// The addressing modes, written once as templates over the accumulator type A and the index type
// I of a dispatch row. A mode fetches its operand bytes, forms the effective address by the
// 65C816 rules, moves 8- or 16-bit data there, knows the instruction length and charges its
// internal cycles. The instruction families supply only the operation and the flags.
//
// Deliberate differences from the chip: the internal cycles counted are this core's own model,
// 16-bit writes (read-modify-write included) store the low byte first, and there are no dummy
// bus accesses.
#pragma once

#include <cstdint>
#include <type_traits>

#include "cpu/65816/instruction_bus.h"
#include "cpu/65816/wdc65c816.h"

namespace cpu65816_detail {

template <typename T>
inline constexpr uint32_t kBits = sizeof(T) * 8;

template <typename T>
inline constexpr T kTopBit = static_cast<T>(T{1} << (kBits<T> - 1));

// Replaces the low bits of a register at the width of T (the high byte is kept for 8 bits).
template <typename T>
[[gnu::always_inline]] inline void StoreLow(uint16_t& reg, T value) {
  if constexpr (sizeof(T) == 1) {
    reg = static_cast<uint16_t>((reg & 0xFF00) | value);
  } else {
    reg = value;
  }
}

[[gnu::always_inline]] inline bool DirectLowNonZero(const InstructionBus& cpu) {
  return (cpu->d & 0xFF) != 0;
}

}  // namespace cpu65816_detail

// 8- and 16-bit data access at an effective address, the low byte first; kSecondByteMask places
// the high byte of a 16-bit datum.
template <typename Mode, uint32_t kSecondByteMask>
struct AddrDataOp {
  template <typename T>
  [[gnu::always_inline]] static T ReadAt(InstructionBus& cpu, uint32_t ea) {
    if constexpr (sizeof(T) == 1) {
      return cpu.Read8(ea);
    } else {
      uint32_t value;
      if (cpu.ReadRun<2>(ea, value)) [[likely]]
        return static_cast<T>(value);
      const uint8_t low = cpu.Read8(ea);
      return static_cast<T>(low | (cpu.Read8((ea + 1) & kSecondByteMask) << 8));
    }
  }
  template <typename T>
  [[gnu::always_inline]] static void WriteAt(InstructionBus& cpu, uint32_t ea, T value) {
    if constexpr (sizeof(T) == 2) {
      if (cpu.WriteRun<2>(ea, value)) [[likely]]
        return;
    }
    cpu.Write8(ea, static_cast<uint8_t>(value));
    if constexpr (sizeof(T) == 2) {
      cpu.Write8((ea + 1) & kSecondByteMask, static_cast<uint8_t>(value >> 8));
    }
  }
  template <typename T>
  [[gnu::always_inline]] static void Read(InstructionBus& cpu, T& value) {
    value = ReadAt<T>(cpu, Mode::CalcEffectiveAddress(cpu));
  }
  template <typename T>
  [[gnu::always_inline]] static void Write(InstructionBus& cpu, T value) {
    WriteAt<T>(cpu, Mode::CalcEffectiveAddress(cpu), value);
  }
};

// Data access over the whole 24-bit space: the second byte may lie in the next bank (the bus
// wraps $FFFFFF + 1 to $000000).
template <typename Mode>
struct Addr24bitOp : AddrDataOp<Mode, 0xFFFFFFFF> {};

// Data access whose second byte stays in bank 0: a 16-bit datum at $00FFFF has its high byte at
// $000000. (Emulation data is 8-bit, so the direct-page wrap concerns only addresses.)
template <typename Mode, bool EmulationWrap>
struct Addr16bitZeroOp : AddrDataOp<Mode, 0xFFFF> {};

// The accumulator and index types of the dispatch row a mode instance serves.
template <typename A, typename I>
struct AddrWidths {
  using Acc = A;
  using Index = I;
};

// Register numbers of the indexed bases.
inline constexpr unsigned kIndexX = 1;
inline constexpr unsigned kIndexY = 2;
inline constexpr unsigned kIndexNone = 5;

template <unsigned Reg>
[[gnu::always_inline]] inline uint32_t IndexValue(const InstructionBus& cpu) {
  if constexpr (Reg == kIndexX) return cpu->x;
  if constexpr (Reg == kIndexY) return cpu->y;
  return 0;
}

// dp, dp,X and dp,Y. With EmulationWrap and DL = 0 the indexed sum wraps within the direct page
// (the 6502 zero-page rule); otherwise it wraps within bank 0.
template <unsigned Reg, typename Mode, bool EmulationWrap>
struct AddrDirectBase : Addr16bitZeroOp<Mode, EmulationWrap> {
  static constexpr uint32_t kLength = 2;
  [[gnu::always_inline]] static uint32_t CalcEffectiveAddress(InstructionBus& cpu) {
    using cpu65816_detail::DirectLowNonZero;
    const uint32_t operand = cpu.Operand8(1);
    if constexpr (Reg == kIndexNone) {
      if (DirectLowNonZero(cpu)) cpu.InternalCycles(1);
      return (cpu->d + operand) & 0xFFFF;
    } else {
      const uint32_t sum = operand + IndexValue<Reg>(cpu);
      if (EmulationWrap && !DirectLowNonZero(cpu)) {
        cpu.InternalCycles(1);
        return cpu->d | (sum & 0xFF);
      }
      cpu.InternalCycles(1 + (DirectLowNonZero(cpu) ? 1 : 0) + (sum >= 0x100 ? 1 : 0));
      return (cpu->d + sum) & 0xFFFF;
    }
  }
};

template <typename A, typename I, bool EmulationWrap>
struct AddrDirect : AddrDirectBase<kIndexNone, AddrDirect<A, I, EmulationWrap>, EmulationWrap>,
                    AddrWidths<A, I> {};
template <typename A, typename I, bool EmulationWrap>
struct AddrDirectX : AddrDirectBase<kIndexX, AddrDirectX<A, I, EmulationWrap>, EmulationWrap>,
                     AddrWidths<A, I> {};
template <typename A, typename I, bool EmulationWrap>
struct AddrDirectY : AddrDirectBase<kIndexY, AddrDirectY<A, I, EmulationWrap>, EmulationWrap>,
                     AddrWidths<A, I> {};

// (dp): no emulation variant; the pointer's high byte is read at (D + o + 1) AND $FFFF.
template <typename A, typename I>
struct AddrDirectIndirect : Addr24bitOp<AddrDirectIndirect<A, I>>, AddrWidths<A, I> {
  static constexpr uint32_t kLength = 2;
  [[gnu::always_inline]] static uint32_t CalcEffectiveAddress(InstructionBus& cpu) {
    const uint32_t operand = cpu.Operand8(1);
    return cpu->db_base + cpu.ReadBank0Word(cpu->d + operand);
  }
};

template <typename A, typename I, bool EmulationWrap>
struct AddrDirectIndirectX : Addr24bitOp<AddrDirectIndirectX<A, I, EmulationWrap>>,
                             AddrWidths<A, I> {
  static constexpr uint32_t kLength = 2;
  [[gnu::always_inline]] static uint32_t CalcEffectiveAddress(InstructionBus& cpu) {
    using cpu65816_detail::DirectLowNonZero;
    const uint32_t operand = cpu.Operand8(1);
    const uint32_t sum = operand + cpu->x;
    if (EmulationWrap && !DirectLowNonZero(cpu)) {
      const uint32_t q = sum & 0xFF;
      const uint8_t low = cpu.Read8(cpu->d | q);
      const uint8_t high = cpu.Read8(cpu->d | ((q + 1) & 0xFF));
      cpu.InternalCycles(1);
      return cpu->db_base + static_cast<uint32_t>(low | (high << 8));
    }
    const uint16_t pointer = cpu.ReadBank0Word(cpu->d + sum);
    cpu.InternalCycles(1 + (DirectLowNonZero(cpu) ? 1 : 0) + (sum >= 0x100 ? 1 : 0));
    return cpu->db_base + pointer;
  }
};

template <typename A, typename I, bool PageCrossOnly, bool EmulationWrap>
struct AddrDirectIndirectY : Addr24bitOp<AddrDirectIndirectY<A, I, PageCrossOnly, EmulationWrap>>,
                             AddrWidths<A, I> {
  static constexpr uint32_t kLength = 2;
  [[gnu::always_inline]] static uint32_t CalcEffectiveAddress(InstructionBus& cpu) {
    using cpu65816_detail::DirectLowNonZero;
    const uint32_t operand = cpu.Operand8(1);
    uint32_t pointer;
    if (EmulationWrap && !DirectLowNonZero(cpu)) {
      const uint8_t low = cpu.Read8(cpu->d | operand);
      const uint8_t high = cpu.Read8(cpu->d | ((operand + 1) & 0xFF));
      pointer = static_cast<uint32_t>(low | (high << 8));
    } else {
      pointer = cpu.ReadBank0Word(cpu->d + operand);
    }
    if (DirectLowNonZero(cpu)) cpu.InternalCycles(1);
    const uint32_t indexed = pointer + cpu->y;
    if constexpr (PageCrossOnly) {
      if (!cpu->wide_index && ((pointer ^ indexed) & 0x100) != 0) cpu.InternalCycles(1);
    } else {
      cpu.InternalCycles(1);
    }
    return cpu->db_base + indexed;
  }
};

// [dp]: a 24-bit pointer in bank 0 at D + o.
template <typename A, typename I>
[[gnu::always_inline]] inline uint32_t ReadDirectLongPointer(InstructionBus& cpu) {
  const uint32_t base = (cpu->d + cpu.Operand8(1)) & 0xFFFF;
  const uint8_t low = cpu.Read8(base);
  const uint8_t high = cpu.Read8((base + 1) & 0xFFFF);
  const uint8_t bank = cpu.Read8((base + 2) & 0xFFFF);
  return static_cast<uint32_t>(low | (high << 8) | (bank << 16));
}

template <typename A, typename I>
struct AddrDirectIndirectLong : Addr24bitOp<AddrDirectIndirectLong<A, I>>, AddrWidths<A, I> {
  static constexpr uint32_t kLength = 2;
  [[gnu::always_inline]] static uint32_t CalcEffectiveAddress(InstructionBus& cpu) {
    return ReadDirectLongPointer<A, I>(cpu);
  }
};

template <typename A, typename I>
struct AddrDirectIndirectLongY : Addr24bitOp<AddrDirectIndirectLongY<A, I>>, AddrWidths<A, I> {
  static constexpr uint32_t kLength = 2;
  [[gnu::always_inline]] static uint32_t CalcEffectiveAddress(InstructionBus& cpu) {
    return ReadDirectLongPointer<A, I>(cpu) + cpu->y;
  }
};

template <typename A, typename I>
struct AddrAbs : Addr24bitOp<AddrAbs<A, I>>, AddrWidths<A, I> {
  static constexpr uint32_t kLength = 3;
  [[gnu::always_inline]] static uint32_t CalcEffectiveAddress(InstructionBus& cpu) {
    return cpu->db_base + cpu.Operand16();
  }
};

// abs,X and abs,Y. Read form: one internal cycle on a page crossing. Write and read-modify-write
// form: one always, unless ChargeIndexCycle is false (STZ abs,X charges none).
template <unsigned Reg, typename Mode, bool PageCrossOnly, bool ChargeIndexCycle>
struct AddrAbsBase : Addr24bitOp<Mode> {
  static constexpr uint32_t kLength = 3;
  [[gnu::always_inline]] static uint32_t CalcEffectiveAddress(InstructionBus& cpu) {
    const uint32_t operand = cpu.Operand16();
    const uint32_t indexed = operand + IndexValue<Reg>(cpu);
    if constexpr (PageCrossOnly) {
      if ((indexed & 0xFF00) != (operand & 0xFF00)) cpu.InternalCycles(1);
    } else if constexpr (ChargeIndexCycle) {
      cpu.InternalCycles(1);
    }
    return cpu->db_base + indexed;
  }
};

template <typename A, typename I, bool PageCrossOnly, bool ChargeIndexCycle = true>
struct AddrAbsX : AddrAbsBase<kIndexX, AddrAbsX<A, I, PageCrossOnly, ChargeIndexCycle>,
                              PageCrossOnly, ChargeIndexCycle>,
                  AddrWidths<A, I> {};
template <typename A, typename I, bool PageCrossOnly>
struct AddrAbsY : AddrAbsBase<kIndexY, AddrAbsY<A, I, PageCrossOnly>, PageCrossOnly, true>,
                  AddrWidths<A, I> {};

template <typename A, typename I>
struct AddrAbsLong : Addr24bitOp<AddrAbsLong<A, I>>, AddrWidths<A, I> {
  static constexpr uint32_t kLength = 4;
  [[gnu::always_inline]] static uint32_t CalcEffectiveAddress(InstructionBus& cpu) {
    return cpu.Operand24();
  }
};

template <typename A, typename I>
struct AddrAbsLongX : Addr24bitOp<AddrAbsLongX<A, I>>, AddrWidths<A, I> {
  static constexpr uint32_t kLength = 4;
  [[gnu::always_inline]] static uint32_t CalcEffectiveAddress(InstructionBus& cpu) {
    return cpu.Operand24() + cpu->x;
  }
};

template <typename A, typename I>
struct AddrStack : Addr16bitZeroOp<AddrStack<A, I>, false>, AddrWidths<A, I> {
  static constexpr uint32_t kLength = 2;
  [[gnu::always_inline]] static uint32_t CalcEffectiveAddress(InstructionBus& cpu) {
    return (cpu->sp + cpu.Operand8(1)) & 0xFFFF;
  }
};

template <typename A, typename I>
struct AddrStackY : Addr24bitOp<AddrStackY<A, I>>, AddrWidths<A, I> {
  static constexpr uint32_t kLength = 2;
  [[gnu::always_inline]] static uint32_t CalcEffectiveAddress(InstructionBus& cpu) {
    const uint16_t pointer = cpu.ReadBank0Word(cpu->sp + cpu.Operand8(1));
    return cpu->db_base + pointer + cpu->y;
  }
};

// #: the operand bytes are the value, low byte first.
template <typename A, typename I, typename T>
struct AddrImm : AddrWidths<A, I> {
  static constexpr uint32_t kLength = 1 + sizeof(T);
  [[gnu::always_inline]] static void Read(InstructionBus& cpu, T& value) {
    if constexpr (sizeof(T) == 1) {
      value = cpu.Operand8(1);
    } else {
      value = cpu.Operand16();
    }
  }
};

// A: the accumulator is the value.
template <typename A, typename I>
struct AddrA : AddrWidths<A, I> {
  static constexpr uint32_t kLength = 1;
  [[gnu::always_inline]] static void Read(InstructionBus& cpu, A& value) {
    value = static_cast<A>(cpu->a);
  }
  [[gnu::always_inline]] static void Write(InstructionBus& cpu, A value) {
    cpu65816_detail::StoreLow<A>(cpu->a, value);
  }
};
