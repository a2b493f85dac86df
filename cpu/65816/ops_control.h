// Instructions that move the program counter, use the stack, copy between registers, change
// flags and modes, move blocks, and the ones that do nothing.
#pragma once

#include <cstdint>

#include "cpu/65816/addressing_modes.h"
#include "cpu/65816/ops_memory.h"

// Branch conditions.
struct BplImpl {
  // N has a field of its own, and only its bit 0 counts. The mask keeps higher bits in that field
  // from affecting the branch.
  [[gnu::always_inline]] static bool Holds(const InstructionBus& cpu) {
    return (cpu->state.negative & 1) == 0;
  }
};
struct BmiImpl {
  [[gnu::always_inline]] static bool Holds(const InstructionBus& cpu) {
    return (cpu->state.negative & 1) != 0;
  }
};
struct BvcImpl {
  // V is kept as a bit in flags, unlike N, Z, C and I, which have separate fields. CLV clears the
  // same bit.
  [[gnu::always_inline]] static bool Holds(const InstructionBus& cpu) {
    return (cpu->state.flags & WDC65C816::kFlagV) == 0;
  }
};
struct BvsImpl {
  [[gnu::always_inline]] static bool Holds(const InstructionBus& cpu) {
    return (cpu->state.flags & WDC65C816::kFlagV) != 0;
  }
};
struct BraImpl {
  // Lets BRA share CondBranch with the conditional branches, as a condition that is always met.
  [[gnu::always_inline]] static bool Holds(const InstructionBus&) { return true; }
};
struct BccImpl {
  // Goes through CarrySet because a set carry is stored as 2, not 1, so comparing the field with 1
  // would fail.
  [[gnu::always_inline]] static bool Holds(const InstructionBus& cpu) { return !cpu->CarrySet(); }
};
struct BcsImpl {
  [[gnu::always_inline]] static bool Holds(const InstructionBus& cpu) { return cpu->CarrySet(); }
};
struct BneImpl {
  // Z is kept inverted: it counts as set when nz_result is zero. SEP sets Z by storing 0, and REP
  // clears it by setting a bit.
  [[gnu::always_inline]] static bool Holds(const InstructionBus& cpu) {
    return cpu->state.nz_result != 0;
  }
};
struct BeqImpl {
  [[gnu::always_inline]] static bool Holds(const InstructionBus& cpu) {
    return cpu->state.nz_result == 0;
  }
};

// The target stays in the program bank.
template <typename Condition>
struct CondBranch {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // Read before the condition is tested, so the operand access happens whether or not the branch
    // is taken. The cast makes it signed: $FE is -2.
    const int8_t offset = static_cast<int8_t>(cpu.Operand8(1));
    if (Condition::Holds(cpu)) {
      // The offset counts from the next instruction, hence the 2. At $8000 an offset of -2
      // branches back to $8000. The mask wraps inside the bank: $FFF0 + 2 + $20 gives $0012.
      cpu->state.pc = (cpu->state.pc + 2 + offset) & 0xFFFF;
      cpu.InternalCycles(1);
    } else {
      cpu->AdvancePc(2);
    }
  }
};

struct BRL {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    const int16_t offset = static_cast<int16_t>(cpu.Operand16());
    // Same rule as the short branches, but the instruction is three bytes long. At $1000 the
    // operand $FFFD is -3, and the target is $1000 itself.
    cpu->state.pc = (cpu->state.pc + 3 + offset) & 0xFFFF;
  }
};

