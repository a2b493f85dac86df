#include "platform/spc/spc700.h"

#include <array>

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

void Spc700::write_direct_word(std::uint8_t offset, std::uint16_t value) {
  write(direct(offset), static_cast<std::uint8_t>(value));
  write(direct(static_cast<std::uint8_t>(offset + 1)), static_cast<std::uint8_t>(value >> 8));
}

void Spc700::push(std::uint8_t value) {
  write(static_cast<std::uint16_t>(0x100 | registers_.sp--), value);
}

std::uint8_t Spc700::pop() {
  return read(static_cast<std::uint16_t>(0x100 | ++registers_.sp));
}

void Spc700::push_pc() {
  push(static_cast<std::uint8_t>(registers_.pc >> 8));
  push(static_cast<std::uint8_t>(registers_.pc));
}

std::uint16_t Spc700::pop_word() {
  const std::uint8_t low = pop();
  return static_cast<std::uint16_t>(low | (pop() << 8));
}

void Spc700::set_flag(std::uint8_t flag, bool on) {
  registers_.psw =
      static_cast<std::uint8_t>(on ? (registers_.psw | flag) : (registers_.psw & ~flag));
}

void Spc700::set_nz(std::uint8_t value) {
  set_flag(kFlagNegative, (value & 0x80) != 0);
  set_flag(kFlagZero, value == 0);
}

void Spc700::set_nz16(std::uint16_t value) {
  set_flag(kFlagNegative, (value & 0x8000) != 0);
  set_flag(kFlagZero, value == 0);
}

std::uint16_t Spc700::address_indexed_indirect() {
  return read_direct_word(static_cast<std::uint8_t>(fetch() + registers_.x));
}

std::uint16_t Spc700::address_indirect_indexed() {
  return static_cast<std::uint16_t>(read_direct_word(fetch()) + registers_.y);
}

std::uint8_t Spc700::add(std::uint8_t left, std::uint8_t right) {
  const int sum = left + right + (flag(kFlagCarry) ? 1 : 0);
  const auto result = static_cast<std::uint8_t>(sum);
  set_flag(kFlagOverflow, (~(left ^ right) & (left ^ result) & 0x80) != 0);
  set_flag(kFlagHalfCarry, ((left ^ right ^ result) & 0x10) != 0);
  set_flag(kFlagCarry, sum > 0xFF);
  set_nz(result);
  return result;
}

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
      return left;
    case kAdc:
      return add(left, right);
    case kSbc:
      return add(left, static_cast<std::uint8_t>(~right));
  }
  set_nz(result);
  return result;
}

// Columns 4-9 of rows $0x-$Bx: the same six operations over the same addressing modes.
int Spc700::execute_alu(std::uint8_t opcode) {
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
        const std::uint8_t immediate = fetch();
        const std::uint16_t target = address_direct();
        const std::uint8_t result = alu(operation, read(target), immediate);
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
  r.a = alu(operation, r.a, read(address));
  return 0;
}

