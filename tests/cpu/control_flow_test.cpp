// Branches, calls and returns with their stack layouts, pushes and pulls, transfers, mode changes,
// block moves, the no-operation instructions and the 6502 mode's own instructions.
#include <gtest/gtest.h>

#include <vector>

#include "tests/cpu/test_machine.h"

namespace cpu_test {
namespace {

// Places short machine-code sequences in a test machine, steps them and compares registers, memory
// and logged bus accesses with literal expected values. Prepare comes first: it writes the code,
// selects the dispatch row and sets S and PC; a test then adjusts registers or data, steps, and
// reads the CPU, memory or Writes. A test that needs another S must set it after Prepare, which
// resets it to $01FF. Rows 0 to 3 are the native widths: 1 is added for a 16-bit accumulator and 2
// for 16-bit index registers, while emulation and the 6502 mode have rows of their own.
// Table-driven tests build a new machine for each case, so no state leaks between cases.
constexpr uint8_t kC = WDC65C816::kFlagC;

// Takes a 24-bit start address and splits it into the bank (pc_base) and the 16-bit PC, which the
// core keeps apart. Registers other than S and PC are not set here directly, so a test that
// depends on them loads them afterwards.
void Prepare(TestMachine& machine, uint32_t row, uint32_t pc, const std::vector<uint8_t>& code) {
  for (size_t i = 0; i < code.size(); ++i) {
    // The offset wraps at 16 bits while the bank stays fixed, as instruction fetch does: code
    // starting at $12FFFF would have its second byte at $120000, not $130000.
    machine.At((pc & 0xFF0000) | ((pc + i) & 0xFFFF)) = code[i];
  }
  machine.EnterRow(row);
  machine.cpu->sp = 0x01FF;
  machine.cpu->state.pc_base = pc & 0xFF0000;
  machine.cpu->state.pc = pc & 0xFFFF;
}

// Filters the machine's log in order, so comparing the result with a list checks the number,
// order, address and value of the writes at once. The log grows with each step, so a test calls
// this before stepping on or clears the log in between.
std::vector<BusAccess> Writes(const TestMachine& machine) {
  std::vector<BusAccess> writes;
  for (const BusAccess& access : machine.log) {
    if (access.write) writes.push_back(access);
  }
  return writes;
}

// The target is the address after the two-byte branch plus the signed offset, cut to 16 bits; the
// bank must not change even when the sum crosses $0000 or $FFFF.
TEST(Branches, TargetsStayInTheProgramBank) {
  struct Case {
    uint32_t pc;
    uint8_t opcode;
    uint8_t offset;
    uint32_t expected_pc;
  };
  // Worked through: $80F0 + 2 + $7F = $8171; $FFF0 + 2 + $20 = $10012, kept as $0012; $0005 + 2 -
  // $10 = -9, which is $FFF7. Offset $FE is -2 and cancels the instruction length.
  const Case cases[] = {
      {0x0080F0, 0x80, 0x7F, 0x8171},  // BRA forward across a page
      {0x12FFF0, 0x80, 0x20, 0x0012},  // wraps within bank $12
      {0x008000, 0x80, 0xFE, 0x8000},  // branch to itself
      {0x000005, 0x80, 0xF0, 0xFFF7},  // backward below $0000
      {0x008000, 0xF0, 0x10, 0x8002},  // BEQ not taken (Z clear)
      {0x008000, 0xD0, 0x10, 0x8012},  // BNE taken
      {0x008000, 0x90, 0x10, 0x8002},  // BCC not taken (C set)
      {0x008000, 0xB0, 0x10, 0x8012},  // BCS taken
  };
  for (const Case& c : cases) {
    TestMachine machine;
    Prepare(machine, 0, c.pc, {c.opcode, c.offset});
    // Bits $30 are M and X; they stay set to agree with row 0, where both widths are 8-bit.
    machine.cpu->SetStatusRegister(0x30 | kC);  // Z clear, C set
    machine.Step();
    EXPECT_EQ(machine.cpu->state.pc & 0xFFFF, c.expected_pc) << std::hex << c.pc;
    EXPECT_EQ(machine.cpu->state.pc_base, c.pc & 0xFF0000);
  }
}

// BRL is three bytes long, so the sum is $FFF0 + 3 + $0020 = $10013. The carry out of 16 bits is
// dropped and the bank stays $7E.
TEST(Branches, BrlAddsASixteenBitOffset) {
  TestMachine machine;
  Prepare(machine, 0, 0x7EFFF0, {0x82, 0x20, 0x00});
  machine.Step();
  EXPECT_EQ(machine.cpu->state.pc, 0x0013u);
  EXPECT_EQ(machine.cpu->state.pc_base, 0x7E0000u);
}

// Calls and returns in every row where they exist: the bytes pushed, then the return.
TEST(CallsAndReturns, StackLayoutsInEveryRow) {
  for (uint32_t row = 0; row < kDispatchRowCount; ++row) {
    {
      TestMachine machine;
      Prepare(machine, row, 0x008000, {0x20, 0x34, 0x12});  // JSR $1234
      machine.At(0x1234) = 0x60;                            // RTS
      machine.Step();
      // JSR pushes the address of its own last byte, $8002, high byte first. RTS adds 1 to what it
      // pulls, which gives $8003 below.
      EXPECT_EQ(Writes(machine), (std::vector<BusAccess>{W(0x01FF, 0x80), W(0x01FE, 0x02)})) << row;
      EXPECT_EQ(machine.cpu->state.pc, 0x1234u);
      machine.Step();
      EXPECT_EQ(machine.cpu->state.pc, 0x8003u) << row;
      EXPECT_EQ(machine.cpu->sp, 0x01FF) << row;
    }
    if (row == kRow6502) continue;  // no JSL, RTL or 65C816 stack in 6502 mode
    {
      TestMachine machine;
      // The four bytes occupy $C01234 to $C01237, so JSL pushes bank $C0 and then $1237. RTL pulls
      // all three bytes and adds 1 to the 16-bit part, returning to $C01238.
      Prepare(machine, row, 0xC01234, {0x22, 0x00, 0x90, 0x05});  // JSL $059000
      machine.At(0x059000) = 0x6B;                                // RTL
      machine.Step();
      EXPECT_EQ(Writes(machine),
                (std::vector<BusAccess>{W(0x01FF, 0xC0), W(0x01FE, 0x12), W(0x01FD, 0x37)}))
          << row;
      EXPECT_EQ(machine.cpu->state.pc_base, 0x050000u);
      machine.Step();
      EXPECT_EQ(machine.cpu->state.pc, 0x1238u) << row;
      EXPECT_EQ(machine.cpu->state.pc_base, 0xC00000u) << row;
    }
    {
      // RTI: P, then PC low and high, then (native only) the bank.
      TestMachine machine;
      Prepare(machine, row, 0x008000, {0x40});
      // Pulls increment S before reading, so with S at $01F0 the first byte pulled is $C3 at
      // $01F1; the leading $00 is filler that must not be read as P.
      machine.Load(0x01F0, {0x00, 0xC3, 0x34, 0x12, 0x7E});
      machine.cpu->sp = 0x01F0;
      machine.Step();
      const bool native = row < kRowEmulation;
      EXPECT_EQ(machine.cpu->state.pc, 0x1234u) << row;
      EXPECT_EQ(machine.cpu->state.pc_base, native ? 0x7E0000u : 0u) << row;
      // Four bytes are pulled natively and three in emulation, where the $7E stays on the stack
      // and the bank remains 0.
      EXPECT_EQ(machine.cpu->sp, native ? 0x01F4 : 0x01F3) << row;
      // $C3: N V Z C set, M and X clear: 16-bit widths natively, ignored in emulation.
      EXPECT_EQ(machine.cpu->state.mode, native ? 3u : kRowEmulation) << row;
    }
  }
}

// Both returns pull $FFFF and add 1. The result must be $0000 in the same bank, with no carry into
// the bank byte: $3F for RTS, and the pulled $12 for RTL.
TEST(CallsAndReturns, ReturnsWrapWithinTheBank) {
  TestMachine machine;
  Prepare(machine, 0, 0x3F8000, {0x60});
  machine.Load(0x01FE, {0xFF, 0xFF});
  machine.cpu->sp = 0x01FD;
  machine.Step();
  EXPECT_EQ(machine.cpu->state.pc, 0x0000u);
  EXPECT_EQ(machine.cpu->state.pc_base, 0x3F0000u);

  TestMachine rtl;
  Prepare(rtl, 0, 0x008000, {0x6B});
  rtl.Load(0x01FD, {0xFF, 0xFF, 0x12});
  rtl.cpu->sp = 0x01FC;
  rtl.Step();
  EXPECT_EQ(rtl.cpu->state.pc, 0x0000u);
  EXPECT_EQ(rtl.cpu->state.pc_base, 0x120000u);  // the bank is not incremented
}

// The forms differ in where the pointer is read and whether the bank changes. Code runs in bank
// $7E, and the pointer bytes are placed only in the bank the form should use, so a read from the
// wrong bank misses them.
TEST(CallsAndReturns, JumpForms) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t x;
    std::vector<std::pair<uint32_t, uint8_t>> memory;
    uint32_t pc;
    uint32_t pc_base;
    // An empty list is also a check: a plain jump must write nothing to the stack.
    std::vector<BusAccess> writes;
  };
  const Case cases[] = {
      {"JMP abs", {0x4C, 0x34, 0x12}, 0, {}, 0x1234, 0x7E0000, {}},
      {"JML long", {0x5C, 0x34, 0x12, 0xC0}, 0, {}, 0x1234, 0xC00000, {}},
      {"JMP (abs) in bank 0",
       {0x6C, 0x00, 0x30},
       0,
       {{0x003000, 0x78}, {0x003001, 0x56}},
       0x5678,
       0x7E0000,
       {}},
      {"JMP (abs,X) in the program bank",
       {0x7C, 0x00, 0x30},
       2,
       {{0x7E3002, 0x78}, {0x7E3003, 0x56}},
       0x5678,
       0x7E0000,
       {}},
      {"JML [abs]",
       {0xDC, 0x00, 0x30},
       0,
       {{0x3000, 0x78}, {0x3001, 0x56}, {0x3002, 0x34}},
       0x5678,
       0x340000,
       {}},
      {"JSR (abs,X)",
       {0xFC, 0x00, 0x30},
       2,
       {{0x7E3002, 0x78}, {0x7E3003, 0x56}},
       0x5678,
       0x7E0000,
       {W(0x01FF, 0x80), W(0x01FE, 0x02)}},
  };
  for (const Case& c : cases) {
    TestMachine machine;
    for (const auto& [address, value] : c.memory) machine.At(address) = value;
    Prepare(machine, 0, 0x7E8000, c.code);
    // X = 2 moves the pointer address from $3000 to $3002 in the indexed forms; the JSR form
    // pushes $8002, the address of its last byte, as plain JSR does.
    machine.cpu->x = c.x;
    machine.Step();
    EXPECT_EQ(machine.cpu->state.pc, c.pc) << c.name;
    EXPECT_EQ(machine.cpu->state.pc_base, c.pc_base) << c.name;
    EXPECT_EQ(Writes(machine), c.writes) << c.name;
  }
}