// Jump targets: each yields the 24-bit target (the bank part is used by the long forms only).
struct JmpAddrModeAbs {
  // The bank bits stay zero, so this may only be paired with kLong = false. With kLong set, the
  // jump would go to bank 0.
  [[gnu::always_inline]] static uint32_t Target(InstructionBus& cpu) { return cpu.Operand16(); }
};
struct JmpAddrModeAbsLong {
  [[gnu::always_inline]] static uint32_t Target(InstructionBus& cpu) { return cpu.Operand24(); }
};
// JMP (abs): the pointer is in bank 0. kNmosPageWrap: the NMOS 6502 reads the high byte of a
// pointer at $xxFF from $xx00.
template <bool kNmosPageWrap>
struct JmpAddrModeInd {
  [[gnu::always_inline]] static uint32_t Target(InstructionBus& cpu) {
    const uint32_t pointer = cpu.Operand16();
    const uint8_t low = cpu.Read8(pointer);
    // For a pointer at $10FF the NMOS form reads the high byte from $1000, the other from $1100.
    // At $FFFF the results are $FF00 and $0000.
    const uint32_t high_address =
        kNmosPageWrap ? (pointer & 0xFF00) | ((pointer + 1) & 0xFF) : (pointer + 1) & 0xFFFF;
    return static_cast<uint32_t>(low | (cpu.Read8(high_address) << 8));
  }
};
// (abs,X): the pointer is in the program bank.
struct JmpAddrModeIndAbsX {
  [[gnu::always_inline]] static uint32_t Target(InstructionBus& cpu) {
    // X is added before the pointer is read, and the sum wraps at 16 bits: operand $FFF0 with X =
    // $20 reads the pointer at $0010, still in the program bank.
    const uint32_t pointer = (cpu.Operand16() + cpu->x) & 0xFFFF;
    // pc_base already holds the bank in bits 16 to 23, so it can be ORed with a 16-bit address
    // without a shift.
    const uint8_t low = cpu.Read8(cpu->state.pc_base | pointer);
    return static_cast<uint32_t>(low |
                                 (cpu.Read8(cpu->state.pc_base | ((pointer + 1) & 0xFFFF)) << 8));
  }
};
// [abs]: a 24-bit pointer in bank 0.
struct JmpAddrModeIndLong {
  [[gnu::always_inline]] static uint32_t Target(InstructionBus& cpu) {
    const uint32_t pointer = cpu.Operand16();
    const uint8_t low = cpu.Read8(pointer);
    // Each byte address wraps on its own. A pointer at $FFFE takes its low byte from $FFFE, its
    // high byte from $FFFF and its bank from $0000.
    const uint8_t high = cpu.Read8((pointer + 1) & 0xFFFF);
    const uint8_t bank = cpu.Read8((pointer + 2) & 0xFFFF);
    return static_cast<uint32_t>(low | (high << 8) | (bank << 16));
  }
};

template <typename Target, bool kLong>
struct JmpImpl {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // Must come before pc and pc_base change, because the operand belongs to the current
    // instruction and the (abs,X) form reads its pointer through the old pc_base.
    const uint32_t target = Target::Target(cpu);
    cpu->state.pc = target & 0xFFFF;
    // The short forms leave pc_base alone and so stay in the current program bank.
    if constexpr (kLong) cpu->state.pc_base = target & 0xFF0000;
  }
};

// JSR pushes the address of its last byte; JSL pushes the bank first.
template <typename Target, bool kLong>
struct JsrImpl {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // Resolved before anything is pushed, so an indirect pointer is read before the stack writes
    // could change it.
    const uint32_t target = Target::Target(cpu);
    if constexpr (kLong) {
      // The order mirrors RtlImpl, which pulls the word first and the bank last. It must also
      // precede the change of pc_base below, or the new bank would be saved.
      cpu.Push8(cpu->ProgramBank());
      // JSL is four bytes long, so at $8000 it pushes $8003, and RTL adds 1 to return to $8004.
      cpu.Push16(static_cast<uint16_t>(cpu->state.pc + 3));
      cpu->state.pc_base = target & 0xFF0000;
    } else {
      // With three bytes, a JSR at $8000 pushes $8002, and RTS resumes at $8003.
      cpu.Push16(static_cast<uint16_t>(cpu->state.pc + 2));
    }
    cpu->state.pc = target & 0xFFFF;
    cpu.InternalCycles(1);
  }
};

