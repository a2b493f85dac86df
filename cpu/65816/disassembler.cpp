// Per-opcode disassembly: one routine per dispatch row and opcode, generated from the opcode grid
// and laid out like exec_ops, so the text follows the row the core is in (immediate widths
// included) and never the flags at the listed address.
#include <cstdio>
#include <utility>

#include "cpu/65816/disassembler_tables.h"
#include "cpu/65816/wdc65c816.h"

namespace {

using cpu65816_tables::kLengths;
using cpu65816_tables::kMnemonics;
using cpu65816_tables::kSyntax;
using cpu65816_tables::Syntax;

// The 6502 mode's undocumented instructions are listed by name only; the address still steps
// over their operand bytes.
bool ShowsOperand(uint32_t row, uint8_t opcode) {
  if (row != kRow6502) return true;
  const Op op = RowGrid(row)[opcode].op;
  return op != Op::kAnc && op != Op::kAlr && op != Op::kLax && op != Op::kSax;
}

// Whether a branch would be taken with the core's live flags (BRA always is).
bool BranchTaken(const WDC65C816* cpu, Op op) {
  const uint8_t p = cpu->GetStatusRegister();
  const auto set = [p](uint8_t flag) { return (p & flag) != 0; };
  switch (op) {
    case Op::kBpl:
      return !set(WDC65C816::kFlagN);
    case Op::kBmi:
      return set(WDC65C816::kFlagN);
    case Op::kBvc:
      return !set(WDC65C816::kFlagV);
    case Op::kBvs:
      return set(WDC65C816::kFlagV);
    case Op::kBcc:
      return !set(WDC65C816::kFlagC);
    case Op::kBcs:
      return set(WDC65C816::kFlagC);
    case Op::kBne:
      return !set(WDC65C816::kFlagZ);
    case Op::kBeq:
      return set(WDC65C816::kFlagZ);
    default:
      return true;
  }
}

// The operand in upper-case hexadecimal, zero-padded to `count` digits (at most six).
struct HexOperand {
  HexOperand(uint32_t value, uint32_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < count; ++i) digits[i] = kDigits[(value >> (4 * (count - 1 - i))) & 15];
    digits[count] = '\0';
  }
  char digits[7];
};

// How an address-like operand is written: "$" and its digits between these two texts.
struct Decoration {
  const char* before;
  const char* after;
};

Decoration DecorationOf(Syntax syntax) {
  switch (syntax) {
    case Syntax::kImmediate:
      return {"#", ""};
    case Syntax::kAddressX:
      return {"", ", X"};
    case Syntax::kAddressY:
      return {"", ", Y"};
    case Syntax::kIndirect:
    case Syntax::kJumpIndirect:
      return {"(", ")"};
    case Syntax::kIndexedIndirect:
      return {"(", ", X)"};
    case Syntax::kIndirectIndexed:
      return {"(", "), Y"};
    case Syntax::kIndirectLong:
      return {"[", "]"};
    case Syntax::kIndirectLongY:
      return {"[", "], Y"};
    case Syntax::kStack:
      return {"", ", S"};
    case Syntax::kStackIndirectY:
      return {"(", ", S), Y"};
    case Syntax::kJumpIndexedIndirect:
      return {"(", "), X"};
    default:  // address, PEI
      return {"", ""};
  }
}

// Digits of an address-like operand: two per operand byte, but the jump pointers are shown with
// a bank (six) and PEI's direct-page byte as a word (four).
uint32_t DigitsOf(Syntax syntax, uint32_t length) {
  switch (syntax) {
    case Syntax::kJumpIndirect:
    case Syntax::kJumpIndexedIndirect:
      return 6;
    case Syntax::kPei:
      return 4;
    default:
      return 2 * (length - 1);
  }
}

void DisassembleAt(WDC65C816* cpu, uint32_t& address, std::string& text, uint32_t row,
                   uint8_t opcode) {
  const char* mnemonic = kMnemonics[row][opcode];
  const uint32_t length = kLengths[row][opcode];
  const Syntax syntax = ShowsOperand(row, opcode) ? kSyntax[row][opcode] : Syntax::kNone;

  uint8_t operand[3] = {0, 0, 0};
  if (syntax != Syntax::kNone && syntax != Syntax::kAccumulator) {
    // Lengths never exceed 4; the bound says so to the compiler as well.
    for (uint32_t k = 1; k < length && k <= 3; ++k) {
      cpu->bus->ReadByte(address + k, &operand[k - 1]);
    }
  }
  const uint32_t value = operand[0] | (uint32_t{operand[1]} << 8) | (uint32_t{operand[2]} << 16);

  char line[64];
  switch (syntax) {
    case Syntax::kNone:
      std::snprintf(line, sizeof line, "%s", mnemonic);
      break;
    case Syntax::kAccumulator:
      std::snprintf(line, sizeof line, "%s A", mnemonic);
      break;
    case Syntax::kBranch: {
      // The target stays in the bank: only its low 16 bits are shown.
      const uint32_t target = (address + 2 + static_cast<int8_t>(operand[0])) & 0xFFFF;
      std::snprintf(line, sizeof line, "%s %02X ($%04X %c)", mnemonic, value, target,
                    BranchTaken(cpu, RowGrid(row)[opcode].op) ? '+' : '-');
      break;
    }
    case Syntax::kPer:
      std::snprintf(line, sizeof line, "%s %04X", mnemonic, value);
      break;
    case Syntax::kBlockMove:
      // The byte after the opcode first, as it lies in memory.
      std::snprintf(line, sizeof line, "%s #$%02X,#$%02X", mnemonic, operand[0], operand[1]);
      break;
    default: {
      const Decoration decoration = DecorationOf(syntax);
      const HexOperand hex(value, DigitsOf(syntax, length));
      std::snprintf(line, sizeof line, "%s %s$%s%s", mnemonic, decoration.before, hex.digits,
                    decoration.after);
      break;
    }
  }
  text.assign(line);
  address += length;
}

template <uint32_t Row, uint8_t Opcode>
void DisassembleOpcode(WDC65C816* cpu, uint32_t& address, std::string& text) {
  DisassembleAt(cpu, address, text, Row, Opcode);
}

template <uint32_t Row, size_t... Opcodes>
constexpr std::array<DisassembleFn, 256> BuildRow(std::index_sequence<Opcodes...>) {
  // Empty 6502 slots have no routine, as they have no handler in exec_ops.
  return {{(kMnemonics[Row][Opcodes] == nullptr
                ? nullptr
                : &DisassembleOpcode<Row, static_cast<uint8_t>(Opcodes)>)...}};
}

template <size_t... Rows>
constexpr std::array<std::array<DisassembleFn, 256>, kDispatchRowCount> BuildTable(
    std::index_sequence<Rows...>) {
  return {{BuildRow<Rows>(std::make_index_sequence<256>())...}};
}

}  // namespace

const std::array<std::array<DisassembleFn, 256>, kDispatchRowCount> disassemble_fns =
    BuildTable(std::make_index_sequence<kDispatchRowCount>());
