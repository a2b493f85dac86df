// Addressing modes: every bus access of one instruction, in order, and the internal cycles the
// mode charges (the cycle count minus one per access on this bus of cost-1 pages).
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/cpu/test_machine.h"

namespace cpu_test {
namespace {

// Each case sets up one instruction on a new machine, runs a single step and compares the recorded
// bus traffic, the cycle count and the following program counter. Cases() supplies the registers,
// the bytes in memory and the expected result, and the one test below loops over them. The log of
// a step splits in two: the first accesses are the fetches of the instruction itself, checked
// against its address, and the rest must equal the expected list. Cycles that no access explains
// are the internal ones.
struct AddressCase {
  const char* name;
  // Dispatch row, which fixes the operand widths: rows 0 and 1 take 8-bit and 16-bit data, row 2 a
  // 16-bit index. The same opcode can therefore expect a different number of accesses.
  uint32_t row;
  uint16_t d, x, y, sp, a;
  uint8_t db;
  uint32_t pc;  // 24-bit address of the instruction
  // Opcode and operand bytes from pc on. The list may stop early and leave operand bytes to
  // memory, as the immediate case that wraps does.
  std::vector<uint8_t> code;
  // Address and value pairs. Cells a case does not list are expected to read as zero, and many
  // expected reads rely on that.
  std::vector<std::pair<uint32_t, uint8_t>> memory;
  std::vector<BusAccess> expected;  // after the opcode and operand fetches
  uint64_t internal_cycles;
  uint32_t next_pc;  // 16-bit pc after the instruction
};

// Where two rules differ, the data tells them apart. With D = $0100 and X = 2, operand $FF wraps
// to $0101, but D = $0101 gives the plain sum $0202. JMP ($10FF) finds $12 at $1000 and $56 at
// $1100, so the target, $1234 or $5634, shows which cell supplied the high byte. For (dp),Y,
// pointer $12FF plus 1 is $1300, a page cross that costs a cycle in row 0 and none in row 2.
std::vector<AddressCase> Cases() {
  return {
      {"16-bit dp high byte wraps to $000000", 1, 0xFF00, 0, 0, 0x1FF, 0, 0, 0x8000, {0xA5, 0xFF},
       {{0x00FFFF, 0x34}, {0x000000, 0x12}}, {R(0x00FFFF, 0x34), R(0x000000, 0x12)}, 0, 0x8002},
      {"emulation dp,X wraps in the direct page", kRowEmulation, 0x0100, 2, 0, 0x1FF, 0, 0, 0x8000,
       {0xB5, 0xFF}, {}, {R(0x000101, 0)}, 1, 0x8002},
      {"emulation dp,X with DL set does not wrap", kRowEmulation, 0x0101, 2, 0, 0x1FF, 0, 0,
       0x8000, {0xB5, 0xFF}, {}, {R(0x000202, 0)}, 3, 0x8002},
      {"emulation (dp,X) pointer wraps", kRowEmulation, 0, 1, 0, 0x1FF, 0, 0, 0x8000, {0xA1, 0xFE},
       {{0x0000FF, 0x00}, {0x000000, 0x30}}, {R(0x0000FF, 0), R(0x000000, 0x30), R(0x003000, 0)},
       1, 0x8002},
      {"emulation (dp),Y pointer wraps", kRowEmulation, 0, 0, 0, 0x1FF, 0, 0, 0x8000, {0xB1, 0xFF},
       {{0x0000FF, 0x00}, {0x000000, 0x30}}, {R(0x0000FF, 0), R(0x000000, 0x30), R(0x003000, 0)},
       0, 0x8002},
      {"emulation (dp) pointer does not wrap", kRowEmulation, 0, 0, 0, 0x1FF, 0, 0, 0x8000,
       {0xB2, 0xFF}, {{0x0000FF, 0x00}, {0x000100, 0x30}},
       {R(0x0000FF, 0), R(0x000100, 0x30), R(0x003000, 0)}, 0, 0x8002},
      {"16-bit abs crosses into the next bank", 1, 0, 0, 0, 0x1FF, 0, 0x7E, 0x8000,
       {0xAD, 0xFF, 0xFF}, {}, {R(0x7EFFFF, 0), R(0x7F0000, 0)}, 0, 0x8003},
      {"abs,X carries into the next bank", 0, 0, 2, 0, 0x1FF, 0, 0x7E, 0x8000, {0xBD, 0xFF, 0xFF},
       {}, {R(0x7F0001, 0)}, 1, 0x8003},
      {"(dp),Y past $FFFFFF wraps through the bus mask", 0, 0, 0, 1, 0x1FF, 0, 0xFF, 0x8000,
       {0xB1, 0x10}, {{0x000010, 0xFF}, {0x000011, 0xFF}},
       {R(0x000010, 0xFF), R(0x000011, 0xFF), R(0x000000, 0)}, 1, 0x8002},
      {"16-bit long at $FFFFFF", 1, 0, 0, 0, 0x1FF, 0, 0, 0x8000, {0xAF, 0xFF, 0xFF, 0xFF}, {},
       {R(0xFFFFFF, 0), R(0x000000, 0)}, 0, 0x8004},
      {"16-bit STA sr,S wraps in bank 0", 1, 0, 0, 0, 0xFFFF, 0xBEEF, 0, 0x8000, {0x83, 0x01}, {},
       {W(0x000000, 0xEF), W(0x000001, 0xBE)}, 0, 0x8002},
      {"16-bit immediate wraps in the program bank", 1, 0, 0, 0, 0x1FF, 0, 0, 0x12FFFE,
       {0xA9}, {{0x12FFFF, 0x34}, {0x120000, 0x12}}, {}, 0, 0x0001},
      {"16-bit INC crosses banks, low byte first", 1, 0, 0, 0, 0x1FF, 0, 0x7E, 0x8000,
       {0xEE, 0xFF, 0xFF}, {{0x7EFFFF, 0xFF}, {0x7F0000, 0x00}},
       {R(0x7EFFFF, 0xFF), R(0x7F0000, 0), W(0x7EFFFF, 0), W(0x7F0000, 1)}, 1, 0x8003},
      {"(dp),Y page cross costs a cycle with 8-bit index", 0, 0, 0, 1, 0x1FF, 0, 0, 0x8000,
       {0xB1, 0x20}, {{0x000020, 0xFF}, {0x000021, 0x12}},
       {R(0x000020, 0xFF), R(0x000021, 0x12), R(0x001300, 0)}, 1, 0x8002},
      {"(dp),Y page cross free with 16-bit index", 2, 0, 0, 1, 0x1FF, 0, 0, 0x8000, {0xB1, 0x20},
       {{0x000020, 0xFF}, {0x000021, 0x12}},
       {R(0x000020, 0xFF), R(0x000021, 0x12), R(0x001300, 0)}, 0, 0x8002},
      {"row 4 dp,X wraps to $0000", kRowEmulation, 0, 1, 0, 0x1FF, 0, 0, 0x8000, {0xB5, 0xFF}, {},
       {R(0x000000, 0)}, 1, 0x8002},
      {"row 0 dp,X reaches $0100", 0, 0, 1, 0, 0x1FF, 0, 0, 0x8000, {0xB5, 0xFF}, {},
       {R(0x000100, 0)}, 2, 0x8002},
      {"emulation dp,Y wraps", kRowEmulation, 0, 0, 2, 0x1FF, 0, 0, 0x8000, {0xB6, 0xFF}, {},
       {R(0x000001, 0)}, 1, 0x8002},
      {"6502 JMP ($10FF) wraps in the page", kRow6502, 0, 0, 0, 0x1FF, 0, 0, 0x8000,
       {0x6C, 0xFF, 0x10}, {{0x10FF, 0x34}, {0x1000, 0x12}, {0x1100, 0x56}},
       {R(0x0010FF, 0x34), R(0x001000, 0x12)}, 0, 0x1234},
      {"emulation JMP ($10FF) reads $1100", kRowEmulation, 0, 0, 0, 0x1FF, 0, 0, 0x8000,
       {0x6C, 0xFF, 0x10}, {{0x10FF, 0x34}, {0x1000, 0x12}, {0x1100, 0x56}},
       {R(0x0010FF, 0x34), R(0x001100, 0x56)}, 0, 0x5634},
      {"STZ abs,X charges no index cycle", 0, 0, 1, 0, 0x1FF, 0, 0, 0x8000, {0x9E, 0x00, 0x20},
       {}, {W(0x002001, 0)}, 0, 0x8003},
      {"STA abs,X charges the index cycle", 0, 0, 1, 0, 0x1FF, 0x55, 0, 0x8000,
       {0x9D, 0x00, 0x20}, {}, {W(0x002001, 0x55)}, 1, 0x8003},
      {"16-bit STA dp at $00FFFF", 1, 0xFF00, 0, 0, 0x1FF, 0xBEEF, 0, 0x8000, {0x85, 0xFF}, {},
       {W(0x00FFFF, 0xEF), W(0x000000, 0xBE)}, 0, 0x8002},
      {"16-bit TSB dp at $00FFFF", 1, 0xFF00, 0, 0, 0x1FF, 0x000F, 0, 0x8000, {0x04, 0xFF},
       {{0x00FFFF, 0xF0}}, {R(0x00FFFF, 0xF0), R(0x000000, 0), W(0x00FFFF, 0xFF), W(0x000000, 0)},
       0, 0x8002},
      {"(sr,S),Y in the data bank", 0, 0, 0, 2, 0x01F0, 0, 0x7E, 0x8000, {0xB3, 0x02},
       {{0x0001F2, 0x00}, {0x0001F3, 0x80}}, {R(0x0001F2, 0), R(0x0001F3, 0x80), R(0x7E8002, 0)},
       0, 0x8002},
      {"[dp],Y wraps at 16 MiB", 0, 0, 0, 1, 0x1FF, 0, 0, 0x8000, {0xB7, 0x10},
       {{0x10, 0xFF}, {0x11, 0xFF}, {0x12, 0xFF}},
       {R(0x000010, 0xFF), R(0x000011, 0xFF), R(0x000012, 0xFF), R(0x000000, 0)}, 0, 0x8002},
      {"long,X wraps at 16 MiB", 0, 0, 1, 0, 0x1FF, 0, 0, 0x8000, {0xBF, 0xFF, 0xFF, 0xFF}, {},
       {R(0x000000, 0)}, 0, 0x8004},
      {"dp with DL set costs a cycle", 0, 0x0001, 0, 0, 0x1FF, 0, 0, 0x8000, {0xA5, 0x10}, {},
       {R(0x000011, 0)}, 1, 0x8002},
  };
}

TEST(AddressingModes, AccessesInOrderAndInternalCycles) {
  for (const AddressCase& c : Cases()) {
    TestMachine machine;
    for (size_t i = 0; i < c.code.size(); ++i) {
      // The offset wraps at 16 bits while the bank stays, the same rule the fetch check below
      // applies.
      machine.At((c.pc & 0xFF0000) | ((c.pc + i) & 0xFFFF)) = c.code[i];
    }
    // Written after the code, so a case can place operand bytes here: for pc $12FFFE they go to
    // $12FFFF and $120000.
    for (const auto& [address, value] : c.memory) machine.At(address) = value;
    WDC65C816& cpu = *machine.cpu;
    // The registers are loaded after the row is entered, so the step starts from exactly the
    // values of the case.
    machine.EnterRow(c.row);
    cpu.d = c.d;
    cpu.x = c.x;
    cpu.y = c.y;
    cpu.sp = c.sp;
    cpu.a = c.a;
    // The data bank is kept already shifted: $7E becomes $7E0000, ready to be added to a 16-bit
    // address.
    cpu.db_base = uint32_t{c.db} << 16;
    cpu.state.pc_base = c.pc & 0xFF0000;
    cpu.state.pc = c.pc & 0xFFFF;
    machine.Step();
    // Read back from memory after the step, which works as long as no case overwrites its own
    // opcode.
    const uint32_t length = InstructionLength(c.row, machine.At(c.pc));
    // Without this stop, a short log would make the indexing and the iterator arithmetic below run
    // past its end.
    ASSERT_GE(machine.log.size(), length) << c.name;
    for (uint32_t i = 0; i < length; ++i) {
      EXPECT_EQ(machine.log[i].address, (c.pc & 0xFF0000) | ((c.pc + i) & 0xFFFF)) << c.name;
    }
    // What remains after the fetches. Comparing whole vectors also catches an extra, missing or
    // reordered access.
    const std::vector<BusAccess> data(machine.log.begin() + length, machine.log.end());
    EXPECT_EQ(data, c.expected) << c.name;
    // Works without a starting value because the machine is new for each case. The INC case has 3
    // fetches, 2 reads and 2 writes, so 1 internal cycle means a count of 8.
    EXPECT_EQ(cpu.state.cycles - machine.log.size(), c.internal_cycles) << c.name;
    // Only the low 16 bits count: $FFFE plus 3 is $10001, expected as $0001.
    EXPECT_EQ(cpu.state.pc & 0xFFFF, c.next_pc) << c.name;
  }
}

}  // namespace
}  // namespace cpu_test