struct RtsImpl {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // The added 1 completes the address JsrImpl pushed, which is that of the call's last byte. A
    // pulled $FFFF wraps to $0000.
    cpu->state.pc = (cpu.Pull16() + 1u) & 0xFFFF;
    cpu.InternalCycles(3);
  }
};

// The bank is not incremented when the pulled word is $FFFF.
struct RtlImpl {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // Held in a local until the bank has been pulled, since the word lies above the bank on the
    // stack.
    const uint16_t word = cpu.Pull16();
    cpu->state.pc_base = uint32_t{cpu.Pull8()} << 16;
    cpu->state.pc = (word + 1u) & 0xFFFF;
    cpu.InternalCycles(2);
  }
};

struct RTI {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    cpu->SetStatusRegister(cpu.Pull8());
    // No 1 is added, unlike in RTS: the pulled word is already the address to resume at.
    cpu->state.pc = cpu.Pull16();
    // Emulation has no bank byte to pull here. Taking one anyway would move S one byte too far and
    // load an unrelated bank.
    if (!cpu->emulation) cpu->state.pc_base = uint32_t{cpu.Pull8()} << 16;
    cpu.InternalCycles(2);
  }
};

// BRK and COP skip their signature byte without reading it.
template <WDC65C816::InterruptType kType>
struct SoftwareInterrupt {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // Moves past the opcode and signature before DoInterrupt runs, so the interrupt sees the
    // address of the next instruction. RTI adds nothing, so this cannot be left until afterwards.
    cpu->AdvancePc(2);
    // Keeps the address to 16 bits before the interrupt uses it: from $FFFF, two bytes on is
    // $0001.
    cpu->state.pc &= 0xFFFF;
    cpu.DoInterrupt(kType);
  }
};
using BRK = SoftwareInterrupt<WDC65C816::BRK>;
using COP = SoftwareInterrupt<WDC65C816::COP>;

template <typename T>
[[gnu::always_inline]] inline void PushValue(InstructionBus& cpu, T value) {
  // Chosen at compile time from the register width, so a handler contains only one of the two
  // pushes.
  if constexpr (sizeof(T) == 2) {
    cpu.Push16(value);
  } else {
    cpu.Push8(value);
  }
}

// T appears only in the return type, so callers must name it explicitly.
template <typename T>
[[gnu::always_inline]] inline T PullValue(InstructionBus& cpu) {
  if constexpr (sizeof(T) == 2) {
    return cpu.Pull16();
  } else {
    return cpu.Pull8();
  }
}

template <typename Reg, typename T>
struct OpPush {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // The cast drops the high byte when T is 8 bits wide. Pushing leaves the flags alone.
    PushValue<T>(cpu, static_cast<T>(Reg::Get(cpu)));
    cpu.InternalCycles(1);
    cpu->AdvancePc(1);
  }
};

template <typename Reg, typename T>
struct OpPop {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    const T value = PullValue<T>(cpu);
    // The register is 16 bits wide in each row while T may be 8, so the value goes through
    // StoreLow<T> rather than a plain assignment.
    cpu65816_detail::StoreLow<T>(Reg::Get(cpu), value);
    cpu->SetNZ<T>(value);
    cpu.InternalCycles(2);
    cpu->AdvancePc(1);
  }
};

struct RegD {
  // Returns a reference, so the same type works as a source in OpPush and as a destination in
  // OpPop and MoveReg.
  [[gnu::always_inline]] static uint16_t& Get(InstructionBus& cpu) { return cpu->d; }
};
struct RegS {
  // Gives direct access to sp with no page 1 rule. It serves as a source for TSC and TSX, while
  // writes to S go through TransferToStack, which applies that rule.
  [[gnu::always_inline]] static uint16_t& Get(InstructionBus& cpu) { return cpu->sp; }
};

template <typename T>
using PhaImpl = OpPush<RegA, T>;
template <typename T>
using PhxImpl = OpPush<RegX, T>;
template <typename T>
using PhyImpl = OpPush<RegY, T>;
using PhdImpl = OpPush<RegD, uint16_t>;
template <typename T>
using PlaImpl = OpPop<RegA, T>;
template <typename T>
using PlxImpl = OpPop<RegX, T>;
template <typename T>
using PlyImpl = OpPop<RegY, T>;
using PldImpl = OpPop<RegD, uint16_t>;

