// Instruction texts, columns and listings of the 65C816 disassembler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/cpu/disassembler_fixture.h"

namespace cpu_test {
namespace {

// Short names for the flag bits that decide the taken mark of the conditional branches in the
// table below.
constexpr uint8_t kN = WDC65C816::kFlagN, kV = WDC65C816::kFlagV, kZ = WDC65C816::kFlagZ,
                  kCarry = WDC65C816::kFlagC;

// One instruction with its expected text. The flags matter to the branch rows alone, as the other
// texts do not depend on them.
struct TextCase {
  uint32_t row;
  uint32_t address;
  // May hold more bytes than the instruction uses, so that reading too many or too few operand
  // bytes changes the text.
  std::vector<uint8_t> bytes;
  uint8_t flags;
  const char* text;
  uint32_t length;
};

// Branch targets count from the next instruction and stay in the bank: $FFF0 + 2 + $20 wraps to
// $0012, and BEQ 80 at $8000 gives $8002 - $80 = $7F82. The mark is + when the current flags would
// take the branch. BRL and PER print the raw 16-bit displacement, not a target. MVN and MVP print
// their two bank bytes in the order in which they are stored.
const TextCase kTextCases[] = {
    // Immediate widths follow the row.
    {0, 0x8000, {0xA9, 0x34, 0x12}, 0, "LDA #$34", 2},
    {1, 0x8000, {0xA9, 0x34, 0x12}, 0, "LDA #$1234", 3},
    {2, 0x8000, {0xA9, 0x34, 0x12}, 0, "LDA #$34", 2},
    {3, 0x8000, {0xA2, 0x34, 0x12}, 0, "LDX #$1234", 3},
    {1, 0x8000, {0xA2, 0x34, 0x12}, 0, "LDX #$34", 2},
    {2, 0x8000, {0xC0, 0x34, 0x12}, 0, "CPY #$1234", 3},
    {4, 0x8000, {0xA9, 0x34, 0x12}, 0, "LDA #$34", 2},
    {5, 0x8000, {0xA9, 0x34, 0x12}, 0, "LDA #$34", 2},
    {3, 0x8000, {0xC2, 0x30}, 0, "REP #$30", 2},
    {3, 0x8000, {0xE2, 0x30}, 0, "SEP #$30", 2},
    {1, 0x8000, {0x89, 0x00, 0x80}, 0, "BIT #$8000", 3},
    // Addressing modes.
    {0, 0x8000, {0xA5, 0x12}, 0, "LDA $12", 2},
    {0, 0x8000, {0xB5, 0x12}, 0, "LDA $12, X", 2},
    {0, 0x8000, {0xB6, 0x12}, 0, "LDX $12, Y", 2},
    {0, 0x8000, {0xAD, 0x34, 0x12}, 0, "LDA $1234", 3},
    {0, 0x8000, {0xBD, 0x34, 0x12}, 0, "LDA $1234, X", 3},
    {0, 0x8000, {0xB9, 0x34, 0x12}, 0, "LDA $1234, Y", 3},
    {0, 0x8000, {0xAF, 0x56, 0x34, 0x12}, 0, "LDA $123456", 4},
    {0, 0x8000, {0xBF, 0x56, 0x34, 0x12}, 0, "LDA $123456, X", 4},
    {0, 0x8000, {0xB2, 0x12}, 0, "LDA ($12)", 2},
    {0, 0x8000, {0xA1, 0x12}, 0, "LDA ($12, X)", 2},
    {0, 0x8000, {0xB1, 0x12}, 0, "LDA ($12), Y", 2},
    {0, 0x8000, {0xA7, 0x12}, 0, "LDA [$12]", 2},
    {0, 0x8000, {0xB7, 0x12}, 0, "LDA [$12], Y", 2},
    {0, 0x8000, {0xA3, 0x05}, 0, "LDA $05, S", 2},
    {0, 0x8000, {0xB3, 0x05}, 0, "LDA ($05, S), Y", 2},
    {0, 0x8000, {0x0A}, 0, "ASL A", 1},
    {0, 0x8000, {0x1A}, 0, "INC A", 1},
    {0, 0x8000, {0x3A}, 0, "DEC A", 1},
    {0, 0x8000, {0xEA}, 0, "NOP", 1},
    // Jumps: the long forms are written JSR and JMP; pointers are printed with six digits.
    {0, 0x8000, {0x20, 0x34, 0x12}, 0, "JSR $1234", 3},
    {0, 0x8000, {0x22, 0x56, 0x34, 0x12}, 0, "JSR $123456", 4},
    {0, 0x8000, {0x5C, 0x56, 0x34, 0x12}, 0, "JMP $123456", 4},
    {0, 0x8000, {0x6C, 0x34, 0x12}, 0, "JMP ($001234)", 3},
    {0, 0x8000, {0xDC, 0x34, 0x12}, 0, "JMP ($001234)", 3},
    {0, 0x8000, {0x7C, 0x34, 0x12}, 0, "JMP ($001234), X", 3},
    {0, 0x8000, {0xFC, 0x34, 0x12}, 0, "JSR ($001234), X", 3},
    // Branches: raw displacement, in-bank target, taken mark from the live flags.
    {0, 0x8000, {0xD0, 0xFE}, 0, "BNE FE ($8000 +)", 2},
    {0, 0x8000, {0xD0, 0xFE}, kZ, "BNE FE ($8000 -)", 2},
    {0, 0xFFF0, {0x80, 0x20}, 0, "BRA 20 ($0012 +)", 2},
    {0, 0x8000, {0x10, 0x10}, 0, "BPL 10 ($8012 +)", 2},
    {0, 0x8000, {0x10, 0x10}, kN, "BPL 10 ($8012 -)", 2},
    {0, 0x8000, {0x30, 0x10}, kN, "BMI 10 ($8012 +)", 2},
    {0, 0x8000, {0x50, 0x10}, kV, "BVC 10 ($8012 -)", 2},
    {0, 0x8000, {0x70, 0x10}, kV, "BVS 10 ($8012 +)", 2},
    {0, 0x8000, {0x90, 0x10}, kCarry, "BCC 10 ($8012 -)", 2},
    {0, 0x8000, {0xB0, 0x10}, kCarry, "BCS 10 ($8012 +)", 2},
    {0, 0x8000, {0xF0, 0x80}, kZ, "BEQ 80 ($7F82 +)", 2},
    {0, 0x8000, {0xF0, 0x80}, 0, "BEQ 80 ($7F82 -)", 2},
    {5, 0x8000, {0xD0, 0x02}, kZ, "BNE 02 ($8004 -)", 2},
    // Instructions with their own texts.
    {0, 0x8000, {0x82, 0x00, 0x10}, 0, "BRL $1000", 3},
    {0, 0x8000, {0x62, 0x00, 0x10}, 0, "PER 1000", 3},
    {0, 0x8000, {0xF4, 0x34, 0x12}, 0, "PEA #$1234", 3},
    {0, 0x8000, {0xD4, 0x12}, 0, "PEI $0012", 2},
    {0, 0x8000, {0x54, 0x7E, 0x7F}, 0, "MVN #$7E,#$7F", 3},
    {0, 0x8000, {0x44, 0x7E, 0x7F}, 0, "MVP #$7E,#$7F", 3},
    {0, 0x8000, {0x00, 0x55}, 0, "BRK", 2},
    {0, 0x8000, {0x02, 0x55}, 0, "COP", 2},
    {0, 0x8000, {0x42, 0x55}, 0, "WDM", 2},
    // The 6502 mode: the undocumented instructions are named only.
    {5, 0x8000, {0xA7, 0x10}, 0, "LAX", 2},
    {5, 0x8000, {0xAF, 0x34, 0x12}, 0, "LAX", 3},
    {5, 0x8000, {0x8F, 0x34, 0x12}, 0, "SAX", 3},
    {5, 0x8000, {0x0B, 0x10}, 0, "ANC", 2},
    {5, 0x8000, {0x4B, 0x10}, 0, "ALR", 2},
    {5, 0x8000, {0x80, 0x10}, 0, "NOP", 2},
    {5, 0x8000, {0x1A}, 0, "NOP", 1},
    {5, 0x8000, {0x6C, 0xFF, 0x12}, 0, "JMP ($0012FF)", 3},
    {5, 0x8000, {0xB6, 0x12}, 0, "LDX $12, Y", 2},
};

// The same bench serves all cases, so each one enters its row, sets its flags and loads its bytes
// again before disassembling.
TEST(DisassemblerText, InstructionTextsAndLengths) {
  DisassemblyBench bench;
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.text);
    bench.EnterRow(c.row, c.flags);
    bench.Load(c.address, c.bytes);
    // The cursor is passed by reference and moves past the instruction, so the start address is
    // kept in the case and compared with the address stored in the line.
    uint32_t cursor = c.address;
    CpuInstruction line{};
    // Called on the core directly, which gives access to the return value; a false here means that
    // the opcode has no routine.
    EXPECT_TRUE(bench.machine.cpu->DisassembleOneInstruction({}, cursor, line));
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.length, c.length);
    EXPECT_EQ(line.address, c.address);
    EXPECT_EQ(cursor, c.address + c.length);
  }
}