// S starts at the bottom of page 1, so the push at $0100 must wrap S to $01FF instead of $00FF,
// and the pull must wrap it back to $0100 before reading.
TEST(Stack, EmulationKeepsPushesAndPullsInPageOne) {
  TestMachine machine;
  Prepare(machine, kRowEmulation, 0x8000, {0x48, 0x68, 0x2B});  // PHA, PLA, PLD
  machine.cpu->sp = 0x0100;
  machine.cpu->a = 0x00AB;
  machine.Step();
  EXPECT_EQ(Writes(machine), std::vector<BusAccess>{W(0x0100, 0xAB)});
  EXPECT_EQ(machine.cpu->sp, 0x01FF);
  machine.log.clear();
  machine.Step();
  EXPECT_EQ(machine.log.back(), R(0x0100, 0xAB));
  EXPECT_EQ(machine.cpu->sp, 0x0100);
  machine.cpu->sp = 0x01FF;
  machine.At(0x0101) = 0x12;
  // Clearing the log makes the indexes below count from this instruction: entry 0 is the opcode
  // fetch, 1 and 2 are the pulled low and high bytes.
  machine.log.clear();
  machine.Step();
  EXPECT_EQ(machine.log[1], R(0x0100, 0xAB));
  EXPECT_EQ(machine.log[2], R(0x0101, 0x12));
  EXPECT_EQ(machine.cpu->d, 0x12AB);
}

