// The assembler's view of the opcode tables: the shared mnemonics and lengths, and the operand
// format each opcode accepts. "%X" stands for one numeric constant; every other character must
// appear literally (either case, blanks allowed around it).
#pragma once

#include <cstdint>

#include "cpu/65816/disassembler_tables.h"

namespace cpu65816_tables {

constexpr const char* FormatOf(Syntax syntax) {
  switch (syntax) {
    case Syntax::kAccumulator:
      return "A";
    case Syntax::kImmediate:
      return "#%X";
    case Syntax::kAddress:
    case Syntax::kBranch:  // the raw displacement, not a target
    case Syntax::kPer:
    case Syntax::kPei:
      return "%X";
    case Syntax::kAddressX:
      return "%X,X";
    case Syntax::kAddressY:
      return "%X,Y";
    case Syntax::kIndirect:
    case Syntax::kJumpIndirect:
      return "(%X)";
    case Syntax::kIndexedIndirect:
    case Syntax::kJumpIndexedIndirect:
      return "(%X,X)";
    case Syntax::kIndirectIndexed:
      return "(%X),Y";
    case Syntax::kIndirectLong:
      return "[%X]";
    case Syntax::kIndirectLongY:
      return "[%X],Y";
    case Syntax::kStack:
      return "%X,S";
    case Syntax::kStackIndirectY:
      return "(%X,S),Y";
    case Syntax::kBlockMove:
      return "%X,%X";
    default:
      return "";
  }
}

// The 65C816's accumulator increment and decrement are written INA and DEA, bare.
constexpr bool IsAccumulatorStep(uint32_t row, uint8_t opcode) {
  return row != kRow6502 && (opcode == 0x1A || opcode == 0x3A);
}

// The 6502 mode's ANC and ALR are written bare; their operand byte is emitted as 0.
constexpr bool IsBare6502Immediate(uint32_t row, uint8_t opcode) {
  const Op op = RowGrid(row)[opcode].op;
  return row == kRow6502 && (op == Op::kAnc || op == Op::kAlr);
}

constexpr const char* AssemblerMnemonic(uint32_t row, uint8_t opcode) {
  if (IsAccumulatorStep(row, opcode)) return opcode == 0x1A ? "INA" : "DEA";
  return kMnemonics[row][opcode];
}

constexpr const char* AssemblerFormat(uint32_t row, uint8_t opcode) {
  if (IsAccumulatorStep(row, opcode) || IsBare6502Immediate(row, opcode)) return "";
  return FormatOf(kSyntax[row][opcode]);
}

// The mnemonic the assembler accepts for each opcode: the disassembler's, but INA and DEA.
inline constexpr RowTable<const char*> kAssemblerMnemonics =
    BuildRowTable<const char*>(AssemblerMnemonic);
// The operand format of each opcode.
inline constexpr RowTable<const char*> kFormats = BuildRowTable<const char*>(AssemblerFormat);

}  // namespace cpu65816_tables
