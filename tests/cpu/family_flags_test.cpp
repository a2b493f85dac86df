// Flag composition of every data family in the four native rows, against a reference model
// written independently of the core (plain integers at the operation's width), over seeded random
// operands.
#include <gtest/gtest.h>

#include <random>

#include "tests/cpu/test_machine.h"

namespace cpu_test {
namespace {

// The order matters: kAsl through kDec must stay together, because Reference tests that range to
// decide which operations take N and Z from the memory result.
enum class Kind {
  kLda,
  kLdx,
  kAnd,
  kOra,
  kEor,
  kCmp,
  kCpx,
  kCpy,
  kBit,
  kAsl,
  kLsr,
  kRol,
  kRor,
  kInc,
  kDec,
  kTsb,
  kTrb
};

// One opcode per family. Each name gives the addressing form, and the immediate flag tells the
// test where to put the operand and how long the instruction is.
struct FamilyCase {
  const char* name;
  uint8_t opcode;
  Kind kind;
  bool immediate;  // otherwise the datum is at direct-page $10
};

const FamilyCase kFamilies[] = {
    {"LDA #", 0xA9, Kind::kLda, true},   {"LDX #", 0xA2, Kind::kLdx, true},
    {"AND #", 0x29, Kind::kAnd, true},   {"ORA #", 0x09, Kind::kOra, true},
    {"EOR #", 0x49, Kind::kEor, true},   {"CMP #", 0xC9, Kind::kCmp, true},
    {"CPX #", 0xE0, Kind::kCpx, true},   {"CPY #", 0xC0, Kind::kCpy, true},
    {"BIT dp", 0x24, Kind::kBit, false}, {"ASL dp", 0x06, Kind::kAsl, false},
    {"LSR dp", 0x46, Kind::kLsr, false}, {"ROL dp", 0x26, Kind::kRol, false},
    {"ROR dp", 0x66, Kind::kRor, false}, {"INC dp", 0xE6, Kind::kInc, false},
    {"DEC dp", 0xC6, Kind::kDec, false}, {"TSB dp", 0x04, Kind::kTsb, false},
    {"TRB dp", 0x14, Kind::kTrb, false},
};

// LDX, CPX and CPY work at the index width; the other families here follow the accumulator width.
bool UsesIndexWidth(Kind kind) {
  return kind == Kind::kLdx || kind == Kind::kCpx || kind == Kind::kCpy;
}

// Registers, the memory result and four flags, used both as input and as expected output. The
// 32-bit fields leave room for bits shifted or carried out of a 16-bit value.
struct Model {
  uint32_t a, x, y, memory;
  bool n, v, z, c;
};

// The reference: what the datasheet says each operation does at width `bits`.
Model Reference(Kind kind, int bits, Model in, uint32_t operand) {
  const uint32_t mask = bits == 8 ? 0xFF : 0xFFFF;
  const uint32_t top = bits == 8 ? 0x80 : 0x8000;
  // Starting from a copy means that a register or flag which an operation does not mention is
  // expected to stay as it was.
  Model out = in;
  const uint32_t acc = in.a & mask;
  auto set_nz = [&](uint32_t value) {
    out.n = (value & top) != 0;
    out.z = (value & mask) == 0;
  };
  // Replaces the accumulator at the operation's width and keeps what lies above it: at 8 bits,
  // $12FF with a result of $34 becomes $1234.
  auto put_a = [&](uint32_t value) { out.a = (in.a & ~mask) | (value & mask); };
  // The carry means that no borrow was needed. At 8 bits, 1 against 2 wraps below zero, so N is
  // set and C is clear; equal values set Z and C. The operand and the index registers must already
  // fit the width, since they are not masked here.
  auto compare = [&](uint32_t reg) {
    set_nz(reg - operand);
    out.c = reg >= operand;
  };
  switch (kind) {
    case Kind::kLda:
      put_a(operand);
      set_nz(operand);
      break;
    case Kind::kLdx:
      // The whole register is replaced, so an 8-bit load leaves the high byte of X zero, unlike
      // the accumulator.
      out.x = operand;
      set_nz(operand);
      break;
    case Kind::kAnd:
      put_a(acc & operand);
      set_nz(acc & operand);
      break;
    case Kind::kOra:
      put_a(acc | operand);
      set_nz(acc | operand);
      break;
    case Kind::kEor:
      put_a(acc ^ operand);
      set_nz(acc ^ operand);
      break;
    case Kind::kCmp:
      compare(acc);
      break;
    case Kind::kCpx:
      compare(in.x);
      break;
    case Kind::kCpy:
      compare(in.y);
      break;
    case Kind::kBit:
      out.z = (acc & operand) == 0;
      out.n = (operand & top) != 0;
      // V copies the bit below the top one, which is bit 6 or bit 14 of the operand.
      out.v = (operand & (top >> 1)) != 0;
      break;
    case Kind::kAsl:
      out.memory = (operand * 2) & mask;
      out.c = (operand & top) != 0;
      break;
    case Kind::kLsr:
      out.memory = operand / 2;
      out.c = (operand & 1) != 0;
      break;
    case Kind::kRol:
      out.memory = ((operand * 2) | (in.c ? 1 : 0)) & mask;
      out.c = (operand & top) != 0;
      break;
    case Kind::kRor:
      // The old carry enters at the top bit of the current width, while bit 0 leaves into C.
      out.memory = (operand / 2) | (in.c ? top : 0);
      out.c = (operand & 1) != 0;
      break;
    case Kind::kInc:
      out.memory = (operand + 1) & mask;
      break;
    case Kind::kDec:
      // Adding the mask subtracts one modulo the width: at 8 bits, 0 + $FF is $FF, and 1 + $FF is
      // $100, which masks to 0.
      out.memory = (operand + mask) & mask;
      break;
    case Kind::kTsb:
      out.memory = operand | acc;
      out.z = (operand & acc) == 0;
      break;
    case Kind::kTrb:
      out.memory = operand & ~acc & mask;
      out.z = (operand & acc) == 0;
      break;
  }
  // TSB and TRB lie outside this range because they set Z from the operand ANDed with the
  // accumulator and leave N alone.
  if (kind >= Kind::kAsl && kind <= Kind::kDec) set_nz(out.memory);
  return out;
}

// Runs 200 samples per family and row with a fixed seed, so a failing case comes back on the next
// run.
TEST(FamilyFlags, EveryDataFamilyMatchesTheReferenceInEveryNativeRow) {
  std::mt19937 engine(65816);
  auto random = [&engine]() { return static_cast<uint32_t>(engine()); };
  TestMachine machine;
  for (uint32_t row = 0; row < 4; ++row) {
    for (const FamilyCase& family : kFamilies) {
      const bool wide =
          UsesIndexWidth(family.kind) ? RowHasWideIndex(row) : RowHasWideAccumulator(row);
      const int bits = wide ? 16 : 8;
      for (int i = 0; i < 200; ++i) {
        const uint32_t mask = wide ? 0xFFFF : 0xFF;
        // Edge values half the time: 0, the top bit, all ones and their neighbours.
        const uint32_t edges[] = {0, 1, mask, mask - 1, (mask + 1) / 2, (mask + 1) / 2 - 1};
        // Odd rounds take an edge value and even rounds a random one, both within the operand's
        // width.
        const uint32_t operand = (i & 1) ? edges[random() % 6] : random() & mask;
        Model in{
            random() & 0xFFFF,   random() & 0xFFFF,   random() & 0xFFFF,   0,
            (random() & 1) != 0, (random() & 1) != 0, (random() & 1) != 0, (random() & 1) != 0};
        // With an 8-bit index the core keeps no high bytes in X and Y, so the model must start
        // without them too.
        if (!RowHasWideIndex(row)) {
          in.x &= 0xFF;
          in.y &= 0xFF;
        }
        // The M and X bits have to match the row, or SetStatusRegister would switch the core to a
        // different one.
        const uint8_t flags = (in.n ? 0x80 : 0) | (in.v ? 0x40 : 0) | (in.z ? 0x02 : 0) |
                              (in.c ? 0x01 : 0) | (RowHasWideAccumulator(row) ? 0 : 0x20) |
                              (RowHasWideIndex(row) ? 0 : 0x10);
        WDC65C816& cpu = *machine.cpu;
        machine.EnterRow(row);
        cpu.SetStatusRegister(flags);
        cpu.a = static_cast<uint16_t>(in.a);
        cpu.x = static_cast<uint16_t>(in.x);
        cpu.y = static_cast<uint16_t>(in.y);
        // With D at zero, direct-page $10 is address $0010, where the operand is stored below.
        cpu.d = 0;
        cpu.db_base = 0;
        cpu.state.pc_base = 0;
        cpu.state.pc = 0x8000;
        // An 8-bit immediate leaves a zero as the third byte; it is not run, because the test
        // takes a single step.
        machine.Load(0x8000,
                     {family.opcode, static_cast<uint8_t>(family.immediate ? operand : 0x10),
                      static_cast<uint8_t>(operand >> 8)});
        machine.Load(0x0010, {static_cast<uint8_t>(operand), static_cast<uint8_t>(operand >> 8)});
        machine.Step();
        const Model want = Reference(family.kind, bits, in, operand);
        const uint8_t p = cpu.GetStatusRegister();
        const uint32_t memory = machine.At(0x10) | (wide ? machine.At(0x11) << 8 : 0);
        SCOPED_TRACE(testing::Message() << family.name << " row " << row << " operand " << operand
                                        << " a " << in.a << " x " << in.x << " y " << in.y);
        ASSERT_EQ(cpu.a, want.a);
        ASSERT_EQ(cpu.x, want.x);
        ASSERT_EQ(cpu.y, want.y);
        // BIT writes nothing, and the model leaves its memory field at zero, so comparing would
        // fail for nearly any operand.
        if (!family.immediate && family.kind != Kind::kBit) {
          ASSERT_EQ(memory, want.memory);
        }
        ASSERT_EQ((p & 0x80) != 0, want.n);
        ASSERT_EQ((p & 0x40) != 0, want.v);
        ASSERT_EQ((p & 0x02) != 0, want.z);
        ASSERT_EQ((p & 0x01) != 0, want.c);
        const uint32_t length = family.immediate ? 2 + (wide ? 1 : 0) : 2;
        ASSERT_EQ(cpu.state.pc, 0x8000 + length);
      }
    }
  }
}

}  // namespace
}  // namespace cpu_test