// 16-bit values go high byte first, so the low byte ends at the lower address. The width follows
// the accumulator for PHA and the index registers for PHX and PHY, which is why PHX in row 1 still
// pushes one byte.
TEST(Stack, PushesAndPullsByWidth) {
  struct Case {
    const char* name;
    uint32_t row;
    std::vector<uint8_t> code;
    std::vector<BusAccess> writes;
  };
  // PEI reads its word at D + $10 = $2110, giving $BEEF. PER adds its offset to the address after
  // the instruction: $8003 + $FFFD wraps to $8000.
  const Case cases[] = {
      {"PHA 8-bit", 0, {0x48}, {W(0x01FF, 0x34)}},
      {"PHA 16-bit", 1, {0x48}, {W(0x01FF, 0x12), W(0x01FE, 0x34)}},
      {"PHX 8-bit in row 1", 1, {0xDA}, {W(0x01FF, 0x78)}},
      {"PHY 16-bit", 2, {0x5A}, {W(0x01FF, 0x9A), W(0x01FE, 0xBC)}},
      {"PHD", 0, {0x0B}, {W(0x01FF, 0x21), W(0x01FE, 0x00)}},
      {"PHK", 0, {0x4B}, {W(0x01FF, 0x00)}},
      {"PHB", 0, {0x8B}, {W(0x01FF, 0x7E)}},
      {"PHP native 8-bit", 0, {0x08}, {W(0x01FF, 0x30)}},
      {"PEA", 0, {0xF4, 0x34, 0x12}, {W(0x01FF, 0x12), W(0x01FE, 0x34)}},
      {"PEI", 0, {0xD4, 0x10}, {W(0x01FF, 0xBE), W(0x01FE, 0xEF)}},
      {"PER", 0, {0x62, 0xFD, 0xFF}, {W(0x01FF, 0x80), W(0x01FE, 0x00)}},
  };
  for (const Case& c : cases) {
    TestMachine machine;
    Prepare(machine, c.row, 0x8000, c.code);
    WDC65C816& cpu = *machine.cpu;
    // M and X must agree with the row under test, being set for 8-bit widths; PHP also pushes
    // them, which is where its expected $30 comes from.
    cpu.SetStatusRegister(static_cast<uint8_t>((RowHasWideAccumulator(c.row) ? 0 : 0x20) |
                                               (RowHasWideIndex(c.row) ? 0 : 0x10)));
    cpu.a = 0x1234;
    // With 8-bit index registers the high byte is zero, so the values loaded here respect that in
    // narrow rows.
    cpu.x = RowHasWideIndex(c.row) ? 0x5678 : 0x78;
    cpu.y = RowHasWideIndex(c.row) ? 0x9ABC : 0xBC;
    cpu.d = 0x2100;
    cpu.db_base = 0x7E0000;
    machine.At(0x2110) = 0xEF;
    machine.At(0x2111) = 0xBE;
    machine.Step();
    EXPECT_EQ(Writes(machine), c.writes) << c.name;
  }
}