std::uint8_t Spc700::shift(int operation, std::uint8_t value) {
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

int Spc700::branch(bool taken, int base_clocks) {
  const auto offset = static_cast<std::int8_t>(fetch());
  if (!taken) return base_clocks;
  registers_.pc = static_cast<std::uint16_t>(registers_.pc + offset);
  return base_clocks + kTakenBranchClocks;
}

bool Spc700::read_member_bit(std::uint16_t operand) {
  return ((read(operand & 0x1FFF) >> (operand >> 13)) & 1) != 0;
}

// ADDW and SUBW: YA +/- a direct-page word; H is the carry out of bit 11.
void Spc700::add_word(std::uint16_t value, bool subtract) {
  Spc700Registers& r = registers_;
  const int ya = r.a | (r.y << 8);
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
  set_flag(kFlagHalfCarry, (r.y & 0x0F) >= (x & 0x0F));
  set_flag(kFlagOverflow, r.y >= x);
  if (r.y < (x << 1)) {
    r.a = static_cast<std::uint8_t>(ya / x);
    r.y = static_cast<std::uint8_t>(ya % x);
  } else {
    r.a = static_cast<std::uint8_t>(255 - (ya - (x << 9)) / (256 - x));
    r.y = static_cast<std::uint8_t>(x + (ya - (x << 9)) % (256 - x));
  }
  set_nz(r.a);
}

int Spc700::step() {
  if (halted_) return 0;
  const std::uint8_t opcode = fetch();
  const int clocks = kClocks[opcode];
  instruction_clocks_ = clocks;
  const int column = opcode & 0x0F;
  if (opcode < 0xC0 && column >= 0x4 && column <= 0x9) return clocks + execute_alu(opcode);
  return clocks + execute_other(opcode);
}

// Every opcode outside the ALU block. Returns the clocks beyond the table (taken branches).
int Spc700::execute_other(std::uint8_t opcode) {
  Spc700Registers& r = registers_;
  const int column = opcode & 0x0F;
  // TCALL n: column 1; SET1/CLR1 d.b: column 2; BBS/BBC d.b: column 3.
  if (column == 0x1) {
    push_pc();
    const std::uint16_t vector = static_cast<std::uint16_t>(0xFFDE - 2 * (opcode >> 4));
    r.pc = static_cast<std::uint16_t>(read(vector) |
                                      (read(static_cast<std::uint16_t>(vector + 1)) << 8));
    return 0;
  }
  if (column == 0x2) {
    const std::uint16_t address = address_direct();
    const auto mask = static_cast<std::uint8_t>(1 << (opcode >> 5));
    const std::uint8_t value = read(address);
    write(address, static_cast<std::uint8_t>((opcode & 0x10) ? (value & ~mask) : (value | mask)));
    return 0;
  }
  if (column == 0x3) {
    const std::uint8_t value = read(address_direct());
    const bool bit = ((value >> (opcode >> 5)) & 1) != 0;
    return branch((opcode & 0x10) ? !bit : bit, 0);
  }
  // Shifts and rotates in columns B (dp, dp+X) and C (!abs, A) of rows $0x-$7x.
  if (opcode < 0x80 && (column == 0xB || column == 0xC)) {
    const int operation = opcode >> 5;
    const bool odd_row = (opcode & 0x10) != 0;
    if (column == 0xC && odd_row) {
      r.a = shift(operation, r.a);
      return 0;
    }
    const std::uint16_t address =
        column == 0xB ? (odd_row ? address_direct_x() : address_direct()) : address_absolute();
    write(address, shift(operation, read(address)));
    return 0;
  }
  switch (opcode) {
    case 0x00:
      break;  // NOP
    // Conditional branches: column 0 of the odd rows, flag pairs N, V, C, Z.
    case 0x10:
      return branch(!flag(kFlagNegative), 0);
    case 0x30:
      return branch(flag(kFlagNegative), 0);
    case 0x50:
      return branch(!flag(kFlagOverflow), 0);
    case 0x70:
      return branch(flag(kFlagOverflow), 0);
    case 0x90:
      return branch(!flag(kFlagCarry), 0);
    case 0xB0:
      return branch(flag(kFlagCarry), 0);
    case 0xD0:
      return branch(!flag(kFlagZero), 0);
    case 0xF0:
      return branch(flag(kFlagZero), 0);
    case 0x2F:
      branch(true, 0);
      break;  // BRA: its 4 clocks are in the table
    // Flag instructions.
    case 0x20:
      set_flag(kFlagDirectPage, false);
      break;
    case 0x40:
      set_flag(kFlagDirectPage, true);
      break;
    case 0x60:
      set_flag(kFlagCarry, false);
      break;
    case 0x80:
      set_flag(kFlagCarry, true);
      break;
    case 0xA0:
      set_flag(kFlagInterrupt, true);
      break;
    case 0xC0:
      set_flag(kFlagInterrupt, false);
      break;
    case 0xE0:
      set_flag(kFlagOverflow, false);
      set_flag(kFlagHalfCarry, false);
      break;
    case 0xED:
      set_flag(kFlagCarry, !flag(kFlagCarry));
      break;
    // Single-bit carry operations on a 13-bit address.
    case 0x0A:
    case 0x2A:
    case 0x4A:
    case 0x6A:
    case 0x8A:
    case 0xAA: {
      const bool bit = read_member_bit(fetch_word());
      const bool carry = flag(kFlagCarry);
      switch (opcode) {
        case 0x0A:
          set_flag(kFlagCarry, carry || bit);
          break;  // OR1 C, m.b
        case 0x2A:
          set_flag(kFlagCarry, carry || !bit);
          break;  // OR1 C, /m.b
        case 0x4A:
          set_flag(kFlagCarry, carry && bit);
          break;  // AND1 C, m.b
        case 0x6A:
          set_flag(kFlagCarry, carry && !bit);
          break;  // AND1 C, /m.b
        case 0x8A:
          set_flag(kFlagCarry, carry != bit);
          break;  // EOR1 C, m.b
        default:
          set_flag(kFlagCarry, bit);
          break;  // MOV1 C, m.b
      }
      break;
    }
    case 0xCA:
    case 0xEA: {
      const std::uint16_t operand = fetch_word();
      const auto address = static_cast<std::uint16_t>(operand & 0x1FFF);
      const auto mask = static_cast<std::uint8_t>(1 << (operand >> 13));
      const std::uint8_t value = read(address);
      if (opcode == 0xEA) {  // NOT1
        write(address, value ^ mask);
      } else {  // MOV1 m.b, C
        write(address,
              static_cast<std::uint8_t>(flag(kFlagCarry) ? (value | mask) : (value & ~mask)));
      }
      break;
    }
    // Test-and-set / test-and-clear: N and Z from A - memory.
    case 0x0E:
    case 0x4E: {
      const std::uint16_t address = address_absolute();
      const std::uint8_t value = read(address);
      set_nz(static_cast<std::uint8_t>(r.a - value));
      write(address, static_cast<std::uint8_t>(opcode == 0x0E ? (value | r.a) : (value & ~r.a)));
      break;
    }
    // Stack.
    case 0x0D:
      push(r.psw);
      break;
    case 0x2D:
      push(r.a);
      break;
    case 0x4D:
      push(r.x);
      break;
    case 0x6D:
      push(r.y);
      break;
    case 0x8E:
      r.psw = pop();
      break;
    case 0xAE:
      r.a = pop();
      break;
    case 0xCE:
      r.x = pop();
      break;
    case 0xEE:
      r.y = pop();
      break;
    // Calls, returns and jumps.
    case 0x0F:  // BRK
      push_pc();
      push(r.psw);
      set_flag(kFlagBreak, true);
      set_flag(kFlagInterrupt, false);
      r.pc = static_cast<std::uint16_t>(read(0xFFDE) | (read(0xFFDF) << 8));
      break;
    case 0x1F: {  // JMP [!abs+X]
      const std::uint16_t pointer = address_absolute_indexed(r.x);
      r.pc = static_cast<std::uint16_t>(read(pointer) |
                                        (read(static_cast<std::uint16_t>(pointer + 1)) << 8));
      break;
    }
    case 0x3F: {  // CALL !abs
      const std::uint16_t target = fetch_word();
      push_pc();
      r.pc = target;
      break;
    }
    case 0x4F: {  // PCALL: call into the top page
      const std::uint8_t offset = fetch();
      push_pc();
      r.pc = static_cast<std::uint16_t>(0xFF00 | offset);
      break;
    }
    case 0x5F:
      r.pc = fetch_word();
      break;
    case 0x6F:
      r.pc = pop_word();
      break;
    case 0x7F:  // RETI
      r.psw = pop();
      r.pc = pop_word();
      break;
    // Compare-and-branch and decrement-and-branch.
    case 0x2E:
    case 0xDE: {
      const std::uint16_t address = opcode == 0x2E ? address_direct() : address_direct_x();
      return branch(r.a != read(address), 0);
    }
    case 0x6E: {
      const std::uint16_t address = address_direct();
      const auto value = static_cast<std::uint8_t>(read(address) - 1);
      write(address, value);
      return branch(value != 0, 0);
    }
    case 0xFE:
      --r.y;
      return branch(r.y != 0, 0);
    // Word operations on YA and direct-page words.
    case 0x1A:
    case 0x3A: {
      const std::uint8_t offset = fetch();
      const auto value =
          static_cast<std::uint16_t>(read_direct_word(offset) + (opcode == 0x3A ? 1 : -1));
      write_direct_word(offset, value);
      set_nz16(value);
      break;
    }
    case 0x5A: {  // CMPW
      const int ya = r.a | (r.y << 8);
      const int value = read_direct_word(fetch());
      set_flag(kFlagCarry, ya >= value);
      set_nz16(static_cast<std::uint16_t>(ya - value));
      break;
    }
    case 0x7A:
      add_word(read_direct_word(fetch()), false);
      break;
    case 0x9A:
      add_word(read_direct_word(fetch()), true);
      break;
    case 0xBA: {  // MOVW YA, dp
      const std::uint16_t value = read_direct_word(fetch());
      r.a = static_cast<std::uint8_t>(value);
      r.y = static_cast<std::uint8_t>(value >> 8);
      set_nz16(value);
      break;
    }
    case 0xDA: {  // MOVW dp, YA: reads the low byte first
      const std::uint8_t offset = fetch();
      store(direct(offset), r.a);
      write(direct(static_cast<std::uint8_t>(offset + 1)), r.y);
      break;
    }
    // Multiply, divide, decimal adjust, nibble exchange.
    case 0xCF: {
      const auto product = static_cast<std::uint16_t>(r.y * r.a);
      r.a = static_cast<std::uint8_t>(product);
      r.y = static_cast<std::uint8_t>(product >> 8);
      set_nz(r.y);  // N and Z follow the high byte only
      break;
    }
    case 0x9E:
      divide();
      break;
    case 0xDF:  // DAA
      if (flag(kFlagCarry) || r.a > 0x99) {
        r.a = static_cast<std::uint8_t>(r.a + 0x60);
        set_flag(kFlagCarry, true);
      }
      if (flag(kFlagHalfCarry) || (r.a & 0x0F) > 9) r.a = static_cast<std::uint8_t>(r.a + 6);
      set_nz(r.a);
      break;
    case 0xBE:  // DAS
      if (!flag(kFlagCarry) || r.a > 0x99) {
        r.a = static_cast<std::uint8_t>(r.a - 0x60);
        set_flag(kFlagCarry, false);
      }
      if (!flag(kFlagHalfCarry) || (r.a & 0x0F) > 9) r.a = static_cast<std::uint8_t>(r.a - 6);
      set_nz(r.a);
      break;
    case 0x9F:
      r.a = static_cast<std::uint8_t>((r.a >> 4) | (r.a << 4));
      set_nz(r.a);
      break;
    // Compares of X and Y.
    case 0x1E:
      compare(r.x, read(address_absolute()));
      break;
    case 0x3E:
      compare(r.x, read(address_direct()));
      break;
    case 0x5E:
      compare(r.y, read(address_absolute()));
      break;
    case 0x7E:
      compare(r.y, read(address_direct()));
      break;
    case 0xC8:
      compare(r.x, fetch());
      break;
    case 0xAD:
      compare(r.y, fetch());
      break;
    // Increments and decrements of memory and registers.
    case 0x8B:
    case 0x9B:
    case 0x8C:
    case 0xAB:
    case 0xBB:
    case 0xAC: {
      const std::uint16_t address = (opcode & 0x0F) == 0xC ? address_absolute()
                                    : (opcode & 0x10)      ? address_direct_x()
                                                           : address_direct();
      const auto value = static_cast<std::uint8_t>(read(address) + (opcode >= 0xA0 ? 1 : -1));
      write(address, value);
      set_nz(value);
      break;
    }
    case 0x1D:
      set_nz(--r.x);
      break;
    case 0x3D:
      set_nz(++r.x);
      break;
    case 0x9C:
      set_nz(--r.a);
      break;
    case 0xBC:
      set_nz(++r.a);
      break;
    case 0xDC:
      set_nz(--r.y);
      break;
    case 0xFC:
      set_nz(++r.y);
      break;
    // Register transfers.
    case 0x5D:
      set_nz(r.x = r.a);
      break;
    case 0x7D:
      set_nz(r.a = r.x);
      break;
    case 0x9D:
      set_nz(r.x = r.sp);
      break;
    case 0xBD:
      r.sp = r.x;
      break;
    case 0xDD:
      set_nz(r.a = r.y);
      break;
    case 0xFD:
      set_nz(r.y = r.a);
      break;
    // Loads.
    case 0x8D:
      set_nz(r.y = fetch());
      break;
    case 0xCD:
      set_nz(r.x = fetch());
      break;
    case 0xE4:
      set_nz(r.a = read(address_direct()));
      break;
    case 0xE5:
      set_nz(r.a = read(address_absolute()));
      break;
    case 0xE6:
      set_nz(r.a = read(direct(r.x)));
      break;
    case 0xE7:
      set_nz(r.a = read(address_indexed_indirect()));
      break;
    case 0xE8:
      set_nz(r.a = fetch());
      break;
    case 0xF4:
      set_nz(r.a = read(address_direct_x()));
      break;
    case 0xF5:
      set_nz(r.a = read(address_absolute_indexed(r.x)));
      break;
    case 0xF6:
      set_nz(r.a = read(address_absolute_indexed(r.y)));
      break;
    case 0xF7:
      set_nz(r.a = read(address_indirect_indexed()));
      break;
    case 0xBF:
      set_nz(r.a = read(direct(r.x++)));
      break;
    case 0xE9:
      set_nz(r.x = read(address_absolute()));
      break;
    case 0xF8:
      set_nz(r.x = read(address_direct()));
      break;
    case 0xF9:
      set_nz(r.x = read(address_direct_y()));
      break;
    case 0xEB:
      set_nz(r.y = read(address_direct()));
      break;
    case 0xEC:
      set_nz(r.y = read(address_absolute()));
      break;
    case 0xFB:
      set_nz(r.y = read(address_direct_x()));
      break;
    // Stores (no flags); all but MOV (X)+,A read their target first.
    case 0xC4:
      store(address_direct(), r.a);
      break;
    case 0xC5:
      store(address_absolute(), r.a);
      break;
    case 0xC6:
      store(direct(r.x), r.a);
      break;
    case 0xC7:
      store(address_indexed_indirect(), r.a);
      break;
    case 0xD4:
      store(address_direct_x(), r.a);
      break;
    case 0xD5:
      store(address_absolute_indexed(r.x), r.a);
      break;
    case 0xD6:
      store(address_absolute_indexed(r.y), r.a);
      break;
    case 0xD7:
      store(address_indirect_indexed(), r.a);
      break;
    case 0xAF:
      write(direct(r.x++), r.a);
      break;
    case 0xC9:
      store(address_absolute(), r.x);
      break;
    case 0xD8:
      store(address_direct(), r.x);
      break;
    case 0xD9:
      store(address_direct_y(), r.x);
      break;
    case 0xCB:
      store(address_direct(), r.y);
      break;
    case 0xCC:
      store(address_absolute(), r.y);
      break;
    case 0xDB:
      store(address_direct_x(), r.y);
      break;
    case 0x8F: {  // MOV dp, #imm
      const std::uint8_t immediate = fetch();
      store(address_direct(), immediate);
      break;
    }
    case 0xFA: {  // MOV dp, dp: source first
      const std::uint8_t value = read(address_direct());
      write(address_direct(), value);
      break;
    }
    // SLEEP and STOP: the sound processor has no interrupts, so both halt for good.
    case 0xEF:
    case 0xFF:
      halted_ = true;
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace tavi_spc
