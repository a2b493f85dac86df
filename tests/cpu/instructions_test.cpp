// Instruction families: results and flags against values worked out by hand (and, for ADC and
// SBC, against plain integer arithmetic over every 8-bit case).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "tests/cpu/test_machine.h"

namespace cpu_test {
namespace {

// One-letter names let the case tables below write their flag columns as plain lists such as N |
// V.
constexpr uint8_t N = WDC65C816::kFlagN, V = WDC65C816::kFlagV, D = WDC65C816::kFlagD,
                  I = WDC65C816::kFlagI, Z = WDC65C816::kFlagZ, C = WDC65C816::kFlagC;
// Leaves out M and X, which follow from the row and would otherwise have to be repeated in each
// expected value.
constexpr uint8_t kFlagsOnly = N | V | D | I | Z | C;

// P for a row: the given N V D I Z C bits plus the row's M and X bits.
uint8_t RowP(uint32_t row, uint8_t flags) {
  // Dropping any M or X bit passed in makes the row the sole source of the widths.
  uint8_t p = flags & kFlagsOnly;
  if (!RowHasWideAccumulator(row)) p |= WDC65C816::kFlagM;
  if (!RowHasWideIndex(row)) p |= WDC65C816::kFlagX;
  return p;
}

// Puts the code in memory, enters the row and then sets P, SP and PC. The 24-bit start address is
// split into bank and offset. A, X and Y are left to the caller, who must write them after this
// call, because setting P can cut the index registers to 8 bits.
void Prepare(TestMachine& machine, uint32_t row, const std::vector<uint8_t>& code, uint8_t flags,
             uint32_t pc = 0x8000) {
  for (size_t i = 0; i < code.size(); ++i) machine.At(pc + i) = code[i];
  machine.EnterRow(row);
  machine.cpu->SetStatusRegister(RowP(row, flags));
  machine.cpu->sp = 0x01FF;
  machine.cpu->state.pc_base = pc & 0xFF0000;
  machine.cpu->state.pc = pc & 0xFFFF;
}

// The fields are filled by position: name, row, code, then A, X, Y, flags and memory before the
// step, and the same five after it, followed by the PC.
struct InstrCase {
  const char* name;
  uint32_t row;
  std::vector<uint8_t> code;
  uint16_t a, x, y;
  uint8_t flags_in;
  // Pairs of address and byte; a 16-bit value needs two pairs, low byte first.
  std::vector<std::pair<uint32_t, uint8_t>> memory_in;
  uint16_t a_out, x_out, y_out;
  uint8_t flags_out;
  // Just the addresses listed here are checked, so an empty list means that memory is not compared
  // for that case.
  std::vector<std::pair<uint32_t, uint8_t>> memory_out;
  uint16_t pc_out;
};

// Runs one instruction per case on a new machine, so that no memory or register value carries
// over. The cases count on untouched memory reading as zero: the 16-bit DEC of $2000 gives no
// input and expects $FFFF.
void RunCases(const std::vector<InstrCase>& cases) {
  for (const InstrCase& c : cases) {
    TestMachine machine;
    for (const auto& [address, value] : c.memory_in) machine.At(address) = value;
    Prepare(machine, c.row, c.code, c.flags_in);
    WDC65C816& cpu = *machine.cpu;
    cpu.a = c.a;
    cpu.x = c.x;
    cpu.y = c.y;
    machine.Step();
    EXPECT_EQ(cpu.a, c.a_out) << c.name;
    EXPECT_EQ(cpu.x, c.x_out) << c.name;
    EXPECT_EQ(cpu.y, c.y_out) << c.name;
    EXPECT_EQ(cpu.GetStatusRegister() & kFlagsOnly, c.flags_out) << c.name;
    for (const auto& [address, value] : c.memory_out) {
      EXPECT_EQ(machine.At(address), value) << c.name << " at " << address;
    }
    // Catches a wrong operand size, for example an immediate that is fetched as two bytes in a row
    // with an 8-bit register.
    EXPECT_EQ(cpu.state.pc & 0xFFFF, c.pc_out) << c.name;
  }
}

// CMP #$80 with A at $1280 compares the low byte alone, so it reports equal. BIT with a memory
// operand copies the operand's top two bits into N and V, while Z comes from the AND with A: $4000
// against zero gives Z and V. The immediate form changes Z and nothing else. TSB and TRB take Z
// from the AND before the bits are set or cleared.
TEST(LogicCompareBit, FlagsAndResults) {
  RunCases({
      {"CMP #$80 ignores B", 0, {0xC9, 0x80}, 0x1280, 0, 0, 0, {}, 0x1280, 0, 0, Z | C, {}, 0x8002},
      {"16-bit CMP 1 vs 2",
       1,
       {0xC9, 0x02, 0x00},
       0x0001,
       0,
       0,
       C,
       {},
       0x0001,
       0,
       0,
       N,
       {},
       0x8003},
      {"CPX # with 8-bit index", 1, {0xE0, 0x10}, 0, 0x10, 0, 0, {}, 0, 0x10, 0, Z | C, {}, 0x8002},
      {"CPX # with 16-bit index",
       2,
       {0xE0, 0x10, 0x01},
       0,
       0x0110,
       0,
       0,
       {},
       0,
       0x0110,
       0,
       Z | C,
       {},
       0x8003},
      {"CPY abs below",
       0,
       {0xCC, 0x00, 0x20},
       0,
       0,
       0x05,
       0,
       {{0x2000, 0x06}},
       0,
       0,
       0x05,
       N,
       {},
       0x8003},
      {"AND keeps B", 0, {0x29, 0x0F}, 0x12F0, 0, 0, 0, {}, 0x1200, 0, 0, Z, {}, 0x8002},
      {"ORA 16-bit", 1, {0x09, 0x00, 0x80}, 0x0001, 0, 0, 0, {}, 0x8001, 0, 0, N, {}, 0x8003},
      {"EOR dp", 0, {0x45, 0x10}, 0x00FF, 0, 0, 0, {{0x10, 0xFF}}, 0, 0, 0, Z, {}, 0x8002},
      {"16-bit BIT $4000",
       1,
       {0x2C, 0x00, 0x20},
       0,
       0,
       0,
       N,
       {{0x2000, 0x00}, {0x2001, 0x40}},
       0,
       0,
       0,
       Z | V,
       {},
       0x8003},
      {"8-bit BIT $40", 0, {0x24, 0x10}, 0, 0, 0, N, {{0x10, 0x40}}, 0, 0, 0, Z | V, {}, 0x8002},
      {"8-bit BIT $80 clears V",
       0,
       {0x24, 0x10},
       0x80,
       0,
       0,
       V,
       {{0x10, 0x80}},
       0x80,
       0,
       0,
       N,
       {},
       0x8002},
      {"BIT # clears Z only", 0, {0x89, 0xC0}, 0xFF, 0, 0, Z, {}, 0xFF, 0, 0, 0, {}, 0x8002},
      {"BIT # keeps N and V",
       0,
       {0x89, 0xC0},
       0xFF,
       0,
       0,
       N | V | Z,
       {},
       0xFF,
       0,
       0,
       N | V,
       {},
       0x8002},
      {"TRB",
       0,
       {0x14, 0x10},
       0x0F,
       0,
       0,
       Z,
       {{0x10, 0xFF}},
       0x0F,
       0,
       0,
       0,
       {{0x10, 0xF0}},
       0x8002},
      {"TSB",
       0,
       {0x04, 0x10},
       0x0F,
       0,
       0,
       0,
       {{0x10, 0xF0}},
       0x0F,
       0,
       0,
       Z,
       {{0x10, 0xFF}},
       0x8002},
  });
}

// An 8-bit load keeps the high byte, so LDA #0 turns $12FF into $1200 and still sets Z. Stores
// leave the flags alone. The shifts and rotates move one bit through C: ROR of $01 with C set
// gives $80 with N and C. INC and DEC wrap without touching C, so $FF becomes $00 with Z set and
// the old carry kept. STX dp,Y writes to $10 + 2 = $12.
TEST(LoadStoreReadModifyWrite, FlagsAndResults) {
  RunCases({
      {"LDA #0 keeps B", 0, {0xA9, 0x00}, 0x12FF, 0, 0, N, {}, 0x1200, 0, 0, Z, {}, 0x8002},
      {"16-bit LDA # is three bytes",
       1,
       {0xA9, 0x34, 0x92},
       0,
       0,
       0,
       0,
       {},
       0x9234,
       0,
       0,
       N,
       {},
       0x8003},
      {"8-bit LDX # in row 1", 1, {0xA2, 0x80}, 0, 0, 0, 0, {}, 0, 0x80, 0, N, {}, 0x8002},
      {"16-bit LDX # in row 2", 2, {0xA2, 0x00, 0x80}, 0, 0, 0, 0, {}, 0, 0x8000, 0, N, {}, 0x8003},
      {"LDY abs,X", 0, {0xBC, 0x00, 0x20}, 0, 3, 0, 0, {{0x2003, 0x7F}}, 0, 3, 0x7F, 0, {}, 0x8003},
      {"STA keeps flags",
       0,
       {0x85, 0x10},
       0x00,
       0,
       0,
       N | C,
       {},
       0,
       0,
       0,
       N | C,
       {{0x10, 0}},
       0x8002},
      {"16-bit STZ",
       1,
       {0x9C, 0x00, 0x20},
       0x1234,
       0,
       0,
       0,
       {{0x2000, 0xAA}, {0x2001, 0xBB}},
       0x1234,
       0,
       0,
       0,
       {{0x2000, 0}, {0x2001, 0}},
       0x8003},
      {"STX dp,Y", 0, {0x96, 0x10}, 0, 0x55, 2, 0, {}, 0, 0x55, 2, 0, {{0x12, 0x55}}, 0x8002},
      {"ASL A $80", 0, {0x0A}, 0x0080, 0, 0, N, {}, 0x0000, 0, 0, Z | C, {}, 0x8001},
      {"ROR A $01 with C", 0, {0x6A}, 0x0001, 0, 0, C, {}, 0x0080, 0, 0, N | C, {}, 0x8001},
      {"16-bit LSR A $0001", 1, {0x4A}, 0x0001, 0, 0, N, {}, 0x0000, 0, 0, Z | C, {}, 0x8001},
      {"ROL A $80 without C", 0, {0x2A}, 0x0080, 0, 0, 0, {}, 0x0000, 0, 0, Z | C, {}, 0x8001},
      {"INC dp $FF keeps C",
       0,
       {0xE6, 0x10},
       0,
       0,
       0,
       C,
       {{0x10, 0xFF}},
       0,
       0,
       0,
       Z | C,
       {{0x10, 0x00}},
       0x8002},
      {"16-bit DEC abs $0000",
       1,
       {0xCE, 0x00, 0x20},
       0,
       0,
       0,
       0,
       {},
       0,
       0,
       0,
       N,
       {{0x2000, 0xFF}, {0x2001, 0xFF}},
       0x8003},
      {"16-bit ASL abs",
       1,
       {0x0E, 0x00, 0x20},
       0,
       0,
       0,
       0,
       {{0x2000, 0x01}, {0x2001, 0xC0}},
       0,
       0,
       0,
       N | C,
       {{0x2000, 0x02}, {0x2001, 0x80}},
       0x8003},
  });
}

// Starting from $02 with C set, the two directions give clearly different results, so a swapped
// handler cannot pass.
TEST(LoadStoreReadModifyWrite, RolAndRorRotateTheRightWayInEveryRow) {
  // Each entry is an opcode and whether it works on the accumulator; the other four read and write
  // memory.
  const std::pair<uint8_t, bool> rol[] = {
      {0x26, false}, {0x2A, true}, {0x2E, false}, {0x36, false}, {0x3E, false}};
  const std::pair<uint8_t, bool> ror[] = {
      {0x66, false}, {0x6A, true}, {0x6E, false}, {0x76, false}, {0x7E, false}};
  for (uint32_t row = 0; row < kDispatchRowCount; ++row) {
    // The flag is true for ROL. The pointer carries no length, so the loop below relies on both
    // tables having exactly five entries.
    for (const auto& group : {std::make_pair(true, &rol[0]), std::make_pair(false, &ror[0])}) {
      for (int i = 0; i < 5; ++i) {
        const auto [opcode, accumulator] = group.second[i];
        TestMachine machine;
        // The bytes 10 00 serve both as direct-page $10 and as the absolute address $0010, so all
        // the memory forms hit the same cell. The indexed forms do so because X is zero on a fresh
        // machine.
        Prepare(machine, row, {opcode, 0x10, 0x00}, C);
        machine.cpu->a = 0x0002;
        machine.At(0x10) = 0x02;
        machine.Step();
        // C enters at the far end: ROL $02 gives $05, ROR $02 gives $81 or $8001.
        const uint16_t got = accumulator ? machine.cpu->a : machine.At(0x10);
        // ROL gives $05 in the low byte at either width, so one check is enough. ROR differs,
        // because the carry enters at bit 7 or at bit 15.
        if (group.first || !RowHasWideAccumulator(row)) {
          EXPECT_EQ(got & 0xFF, group.first ? 0x05 : 0x81) << row << " " << int(opcode);
        } else {
          // For a 16-bit memory operand the carry ends up in the second byte, so $0011 has to be
          // joined with $0010 to see $8001.
          EXPECT_EQ(accumulator ? got : got | (machine.At(0x11) << 8), 0x8001)
              << row << " " << int(opcode);
        }
      }
    }
  }
}

// V reports a signed overflow and C an unsigned one: $7F + $01 gives $80 with N and V, while $FF +
// $01 gives $00 with Z and C. For SBC a clear carry subtracts one more: $00 - $FF - 1 is -256,
// which leaves $00 with Z set and C clear because of the borrow. The last case reads its pointer
// $2000 from $10 and adds Y = 1 to reach $2001.
TEST(Arithmetic, AdcAndSbcEdgeCases) {
  RunCases({
      {"ADC $7F+$01", 0, {0x69, 0x01}, 0x007F, 0, 0, 0, {}, 0x0080, 0, 0, N | V, {}, 0x8002},
      {"ADC $FF+$01", 0, {0x69, 0x01}, 0x00FF, 0, 0, 0, {}, 0x0000, 0, 0, Z | C, {}, 0x8002},
      {"ADC $FF+$FF+C", 0, {0x69, 0xFF}, 0x00FF, 0, 0, C, {}, 0x00FF, 0, 0, N | C, {}, 0x8002},
      {"ADC keeps B", 0, {0x69, 0x01}, 0xAB01, 0, 0, 0, {}, 0xAB02, 0, 0, 0, {}, 0x8002},
      {"16-bit ADC $7FFF+1",
       1,
       {0x69, 0x01, 0x00},
       0x7FFF,
       0,
       0,
       0,
       {},
       0x8000,
       0,
       0,
       N | V,
       {},
       0x8003},
      {"16-bit ADC $FFFF+1",
       1,
       {0x69, 0x01, 0x00},
       0xFFFF,
       0,
       0,
       0,
       {},
       0x0000,
       0,
       0,
       Z | C,
       {},
       0x8003},
      {"SBC $00-$01", 0, {0xE9, 0x01}, 0x0000, 0, 0, C, {}, 0x00FF, 0, 0, N, {}, 0x8002},
      {"SBC $80-$01", 0, {0xE9, 0x01}, 0x0080, 0, 0, C, {}, 0x007F, 0, 0, V | C, {}, 0x8002},
      {"SBC $00-$FF-1", 0, {0xE9, 0xFF}, 0x0000, 0, 0, 0, {}, 0x0000, 0, 0, Z, {}, 0x8002},
      {"SBC keeps B", 0, {0xE9, 0x01}, 0xCD05, 0, 0, C, {}, 0xCD04, 0, 0, C, {}, 0x8002},
      {"16-bit SBC $0000-$FFFF-1",
       1,
       {0xE9, 0xFF, 0xFF},
       0x0000,
       0,
       0,
       0,
       {},
       0x0000,
       0,
       0,
       Z,
       {},
       0x8003},
      {"16-bit SBC $8000-1",
       1,
       {0xE9, 0x01, 0x00},
       0x8000,
       0,
       0,
       C,
       {},
       0x7FFF,
       0,
       0,
       V | C,
       {},
       0x8003},
      {"ADC (dp),Y",
       0,
       {0x71, 0x10},
       0x0001,
       0,
       1,
       0,
       {{0x10, 0x00}, {0x11, 0x20}, {0x2001, 0x02}},
       0x0003,
       0,
       1,
       0,
       {},
       0x8002},
  });
}

// Every 8-bit ADC and SBC against integer arithmetic done another way.
TEST(Arithmetic, EveryEightBitCaseMatchesSignedAndUnsignedSums) {
  // One machine is reused for all 262,144 combinations. That works because Prepare writes the
  // code, P and PC again each time and the accumulator is set right after it.
  TestMachine machine;
  for (int subtract = 0; subtract < 2; ++subtract) {
    for (int carry = 0; carry < 2; ++carry) {
      for (int acc = 0; acc < 256; ++acc) {
        for (int operand = 0; operand < 256; ++operand) {
          Prepare(machine, 0,
                  {static_cast<uint8_t>(subtract ? 0xE9 : 0x69), static_cast<uint8_t>(operand)},
                  carry ? C : 0);
          machine.cpu->a = static_cast<uint16_t>(acc);
          // The bus log would otherwise keep growing over the whole run.
          machine.log.clear();
          machine.Step();
          // The same byte is read as a signed number as well: $80 is 128 in the unsigned sum and
          // -128 in the signed one. C is judged from the first and V from the second.
          const int signed_acc = static_cast<int8_t>(acc);
          const int signed_operand = static_cast<int8_t>(operand);
          // The carry works as an inverted borrow in a subtraction, so a clear carry takes away
          // one more.
          const int unsigned_result =
              subtract ? acc - operand - (1 - carry) : acc + operand + carry;
          const int signed_result = subtract ? signed_acc - signed_operand - (1 - carry)
                                             : signed_acc + signed_operand + carry;
          // The cast keeps the low eight bits, also for a negative difference: -1 becomes $FF.
          const uint8_t result = static_cast<uint8_t>(unsigned_result);
          uint8_t flags = 0;
          if (result & 0x80) flags |= N;
          // The signed result does not fit in a byte. $80 - $01 is -129 when read as signed, so V
          // is set although the stored byte $7F looks harmless.
          if (signed_result < -128 || signed_result > 127) flags |= V;
          if (result == 0) flags |= Z;
          // A subtraction sets C when it needed no borrow, an addition when the sum goes past $FF.
          if (subtract ? unsigned_result >= 0 : unsigned_result > 0xFF) flags |= C;
          ASSERT_EQ(machine.cpu->a, result) << subtract << " " << acc << " " << operand;
          ASSERT_EQ(machine.cpu->GetStatusRegister() & kFlagsOnly, flags)
              << subtract << " " << acc << " " << operand << " " << carry;
        }
      }
    }
  }
}

// Covering all 16-bit pairs would take far too long, so 20,000 samples are drawn with a fixed
// seed, which makes a failure repeatable. Row 3 provides the wide accumulator.
TEST(Arithmetic, SixteenBitSamplesMatchIntegerArithmetic) {
  std::mt19937 random(816);
  TestMachine machine;
  for (int i = 0; i < 20000; ++i) {
    // The two lowest bits of the counter choose the operation and the carry, so the four
    // combinations get 5,000 samples each.
    const int subtract = i & 1;
    const int carry = (i >> 1) & 1;
    const uint16_t acc = static_cast<uint16_t>(random());
    const uint16_t operand = static_cast<uint16_t>(random());
    Prepare(machine, 3,
            {static_cast<uint8_t>(subtract ? 0xE9 : 0x69), static_cast<uint8_t>(operand),
             static_cast<uint8_t>(operand >> 8)},
            carry ? C : 0);
    machine.cpu->a = acc;
    machine.Step();
    const int unsigned_result = subtract ? acc - operand - (1 - carry) : acc + operand + carry;
    // The arithmetic happens in int, so the true sum or difference is kept and can be tested
    // against the 16-bit range afterwards.
    const int signed_result = subtract ? int16_t(acc) - int16_t(operand) - (1 - carry)
                                       : int16_t(acc) + int16_t(operand) + carry;
    const uint16_t result = static_cast<uint16_t>(unsigned_result);
    uint8_t flags = 0;
    if (result & 0x8000) flags |= N;
    if (signed_result < -32768 || signed_result > 32767) flags |= V;
    if (result == 0) flags |= Z;
    if (subtract ? unsigned_result >= 0 : unsigned_result > 0xFFFF) flags |= C;
    ASSERT_EQ(machine.cpu->a, result) << acc << " " << operand;
    ASSERT_EQ(machine.cpu->GetStatusRegister() & kFlagsOnly, flags) << acc << " " << operand;
  }
}

// With D set the core does not compute a result. It prints one line naming the decimal routine,
// leaves A and P as they were and still moves PC past the whole instruction, which is three bytes
// with a wide accumulator and two otherwise.
TEST(Arithmetic, DecimalModePrintsAPanicLineAndSkipsTheArithmetic) {
  struct Case {
    uint32_t row;
    std::vector<uint8_t> code;
    const char* routine;
    uint16_t pc_out;
  };
  const Case cases[] = {
      {1, {0x69, 0x01, 0x00}, "AddDec", 0x8003},
      {0, {0xE9, 0x01}, "SubDec", 0x8002},
      {kRow6502, {0x69, 0x01}, "AddDec", 0x8002},
  };
  for (const Case& c : cases) {
    TestMachine machine;
    // Z is set on purpose although A is not zero: binary arithmetic on these operands would give a
    // nonzero result and clear it, so a change to the flags would be seen.
    Prepare(machine, c.row, c.code, D | Z | C);
    machine.cpu->a = 0x1234;
    const uint8_t p = machine.cpu->GetStatusRegister();
    // The capture surrounds the single step, so the text collected is what this one instruction
    // printed.
    testing::internal::CaptureStdout();
    machine.Step();
    const std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test.
    EXPECT_EQ(out.rfind("Panic hit at ", 0), 0u) << out;
    EXPECT_NE(out.find(c.routine), std::string::npos) << out;
    // Exactly one newline means that the message is printed once and is a complete line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(machine.cpu->a, 0x1234);
    EXPECT_EQ(machine.cpu->GetStatusRegister(), p);
    EXPECT_EQ(machine.cpu->state.pc, c.pc_out);
  }
}

}  // namespace
}  // namespace cpu_test
