/*
 * Interprets SPC700 machine code one instruction at a time against the register set and the memory
 * reached through read() and write(). step() fetches an opcode, looks up its clocks and its
 * kSpc700Ops record, and hands both to execute(), which picks a case by the record's family.
 * Regular blocks of the opcode map (ALU, shifts, bit operations, TCALL) are decoded from the
 * opcode bits themselves, while other families take their register, addressing mode, flags or
 * delta from the record. Operands are pulled from the instruction stream by fetch(), which
 * advances PC, so the order of the fetching calls must match the byte order of the encoding. The
 * execute functions return just the clocks beyond the table, which step() adds to the table value.
 */
#include "platform/spc/spc700.h"

#include <array>

#include "platform/spc/spc700_opcodes.h"

namespace tavi_spc {
namespace {

// Clocks of every opcode, row = high nibble; a taken branch adds 2 more.
constexpr std::array<std::uint8_t, 256> kClocks = {
    // 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6,  8,  // 0x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4,  6,  // 1x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5,  4,  // 2x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3,  8,  // 3x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6,  6,  // 4x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4,  3,  // 5x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5,  5,  // 6x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3,  6,  // 7x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4,  5,  // 8x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5,  // 9x
    3, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4,  4,  // Ax
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3,  4,  // Bx
    3, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4,  9,  // Cx
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 5, 5, 2, 2, 6,  3,  // Dx
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4,  3,  // Ex
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4,  3,  // Fx
};

constexpr int kTakenBranchClocks = 2;

// ALU operations in the order of the opcode rows $0x-$Bx (two rows each).
enum AluOperation { kOr, kAnd, kEor, kCmp, kAdc, kSbc };
// Shift operations in the order of the opcode rows $0x-$7x (two rows each).
enum ShiftOperation { kAsl, kRol, kLsr, kRor };

}  // namespace

// The low byte gets a statement of its own because C++ does not fix the order in which the two
// sides of | are evaluated, and both fetches move PC.
std::uint16_t Spc700::fetch_word() {
  const std::uint8_t low = fetch();
  return static_cast<std::uint16_t>(low | (fetch() << 8));
}

// Direct-page words wrap inside the page: the high byte of $FF comes from $00.
std::uint16_t Spc700::read_direct_word(std::uint8_t offset) {
  const std::uint8_t low = read(direct(offset));
  return static_cast<std::uint16_t>(low |
                                    (read(direct(static_cast<std::uint8_t>(offset + 1))) << 8));
}

// Uses the same wrap as read_direct_word(): a word at offset $FF puts its high byte at offset $00
// of the same page.
void Spc700::write_direct_word(std::uint8_t offset, std::uint16_t value) {
  write(direct(offset), static_cast<std::uint8_t>(value));
  write(direct(static_cast<std::uint8_t>(offset + 1)), static_cast<std::uint8_t>(value >> 8));
}

// SP names the next free byte of page 1, so a push writes first and then decrements. SP is 8 bits
// wide: a push at SP = $00 writes $0100 and leaves SP = $FF.
void Spc700::push(std::uint8_t value) {
  write(static_cast<std::uint16_t>(0x100 | registers_.sp--), value);
}

// Mirror of push(): SP is incremented before the read, and wraps from $FF to $00 inside page 1.
std::uint8_t Spc700::pop() {
  return read(static_cast<std::uint16_t>(0x100 | ++registers_.sp));
}

// The high byte goes first, so pop_word() finds the low byte on top. With PC = $1234 and SP = $EF,
// $12 lands at $01EF, $34 at $01EE, and SP ends at $ED.
void Spc700::push_pc() {
  push(static_cast<std::uint8_t>(registers_.pc >> 8));
  push(static_cast<std::uint8_t>(registers_.pc));
}

std::uint16_t Spc700::pop_word() {
  const std::uint8_t low = pop();
  return static_cast<std::uint16_t>(low | (pop() << 8));
}

// The flag argument is a mask, so one call can set or clear several PSW bits; the others keep
// their value.
void Spc700::set_flag(std::uint8_t flag, bool on) {
  registers_.psw =
      static_cast<std::uint8_t>(on ? (registers_.psw | flag) : (registers_.psw & ~flag));
}

void Spc700::set_nz(std::uint8_t value) {
  set_flag(kFlagNegative, (value & 0x80) != 0);
  set_flag(kFlagZero, value == 0);
}

// Zero means the whole word is zero; testing the high byte alone would report $0012 as zero.
void Spc700::set_nz16(std::uint16_t value) {
  set_flag(kFlagNegative, (value & 0x8000) != 0);
  set_flag(kFlagZero, value == 0);
}

// X is added to the pointer's offset before the pointer is read, and the sum wraps at 8 bits:
// operand $F0 with X = $20 reads the pointer at offset $10.
std::uint16_t Spc700::address_indexed_indirect() {
  return read_direct_word(static_cast<std::uint8_t>(fetch() + registers_.x));
}

// Y is added after the pointer is read, with 16-bit arithmetic, so the result can cross pages:
// pointer $12F0 with Y = $20 gives $1310.
std::uint16_t Spc700::address_indirect_indexed() {
  return static_cast<std::uint16_t>(read_direct_word(fetch()) + registers_.y);
}

// Shared by ADC and SBC. The carry flag is read into the sum before any flag is changed.
std::uint8_t Spc700::add(std::uint8_t left, std::uint8_t right) {
  const int sum = left + right + (flag(kFlagCarry) ? 1 : 0);
  const auto result = static_cast<std::uint8_t>(sum);
  // Signed overflow: both inputs have the same sign and the result has the other. $7F + $01 = $80
  // sets it, $FF + $01 = $00 does not.
  set_flag(kFlagOverflow, (~(left ^ right) & (left ^ result) & 0x80) != 0);
  // XOR of the inputs and the result leaves the carry that entered each bit, so bit 4 shows the
  // carry out of the low nibble: $08 + $08 = $10 sets H.
  set_flag(kFlagHalfCarry, ((left ^ right ^ result) & 0x10) != 0);
  set_flag(kFlagCarry, sum > 0xFF);
  set_nz(result);
  return result;
}

// Subtracts for the flags alone. Carry means no borrow, so 5 against 7 clears C and, with a
// difference of $FE, sets N. V and H keep their values, unlike after SBC.
void Spc700::compare(std::uint8_t left, std::uint8_t right) {
  set_flag(kFlagCarry, left >= right);
  set_nz(static_cast<std::uint8_t>(left - right));
}

std::uint8_t Spc700::alu(int operation, std::uint8_t left, std::uint8_t right) {
  std::uint8_t result = left;
  switch (operation) {
    case kOr:
      result = left | right;
      break;
    case kAnd:
      result = left & right;
      break;
    case kEor:
      result = left ^ right;
      break;
    case kCmp:
      compare(left, right);
      // Returning the left operand lets callers assign the result to A without a special case for
      // CMP.
      return left;
    case kAdc:
      return add(left, right);
    case kSbc:
      // Adding the complement plus carry gives left - right - (1 - C). With C set, $05 - $03
      // becomes $05 + $FC + 1 = $102: result $02, and C set for no borrow.
      return add(left, static_cast<std::uint8_t>(~right));
  }
  set_nz(result);
  return result;
}

// Columns 4-9 of rows $0x-$Bx: the same six operations over the same addressing modes.
int Spc700::execute_alu(std::uint8_t opcode) {
  // Two rows share an operation, so the top three bits select it and bit 4 picks the addressing
  // variant. Opcode $78 gives 3 (kCmp) in an odd row: CMP dp, #imm.
  const int operation = opcode >> 5;
  const bool odd_row = (opcode & 0x10) != 0;
  Spc700Registers& r = registers_;
  std::uint16_t address = 0;
  switch (opcode & 0x0F) {
    case 0x4:
      address = odd_row ? address_direct_x() : address_direct();
      break;
    case 0x5:
      address = odd_row ? address_absolute_indexed(r.x) : address_absolute();
      break;
    case 0x6:
      address = odd_row ? address_absolute_indexed(r.y) : direct(r.x);
      break;
    case 0x7:
      address = odd_row ? address_indirect_indexed() : address_indexed_indirect();
      break;
    case 0x8:
      if (!odd_row) {  // A, #imm
        r.a = alu(operation, r.a, fetch());
        return 0;
      } else {  // dp, #imm
        // The immediate precedes the direct-page offset in the encoding, so it must be fetched
        // first.
        const std::uint8_t immediate = fetch();
        const std::uint16_t target = address_direct();
        const std::uint8_t result = alu(operation, read(target), immediate);
        // CMP must not write back: the target can lie in the register page $F0-$FF, where a write
        // is more than a memory update.
        if (operation != kCmp) write(target, result);
        return 0;
      }
    case 0x9: {
      std::uint8_t source_value = 0;
      std::uint16_t target = 0;
      if (!odd_row) {  // dp, dp: source operand first
        source_value = read(address_direct());
        target = address_direct();
      } else {  // (X), (Y)
        source_value = read(direct(r.y));
        target = direct(r.x);
      }
      const std::uint8_t result = alu(operation, read(target), source_value);
      if (operation != kCmp) write(target, result);
      return 0;
    }
  }
  // Common end of columns 4-7, whose result goes to A. Columns 8 and 9 have returned before this
  // point.
  r.a = alu(operation, r.a, read(address));
  return 0;
}

std::uint8_t Spc700::shift(int operation, std::uint8_t value) {
  // The old carry is saved first because the rotates overwrite the flag with the outgoing bit
  // before they insert the old one. ROL of $80 with C set gives $01 and leaves C set.
  const int carry_in = flag(kFlagCarry) ? 1 : 0;
  std::uint8_t result = 0;
  switch (operation) {
    case kAsl:
      set_flag(kFlagCarry, (value & 0x80) != 0);
      result = static_cast<std::uint8_t>(value << 1);
      break;
    case kRol:
      set_flag(kFlagCarry, (value & 0x80) != 0);
      result = static_cast<std::uint8_t>((value << 1) | carry_in);
      break;
    case kLsr:
      set_flag(kFlagCarry, (value & 0x01) != 0);
      result = static_cast<std::uint8_t>(value >> 1);
      break;
    case kRor:
      set_flag(kFlagCarry, (value & 0x01) != 0);
      result = static_cast<std::uint8_t>((value >> 1) | (carry_in << 7));
      break;
  }
  set_nz(result);
  return result;
}

// The displacement is fetched even when the branch is not taken, since PC must move past it. It is
// signed and counts from the next instruction, so $FE (-2) in a two-byte branch jumps back to the
// branch itself. The callers pass a base of 0 because step() adds the table clocks.
int Spc700::branch(bool taken, int base_clocks) {
  const auto offset = static_cast<std::int8_t>(fetch());
  if (!taken) return base_clocks;
  registers_.pc = static_cast<std::uint16_t>(registers_.pc + offset);
  return base_clocks + kTakenBranchClocks;
}

// The operand word packs a 13-bit address and a bit number in its top three bits: $A123 means bit
// 5 of $0123.
bool Spc700::read_member_bit(std::uint16_t operand) {
  return ((read(operand & 0x1FFF) >> (operand >> 13)) & 1) != 0;
}

// ADDW and SUBW: YA +/- a direct-page word; H is the carry out of bit 11.
void Spc700::add_word(std::uint16_t value, bool subtract) {
  Spc700Registers& r = registers_;
  const int ya = r.a | (r.y << 8);
  // Subtraction adds the complement plus 1. The incoming carry is ignored in both directions,
  // unlike in add(). $1000 - $0001 becomes $1000 + $FFFE + 1 = $10FFF: result $0FFF, with C set
  // for no borrow.
  const int operand = subtract ? (~value & 0xFFFF) : value;
  const int sum = ya + operand + (subtract ? 1 : 0);
  const auto result = static_cast<std::uint16_t>(sum);
  set_flag(kFlagOverflow, (~(ya ^ operand) & (ya ^ result) & 0x8000) != 0);
  set_flag(kFlagHalfCarry, ((ya ^ operand ^ result) & 0x1000) != 0);
  set_flag(kFlagCarry, sum > 0xFFFF);
  set_nz16(result);
  r.a = static_cast<std::uint8_t>(result);
  r.y = static_cast<std::uint8_t>(result >> 8);
}

// DIV YA,X: the chip's divider gives a defined (if odd) result when the quotient does not
// fit in 8 bits, including X = 0.
void Spc700::divide() {
  Spc700Registers& r = registers_;
  const unsigned ya = r.a | (r.y << 8);
  const unsigned x = r.x;
  // H and V compare the original Y with X, so they must be set before the quotient and remainder
  // replace A and Y. Y >= X is the same as a quotient of 256 or more.
  set_flag(kFlagHalfCarry, (r.y & 0x0F) >= (x & 0x0F));
  set_flag(kFlagOverflow, r.y >= x);
  // Here the quotient is below 512, and A keeps its low 8 bits. YA = $0300 with X = 2 gives 384 =
  // $180, so A = $80 and V is set. X = 0 cannot enter this path because Y < 0 is impossible, which
  // also rules out a division by zero.
  if (r.y < (x << 1)) {
    r.a = static_cast<std::uint8_t>(ya / x);
    r.y = static_cast<std::uint8_t>(ya % x);
  } else {
    // Y >= 2X makes YA at least 512X, so the unsigned subtraction cannot wrap, and the divisor 256
    // - X is at least 1. For X = 0 this gives A = 255 - Y and Y = the old A.
    r.a = static_cast<std::uint8_t>(255 - (ya - (x << 9)) / (256 - x));
    r.y = static_cast<std::uint8_t>(x + (ya - (x << 9)) % (256 - x));
  }
  // N and Z describe the 8 bits kept in A, not the full quotient or the remainder.
  set_nz(r.a);
}

int Spc700::step() {
  // A halted processor fetches nothing and reports 0 clocks, so a loop that waits for clocks to
  // add up has to handle this case itself.
  if (halted_) return 0;
  const std::uint8_t opcode = fetch();
  const int clocks = kClocks[opcode];
  // Stored before execute() so that it already holds this opcode's table clocks during its reads
  // and writes. The 2 clocks of a taken branch are not included.
  instruction_clocks_ = clocks;
  return clocks + execute(opcode, kSpc700Ops[opcode]);
}

// One short step per family. Returns the clocks beyond the table (taken branches).
int Spc700::execute(std::uint8_t opcode, const Spc700Op& op) {
  Spc700Registers& r = registers_;
  switch (op.family) {
    case Spc700Family::kNop:
      return 0;
    case Spc700Family::kAlu:
      return execute_alu(opcode);
    case Spc700Family::kShift:
      return execute_shift(opcode);
    case Spc700Family::kTableCall:
      return table_call(opcode);
    case Spc700Family::kSetClearBit:
      return set_clear_bit(opcode);
    case Spc700Family::kBranchOnBit:
      return branch_on_bit(opcode);
    case Spc700Family::kBranchOnFlag:
      // One family serves both senses of a flag test: when_set tells whether the branch is taken
      // on a set or on a clear flag.
      return branch(flag(op.flags) == op.when_set, 0);
    case Spc700Family::kBranchAlways:
      branch(true, 0);
      return 0;  // BRA: its 4 clocks are in the table
    case Spc700Family::kSetFlags:
      set_flag(op.flags, true);
      return 0;
    case Spc700Family::kClearFlags:
      set_flag(op.flags, false);
      return 0;
    case Spc700Family::kComplementCarry:
      set_flag(kFlagCarry, !flag(kFlagCarry));
      return 0;
    case Spc700Family::kCarryWithBit:
      return carry_with_bit(op.bit_op);
    case Spc700Family::kComplementBit:
    case Spc700Family::kStoreCarryBit:
      return write_member_bit(op.family == Spc700Family::kComplementBit);
    case Spc700Family::kTestAndSetBits:
    case Spc700Family::kTestAndClearBits:
      return test_and_change_bits(op.family == Spc700Family::kTestAndSetBits);
    case Spc700Family::kPush:
      push(reg(op.reg));
      return 0;
    case Spc700Family::kPop:
      // Pops do not touch N and Z by themselves; a pop into PSW replaces the whole flag byte.
      reg(op.reg) = pop();
      return 0;
    case Spc700Family::kBreak:
      return break_to_vector();
    case Spc700Family::kJumpIndexed: {
      // Indexes a table of 16-bit targets: X is added to the operand address, and the word found
      // there becomes PC.
      const std::uint16_t pointer = address_absolute_indexed(r.x);
      r.pc = static_cast<std::uint16_t>(read(pointer) |
                                        (read(static_cast<std::uint16_t>(pointer + 1)) << 8));
      return 0;
    }
    case Spc700Family::kCall: {
      // The target is fetched before push_pc(), so the saved PC is the next instruction's address
      // and kReturn can load it without adjustment.
      const std::uint16_t target = fetch_word();
      push_pc();
      r.pc = target;
      return 0;
    }
    case Spc700Family::kPageCall: {
      // As in kCall, the operand must be consumed before PC is saved. The byte then selects an
      // entry in page $FF.
      const std::uint8_t offset = fetch();
      push_pc();
      r.pc = static_cast<std::uint16_t>(0xFF00 | offset);
      return 0;
    }
    case Spc700Family::kJump:
      r.pc = fetch_word();
      return 0;
    case Spc700Family::kReturn:
      r.pc = pop_word();
      return 0;
    case Spc700Family::kReturnFromInterrupt:
      // PSW comes off before PC because break_to_vector() pushes it last.
      r.psw = pop();
      r.pc = pop_word();
      return 0;
    case Spc700Family::kCompareBranch:
      // The compared byte is read before branch() runs, since its operand comes ahead of the
      // displacement. No flags change, unlike with compare().
      return branch(r.a != read(address(op.mode)), 0);
    case Spc700Family::kDecrementBranchMemory:
      return decrement_branch_memory();
    case Spc700Family::kDecrementBranchY:
      --r.y;
      return branch(r.y != 0, 0);
    case Spc700Family::kWordStep:
      return word_step(op.delta);
    case Spc700Family::kWordCompare:
      return word_compare();
    case Spc700Family::kWordAdd:
    case Spc700Family::kWordSubtract:
      add_word(read_direct_word(fetch()), op.family == Spc700Family::kWordSubtract);
      return 0;
    case Spc700Family::kWordLoad:
      return word_load();
    case Spc700Family::kWordStore:
      return word_store();
    case Spc700Family::kMultiply:
      return multiply();
    case Spc700Family::kDivide:
      divide();
      return 0;
    case Spc700Family::kDecimalAdjustAdd:
      return decimal_adjust_add();
    case Spc700Family::kDecimalAdjustSubtract:
      return decimal_adjust_subtract();
    case Spc700Family::kExchangeNibbles:
      r.a = static_cast<std::uint8_t>((r.a >> 4) | (r.a << 4));
      set_nz(r.a);
      return 0;
    case Spc700Family::kCompareIndex:
      compare(reg(op.reg), operand(op.mode));
      return 0;
    case Spc700Family::kStepMemory:
      return step_memory(op.mode, op.delta);
    case Spc700Family::kStepRegister:
      reg(op.reg) = static_cast<std::uint8_t>(reg(op.reg) + op.delta);
      set_nz(reg(op.reg));
      return 0;
    case Spc700Family::kTransfer:
      reg(op.reg) = reg(op.source);
      set_nz(reg(op.reg));
      return 0;
    case Spc700Family::kSetStackPointer:
      // Unlike kTransfer, this leaves N and Z alone.
      r.sp = r.x;
      return 0;
    case Spc700Family::kLoad:
      reg(op.reg) = operand(op.mode);
      set_nz(reg(op.reg));
      return 0;
    case Spc700Family::kStore: {
      const std::uint16_t target = address(op.mode);
      store(target, reg(op.reg));
      return 0;
    }
    case Spc700Family::kStoreAndIncrement:
      // Uses the old X as the address and then increments it; X wraps at 8 bits and the flags stay
      // as they are.
      write(direct(r.x++), r.a);
      return 0;
    case Spc700Family::kStoreImmediate: {
      const std::uint8_t immediate = fetch();
      store(address_direct(), immediate);
      return 0;
    }
    case Spc700Family::kMoveDirect: {
      // Source and destination offsets are fetched in separate statements to keep their encoded
      // order.
      const std::uint8_t value = read(address_direct());  // the source operand comes first
      write(address_direct(), value);
      return 0;
    }
    case Spc700Family::kHalt:
      // SLEEP and STOP: the sound processor has no interrupts, so both halt for good.
      halted_ = true;
      return 0;
  }
  return 0;
}

// Returns a reference, so the same call serves to read and to assign a register.
std::uint8_t& Spc700::reg(Spc700Register which) {
  Spc700Registers& r = registers_;
  switch (which) {
    case Spc700Register::kA:
      return r.a;
    case Spc700Register::kX:
      return r.x;
    case Spc700Register::kY:
      return r.y;
    case Spc700Register::kSp:
      return r.sp;
    case Spc700Register::kPsw:
      break;
  }
  return r.psw;
}

// Resolving a mode consumes its operand bytes, and kIndirectXIncrement also changes X. Call it
// once per operand and keep the result when the address is needed again. Modes without an address
// yield 0.
std::uint16_t Spc700::address(Spc700Mode mode) {
  Spc700Registers& r = registers_;
  switch (mode) {
    case Spc700Mode::kDirect:
      return address_direct();
    case Spc700Mode::kDirectX:
      return address_direct_x();
    case Spc700Mode::kDirectY:
      return address_direct_y();
    case Spc700Mode::kAbsolute:
      return address_absolute();
    case Spc700Mode::kAbsoluteX:
      return address_absolute_indexed(r.x);
    case Spc700Mode::kAbsoluteY:
      return address_absolute_indexed(r.y);
    case Spc700Mode::kIndirectX:
      return direct(r.x);
    case Spc700Mode::kIndirectXIncrement:
      return direct(r.x++);
    case Spc700Mode::kIndexedIndirect:
      return address_indexed_indirect();
    case Spc700Mode::kIndirectIndexed:
      return address_indirect_indexed();
    case Spc700Mode::kImplied:
    case Spc700Mode::kImmediate:
      break;
  }
  return 0;
}

std::uint8_t Spc700::operand(Spc700Mode mode) {
  return mode == Spc700Mode::kImmediate ? fetch() : read(address(mode));
}

// Shifts and rotates in columns B (dp, dp+X) and C (!abs, A) of rows $0x-$7x.
int Spc700::execute_shift(std::uint8_t opcode) {
  const int operation = opcode >> 5;
  const bool odd_row = (opcode & 0x10) != 0;
  const bool column_b = (opcode & 0x0F) == 0xB;
  // Column C holds two forms: odd rows shift A and take no operand, even rows shift an absolute
  // address. $5C gives operation 2 in an odd row: LSR A.
  if (!column_b && odd_row) {
    registers_.a = shift(operation, registers_.a);
    return 0;
  }
  const std::uint16_t target =
      column_b ? (odd_row ? address_direct_x() : address_direct()) : address_absolute();
  write(target, shift(operation, read(target)));
  return 0;
}

// TCALL n: the vectors run down from $FFDE, row n's at $FFDE - 2n.
int Spc700::table_call(std::uint8_t opcode) {
  // TCALL has no operand bytes, so PC already points at the next instruction.
  push_pc();
  const std::uint16_t vector = static_cast<std::uint16_t>(0xFFDE - 2 * (opcode >> 4));
  registers_.pc = static_cast<std::uint16_t>(read(vector) |
                                             (read(static_cast<std::uint16_t>(vector + 1)) << 8));
  return 0;
}

// SET1 (even rows) and CLR1 (odd rows) dp.b, the bit number in the top three opcode bits.
int Spc700::set_clear_bit(std::uint8_t opcode) {
  const std::uint16_t target = address_direct();
  // Opcode $72 has 3 in its top bits and sits in an odd row, so it clears bit 3, mask $08.
  const auto mask = static_cast<std::uint8_t>(1 << (opcode >> 5));
  const std::uint8_t value = read(target);
  write(target, static_cast<std::uint8_t>((opcode & 0x10) ? (value & ~mask) : (value | mask)));
  return 0;
}

// BBS (even rows) and BBC (odd rows) dp.b, rel.
int Spc700::branch_on_bit(std::uint8_t opcode) {
  // The offset byte precedes the displacement, so the bit is read before branch() fetches the
  // latter.
  const std::uint8_t value = read(address_direct());
  const bool bit = ((value >> (opcode >> 5)) & 1) != 0;
  return branch((opcode & 0x10) ? !bit : bit, 0);
}

// Combines C with one memory bit and stores the outcome in C alone; memory and the other flags are
// unchanged.
int Spc700::carry_with_bit(Spc700BitOp bit_op) {
  const bool bit = read_member_bit(fetch_word());
  const bool carry = flag(kFlagCarry);
  switch (bit_op) {
    case Spc700BitOp::kOr:
      set_flag(kFlagCarry, carry || bit);
      break;
    case Spc700BitOp::kOrNot:
      set_flag(kFlagCarry, carry || !bit);
      break;
    case Spc700BitOp::kAnd:
      set_flag(kFlagCarry, carry && bit);
      break;
    case Spc700BitOp::kAndNot:
      set_flag(kFlagCarry, carry && !bit);
      break;
    case Spc700BitOp::kEor:
      set_flag(kFlagCarry, carry != bit);
      break;
    case Spc700BitOp::kMove:
      set_flag(kFlagCarry, bit);
      break;
  }
  return 0;
}

// NOT1 m.b, or MOV1 m.b, C.
int Spc700::write_member_bit(bool complement) {
  const std::uint16_t operand_word = fetch_word();
  // Same packing as in read_member_bit(), but the address is kept because the byte is read,
  // changed in one bit and written back.
  const auto target = static_cast<std::uint16_t>(operand_word & 0x1FFF);
  const auto mask = static_cast<std::uint8_t>(1 << (operand_word >> 13));
  const std::uint8_t value = read(target);
  if (complement) {
    write(target, value ^ mask);
  } else {
    write(target, static_cast<std::uint8_t>(flag(kFlagCarry) ? (value | mask) : (value & ~mask)));
  }
  return 0;
}

// TSET1 / TCLR1: N and Z from A - memory, then A's bits set or cleared in memory.
int Spc700::test_and_change_bits(bool set) {
  Spc700Registers& r = registers_;
  const std::uint16_t target = address_absolute();
  const std::uint8_t value = read(target);
  // The flags come from the old memory value, as in a compare, but C is left unchanged, which is
  // why compare() is not used.
  set_nz(static_cast<std::uint8_t>(r.a - value));
  write(target, static_cast<std::uint8_t>(set ? (value | r.a) : (value & ~r.a)));
  return 0;
}

int Spc700::break_to_vector() {
  push_pc();
  push(registers_.psw);
  set_flag(kFlagBreak, true);
  set_flag(kFlagInterrupt, false);
  // The same vector as TCALL 0 in table_call().
  registers_.pc = static_cast<std::uint16_t>(read(0xFFDE) | (read(0xFFDF) << 8));
  return 0;
}

int Spc700::decrement_branch_memory() {
  const std::uint16_t target = address_direct();
  // The decrement comes before the test, so a counter that starts at 0 becomes $FF and the loop
  // runs 256 times. No flags change.
  const auto value = static_cast<std::uint8_t>(read(target) - 1);
  write(target, value);
  return branch(value != 0, 0);
}

// INCW / DECW dp.
int Spc700::word_step(int delta) {
  // The offset is fetched once and used for both the read and the write; a second fetch would
  // swallow the next opcode.
  const std::uint8_t offset = fetch();
  const auto value = static_cast<std::uint16_t>(read_direct_word(offset) + delta);
  write_direct_word(offset, value);
  set_nz16(value);
  return 0;
}

int Spc700::word_compare() {
  const int ya = registers_.a | (registers_.y << 8);
  const int value = read_direct_word(fetch());
  // Both values are non-negative ints from 0 to 65535, so this is an unsigned comparison. V and H
  // are not touched.
  set_flag(kFlagCarry, ya >= value);
  set_nz16(static_cast<std::uint16_t>(ya - value));
  return 0;
}

int Spc700::word_load() {
  const std::uint16_t value = read_direct_word(fetch());
  registers_.a = static_cast<std::uint8_t>(value);
  registers_.y = static_cast<std::uint8_t>(value >> 8);
  set_nz16(value);
  return 0;
}

// MOVW dp, YA: reads the low byte first.
int Spc700::word_store() {
  // The high byte's offset wraps within the page, as in write_direct_word(), and the flags are
  // left alone.
  const std::uint8_t offset = fetch();
  store(direct(offset), registers_.a);
  write(direct(static_cast<std::uint8_t>(offset + 1)), registers_.y);
  return 0;
}

int Spc700::multiply() {
  Spc700Registers& r = registers_;
  // The largest product, 255 * 255 = 65025, fits in 16 bits. With Y = $10 and A = $0F it is $00F0,
  // so Y becomes 0 and Z is set although the product is not zero.
  const auto product = static_cast<std::uint16_t>(r.y * r.a);
  r.a = static_cast<std::uint8_t>(product);
  r.y = static_cast<std::uint8_t>(product >> 8);
  set_nz(r.y);  // N and Z follow the high byte only
  return 0;
}

int Spc700::decimal_adjust_add() {
  Spc700Registers& r = registers_;
  // Corrects a binary sum of two BCD bytes, using C and H from that addition. $45 + $67 = $AC
  // exceeds $99, so adding $60 leaves $0C with C set; the low digit then gets 6, giving $12 with a
  // carry, or 112. C is never cleared here, so an earlier carry survives.
  if (flag(kFlagCarry) || r.a > 0x99) {
    r.a = static_cast<std::uint8_t>(r.a + 0x60);
    set_flag(kFlagCarry, true);
  }
  if (flag(kFlagHalfCarry) || (r.a & 0x0F) > 9) r.a = static_cast<std::uint8_t>(r.a + 6);
  set_nz(r.a);
  return 0;
}

int Spc700::decimal_adjust_subtract() {
  Spc700Registers& r = registers_;
  // After a subtraction, clear C or H means a borrow, so the tests are inverted from
  // decimal_adjust_add(). $42 - $13 = $2F with C set and H clear: just the low digit is corrected,
  // by 6, to $29.
  if (!flag(kFlagCarry) || r.a > 0x99) {
    r.a = static_cast<std::uint8_t>(r.a - 0x60);
    set_flag(kFlagCarry, false);
  }
  if (!flag(kFlagHalfCarry) || (r.a & 0x0F) > 9) r.a = static_cast<std::uint8_t>(r.a - 6);
  set_nz(r.a);
  return 0;
}

int Spc700::step_memory(Spc700Mode mode, int delta) {
  // The address is resolved once for the read and the write, because address() consumes operand
  // bytes. Only N and Z follow the wrapped result; C is preserved.
  const std::uint16_t target = address(mode);
  const auto value = static_cast<std::uint8_t>(read(target) + delta);
  write(target, value);
  set_nz(value);
  return 0;
}

}  // namespace tavi_spc