struct PHP {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // The status byte has to be assembled, because the flags are spread over carry, nz_result,
    // negative, irq_enabled and flags.
    cpu.Push8(cpu->GetStatusRegister());
    cpu.InternalCycles(1);
    cpu->AdvancePc(1);
  }
};
struct PLP {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    cpu->SetStatusRegister(cpu.Pull8());
    cpu.InternalCycles(2);
    cpu->AdvancePc(1);
  }
};
struct PHK {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    cpu.Push8(cpu->ProgramBank());
    cpu.InternalCycles(1);
    cpu->AdvancePc(1);
  }
};
struct PHB {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    cpu.Push8(cpu->DataBank());
    cpu->AdvancePc(1);
  }
};
struct PLB {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    const uint8_t bank = cpu.Pull8();
    // Stored already shifted, so that it can be combined with a 16-bit address: bank $7E becomes
    // $7E0000.
    cpu->db_base = uint32_t{bank} << 16;
    cpu->SetNZ<uint8_t>(bank);
    cpu.InternalCycles(2);
    cpu->AdvancePc(1);
  }
};
struct PEA {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // Pushes the operand itself. Despite its form, no data is read from that address.
    cpu.Push16(cpu.Operand16());
    cpu->AdvancePc(3);
  }
};
struct PEI {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    const uint32_t operand = cpu.Operand8(1);
    // Pushes the word found in the direct page, not its address. With D = $2000 and operand $10,
    // the word is read at $2010.
    const uint16_t value = cpu.ReadBank0Word(cpu->d + operand);
    if (cpu65816_detail::DirectLowNonZero(cpu)) cpu.InternalCycles(1);
    cpu.Push16(value);
    cpu->AdvancePc(2);
  }
};
struct PER {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    const int16_t offset = static_cast<int16_t>(cpu.Operand16());
    // The target a BRL with the same operand would reach, pushed instead of jumped to. At $8000
    // the operand $0010 pushes $8013.
    cpu.Push16(static_cast<uint16_t>(cpu->state.pc + 3 + offset));
    cpu->AdvancePc(3);
  }
};

template <typename Source, typename Destination, typename T>
struct MoveReg {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // T is the destination's width, so a wider source is cut: with S = $01FF an 8-bit TSX loads
    // $FF and sets N from bit 7.
    const T value = static_cast<T>(Source::Get(cpu));
    cpu65816_detail::StoreLow<T>(Destination::Get(cpu), value);
    cpu->SetNZ<T>(value);
    cpu.InternalCycles(1);
    cpu->AdvancePc(1);
  }
};

// TCS and TXS: no flags; in emulation S stays in page 1.
template <typename Source, bool kEmulation>
struct TransferToStack {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    const uint16_t value = Source::Get(cpu);
    // Native mode copies all 16 bits of the source, even when the accumulator is 8 bits wide. In
    // emulation $12FF becomes $01FF.
    cpu->sp = kEmulation ? static_cast<uint16_t>(0x0100 | (value & 0xFF)) : value;
    cpu.InternalCycles(1);
    cpu->AdvancePc(1);
  }
};
template <bool kEmulation>
using TCS = TransferToStack<RegA, kEmulation>;
template <bool kEmulation>
using TXS = TransferToStack<RegX, kEmulation>;

struct XBA {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    cpu->a = static_cast<uint16_t>((cpu->a >> 8) | (cpu->a << 8));
    // Flags come from the new low byte at any accumulator width. $1234 becomes $3412, and N and Z
    // describe $12.
    cpu->SetNZ<uint8_t>(static_cast<uint8_t>(cpu->a));
    cpu->AdvancePc(1);
  }
};

