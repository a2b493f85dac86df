// The disassembler and the assembler over every opcode of every dispatch row: the same lengths,
// and listed instructions that assemble back to their own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu/65816/assembler_tables.h"
#include "tests/cpu/disassembler_fixture.h"
#include "tests/support/assembly_kit.h"

namespace cpu_test {
namespace {

using zorvane::testing::CpuMode;

constexpr uint32_t kAt = 0x8000;

std::string Hex(uint32_t row, uint32_t opcode) {
  char text[32];
  std::snprintf(text, sizeof text, "row %u opcode $%02X", row, opcode);
  return text;
}

// Assembles in the row's mode; an error becomes a test failure and no bytes.
std::vector<uint8_t> AssembleInRow(uint32_t row, const std::string& text) {
  try {
    return zorvane::testing::assemble(kAt, text, static_cast<CpuMode>(row)).bytes;
  } catch (const std::invalid_argument& error) {
    ADD_FAILURE() << error.what();
    return {};
  }
}

// Operand bytes that make every form unambiguous: an absolute operand needs its high byte, a
// long one its bank. A form written without a constant (BRK, COP, WDM; ANC and ALR of the 6502
// mode) is assembled with a zero operand byte.
std::vector<uint8_t> InstructionBytes(uint32_t row, uint8_t opcode) {
  std::vector<uint8_t> bytes = {opcode, 0x34, 0x12, 0x56};
  if (std::string(cpu65816_tables::kFormats[row][opcode]).find("%X") == std::string::npos) {
    bytes[1] = 0;
  }
  return bytes;
}

TEST(AssemblerRoundTrip, EveryOpcodeOfTheGridHasARoutine) {
  for (uint32_t row = 0; row < kDispatchRowCount; ++row) {
    uint32_t empty = 0;
    for (uint32_t opcode = 0; opcode < 256; ++opcode) {
      const bool defined = RowGrid(row)[opcode].op != Op::kEmpty;
      EXPECT_EQ(disassemble_fns[row][opcode] != nullptr, defined) << Hex(row, opcode);
      if (!defined) ++empty;
    }
    EXPECT_EQ(empty, row == kRow6502 ? 83u : 0u) << "row " << row;
  }
}

TEST(AssemblerRoundTrip, AssemblerAndDisassemblerAgreeOnEveryLength) {
  using cpu65816_tables::kAssemblerMnemonics;
  using cpu65816_tables::kFormats;
  using cpu65816_tables::kLengths;
  // Encodings that a statement can never select: an earlier opcode with the same mnemonic,
  // operand and length, or a shorter one, wins.
  const std::set<std::pair<uint32_t, uint32_t>> shadowed = [] {
    std::set<std::pair<uint32_t, uint32_t>> set;
    for (uint32_t row = 0; row < kRowEmulation + 1; ++row) set.insert({row, 0xDC});  // $6C
    for (uint32_t opcode : {0x3A, 0x5A, 0x7A, 0xDA, 0xEA, 0xFA, 0x80, 0x82, 0xC2, 0xE2}) {
      set.insert({kRow6502, opcode});  // NOP is $1A
    }
    return set;
  }();

  DisassemblyBench bench;
  uint32_t assembled = 0;
  for (uint32_t row = 0; row < kDispatchRowCount; ++row) {
    bench.EnterRow(row);
    for (uint32_t code = 0; code < 256; ++code) {
      const auto opcode = static_cast<uint8_t>(code);
      if (disassemble_fns[row][opcode] == nullptr) continue;
      SCOPED_TRACE(Hex(row, code));
      const std::vector<uint8_t> bytes = InstructionBytes(row, opcode);
      bench.Load(kAt, bytes);
      const CpuInstruction line = bench.One(kAt);
      ASSERT_EQ(line.length, kLengths[row][code]);
      ASSERT_GE(line.length, 1u);
      ASSERT_LE(line.length, 4u);

      // The statement written from the assembler's own format, with a constant that fills the
      // operand bytes exactly.
      const uint32_t operand_bytes = line.length - 1;
      const uint32_t value = bytes[1] | (bytes[2] << 8) | (bytes[3] << 16);
      const uint32_t mask = operand_bytes == 0 ? 0 : (1u << (8 * operand_bytes)) - 1;
      std::string statement = kAssemblerMnemonics[row][code];
      statement += ' ';
      char number[16];
      uint32_t constants = 0;
      for (const char* f = kFormats[row][code]; *f != '\0'; ++f) {
        if (f[0] == '%' && f[1] == 'X') {
          // A block move's two constants are its two bank bytes, in memory order.
          const bool block_move = RowGrid(row)[opcode].mode == AddrMode::kBlockMove;
          const uint32_t constant = block_move ? bytes[1 + constants] : (value & mask);
          std::snprintf(number, sizeof number, "$%X", constant);
          statement += number;
          ++constants;
          ++f;
        } else {
          statement += *f;
        }
      }
      const std::vector<uint8_t> code_bytes = AssembleInRow(row, statement);
      ASSERT_FALSE(code_bytes.empty()) << statement;
      if (shadowed.count({row, code}) != 0) {
        EXPECT_NE(code_bytes[0], opcode) << statement;
      } else {
        EXPECT_EQ(code_bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + line.length))
            << statement;
        ++assembled;
      }
      EXPECT_EQ(code_bytes.size(), kLengths[row][code_bytes[0]]) << statement;
    }
  }
  EXPECT_EQ(assembled, 5 * 256 - 5 + (256 - 83 - 10));
}

// Listed forms that are not assembler input for the same bytes: the branches (the listing shows
// the displacement without "$" and the target), PER (hexadecimal without "$"), INC A and DEC A
// (written INA and DEA), JMP ($nnnnnn) of $DC (assembles as $6C), and the absolute indexed
// indirect jumps (listed as "($nnnnnn), X", written "($nnnn,X)").
const std::set<uint32_t> kNotInput65816 = {0x10, 0x30, 0x50, 0x70, 0x80, 0x90, 0xB0, 0xD0,
                                           0xF0, 0x62, 0x1A, 0x3A, 0xDC, 0x7C, 0xFC};
// In the 6502 mode also the instructions listed by name only, and NOP $EA (assembles as $1A).
const std::set<uint32_t> kNotInput6502 = {
    0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0, 0x0B, 0x4B, 0x83, 0x87, 0x8F, 0x97, 0xA3,
    0xA7, 0xAF, 0xB3, 0xB7, 0xBF, 0xEA, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA, 0x80, 0x82, 0xC2, 0xE2};

TEST(AssemblerRoundTrip, ListedInstructionsAssembleBackToTheirBytes) {
  DisassemblyBench bench;
  uint32_t checked = 0;
  for (uint32_t row = 0; row < kDispatchRowCount; ++row) {
    bench.EnterRow(row);
    const std::set<uint32_t>& not_input = row == kRow6502 ? kNotInput6502 : kNotInput65816;
    for (uint32_t code = 0; code < 256; ++code) {
      const auto opcode = static_cast<uint8_t>(code);
      if (disassemble_fns[row][opcode] == nullptr || not_input.count(code) != 0) continue;
      SCOPED_TRACE(Hex(row, code));
      const std::vector<uint8_t> bytes = InstructionBytes(row, opcode);
      bench.Load(kAt, bytes);
      const CpuInstruction line = bench.One(kAt);
      std::string text = line.text;
      if (RowGrid(row)[opcode].mode == AddrMode::kBlockMove) {
        // Listed "MVN #$34,#$12"; the assembler takes the two banks as bare constants.
        text.erase(std::remove(text.begin(), text.end(), '#'), text.end());
      }
      EXPECT_EQ(AssembleInRow(row, text),
                std::vector<uint8_t>(bytes.begin(), bytes.begin() + line.length))
          << line.text;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 5 * (256 - 15) + (256 - 83 - 30));
}

}  // namespace
}  // namespace cpu_test