// The three pulls use the bytes from $0101 upwards in turn. Mask $82 selects N and Z: $80 sets N
// for PLB, then $00 sets Z and clears N for PLX.
TEST(Stack, PullsSetTheFlags) {
  TestMachine machine;
  Prepare(machine, 0, 0x8000, {0xAB, 0xFA, 0x28});  // PLB, PLX, PLP
  machine.Load(0x0100, {0x00, 0x80, 0x00, 0x03});
  machine.cpu->sp = 0x0100;
  machine.Step();
  EXPECT_EQ(machine.cpu->DataBank(), 0x80);
  EXPECT_EQ(machine.cpu->GetStatusRegister() & 0x82, 0x80);
  machine.Step();
  EXPECT_EQ(machine.cpu->x, 0);
  EXPECT_EQ(machine.cpu->GetStatusRegister() & 0x82, 0x02);
  machine.Step();  // PLP $03: M and X clear, Z and C set
  EXPECT_EQ(machine.cpu->state.mode, 3u);
  EXPECT_EQ(machine.cpu->GetStatusRegister(), 0x03);
}

// TXS copies a value that would clear both N and Z, so keeping $83 shows the flags are untouched.
// It reads back as $B3 because bits 5 and 4 of P read as 1 in emulation, and the high byte of S is
// forced to $01. TCS in a native row copies all 16 bits.
TEST(Transfers, StackTransfersKeepTheFlags) {
  TestMachine emulation;
  Prepare(emulation, kRowEmulation, 0x8000, {0x9A});
  emulation.cpu->SetStatusRegister(0x83);
  emulation.cpu->x = 0x34;
  emulation.Step();
  EXPECT_EQ(emulation.cpu->sp, 0x0134);
  EXPECT_EQ(emulation.cpu->GetStatusRegister(), 0xB3);

  TestMachine native;
  Prepare(native, 1, 0x8000, {0x1B});
  native.cpu->a = 0x1234;
  const uint8_t p = native.cpu->GetStatusRegister();
  native.Step();
  EXPECT_EQ(native.cpu->sp, 0x1234);
  EXPECT_EQ(native.cpu->GetStatusRegister(), p);
}