template <typename Reg, int kDelta, typename T>
struct IncDecReg {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // The cast makes the value wrap at the register width: an 8-bit $FF plus 1 is $00, and $00
    // minus 1 is $FF. Carry is not involved.
    const T value = static_cast<T>(Reg::Get(cpu) + kDelta);
    cpu65816_detail::StoreLow<T>(Reg::Get(cpu), value);
    cpu->SetNZ<T>(value);
    cpu.InternalCycles(1);
    cpu->AdvancePc(1);
  }
};

// CLC, SEC, CLI, SEI, CLV, CLD, SED.
enum class FlagAction { kClearCarry, kSetCarry, kClearI, kSetI, kClearV, kClearD, kSetD };
template <FlagAction kAction>
struct FlagOp {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // kAction is a template argument, so each instance always takes the same case.
    switch (kAction) {
      case FlagAction::kClearCarry:
        cpu->state.carry = 0;
        break;
      case FlagAction::kSetCarry:
        // Set carry is stored as 2, the same value SEP uses.
        cpu->state.carry = 2;
        break;
      case FlagAction::kClearI:
        cpu->state.irq_enabled = 1;
        break;
      case FlagAction::kSetI:
        cpu->state.irq_enabled = 0;
        break;
      case FlagAction::kClearV:
        cpu->state.flags &= ~uint32_t{WDC65C816::kFlagV};
        break;
      case FlagAction::kClearD:
        cpu->state.flags &= ~uint32_t{WDC65C816::kFlagD};
        break;
      case FlagAction::kSetD:
        cpu->state.flags |= WDC65C816::kFlagD;
        break;
    }
    cpu.InternalCycles(1);
    cpu->AdvancePc(1);
  }
};

struct REP {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    const uint8_t mask = cpu.Operand8(1);
    if (mask & WDC65C816::kFlagC) cpu->state.carry = 0;
    // Clearing Z means making nz_result nonzero, and setting bit 1 ensures that whatever the field
    // held.
    if (mask & WDC65C816::kFlagZ) cpu->state.nz_result |= 2;
    if (mask & WDC65C816::kFlagI) cpu->state.irq_enabled = 1;
    if (mask & WDC65C816::kFlagN) cpu->state.negative = 0;
    cpu->state.flags &= ~uint32_t{mask};
    // A set mask bit makes that width 16-bit, and a clear bit keeps the current one. A mask of $30
    // widens both, $20 only the accumulator.
    cpu->ApplyWidths(cpu->wide_accumulator || (mask & WDC65C816::kFlagM) != 0,
                     cpu->wide_index || (mask & WDC65C816::kFlagX) != 0);
    cpu->AdvancePc(2);
  }
};

struct SEP {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    const uint8_t mask = cpu.Operand8(1);
    if (mask & WDC65C816::kFlagC) cpu->state.carry = 2;
    if (mask & WDC65C816::kFlagZ) cpu->state.nz_result = 0;
    if (mask & WDC65C816::kFlagI) cpu->state.irq_enabled = 0;
    // N is independent of nz_result, so SEP #$82 can leave N and Z both set, a pair no single
    // result could produce.
    if (mask & WDC65C816::kFlagN) cpu->state.negative = 1;
    cpu->state.flags |= mask;
    // The opposite of REP: a set bit narrows the width to 8 bits, and a clear bit leaves it as it
    // was. SEP never widens a register.
    cpu->ApplyWidths(cpu->wide_accumulator && (mask & WDC65C816::kFlagM) == 0,
                     cpu->wide_index && (mask & WDC65C816::kFlagX) == 0);
    cpu->AdvancePc(2);
  }
};

struct XCE {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // Both old values are taken before either is written, since this is an exchange. Writing carry
    // first would lose the requested mode.
    const bool old_emulation = cpu->emulation;
    const bool new_emulation = cpu->CarrySet();
    cpu->SetCarry(old_emulation);
    // When the mode does not change, the widths are kept. Running XCE with carry clear in native
    // mode does not reset 16-bit registers.
    if (new_emulation != old_emulation) {
      cpu->emulation = new_emulation;
      // Entering emulation forces S into page 1 and keeps its low byte: $1FF0 becomes $01F0.
      if (new_emulation) cpu->sp = static_cast<uint16_t>(0x0100 | (cpu->sp & 0xFF));
      // Native mode starts with 8-bit widths (M and X set).
      cpu->wide_accumulator = false;
      cpu->wide_index = false;
      // Comes last, once emulation and both widths hold their new values.
      cpu->OnUpdateMode();
    }
    cpu->AdvancePc(1);
  }
};

