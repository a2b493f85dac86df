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

// Suffix of the indexed and indirect forms of a direct-page, absolute or long operand.
const char* AddressSuffix(Syntax syntax) {
  switch (syntax) {
    case Syntax::kAddressX:
      return ", X";
    case Syntax::kAddressY:
      return ", Y";
    default:
      return "";
  }
}

// The operand in upper-case hexadecimal, zero-padded to two digits per operand byte.
struct HexOperand {
  HexOperand(uint32_t value, uint32_t bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const uint32_t count = 2 * bytes;
    for (uint32_t i = 0; i < count; ++i) digits[i] = kDigits[(value >> (4 * (count - 1 - i))) & 15];
    digits[count] = '\0';
  }
  char digits[7];
};

void DisassembleAt(WDC65C816* cpu, uint32_t& address, std::string& text, uint32_t row,
                   uint8_t opcode) {
  const char* mnemonic = kMnemonics[row][opcode];
  const uint32_t length = kLengths[row][opcode];
  const Syntax syntax = ShowsOperand(row, opcode) ? kSyntax[row][opcode] : Syntax::kNone;

  uint8_t operand[3] = {0, 0, 0};
  if (syntax != Syntax::kNone && syntax != Syntax::kAccumulator) {
    for (uint32_t k = 1; k < length; ++k) cpu->bus->ReadByte(address + k, &operand[k - 1]);
  }
  const uint32_t value = operand[0] | (uint32_t{operand[1]} << 8) | (uint32_t{operand[2]} << 16);
  // An operand that fills the instruction: 2, 4 or 6 digits.
  const HexOperand whole(value, length - 1);

  char line[64];
  switch (syntax) {
    case Syntax::kNone:
      text.assign(mnemonic);
      break;
    case Syntax::kAccumulator:
      std::snprintf(line, sizeof line, "%s A", mnemonic);
      break;
    case Syntax::kImmediate:
      std::snprintf(line, sizeof line, "%s #$%s", mnemonic, whole.digits);
      break;
    case Syntax::kAddress:
    case Syntax::kAddressX:
    case Syntax::kAddressY:
      std::snprintf(line, sizeof line, "%s $%s%s", mnemonic, whole.digits, AddressSuffix(syntax));
      break;
    case Syntax::kIndirect:
      std::snprintf(line, sizeof line, "%s ($%02X)", mnemonic, value);
      break;
    case Syntax::kIndexedIndirect:
      std::snprintf(line, sizeof line, "%s ($%02X, X)", mnemonic, value);
      break;
    case Syntax::kIndirectIndexed:
      std::snprintf(line, sizeof line, "%s ($%02X), Y", mnemonic, value);
      break;
    case Syntax::kIndirectLong:
      std::snprintf(line, sizeof line, "%s [$%02X]", mnemonic, value);
      break;
    case Syntax::kIndirectLongY:
      std::snprintf(line, sizeof line, "%s [$%02X], Y", mnemonic, value);
      break;
    case Syntax::kStack:
      std::snprintf(line, sizeof line, "%s $%02X, S", mnemonic, value);
      break;
    case Syntax::kStackIndirectY:
      std::snprintf(line, sizeof line, "%s ($%02X, S), Y", mnemonic, value);
      break;
    case Syntax::kJumpIndirect:
      std::snprintf(line, sizeof line, "%s ($%06X)", mnemonic, value);
      break;
    case Syntax::kJumpIndexedIndirect:
      std::snprintf(line, sizeof line, "%s ($%06X), X", mnemonic, value);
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
    case Syntax::kPei:
      std::snprintf(line, sizeof line, "%s $%04X", mnemonic, value);
      break;
    case Syntax::kBlockMove:
      // The byte after the opcode first, as it lies in memory.
      std::snprintf(line, sizeof line, "%s #$%02X,#$%02X", mnemonic, operand[0], operand[1]);
      break;
  }
  if (syntax != Syntax::kNone) text.assign(line);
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