// The destination's width decides how much is copied and which bit becomes N. In 8-bit rows TXA
// leaves the high byte of A alone, while a 16-bit TYA from an 8-bit Y fills it with zero.
TEST(Transfers, RegisterCopiesByWidth) {
  struct Case {
    const char* name;
    uint32_t row;
    uint8_t opcode;
    uint16_t a, x, y, d, sp;
    uint16_t a_out, x_out, y_out, d_out;
    bool negative, zero;
  };
  // TAX of $1280 shows the width rule: 8-bit gives X = $80 with N set from bit 7, 16-bit gives
  // $1280 with N clear from bit 15. XBA takes its flags from the new low byte, so $80FF becomes
  // $FF80 and N is set by $80.
  const Case cases[] = {
      {"TAX 8-bit", 0, 0xAA, 0x1280, 0, 0, 0, 0x1FF, 0x1280, 0x80, 0, 0, true, false},
      {"TAX 16-bit", 2, 0xAA, 0x1280, 0, 0, 0, 0x1FF, 0x1280, 0x1280, 0, 0, false, false},
      {"TXA 8-bit keeps B", 0, 0x8A, 0x12FF, 0x00, 0, 0, 0x1FF, 0x1200, 0, 0, 0, false, true},
      {"TYA 16-bit from 8-bit Y", 1, 0x98, 0x12FF, 0, 0x80, 0, 0x1FF, 0x0080, 0, 0x80, 0, false,
       false},
      {"TCD always 16-bit", 0, 0x5B, 0x8000, 0, 0, 0, 0x1FF, 0x8000, 0, 0, 0x8000, true, false},
      {"TDC always 16-bit", 0, 0x7B, 0x1234, 0, 0, 0, 0x1FF, 0x0000, 0, 0, 0, false, true},
      {"TSC", 0, 0x3B, 0, 0, 0, 0, 0x01F0, 0x01F0, 0, 0, 0, false, false},
      {"TSX 8-bit", 0, 0xBA, 0, 0, 0, 0, 0x01F0, 0, 0xF0, 0, 0, true, false},
      {"TXY 16-bit", 3, 0x9B, 0, 0x8001, 0, 0, 0x1FF, 0, 0x8001, 0x8001, 0, true, false},
      {"XBA", 0, 0xEB, 0x80FF, 0, 0, 0, 0x1FF, 0xFF80, 0, 0, 0, true, false},
      {"INC A 16-bit", 1, 0x1A, 0xFFFF, 0, 0, 0, 0x1FF, 0, 0, 0, 0, false, true},
      {"DEX 8-bit wraps", 0, 0xCA, 0, 0, 0, 0, 0x1FF, 0, 0xFF, 0, 0, true, false},
      {"INY 16-bit", 2, 0xC8, 0, 0, 0x00FF, 0, 0x1FF, 0, 0, 0x0100, 0, false, false},
  };
  for (const Case& c : cases) {
    TestMachine machine;
    Prepare(machine, c.row, 0x8000, {c.opcode});
    WDC65C816& cpu = *machine.cpu;
    cpu.a = c.a;
    cpu.x = c.x;
    cpu.y = c.y;
    cpu.d = c.d;
    machine.cpu->sp = c.sp;
    machine.Step();
    EXPECT_EQ(cpu.a, c.a_out) << c.name;
    EXPECT_EQ(cpu.x, c.x_out) << c.name;
    EXPECT_EQ(cpu.y, c.y_out) << c.name;
    EXPECT_EQ(cpu.d, c.d_out) << c.name;
    EXPECT_EQ((cpu.GetStatusRegister() & 0x80) != 0, c.negative) << c.name;
    EXPECT_EQ((cpu.GetStatusRegister() & 0x02) != 0, c.zero) << c.name;
  }
}

// XCE swaps C with the emulation flag, so C afterwards tells which mode was left. Entering
// emulation also cuts X and Y to 8 bits and moves S into page 1: $1FF0 becomes $01F0.
TEST(Modes, XceRepAndSep) {
  {
    TestMachine machine;  // XCE with C set from 16-bit native: emulation, S in page 1
    Prepare(machine, 3, 0x8000, {0xFB});
    machine.cpu->SetStatusRegister(kC);
    machine.cpu->x = 0x1234;
    machine.cpu->y = 0x5678;
    machine.cpu->sp = 0x1FF0;
    machine.Step();
    EXPECT_TRUE(machine.cpu->emulation);
    EXPECT_FALSE(machine.cpu->CarrySet());
    EXPECT_EQ(machine.cpu->state.mode, kRowEmulation);
    EXPECT_EQ(machine.cpu->x, 0x34);
    EXPECT_EQ(machine.cpu->y, 0x78);
    EXPECT_EQ(machine.cpu->sp, 0x01F0);
  }
  {
    TestMachine machine;  // XCE with C clear from emulation: native mode 0, C set
    Prepare(machine, kRowEmulation, 0x8000, {0xFB});
    // Clearing P here clears C, so that XCE selects native mode. The M and X bits in the value do
    // not count in emulation, and native mode begins with both widths 8-bit.
    machine.cpu->SetStatusRegister(0);
    machine.Step();
    EXPECT_FALSE(machine.cpu->emulation);
    EXPECT_TRUE(machine.cpu->CarrySet());
    EXPECT_EQ(machine.cpu->state.mode, 0u);
  }
  struct Case {
    uint32_t row;
    std::vector<uint8_t> code;
    uint32_t mode;
  };
  // Operand bit $20 is M and $10 is X; REP clears them for 16 bits, SEP sets them for 8. SEP #$10
  // in row 3 removes the 2 for wide indexes and leaves row 1. Emulation keeps its row whatever REP
  // is asked to clear.
  const Case cases[] = {
      {0, {0xC2, 0x30}, 3}, {kRowEmulation, {0xC2, 0x30}, kRowEmulation},
      {3, {0xE2, 0x10}, 1}, {3, {0xE2, 0x20}, 2},
      {1, {0xC2, 0x10}, 3},
  };
  for (const Case& c : cases) {
    TestMachine machine;
    Prepare(machine, c.row, 0x8000, c.code);
    machine.cpu->x = RowHasWideIndex(c.row) ? 0x1234 : 0x34;
    machine.Step();
    EXPECT_EQ(machine.cpu->state.mode, c.mode) << c.row;
    // Narrowing must drop the high byte for good, so $1234 becomes $34 after SEP #$10. Cases that
    // end with wide indexes are not checked for X.
    if (!machine.cpu->wide_index) {
      EXPECT_EQ(machine.cpu->x, 0x34);
    }
    EXPECT_EQ(machine.cpu->state.pc, 0x8002u);
  }
}