// MVN (+1) and MVP (-1): destination bank first in the operand bytes.
template <int kStep>
struct BlockMoveOp {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    const uint8_t destination = cpu.Operand8(1);
    const uint8_t source = cpu.Operand8(2);
    // The argument order is the reverse of the operand bytes. There is no AdvancePc here, so
    // moving the program counter is left to BlockMove.
    cpu.BlockMove(source, destination, kStep);
  }
};
using MVN = BlockMoveOp<1>;
using MVP = BlockMoveOp<-1>;

// WAI and STP deliberately neither wait nor stop: the next step runs the following instruction.
struct WAI {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    cpu->WAI();
    cpu->AdvancePc(1);
  }
};
struct STP {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    cpu->STP();
    cpu->AdvancePc(1);
  }
};
struct OpWDM {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // Two bytes are skipped, the opcode and its operand, which is never read.
    cpu->AdvancePc(2);
  }
};

// NOP; the 6502 mode's two-byte form skips its operand byte without reading it.
template <uint32_t kLength>
struct OpNOPImpl {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // Charged once, whether the instruction is one byte long or two.
    cpu.InternalCycles(1);
    cpu->AdvancePc(kLength);
  }
};

// The NMOS 6502 instructions of the 6502 mode beyond the 65C816 set.
namespace n6502 {

template <typename Addr>
struct ANC {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    uint8_t value;
    Addr::Read(cpu, value);
    const uint8_t result = static_cast<uint8_t>(cpu->a & value);
    cpu65816_detail::StoreLow<uint8_t>(cpu->a, result);
    cpu->SetNZ<uint8_t>(result);
    // Carry repeats bit 7 of the result, so after ANC it equals N. A = $F0 with operand $80 gives
    // $80 and sets carry.
    cpu->SetCarry((result & 0x80) != 0);
    cpu->AdvancePc(Addr::kLength);
  }
};

template <typename Addr>
struct ALR {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    uint8_t value;
    Addr::Read(cpu, value);
    const uint8_t masked = static_cast<uint8_t>(cpu->a & value);
    // Takes the bit about to be shifted out, so it must look at masked and not at result. A = $0F
    // with operand $03 gives masked = $03, carry set and result $01.
    cpu->SetCarry((masked & 1) != 0);
    const uint8_t result = static_cast<uint8_t>(masked >> 1);
    cpu65816_detail::StoreLow<uint8_t>(cpu->a, result);
    // The shift brings a zero into bit 7, so N always ends up clear here.
    cpu->SetNZ<uint8_t>(result);
    cpu->AdvancePc(Addr::kLength);
  }
};

template <typename Addr>
struct SAX {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    // Stores the AND of both registers without changing either of them or the flags: A = $F0 and X
    // = $3C write $30.
    Addr::Write(cpu, static_cast<uint8_t>(cpu->a & cpu->x));
    cpu->AdvancePc(Addr::kLength);
  }
};

template <typename Addr>
struct LAX {
  static void Exec(WDC65C816* core) {
    InstructionBus cpu(core, InstructionBus::kAfterFetch);
    uint8_t value;
    Addr::Read(cpu, value);
    // One read feeds both registers, so A and X end up with the same low byte, and N and Z
    // describe it.
    cpu65816_detail::StoreLow<uint8_t>(cpu->a, value);
    cpu65816_detail::StoreLow<uint8_t>(cpu->x, value);
    cpu->SetNZ<uint8_t>(value);
    cpu->AdvancePc(Addr::kLength);
  }
};

}  // namespace n6502