// Row 0 serves as the yardstick. The emulation row must print the same text for all 256 opcodes,
// and rows 1 to 3 may differ just where an immediate operand becomes 16 bits wide.
TEST(DisassemblerText, RowsDifferOnlyInTheImmediateWidths) {
  // Accumulator immediates are wide in rows 1 and 3, index immediates in rows 2 and 3.
  const std::vector<uint8_t> accumulator = {0x09, 0x29, 0x49, 0x69, 0x89, 0xA9, 0xC9, 0xE9};
  // LDY, LDX, CPY and CPX with immediate operands, whose size follows the index width; the list
  // above holds the eight opcodes that follow the accumulator width.
  const std::vector<uint8_t> index = {0xA0, 0xA2, 0xC0, 0xE0};
  const auto contains = [](const std::vector<uint8_t>& set, uint32_t opcode) {
    return std::find(set.begin(), set.end(), opcode) != set.end();
  };
  DisassemblyBench bench;
  for (uint32_t opcode = 0; opcode < 256; ++opcode) {
    SCOPED_TRACE(opcode);
    const auto code = static_cast<uint8_t>(opcode);
    // Four bytes cover the longest instruction. The status flags are left at zero in each call, so
    // the taken marks of the branches cannot differ between rows.
    const std::string row0 = bench.Text(0, 0x8000, {code, 0x34, 0x12, 0x56});
    EXPECT_EQ(bench.Text(4, 0x8000, {code, 0x34, 0x12, 0x56}), row0);
    for (uint32_t row = 1; row < 4; ++row) {
      // Row 1 widens the accumulator list, row 2 the index list and row 3 both.
      const bool wide = (contains(accumulator, opcode) && RowHasWideAccumulator(row)) ||
                        (contains(index, opcode) && RowHasWideIndex(row));
      const std::string text = bench.Text(row, 0x8000, {code, 0x34, 0x12, 0x56});
      if (wide) {
        // The last two digits are replaced by four: "LDA #$34" loses its 34 and becomes "LDA
        // #$1234".
        EXPECT_EQ(text, row0.substr(0, row0.size() - 2) + "1234") << "row " << row;
      } else {
        EXPECT_EQ(text, row0) << "row " << row;
      }
    }
  }
}