// Mask $CF leaves out M and X, so the row does not change between the two instructions. SEP turns
// $30 into $FF, and REP brings it back to $30.
TEST(Modes, RepAndSepChangeTheNamedFlags) {
  TestMachine machine;
  Prepare(machine, 0, 0x8000, {0xE2, 0xCF, 0xC2, 0xCF});
  machine.cpu->SetStatusRegister(0x30);
  machine.Step();
  EXPECT_EQ(machine.cpu->GetStatusRegister(), 0xFF);
  machine.Step();
  EXPECT_EQ(machine.cpu->GetStatusRegister(), 0x30);
}

// The same opcode $A9 takes one operand byte in row 0 and two after REP #$20 has switched to row
// 1. A stale width would stop at $8006 and load only $22.
TEST(Modes, ImmediateLengthFollowsTheRow) {
  TestMachine machine;
  Prepare(machine, 0, 0x8000, {0xA9, 0x11, 0xC2, 0x20, 0xA9, 0x22, 0x33});
  machine.Step();
  EXPECT_EQ(machine.cpu->state.pc, 0x8002u);
  machine.Step();
  machine.Step();
  EXPECT_EQ(machine.cpu->state.pc, 0x8007u);
  EXPECT_EQ(machine.cpu->a, 0x3322);
}

// A holds the byte count minus one. A step copies one byte and leaves PC on the instruction until
// A has reached $FFFF; one more step then moves PC on. A = 2 therefore takes 3 copies and 1
// closing step, and A = $FFFF takes the closing step alone.
TEST(BlockMoves, StepsCountsAndDirection) {
  struct Case {
    const char* name;
    uint32_t row;
    uint8_t opcode;
    uint16_t a, x, y;
    uint32_t steps;
    uint16_t x_out, y_out;
    std::vector<std::pair<uint32_t, uint8_t>> copied;
  };
  const Case cases[] = {
      {"MVN three bytes",
       3,
       0x54,
       2,
       0x1000,
       0x2000,
       4,
       0x1003,
       0x2003,
       {{0x7F2000, 0xA0}, {0x7F2001, 0xA1}, {0x7F2002, 0xA2}}},
      {"MVP three bytes downward",
       3,
       0x44,
       2,
       0x1002,
       0x2002,
       4,
       0x0FFF,
       0x1FFF,
       {{0x7F2000, 0xA0}, {0x7F2001, 0xA1}, {0x7F2002, 0xA2}}},
      {"MVN with A = $FFFF moves nothing", 3, 0x54, 0xFFFF, 0x1000, 0x2000, 1, 0x1000, 0x2000, {}},
      {"MVN in mode 0 steps X to $0100",
       0,
       0x54,
       0,
       0x00FF,
       0x0010,
       2,
       0x0100,
       0x0011,
       {{0x7F0010, 0x55}}},
  };
  for (const Case& c : cases) {
    TestMachine machine;
    // The destination bank comes first in the encoding, the reverse of assembler order: this moves
    // from bank $7E to bank $7F.
    Prepare(machine, c.row, 0x8000, {c.opcode, 0x7F, 0x7E});
    machine.Load(0x7E1000, {0xA0, 0xA1, 0xA2});
    machine.At(0x7E00FF) = 0x55;
    WDC65C816& cpu = *machine.cpu;
    cpu.a = c.a;
    cpu.x = c.x;
    cpu.y = c.y;
    uint32_t steps = 0;
    // PC staying at $8000 means the move is still running; the limit of 100 ends the loop if it
    // never finishes.
    while (cpu.state.pc == 0x8000 && steps < 100) {
      machine.Step();
      ++steps;
    }
    EXPECT_EQ(steps, c.steps) << c.name;
    EXPECT_EQ(cpu.instruction_count, c.steps) << c.name;
    EXPECT_EQ(cpu.a, 0xFFFF) << c.name;
    EXPECT_EQ(cpu.x, c.x_out) << c.name;
    EXPECT_EQ(cpu.y, c.y_out) << c.name;
    EXPECT_EQ(cpu.state.pc, 0x8003u) << c.name;
    // The move loads the data bank with the destination bank. The case that copies nothing makes
    // no claim about it.
    if (c.a != 0xFFFF) {
      EXPECT_EQ(cpu.DataBank(), 0x7F) << c.name;
    }
    for (const auto& [address, value] : c.copied) {
      EXPECT_EQ(machine.At(address), value) << c.name;
    }
  }
}

