// The SPC700 opcode map as one description: each opcode's family, with the register, operand
// mode and small parameter that family needs. The regular columns (the ALU block, shifts, TCALL,
// SET1/CLR1, BBS/BBC, conditional branches) follow from the opcode's bits; every other opcode is
// listed by hand. Spc700::step dispatches on the family.
#ifndef ZORVANE_PLATFORM_SPC_SPC700_OPCODES_H
#define ZORVANE_PLATFORM_SPC_SPC700_OPCODES_H

#include <array>
#include <cstdint>

#include "platform/spc/spc700.h"

namespace tavi_spc {

enum class Spc700Family : std::uint8_t {
  kNop,
  kAlu,                    // OR AND EOR CMP ADC SBC: columns 4-9 of rows $0x-$Bx
  kShift,                  // ASL ROL LSR ROR: columns B and C of rows $0x-$7x
  kTableCall,              // TCALL n: column 1
  kSetClearBit,            // SET1 / CLR1 dp.b: column 2
  kBranchOnBit,            // BBS / BBC dp.b, rel: column 3
  kBranchOnFlag,           // BPL BMI BVC BVS BCC BCS BNE BEQ: column 0 of the odd rows
  kBranchAlways,           // BRA
  kSetFlags,               // SETP SETC EI
  kClearFlags,             // CLRP CLRC DI CLRV
  kComplementCarry,        // NOTC
  kCarryWithBit,           // OR1 AND1 EOR1 MOV1 C with a memory bit
  kComplementBit,          // NOT1 m.b
  kStoreCarryBit,          // MOV1 m.b, C
  kTestAndSetBits,         // TSET1 !abs
  kTestAndClearBits,       // TCLR1 !abs
  kPush,                   // PUSH PSW A X Y
  kPop,                    // POP PSW A X Y
  kBreak,                  // BRK
  kJumpIndexed,            // JMP [!abs+X]
  kCall,                   // CALL !abs
  kPageCall,               // PCALL up: into page $FF
  kJump,                   // JMP !abs
  kReturn,                 // RET
  kReturnFromInterrupt,    // RETI
  kCompareBranch,          // CBNE dp / dp+X
  kDecrementBranchMemory,  // DBNZ dp
  kDecrementBranchY,       // DBNZ Y
  kWordStep,               // INCW DECW dp
  kWordCompare,            // CMPW YA, dp
  kWordAdd,                // ADDW YA, dp
  kWordSubtract,           // SUBW YA, dp
  kWordLoad,               // MOVW YA, dp
  kWordStore,              // MOVW dp, YA
  kMultiply,               // MUL YA
  kDivide,                 // DIV YA, X
  kDecimalAdjustAdd,       // DAA
  kDecimalAdjustSubtract,  // DAS
  kExchangeNibbles,        // XCN
  kCompareIndex,           // CMP X / CMP Y
  kStepMemory,             // INC DEC memory
  kStepRegister,           // INC DEC A X Y
  kTransfer,               // MOV between registers, N and Z set
  kSetStackPointer,        // MOV SP, X: no flags
  kLoad,                   // MOV register, operand
  kStore,                  // MOV operand, register: reads its target first
  kStoreAndIncrement,      // MOV (X)+, A: the one store that does not read first
  kStoreImmediate,         // MOV dp, #imm
  kMoveDirect,             // MOV dp, dp
  kHalt,                   // SLEEP STOP
};

// Where an operand is (SPC700 notation in the comments).
enum class Spc700Mode : std::uint8_t {
  kImplied,
  kImmediate,           // #imm
  kDirect,              // dp
  kDirectX,             // dp+X
  kDirectY,             // dp+Y
  kAbsolute,            // !abs
  kAbsoluteX,           // !abs+X
  kAbsoluteY,           // !abs+Y
  kIndirectX,           // (X)
  kIndirectXIncrement,  // (X)+
  kIndexedIndirect,     // [dp+X]
  kIndirectIndexed,     // [dp]+Y
};

enum class Spc700Register : std::uint8_t { kA, kX, kY, kSp, kPsw };

// The carry operations of OR1/AND1/EOR1/MOV1 with a memory bit.
enum class Spc700BitOp : std::uint8_t { kOr, kOrNot, kAnd, kAndNot, kEor, kMove };

struct Spc700Op {
  Spc700Family family = Spc700Family::kNop;
  Spc700Mode mode = Spc700Mode::kImplied;
  Spc700Register reg = Spc700Register::kA;
  Spc700Register source = Spc700Register::kA;  // kTransfer: the register copied
  std::uint8_t flags = 0;                      // flag families and kBranchOnFlag: PSW bits
  bool when_set = false;                       // kBranchOnFlag: taken when the flag is set
  std::int8_t delta = 0;                       // the step families: +1 or -1
  Spc700BitOp bit_op = Spc700BitOp::kOr;
};

namespace spc700_opcodes {

using enum Spc700Family;
using enum Spc700Mode;
using enum Spc700Register;

struct Listed {
  std::uint8_t opcode;
  Spc700Op op;
};

// clang-format off
inline constexpr Listed kListed[] = {
    {0x00, {.family = kNop}},
    {0x2F, {.family = kBranchAlways}},
    {0x20, {.family = kClearFlags, .flags = kFlagDirectPage}},          // CLRP
    {0x40, {.family = kSetFlags, .flags = kFlagDirectPage}},            // SETP
    {0x60, {.family = kClearFlags, .flags = kFlagCarry}},               // CLRC
    {0x80, {.family = kSetFlags, .flags = kFlagCarry}},                 // SETC
    {0xA0, {.family = kSetFlags, .flags = kFlagInterrupt}},             // EI
    {0xC0, {.family = kClearFlags, .flags = kFlagInterrupt}},           // DI
    {0xE0, {.family = kClearFlags, .flags = kFlagOverflow | kFlagHalfCarry}},  // CLRV
    {0xED, {.family = kComplementCarry}},
    {0x0A, {.family = kCarryWithBit, .bit_op = Spc700BitOp::kOr}},
    {0x2A, {.family = kCarryWithBit, .bit_op = Spc700BitOp::kOrNot}},
    {0x4A, {.family = kCarryWithBit, .bit_op = Spc700BitOp::kAnd}},
    {0x6A, {.family = kCarryWithBit, .bit_op = Spc700BitOp::kAndNot}},
    {0x8A, {.family = kCarryWithBit, .bit_op = Spc700BitOp::kEor}},
    {0xAA, {.family = kCarryWithBit, .bit_op = Spc700BitOp::kMove}},
    {0xCA, {.family = kStoreCarryBit}},
    {0xEA, {.family = kComplementBit}},
    {0x0E, {.family = kTestAndSetBits}},
    {0x4E, {.family = kTestAndClearBits}},
    {0x0D, {.family = kPush, .reg = kPsw}},
    {0x2D, {.family = kPush, .reg = kA}},
    {0x4D, {.family = kPush, .reg = kX}},
    {0x6D, {.family = kPush, .reg = kY}},
    {0x8E, {.family = kPop, .reg = kPsw}},
    {0xAE, {.family = kPop, .reg = kA}},
    {0xCE, {.family = kPop, .reg = kX}},
    {0xEE, {.family = kPop, .reg = kY}},
    {0x0F, {.family = kBreak}},
    {0x1F, {.family = kJumpIndexed}},
    {0x3F, {.family = kCall}},
    {0x4F, {.family = kPageCall}},
    {0x5F, {.family = kJump}},
    {0x6F, {.family = kReturn}},
    {0x7F, {.family = kReturnFromInterrupt}},
    {0x2E, {.family = kCompareBranch, .mode = kDirect}},
    {0xDE, {.family = kCompareBranch, .mode = kDirectX}},
    {0x6E, {.family = kDecrementBranchMemory}},
    {0xFE, {.family = kDecrementBranchY}},
    {0x1A, {.family = kWordStep, .delta = -1}},  // DECW
    {0x3A, {.family = kWordStep, .delta = 1}},   // INCW
    {0x5A, {.family = kWordCompare}},
    {0x7A, {.family = kWordAdd}},
    {0x9A, {.family = kWordSubtract}},
    {0xBA, {.family = kWordLoad}},
    {0xDA, {.family = kWordStore}},
    {0xCF, {.family = kMultiply}},
    {0x9E, {.family = kDivide}},
    {0xDF, {.family = kDecimalAdjustAdd}},
    {0xBE, {.family = kDecimalAdjustSubtract}},
    {0x9F, {.family = kExchangeNibbles}},
    {0x1E, {.family = kCompareIndex, .mode = kAbsolute, .reg = kX}},
    {0x3E, {.family = kCompareIndex, .mode = kDirect, .reg = kX}},
    {0xC8, {.family = kCompareIndex, .mode = kImmediate, .reg = kX}},
    {0x5E, {.family = kCompareIndex, .mode = kAbsolute, .reg = kY}},
    {0x7E, {.family = kCompareIndex, .mode = kDirect, .reg = kY}},
    {0xAD, {.family = kCompareIndex, .mode = kImmediate, .reg = kY}},
    {0x8B, {.family = kStepMemory, .mode = kDirect, .delta = -1}},
    {0x9B, {.family = kStepMemory, .mode = kDirectX, .delta = -1}},
    {0x8C, {.family = kStepMemory, .mode = kAbsolute, .delta = -1}},
    {0xAB, {.family = kStepMemory, .mode = kDirect, .delta = 1}},
    {0xBB, {.family = kStepMemory, .mode = kDirectX, .delta = 1}},
    {0xAC, {.family = kStepMemory, .mode = kAbsolute, .delta = 1}},
    {0x1D, {.family = kStepRegister, .reg = kX, .delta = -1}},
    {0x3D, {.family = kStepRegister, .reg = kX, .delta = 1}},
    {0x9C, {.family = kStepRegister, .reg = kA, .delta = -1}},
    {0xBC, {.family = kStepRegister, .reg = kA, .delta = 1}},
    {0xDC, {.family = kStepRegister, .reg = kY, .delta = -1}},
    {0xFC, {.family = kStepRegister, .reg = kY, .delta = 1}},
    {0x5D, {.family = kTransfer, .reg = kX, .source = kA}},
    {0x7D, {.family = kTransfer, .reg = kA, .source = kX}},
    {0x9D, {.family = kTransfer, .reg = kX, .source = kSp}},
    {0xDD, {.family = kTransfer, .reg = kA, .source = kY}},
    {0xFD, {.family = kTransfer, .reg = kY, .source = kA}},
    {0xBD, {.family = kSetStackPointer}},
    {0xE8, {.family = kLoad, .mode = kImmediate, .reg = kA}},
    {0xE4, {.family = kLoad, .mode = kDirect, .reg = kA}},
    {0xF4, {.family = kLoad, .mode = kDirectX, .reg = kA}},
    {0xE5, {.family = kLoad, .mode = kAbsolute, .reg = kA}},
    {0xF5, {.family = kLoad, .mode = kAbsoluteX, .reg = kA}},
    {0xF6, {.family = kLoad, .mode = kAbsoluteY, .reg = kA}},
    {0xE6, {.family = kLoad, .mode = kIndirectX, .reg = kA}},
    {0xBF, {.family = kLoad, .mode = kIndirectXIncrement, .reg = kA}},
    {0xE7, {.family = kLoad, .mode = kIndexedIndirect, .reg = kA}},
    {0xF7, {.family = kLoad, .mode = kIndirectIndexed, .reg = kA}},
    {0xCD, {.family = kLoad, .mode = kImmediate, .reg = kX}},
    {0xF8, {.family = kLoad, .mode = kDirect, .reg = kX}},
    {0xF9, {.family = kLoad, .mode = kDirectY, .reg = kX}},
    {0xE9, {.family = kLoad, .mode = kAbsolute, .reg = kX}},
    {0x8D, {.family = kLoad, .mode = kImmediate, .reg = kY}},
    {0xEB, {.family = kLoad, .mode = kDirect, .reg = kY}},
    {0xFB, {.family = kLoad, .mode = kDirectX, .reg = kY}},
    {0xEC, {.family = kLoad, .mode = kAbsolute, .reg = kY}},
    {0xC4, {.family = kStore, .mode = kDirect, .reg = kA}},
    {0xD4, {.family = kStore, .mode = kDirectX, .reg = kA}},
    {0xC5, {.family = kStore, .mode = kAbsolute, .reg = kA}},
    {0xD5, {.family = kStore, .mode = kAbsoluteX, .reg = kA}},
    {0xD6, {.family = kStore, .mode = kAbsoluteY, .reg = kA}},
    {0xC6, {.family = kStore, .mode = kIndirectX, .reg = kA}},
    {0xC7, {.family = kStore, .mode = kIndexedIndirect, .reg = kA}},
    {0xD7, {.family = kStore, .mode = kIndirectIndexed, .reg = kA}},
    {0xD8, {.family = kStore, .mode = kDirect, .reg = kX}},
    {0xD9, {.family = kStore, .mode = kDirectY, .reg = kX}},
    {0xC9, {.family = kStore, .mode = kAbsolute, .reg = kX}},
    {0xCB, {.family = kStore, .mode = kDirect, .reg = kY}},
    {0xDB, {.family = kStore, .mode = kDirectX, .reg = kY}},
    {0xCC, {.family = kStore, .mode = kAbsolute, .reg = kY}},
    {0xAF, {.family = kStoreAndIncrement}},
    {0x8F, {.family = kStoreImmediate}},
    {0xFA, {.family = kMoveDirect}},
    {0xEF, {.family = kHalt}},
    {0xFF, {.family = kHalt}},
};
// clang-format on

// Column 0 of the odd rows: the flag each pair tests, clear first, set second.
inline constexpr std::uint8_t kBranchFlags[4] = {kFlagNegative, kFlagOverflow, kFlagCarry,
                                                 kFlagZero};

constexpr Spc700Op regular(std::uint8_t opcode) {
  const int column = opcode & 0x0F;
  const int row = opcode >> 4;
  if (opcode < 0xC0 && column >= 0x4 && column <= 0x9) return {.family = kAlu};
  if (opcode < 0x80 && (column == 0xB || column == 0xC)) return {.family = kShift};
  if (column == 0x1) return {.family = kTableCall};
  if (column == 0x2) return {.family = kSetClearBit};
  if (column == 0x3) return {.family = kBranchOnBit};
  if (column == 0x0 && (row & 1) != 0) {
    return {.family = kBranchOnFlag, .flags = kBranchFlags[row >> 2], .when_set = (row & 2) != 0};
  }
  return {};
}

constexpr std::array<Spc700Op, 256> build() {
  std::array<Spc700Op, 256> ops{};
  for (int opcode = 0; opcode < 256; ++opcode)
    ops[opcode] = regular(static_cast<std::uint8_t>(opcode));
  for (const Listed& entry : kListed) ops[entry.opcode] = entry.op;
  return ops;
}

}  // namespace spc700_opcodes

inline constexpr std::array<Spc700Op, 256> kSpc700Ops = spc700_opcodes::build();

}  // namespace tavi_spc

#endif
