// Core state: power-on and reset, mode selection, P composition, interrupts, register access,
// the state blob and the shape of the dispatch rows.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "cpu/65816/opcode_grid.h"
#include "tests/cpu/test_machine.h"

namespace cpu_test {
namespace {

TEST(CoreState, PowerOnResetsThroughTheVectorInEmulationMode) {
  TestMachine machine;
  machine.Load(0xFFFC, {0x00, 0x80});
  WDC65C816& cpu = *machine.cpu;
  cpu.PowerOn();
  EXPECT_TRUE(cpu.emulation);
  EXPECT_EQ(cpu.state.mode, 4u);
  EXPECT_EQ(cpu.state.pc, 0x8000u);
  EXPECT_EQ(cpu.state.pc_base, 0u);
  EXPECT_EQ(cpu.sp, 0x01FD);
  const uint8_t p = cpu.GetStatusRegister();
  EXPECT_TRUE(p & WDC65C816::kFlagI);
  EXPECT_FALSE(p & WDC65C816::kFlagZ);
  EXPECT_FALSE(p & WDC65C816::kFlagD);
  EXPECT_EQ(cpu.state.cycles, 6u);  // two vector reads and four internal cycles
}

// CLC clears the carry and XCE then swaps it with the emulation bit. The 0 in C switches emulation
// off, and the old emulation bit of 1 lands in C, which is why the carry reads as set although CLC
// ran just before. The core arrives in row 0, where both widths are 8 bits.
TEST(CoreState, ClcXceEntersNativeModeZeroWithCarrySet) {
  TestMachine machine;
  machine.Load(0x8000, {0x18, 0xFB});
  WDC65C816& cpu = *machine.cpu;
  machine.EnterRow(kRowEmulation);
  cpu.state.pc = 0x8000;
  machine.Step();
  machine.Step();
  EXPECT_FALSE(cpu.emulation);
  EXPECT_EQ(cpu.state.mode, 0u);
  EXPECT_TRUE(cpu.CarrySet());
}

// In the native rows the mode follows from the two width bits of P: $30 gives row 0, $10 gives row
// 1 (wide accumulator), $20 gives row 2 (wide index) and $00 gives row 3. The emulation and 6502
// rows stay where they are even when P has both bits clear.
TEST(CoreState, SetStatusRegisterSelectsTheMode) {
  struct Case {
    uint32_t row;
    uint8_t p;
    uint32_t expected_mode;
  };
  const Case cases[] = {
      {3, 0x30, 0},        {0, 0x00, 3}, {0, 0x10, 1}, {0, 0x20, 2}, {kRowEmulation, 0x00, 4},
      {kRow6502, 0x00, 5},
  };
  for (const Case& c : cases) {
    TestMachine machine;
    WDC65C816& cpu = *machine.cpu;
    machine.EnterRow(c.row);
    cpu.x = 0x1234;
    cpu.y = 0xABCD;
    cpu.SetStatusRegister(c.p);
    EXPECT_EQ(cpu.state.mode, c.expected_mode) << int(c.p);
    // The dispatch pointer has to move together with the mode number, since a stale pointer would
    // run the next opcode with the old operand widths.
    EXPECT_EQ(cpu.dispatch, WDC65C816::exec_ops[c.expected_mode].data());
    // Going to an 8-bit index drops the high bytes of X and Y for good, so $1234 becomes $34. The
    // wide-index rows skip this check.
    if (!cpu.wide_index) {
      EXPECT_EQ(cpu.x, 0x34);
      EXPECT_EQ(cpu.y, 0xCD);
    }
  }
}

// A P value that agrees with its native row comes back unchanged. In the emulation row bits 5 and
// 4 read as ones whatever was written: $00 comes back as $30 and $CF as $FF.
TEST(CoreState, StatusRegisterRoundTripsAndForcesBitsFiveAndFour) {
  struct Case {
    uint32_t row;
    uint8_t p_in;
    uint8_t p_out;
  };
  const Case cases[] = {
      {3, 0xC3, 0xC3},
      {3, 0x0C, 0x0C},
      {0, 0x30, 0x30},
      {kRowEmulation, 0x00, 0x30},
      {kRowEmulation, 0xCF, 0xFF},
  };
  for (const Case& c : cases) {
    TestMachine machine;
    machine.EnterRow(c.row);
    machine.cpu->SetStatusRegister(c.p_in);
    EXPECT_EQ(machine.cpu->GetStatusRegister(), c.p_out) << int(c.p_in);
  }
}

// One interrupt entry: the row it starts from, the kind of interrupt, and what must be seen on the
// bus, in the registers and in the acknowledge list afterwards.
struct InterruptCase {
  const char* name;
  uint32_t row;
  bool n6502;
  WDC65C816::InterruptType type;
  std::vector<BusAccess> stack;  // the pushes, in order
  // The address stored in the vector that this row and interrupt type must use. The vectors loaded
  // by the test hold different addresses, so taking the wrong one shows up here.
  uint16_t vector_pc;
  // Whether D is still set after entry. It is set beforehand in each case, so false means that the
  // entry cleared it.
  bool d_after;
  // The values expected in the machine's acknowledge list: 1 after an IRQ and 2 after an NMI. BRK
  // and COP are raised by the program itself and leave the list empty.
  std::vector<uint32_t> acks;
};

// P starts with D and C set ($09) and the return address is $7E:1234. The native rows push the
// bank $7E first, while the emulation and 6502 rows push just the two PC bytes and P. Bit 4 of the
// pushed P tells BRK from IRQ in the emulation row: $39 for BRK, $29 for IRQ.
TEST(CoreState, InterruptEntryPushesAndVectors) {
  const InterruptCase cases[] = {
      {"irq emulation",
       kRowEmulation,
       false,
       WDC65C816::IRQ,
       {W(0x01FF, 0x12), W(0x01FE, 0x34), W(0x01FD, 0x29)},
       0xE000,
       false,
       {1}},
      {"brk emulation",
       kRowEmulation,
       false,
       WDC65C816::BRK,
       {W(0x01FF, 0x12), W(0x01FE, 0x34), W(0x01FD, 0x39)},
       0xE000,
       false,
       {}},
      {"nmi native",
       3,
       false,
       WDC65C816::NMI,
       {W(0x01FF, 0x7E), W(0x01FE, 0x12), W(0x01FD, 0x34), W(0x01FC, 0x09)},
       0xB000,
       false,
       {2}},
      {"cop native",
       0,
       false,
       WDC65C816::COP,
       {W(0x01FF, 0x7E), W(0x01FE, 0x12), W(0x01FD, 0x34), W(0x01FC, 0x39)},
       0xC000,
       false,
       {}},
      {"irq 6502 keeps D",
       kRow6502,
       true,
       WDC65C816::IRQ,
       {W(0x01FF, 0x12), W(0x01FE, 0x34), W(0x01FD, 0x29)},
       0xE000,
       true,
       {1}},
  };
  for (const InterruptCase& c : cases) {
    TestMachine machine;
    // Vectors are stored low byte first: $FFFE leads to $E000 for IRQ and BRK outside native mode,
    // $FFEA to $B000 for the native NMI and $FFE4 to $C000 for the native COP.
    machine.Load(0xFFFE, {0x00, 0xE0});
    machine.Load(0xFFEA, {0x00, 0xB0});
    machine.Load(0xFFE4, {0x00, 0xC0});
    WDC65C816& cpu = *machine.cpu;
    machine.EnterRow(c.row);
    // The width bits must match the row, or SetStatusRegister would move a native core to another
    // row. Row 3 gets $09 and row 0 gets $39; rows 4 and 5 get $09. A new case in row 1 or 2 would
    // also get $39 and end up in row 0, so this expression needs extending first.
    cpu.SetStatusRegister(static_cast<uint8_t>(0x09 | (c.row < 4 ? (c.row == 3 ? 0 : 0x30) : 0)));
    cpu.sp = 0x01FF;
    cpu.state.pc = 0x1234;
    cpu.state.pc_base = 0x7E0000;
    // Dropping what was logged so far leaves just the accesses made by the interrupt entry.
    machine.log.clear();
    cpu.DoInterrupt(c.type);
    // The vector fetches are reads and are filtered out, so the comparison covers the pushes and
    // their order.
    std::vector<BusAccess> writes;
    for (const BusAccess& access : machine.log) {
      if (access.write) writes.push_back(access);
    }
    EXPECT_EQ(writes, c.stack) << c.name;
    EXPECT_EQ(cpu.state.pc, c.vector_pc) << c.name;
    EXPECT_EQ(cpu.state.pc_base, 0u) << c.name;
    EXPECT_EQ(cpu.state.irq_enabled, 0u) << c.name;
    // D is read from the core's own flag word. The 6502 row keeps it through an interrupt, whereas
    // the 65C816 rows tested here clear it.
    EXPECT_EQ((cpu.state.flags & WDC65C816::kFlagD) != 0, c.d_after) << c.name;
    EXPECT_EQ(machine.acks, c.acks) << c.name;
  }
}

// The steps share one core, so later expectations depend on earlier writes. Names are accepted in
// upper and lower case, and a name that does not exist in the current mode returns false.
TEST(CoreState, SetRegisterByName) {
  TestMachine machine;
  WDC65C816& cpu = *machine.cpu;
  machine.EnterRow(kRowEmulation);
  EXPECT_TRUE(cpu.SetRegister("SP", 0x1234));
  // In the emulation row the stack stays in page 1, so just the low byte $34 of $1234 is taken.
  EXPECT_EQ(cpu.sp, 0x0134);
  // A value wider than 16 bits carries a bank: $7E01F0 splits into the bank base $7E0000 and the
  // offset $01F0.
  EXPECT_TRUE(cpu.SetRegister("pc", 0x7E01F0));
  EXPECT_EQ(cpu.state.pc, 0x01F0u);
  EXPECT_EQ(cpu.state.pc_base, 0x7E0000u);
  // A value that fits in 16 bits leaves the bank alone, so $7E from the previous write must
  // survive.
  EXPECT_TRUE(cpu.SetRegister("PC", 0x01F0));
  EXPECT_EQ(cpu.state.pc_base, 0x7E0000u);
  EXPECT_TRUE(cpu.SetRegister("a", 0xBEEF));
  EXPECT_EQ(cpu.a, 0x00EF);  // 8-bit accumulator: low byte only
  // C names the full 16-bit accumulator, so both bytes are written even while the accumulator is 8
  // bits wide.
  EXPECT_TRUE(cpu.SetRegister("C", 0xBEEF));
  EXPECT_EQ(cpu.a, 0xBEEF);
  EXPECT_TRUE(cpu.SetRegister("db", 0x7F));
  // The data bank is kept already shifted into bits 16 to 23, so $7F is stored as $7F0000.
  EXPECT_EQ(cpu.db_base, 0x7F0000u);
  EXPECT_FALSE(cpu.SetRegister("q", 1));

  // The bridge's order: P first, so the widths are in force for A, X and Y.
  machine.EnterRow(0);
  // Writing 0 to P moves the core from row 0 to row 3. Had X been written before this, it would
  // have been cut to $34.
  EXPECT_TRUE(cpu.SetRegister("p", 0x00));
  EXPECT_TRUE(cpu.SetRegister("x", 0x1234));
  EXPECT_EQ(cpu.x, 0x1234);
  EXPECT_TRUE(cpu.SetRegister("sp", 0x1FF0));
  EXPECT_EQ(cpu.sp, 0x1FF0);

  machine.EnterRow(kRow6502);
  // The 6502 has no 16-bit accumulator, direct page register or bank registers, so these names
  // must be refused there.
  for (const char* name : {"c", "d", "pb", "db"}) EXPECT_FALSE(cpu.SetRegister(name, 1)) << name;
}

// Setting a register by its enum does what setting it by name does, in every mode row.
TEST(CoreState, SetRegisterByEnumMatchesByName) {
  using Register = WDC65C816::Register;
  const std::pair<const char*, Register> registers[] = {
      {"pc", Register::kPc}, {"a", Register::kA},  {"x", Register::kX},   {"y", Register::kY},
      {"c", Register::kC},   {"d", Register::kD},  {"sp", Register::kSp}, {"p", Register::kP},
      {"pb", Register::kPb}, {"db", Register::kDb}};
  // The rows cover both accumulator widths in native mode as well as the emulation and 6502 modes,
  // where some registers are refused.
  for (const uint32_t row : {0U, 1U, uint32_t{kRowEmulation}, uint32_t{kRow6502}}) {
    for (const auto& [name, reg] : registers) {
      // The values fit in one byte, in two bytes and in a full 24-bit address, so truncation and
      // the bank split are both exercised.
      for (const uint64_t value : {uint64_t{0x12}, uint64_t{0xBEEF}, uint64_t{0x7E01F0}}) {
        // Two fresh machines per combination keep one write from influencing the next; they differ
        // just in which overload is called.
        TestMachine by_name, by_enum;
        by_name.EnterRow(row);
        by_enum.EnterRow(row);
        // The return values must agree as well, so a register refused by name has to be refused by
        // enum.
        EXPECT_EQ(by_enum.cpu->SetRegister(reg, value), by_name.cpu->SetRegister(name, value))
            << name << " row " << row;
        std::vector<uint8_t> named_state, enum_state;
        by_name.cpu->SaveState(&named_state);
        by_enum.cpu->SaveState(&enum_state);
        EXPECT_EQ(enum_state, named_state) << name << " row " << row << " value " << value;
        EXPECT_EQ(by_enum.cpu->db_base, by_name.cpu->db_base) << name << " row " << row;
        EXPECT_EQ(by_enum.cpu->state.pc_base, by_name.cpu->state.pc_base) << name;
      }
    }
  }
}

// A core with distinct values in its registers is saved and loaded into a second core. P is $11,
// which has X set and M clear, so it agrees with row 1.
TEST(CoreState, LoadStateRoundTripAndShortInput) {
  TestMachine first;
  WDC65C816& cpu = *first.cpu;
  first.EnterRow(1);
  cpu.SetStatusRegister(0x11);
  cpu.a = 0x1234;
  cpu.x = 0x0056;
  cpu.d = 0x2100;
  cpu.sp = 0x1FFE;
  cpu.state.pc = 0x8123;
  cpu.state.pc_base = 0xC00000;
  cpu.db_base = 0x7E0000;
  cpu.state.cycles = 123456789;
  cpu.instruction_count = 4242;
  std::vector<uint8_t> blob;
  ASSERT_TRUE(cpu.SaveState(&blob));
  // The pointer arithmetic below counts on exactly 40 bytes, so the test stops here if the blob
  // has another size.
  ASSERT_EQ(blob.size(), 40u);

  TestMachine second;
  WDC65C816& other = *second.cpu;
  const uint8_t* cursor = blob.data();
  // With one byte missing the load must fail and leave the cursor where it was; the next call uses
  // the same cursor to load the whole blob.
  EXPECT_FALSE(other.LoadState(&cursor, blob.data() + 39));
  EXPECT_EQ(cursor, blob.data());
  ASSERT_TRUE(other.LoadState(&cursor, blob.data() + blob.size()));
  EXPECT_EQ(cursor, blob.data() + 40);
  EXPECT_EQ(other.a, 0x1234);
  EXPECT_EQ(other.x, 0x0056);
  EXPECT_EQ(other.d, 0x2100);
  EXPECT_EQ(other.sp, 0x1FFE);
  EXPECT_EQ(other.state.pc, 0x8123u);
  // The banks come back as plain bytes: the base $C00000 reads as $C0.
  EXPECT_EQ(other.ProgramBank(), 0xC0);
  EXPECT_EQ(other.DataBank(), 0x7E);
  EXPECT_EQ(other.GetStatusRegister(), cpu.GetStatusRegister());
  // The mode and the emulation state must be restored along with P, since they decide how the next
  // opcode runs.
  EXPECT_EQ(other.state.mode, 1u);
  EXPECT_FALSE(other.emulation);
  EXPECT_EQ(other.state.cycles, 123456789u);
  EXPECT_EQ(other.instruction_count, 4242u);
}

// Three one-byte NOPs run with a ring of two entries. Slot 0 takes $7E8000, slot 1 takes $7E8001,
// and the third address $7E8002 overwrites slot 0. The write position therefore ends at 1, while
// the instruction count goes on to 3.
TEST(CoreState, TraceRingRecordsInstructionAddressesWhenSized) {
  TestMachine machine;
  machine.Load(0x8000, {0xEA, 0xEA, 0xEA});
  WDC65C816& cpu = *machine.cpu;
  machine.EnterRow(0);
  cpu.state.pc_base = 0x7E0000;
  cpu.state.pc = 0x8000;
  machine.Load(0x7E8000, {0xEA, 0xEA, 0xEA});
  cpu.pc_trace.assign(2, 0);
  for (int i = 0; i < 3; ++i) machine.Step();
  EXPECT_EQ(*cpu.GetDebugTraceState(), (std::vector<uint32_t>{0x7E8002, 0x7E8001}));
  EXPECT_EQ(cpu.pc_trace_pos, 1u);
  EXPECT_EQ(cpu.instruction_count, 3u);
}

// The debugger sees eight registers in the 65C816 rows and five in the 6502 row. The accumulator
// comes first, and its size in bytes follows the row's accumulator width.
TEST(CoreState, DebugRegisterRows) {
  for (uint32_t row : {0u, 3u, kRowEmulation, kRow6502}) {
    TestMachine machine;
    machine.EnterRow(row);
    std::vector<EmulatedCpu::DebugReg> regs;
    EXPECT_TRUE(machine.cpu->GetDebugRegState(&regs));
    EXPECT_EQ(regs.size(), row == kRow6502 ? 5u : 8u) << row;
    EXPECT_STREQ(regs[0].name, "A");
    EXPECT_EQ(regs[0].size, RowHasWideAccumulator(row) ? 2u : 1u);
  }
}

// Handlers are compared by address, so the count says how many opcodes have a separate emulation
// instance. Giving an opcode its own instance, or merging two, changes this number.
TEST(DispatchRows, EmulationRowDiffersFromRowZeroInSixtyTwoOpcodes) {
  int differing = 0;
  for (int opcode = 0; opcode < 256; ++opcode) {
    if (WDC65C816::exec_ops[0][opcode] != WDC65C816::exec_ops[kRowEmulation][opcode]) ++differing;
  }
  EXPECT_EQ(differing, 62);
}

// An instance is shared when the width it depends on is the same in both rows. Rows 0 and 1 differ
// in the accumulator alone, so PHX and TAX are shared between them and LDA # is not.
TEST(DispatchRows, RowsShareInstancesWhereTheirWidthsAgree) {
  EXPECT_EQ(WDC65C816::exec_ops[0][0xDA], WDC65C816::exec_ops[1][0xDA]);  // PHX: 8-bit index
  EXPECT_NE(WDC65C816::exec_ops[0][0xDA], WDC65C816::exec_ops[2][0xDA]);
  EXPECT_EQ(WDC65C816::exec_ops[0][0xAA], WDC65C816::exec_ops[1][0xAA]);  // TAX: 8-bit index
  EXPECT_NE(WDC65C816::exec_ops[0][0xA9], WDC65C816::exec_ops[1][0xA9]);
  // The 6502 row holds the emulation instances, except JMP ($xxFF).
  EXPECT_EQ(WDC65C816::exec_ops[kRow6502][0xB5], WDC65C816::exec_ops[kRowEmulation][0xB5]);
  // On the 6502, JMP ($12FF) takes the high byte of its target from $1200 instead of $1300, so
  // this opcode needs a handler of its own.
  EXPECT_NE(WDC65C816::exec_ops[kRow6502][0x6C], WDC65C816::exec_ops[kRowEmulation][0x6C]);
}

// Immediate lengths grow by one byte with the matching register: LDA # ($A9) in row 1 and CPX #
// ($E0) in row 2. The other lengths checked come from the opcode's addressing form.
TEST(DispatchRows, GridLengthsAndSixFiveOhTwoSlots) {
  EXPECT_EQ(InstructionLength(0, 0xA9), 2u);
  EXPECT_EQ(InstructionLength(1, 0xA9), 3u);
  EXPECT_EQ(InstructionLength(1, 0xE0), 2u);
  EXPECT_EQ(InstructionLength(2, 0xE0), 3u);
  EXPECT_EQ(InstructionLength(3, 0xF4), 3u);  // PEA
  EXPECT_EQ(InstructionLength(0, 0x22), 4u);  // JSL
  EXPECT_EQ(InstructionLength(kRow6502, 0x80), 2u);
  int empty = 0;
  for (int opcode = 0; opcode < 256; ++opcode) {
    if (kOpcodeGrid6502[opcode].op == Op::kEmpty) ++empty;
    // Even an opcode marked empty in the grid has a handler, so an entry of this row can be called
    // without a null check.
    EXPECT_NE(WDC65C816::exec_ops[kRow6502][opcode], nullptr);
  }
  EXPECT_EQ(empty, 83);
}

// Opcode $02 has no 6502 instruction here. It must move PC by one and leave P alone; the LDA that
// follows then shows that decoding goes on at the very next byte.
TEST(DispatchRows, EmptySixFiveOhTwoSlotRunsAsAOneByteNop) {
  TestMachine machine;
  machine.Load(0x0200, {0x02, 0xA9, 0x44});  // empty slot, then LDA #$44
  WDC65C816& cpu = *machine.cpu;
  machine.EnterRow(kRow6502);
  cpu.state.pc = 0x0200;
  const uint8_t p = cpu.GetStatusRegister();
  machine.Step();
  EXPECT_EQ(cpu.state.pc, 0x0201u);
  EXPECT_EQ(cpu.GetStatusRegister(), p);
  machine.Step();
  EXPECT_EQ(cpu.a & 0xFF, 0x44);
}

// Four instructions are requested, but the first opcode has no table entry, so the list is empty
// and the address stays at $0200.
TEST(DebugHooks, DisassemblerSlotWithoutTableEntryReportsNothing) {
  TestMachine machine;
  machine.EnterRow(kRow6502);
  machine.Load(0x0200, {0x02});
  Disassembler* disassembler = machine.cpu->GetDisassembler();
  // The core is its own disassembler. The cast turns the core pointer into the base type first, so
  // that two pointers of the same type are compared.
  ASSERT_EQ(disassembler, static_cast<Disassembler*>(machine.cpu.get()));
  uint32_t address = 0x0200;
  Disassembler::Config config;
  config.count = 4;
  EXPECT_TRUE(disassembler->Disassemble(config, address).empty());
  EXPECT_EQ(address, 0x0200u);
  EXPECT_EQ(machine.cpu->GetJit(nullptr, 0x0200), nullptr);
}

}  // namespace
}  // namespace cpu_test