// A = 1 moves two bytes, one on either side of the bank edge, and the third step closes the
// instruction. X and Y wrap at 16 bits without touching the bank, so both the sources and the
// copies stay in banks $7E and $7F.
TEST(BlockMoves, IndexRegistersWrapWithinTheirBanks) {
  struct Case {
    uint8_t opcode;
    uint16_t start;
    uint16_t end;
    std::vector<uint32_t> sources;
  };
  const Case cases[] = {
      {0x54, 0xFFFF, 0x0001, {0x7EFFFF, 0x7E0000}},  // MVN: $FFFF then $0000
      {0x44, 0x0000, 0xFFFE, {0x7E0000, 0x7EFFFF}},  // MVP: $0000 then $FFFF
  };
  for (const Case& c : cases) {
    TestMachine machine;
    Prepare(machine, 3, 0x8000, {c.opcode, 0x7F, 0x7E});
    WDC65C816& cpu = *machine.cpu;
    cpu.a = 1;
    cpu.x = c.start;
    cpu.y = c.start;
    machine.At(c.sources[0]) = 0x11;
    machine.At(c.sources[1]) = 0x22;
    for (int step = 0; step < 3; ++step) machine.Step();
    EXPECT_EQ(cpu.x, c.end);
    EXPECT_EQ(cpu.y, c.end);
    EXPECT_EQ(machine.At(c.sources[0] + 0x010000), 0x11);
    EXPECT_EQ(machine.At(c.sources[1] + 0x010000), 0x22);
    EXPECT_EQ(cpu.state.pc, 0x8003u);
  }
}

// The 6502 rows reuse opcodes that do real work on the 65C816. Run as BRA, $80 $12 would land at
// $8014 instead of $8002, and $1A would increment A.
TEST(NoOperations, WaiStpWdmAndNop) {
  struct Case {
    uint32_t row;
    std::vector<uint8_t> code;
    uint32_t pc_out;
  };
  const Case cases[] = {
      {0, {0xCB}, 0x8001},
      {0, {0xDB}, 0x8001},
      {0, {0x42, 0x99}, 0x8002},
      {0, {0xEA}, 0x8001},
      {kRow6502, {0x80, 0x12}, 0x8002},
      {kRow6502, {0xC2, 0xFF}, 0x8002},
      {kRow6502, {0xE2, 0xFF}, 0x8002},
      {kRow6502, {0x1A}, 0x8001},
  };
  for (const Case& c : cases) {
    TestMachine machine;
    Prepare(machine, c.row, 0x8000, c.code);
    machine.cpu->state.pending_interrupts = 2;  // IRQ asserted but masked
    const uint8_t p = machine.cpu->GetStatusRegister();
    const uint16_t a = machine.cpu->a;
    machine.Step();
    EXPECT_EQ(machine.cpu->state.pc, c.pc_out) << int(c.code[0]);
    EXPECT_EQ(machine.cpu->GetStatusRegister(), p) << int(c.code[0]);
    EXPECT_EQ(machine.cpu->a, a);
    EXPECT_EQ(machine.log.size(), 1u) << "operand bytes are not read";
  }
}

// BRK skips the signature byte $99, so the return address is $8002. The native form pushes the
// bank first, then PC high, PC low and P, and takes its new PC from the vector at $FFE6 in bank 0.
TEST(SoftwareInterrupts, BrkInNativeMode) {
  TestMachine machine;
  Prepare(machine, 0, 0x7E8000, {0x00, 0x99});
  machine.Load(0xFFE6, {0x00, 0x90});
  machine.cpu->SetStatusRegister(0x30);
  machine.Step();
  EXPECT_EQ(Writes(machine), (std::vector<BusAccess>{W(0x01FF, 0x7E), W(0x01FE, 0x80),
                                                     W(0x01FD, 0x02), W(0x01FC, 0x30)}));
  EXPECT_EQ(machine.cpu->state.pc, 0x9000u);
  EXPECT_EQ(machine.cpu->state.pc_base, 0u);
}