// A refused opcode must leave no trace: the call returns false, and neither the cursor nor the
// caller's line is changed.
TEST(DisassemblerText, EmptySlotsOfThe6502ModeAreRefused) {
  DisassemblyBench bench;
  bench.EnterRow(kRow6502);
  // $34 has no handler in the 6502 mode (the core executes no BIT dp,X there), so the
  // disassembler lists none either.
  for (const uint8_t opcode : {0x22, 0x34, 0xFF, 0x02, 0x9E}) {
    SCOPED_TRACE(static_cast<int>(opcode));
    bench.Load(0x8000, {opcode, 0x10});
    uint32_t cursor = 0x8000;
    CpuInstruction line{};
    // A marker text, so that a routine which clears or half fills the line before refusing is
    // noticed.
    line.text = "untouched";
    EXPECT_FALSE(bench.machine.cpu->DisassembleOneInstruction({}, cursor, line));
    EXPECT_EQ(cursor, 0x8000u);
    EXPECT_EQ(line.text, "untouched");
  }
}

// The two column switches with the line they should produce. The bytes run to four so that the
// stored record can be checked as well.
struct ColumnCase {
  bool show_address;
  bool show_bytes;
  std::vector<uint8_t> bytes;
  const char* text;
};

// The address column is six hex digits, bank included. The byte column is 12 characters wide,
// enough for four bytes of two digits and a space each, so "A9 34" is followed by seven spaces and
// the mnemonics line up. It shows just the bytes that belong to the instruction.
TEST(DisassemblerText, AddressAndByteColumns) {
  const ColumnCase cases[] = {
      {true, true, {0xA9, 0x34, 0x77, 0x88}, "008000: A9 34       LDA #$34"},
      {false, true, {0xEA, 0x11, 0x22, 0x33}, "EA          NOP"},
      {true, false, {0xEA, 0x11, 0x22, 0x33}, "008000: NOP"},
      {false, false, {0xEA, 0x11, 0x22, 0x33}, "NOP"},
      {false, true, {0xAF, 0x56, 0x34, 0x12}, "AF 56 34 12 LDA $123456"},
      {false, true, {0xAD, 0x34, 0x12, 0x99}, "AD 34 12    LDA $1234"},
  };
  DisassemblyBench bench;
  bench.EnterRow(0);
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.text);
    bench.Load(0x8000, c.bytes);
    Disassembler::Config config;
    config.show_address = c.show_address;
    config.show_bytes = c.show_bytes;
    const CpuInstruction line = bench.One(0x8000, config);
    EXPECT_EQ(line.text, c.text);
    // The record keeps the four bytes at the address whatever the length.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(line.bytes[i], c.bytes[i]);
  }
}

