// The mnemonic and length of every opcode in every dispatch row, derived at compile time from the
// opcode grid. The disassembler prints these names and steps by these lengths; the assembler
// builds its mnemonic groups and sizes from the same tables, so the two always agree.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/65816/opcode_grid.h"

namespace cpu65816_tables {

// How an instruction's operand is written, one class per written shape; the disassembler prints
// it, the assembler matches it.
enum class Syntax : uint8_t {
  kNone,                 // mnemonic alone (implied, stack, BRK/COP/WDM signature, skipped byte)
  kAccumulator,          // A
  kImmediate,            // #$nn or #$nnnn (PEA included)
  kAddress,              // $nn, $nnnn or $nnnnnn by length (BRL's raw displacement included)
  kAddressX,             // $nn, X
  kAddressY,             // $nn, Y
  kIndirect,             // ($nn)
  kIndexedIndirect,      // ($nn, X)
  kIndirectIndexed,      // ($nn), Y
  kIndirectLong,         // [$nn]
  kIndirectLongY,        // [$nn], Y
  kStack,                // $nn, S
  kStackIndirectY,       // ($nn, S), Y
  kJumpIndirect,         // ($nnnn): JMP $6C and $DC
  kJumpIndexedIndirect,  // ($nnnn, X): JMP $7C and JSR $FC
  kBranch,               // 8-bit displacement of a conditional branch or BRA
  kPer,                  // PER's raw 16-bit displacement
  kPei,                  // PEI's direct-page byte
  kBlockMove,            // MVN and MVP: two bank bytes
};

constexpr Syntax SyntaxOf(const GridEntry& entry) {
  switch (entry.mode) {
    case AddrMode::kAccumulator:
      return Syntax::kAccumulator;
    case AddrMode::kImmediate:
      return Syntax::kImmediate;
    case AddrMode::kAbsolute:
      return entry.op == Op::kPea ? Syntax::kImmediate : Syntax::kAddress;
    case AddrMode::kDirect:
    case AddrMode::kAbsoluteLong:
      return Syntax::kAddress;
    case AddrMode::kDirectX:
    case AddrMode::kAbsoluteX:
    case AddrMode::kAbsoluteLongX:
      return Syntax::kAddressX;
    case AddrMode::kDirectY:
    case AddrMode::kAbsoluteY:
      return Syntax::kAddressY;
    case AddrMode::kDirectIndirect:
      return entry.op == Op::kPei ? Syntax::kPei : Syntax::kIndirect;
    case AddrMode::kDirectIndirectX:
      return Syntax::kIndexedIndirect;
    case AddrMode::kDirectIndirectY:
      return Syntax::kIndirectIndexed;
    case AddrMode::kDirectIndirectLong:
      return Syntax::kIndirectLong;
    case AddrMode::kDirectIndirectLongY:
      return Syntax::kIndirectLongY;
    case AddrMode::kStackRelative:
      return Syntax::kStack;
    case AddrMode::kStackRelativeIndirectY:
      return Syntax::kStackIndirectY;
    case AddrMode::kRelative:
      return Syntax::kBranch;
    case AddrMode::kRelativeLong:
      return entry.op == Op::kPer ? Syntax::kPer : Syntax::kAddress;
    case AddrMode::kAbsoluteIndirect:
    case AddrMode::kAbsoluteIndirectLong:
      return Syntax::kJumpIndirect;
    case AddrMode::kAbsoluteIndexedIndirect:
      return Syntax::kJumpIndexedIndirect;
    case AddrMode::kBlockMove:
      return Syntax::kBlockMove;
    default:  // implied, signature byte, skipped byte
      return Syntax::kNone;
  }
}

template <typename T>
using RowTable = std::array<std::array<T, 256>, kDispatchRowCount>;

// The name a program writes for an opcode: the grid's, except that the long jumps are written as
// JSR ($22) and JMP ($5C, $DC) and told apart by their operands. Null for an empty 6502 slot.
constexpr const char* ProgramMnemonic(uint32_t row, uint8_t opcode) {
  const GridEntry& entry = RowGrid(row)[opcode];
  switch (entry.op) {
    case Op::kEmpty:
      return nullptr;
    case Op::kJsl:
      return "JSR";
    case Op::kJml:
      return "JMP";
    default:
      return entry.mnemonic;
  }
}

// A table of one value per row and opcode, computed by `cell(row, opcode)`.
template <typename T, typename Cell>
constexpr RowTable<T> BuildRowTable(Cell cell) {
  RowTable<T> table{};
  for (uint32_t row = 0; row < kDispatchRowCount; ++row) {
    for (uint32_t opcode = 0; opcode < 256; ++opcode) {
      table[row][opcode] = cell(row, static_cast<uint8_t>(opcode));
    }
  }
  return table;
}

// Mnemonic of each opcode per row (null in the empty 6502 slots).
inline constexpr RowTable<const char*> kMnemonics = BuildRowTable<const char*>(ProgramMnemonic);
// Operand syntax per row, from the grid's addressing mode.
inline constexpr RowTable<Syntax> kSyntax = BuildRowTable<Syntax>(
    [](uint32_t row, uint8_t opcode) { return SyntaxOf(RowGrid(row)[opcode]); });
// Instruction length in bytes, opcode included, per row (0 in the empty 6502 slots); the
// immediates of the 16-bit registers are one byte longer in the rows where they are wide.
inline constexpr RowTable<uint8_t> kLengths =
    BuildRowTable<uint8_t>([](uint32_t row, uint8_t opcode) {
      return static_cast<uint8_t>(InstructionLength(row, opcode));
    });

}  // namespace cpu65816_tables