TEST(SixFiveOhTwoMode, ExtraInstructions) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t a, x;
    uint8_t memory;
    uint16_t a_out, x_out;
    uint8_t memory_out;
    uint8_t flags;  // N Z C
  };
  // ANC gives $FF & $80 = $80 and copies bit 7 into C. ALR masks to $03, then shifts right: A =
  // $01 and the lost bit sets C. LAX loads A and X together. SAX stores $F0 & $3C = $30, a value
  // that would clear Z, so the expected $02 shows that P was left alone.
  const Case cases[] = {
      {"ANC #$80", {0x0B, 0x80}, 0xFF, 0, 0, 0x80, 0, 0, 0x81},
      {"ALR #$03", {0x4B, 0x03}, 0xFF, 0, 0, 0x01, 0, 0, 0x01},
      {"LAX $10", {0xA7, 0x10}, 0, 0, 0x9C, 0x9C, 0x9C, 0x9C, 0x80},
      {"SAX $10 keeps the flags", {0x87, 0x10}, 0xF0, 0x3C, 0, 0xF0, 0x3C, 0x30, 0x02},
  };
  for (const Case& c : cases) {
    TestMachine machine(true);
    Prepare(machine, kRow6502, 0x0200, c.code);
    machine.cpu->a = c.a;
    machine.cpu->x = c.x;
    machine.At(0x10) = c.memory;
    machine.Step();
    EXPECT_EQ(machine.cpu->a, c.a_out) << c.name;
    EXPECT_EQ(machine.cpu->x, c.x_out) << c.name;
    EXPECT_EQ(machine.At(0x10), c.memory_out) << c.name;
    EXPECT_EQ(machine.cpu->GetStatusRegister() & 0x83, c.flags) << c.name;
  }
}

// A 16-bit loop that fills a table and sums it, then a block move copies the table.
TEST(Program, SixteenBitLoopAndBlockMove) {
  TestMachine machine;
  // X counts bytes, so it equals 2i; the loop halves it to i and adds the two to get 3i. PEA
  // pushes the bank byte twice because PLB pulls only one byte, and the second PLB leaves the
  // stack level again.
  Prepare(machine, kRowEmulation, 0x8000,
          {
              0x18, 0xFB, 0xC2, 0x30,  // CLC, XCE, REP #$30
              0xF4, 0x7E, 0x7E,        // PEA $7E7E
              0xAB, 0xAB,              // PLB, PLB: DB = $7E
              0xA9, 0x00, 0x00,        // LDA #0
              0x85, 0x10,              // STA $10 (sum)
              0xA2, 0x00, 0x00,        // LDX #0
              0x8A, 0x4A, 0x85, 0x12,  // loop: TXA, LSR A, STA $12 (i)
              0x8A, 0x18, 0x65, 0x12,  // TXA, CLC, ADC $12 (3i)
              0x9D, 0x00, 0x20,        // STA $2000,X
              0x18, 0x65, 0x10,        // CLC, ADC $10
              0x85, 0x10,              // STA $10
              0xE8, 0xE8,              // INX, INX
              0xE0, 0x20, 0x00,        // CPX #$0020
              0xD0, 0xE9,              // BNE loop
              0xA9, 0x1F, 0x00,        // LDA #$001F
              0xA2, 0x00, 0x20,        // LDX #$2000
              0xA0, 0x00, 0x30,        // LDY #$3000
              0x54, 0x7F, 0x7E,        // MVN $7E -> $7F
          });
  WDC65C816& cpu = *machine.cpu;
  cpu.state.pc_base = 0;
  uint32_t steps = 0;
  // $8034 is the address just after MVN. The step limit leaves room over the 269 steps expected
  // and ends a program that has gone astray.
  while (cpu.state.pc != 0x8034 && steps < 1000) {
    machine.Step();
    ++steps;
  }
  // The set-up has 9 instructions and the loop 14, run 16 times. The block move copies $1F + 1 =
  // 32 bytes, one a step, plus its closing step.
  EXPECT_EQ(steps, 9u + 16u * 14u + 3u + 33u);                 // set-up, loop, loads, block move
  EXPECT_EQ(machine.At(0x10) | (machine.At(0x11) << 8), 360);  // 3 x (0 + ... + 15)
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t word = 3 * i;
    EXPECT_EQ(machine.At(0x7E2000 + 2 * i), word & 0xFF) << i;
    EXPECT_EQ(machine.At(0x7F3000 + 2 * i), word & 0xFF) << i;
    // The largest entry is 45, so the high bytes are zero; checking them shows that the copy moved
    // whole words.
    EXPECT_EQ(machine.At(0x7F3001 + 2 * i), word >> 8) << i;
  }
  EXPECT_EQ(cpu.a, 0xFFFF);
  EXPECT_EQ(cpu.x, 0x2020);
  EXPECT_EQ(cpu.y, 0x3020);
  EXPECT_EQ(cpu.DataBank(), 0x7F);
  EXPECT_EQ(cpu.state.mode, 3u);
}

}  // namespace
}  // namespace cpu_test