// The log is compared as a whole, so the number, order and addresses of the reads are all fixed.
// For this three-byte LDA the operand bytes at $018001 and $018002 appear twice, first for the
// text and then for the record. Reusing bytes already fetched would change the sequence.
TEST(DisassemblerText, EveryReadGoesThroughTheBusOnce) {
  DisassemblyBench bench;
  bench.EnterRow(0);
  bench.Load(0x018000, {0xAD, 0x34, 0x12, 0x99});
  // Starting from an empty log makes sure that the list below describes the disassembly alone.
  bench.machine.log.clear();
  uint32_t cursor = 0x018000;
  CpuInstruction line{};
  // The test stops if this fails, as the log would then not describe a full instruction.
  ASSERT_TRUE(bench.machine.cpu->DisassembleOneInstruction({}, cursor, line));
  // The opcode, the operand bytes of the routine, then the three bytes after the opcode.
  const std::vector<BusAccess> expected = {
      R(0x018000, 0xAD), R(0x018001, 0x34), R(0x018002, 0x12),
      R(0x018001, 0x34), R(0x018002, 0x12), R(0x018003, 0x99),
  };
  EXPECT_EQ(bench.machine.log, expected);
}

// Each line starts where the previous one ended: LDA # takes two bytes, so NOP is at $8002 and RTS
// at $8003. The caller's address is moved to $8004, ready to continue the listing from there.
TEST(DisassemblerText, ListingFromAnAddress) {
  DisassemblyBench bench;
  bench.EnterRow(0);
  bench.Load(0x8000, {0xA9, 0x01, 0xEA, 0x60});
  Disassembler::Config config;
  config.count = 3;
  uint32_t address = 0x8000;
  const std::vector<CpuInstruction> listing =
      bench.machine.cpu->GetDisassembler()->Disassemble(config, address);
  ASSERT_EQ(listing.size(), 3u);
  EXPECT_EQ(listing[0].address, 0x8000u);
  EXPECT_EQ(listing[1].address, 0x8002u);
  EXPECT_EQ(listing[2].address, 0x8003u);
  EXPECT_EQ(listing[0].text, "LDA #$01");
  EXPECT_EQ(listing[1].text, "NOP");
  EXPECT_EQ(listing[2].text, "RTS");
  EXPECT_EQ(address, 0x8004u);

  // A count of zero gives an empty listing and leaves the address alone.
  config.count = 0;
  EXPECT_TRUE(bench.machine.cpu->GetDisassembler()->Disassemble(config, address).empty());
  EXPECT_EQ(address, 0x8004u);
}

// Ten lines are requested, but the listing ends before the $02 at $8003. The address stays on that
// byte, so a caller can see where decoding stopped; the NOP behind it is not reached.
TEST(DisassemblerText, ListingStopsAtAnEmpty6502Slot) {
  DisassemblyBench bench;
  bench.EnterRow(kRow6502);
  bench.Load(0x8000, {0xEA, 0xA9, 0x05, 0x02, 0xEA});
  Disassembler::Config config;
  config.count = 10;
  uint32_t address = 0x8000;
  const std::vector<CpuInstruction> listing =
      bench.machine.cpu->GetDisassembler()->Disassemble(config, address);
  // The lines decoded before the stop are still returned.
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[1].text, "LDA #$05");
  EXPECT_EQ(address, 0x8003u);
}

// This overload works out the start from the CPU state: the bank base plus the PC under its mask.
// Here $51234 & $FFFF is $1234, and with the base $7E0000 the first line is at $7E1234.
TEST(DisassemblerText, ListingFromTheCpuStateStartsAtTheNextInstruction) {
  DisassemblyBench bench;
  bench.EnterRow(0);
  bench.Load(0x7E1234, {0xEA, 0x18});
  CpuState state{};
  state.pc_base = 0x7E0000;
  state.pc_mask = 0xFFFF;
  state.pc = 0x51234;  // bits above the mask are not part of the address
  Disassembler::Config config;
  config.count = 2;
  // The address column is switched on so that the text itself proves which bank and offset were
  // used.
  config.show_address = true;
  const std::vector<CpuInstruction> listing =
      bench.machine.cpu->GetDisassembler()->Disassemble(config, &state);
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0].text, "7E1234: NOP");
  EXPECT_EQ(listing[1].text, "7E1235: CLC");
}

}  // namespace
}  // namespace cpu_test
