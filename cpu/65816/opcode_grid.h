// The 65C816 opcode map as one readable description: for each opcode its mnemonic, addressing
// mode, operation and width class. The core builds its six dispatch rows from it at compile time;
// the disassembler, the assembler and the tests read the same grid.
#pragma once

#include <cstdint>

// Operand format of an instruction (65C816 notation in the comments).
enum class AddrMode : uint8_t {
  // Adds no bytes, so the instruction is its opcode alone. The undefined slots of the 6502 grid
  // carry this mode as well, so a slot has to be recognised as empty by its operation, not by its
  // mode.
  kImplied,                  // no operand
  // Takes no bytes, like the implied mode, but stays separate because SyntaxOf turns it into a
  // written operand: $0A is listed as "ASL A", while $AA is listed as plain "TAX".
  kAccumulator,              // A
  // The one mode whose byte count depends on the register widths: LDA $A9 takes one operand byte
  // in row 0 and two in row 1. REP and SEP use it too, with a fixed single byte.
  kImmediate,                // #$nn or #$nnnn (width from the width class)
  // One operand byte, through the default case of OperandBytes. It shares its written form with
  // the absolute modes, and the digit count tells them apart: LDA $A5 has length 2 and so shows
  // two digits, LDA $AD has length 3 and shows four.
  kDirect,                   // $nn
  // One operand byte. The listing uses the same ", X" form for this mode and the two absolute X
  // modes, so again the number of digits is what separates them.
  kDirectX,                  // $nn,X
  // Used where X is the register being moved and so cannot serve as the index: STX $96 and LDX
  // $B6. The 6502 grid adds SAX $97 and LAX $B7 for the same reason.
  kDirectY,                  // $nn,Y
  // The operand byte locates a 16-bit pointer in the direct page. PEI $D4 has this mode as well,
  // although it pushes the word it finds there, so SyntaxOf checks the operation to give PEI its
  // own form. The 6502 grid has no entry of this mode.
  kDirectIndirect,           // ($nn)
  // X is added before the pointer is fetched, so it selects one pointer from a table in the direct
  // page. In the 6502 grid SAX $83 and LAX $A3 use it, at opcodes that are stack-relative in the
  // 65C816 grid.
  kDirectIndirectX,          // ($nn,X)
  // Y is added after the pointer is fetched, so it indexes the data and not the pointer, the
  // reverse of the mode above. The operand is still one byte.
  kDirectIndirectY,          // ($nn),Y
  // "Long" describes the pointer in memory, which has three bytes with the bank last. The
  // instruction itself still holds one operand byte, so this mode belongs to the default case of
  // OperandBytes and not to the three-byte case.
  kDirectIndirectLong,       // [$nn]
  // As above, with Y added to the 24-bit address that the pointer gives. The operand remains a
  // single direct-page byte, so the instruction length is 2.
  kDirectIndirectLongY,      // [$nn],Y
  // Two operand bytes, low byte first. PEA $F4 is entered here although it pushes the operand
  // itself and reads no memory at that address; SyntaxOf therefore writes it as an immediate, and
  // its length stays 3 in each row that has it.
  kAbsolute,                 // $nnnn
  // Two operand bytes whatever the width of X, since the index register's width affects the
  // address computed and not the size of the instruction.
  kAbsoluteX,                // $nnnn,X
  // Also the mode of LDX $BE, where X is the destination and Y has to index. In the 6502 grid LAX
  // $BF uses it likewise, at an opcode that is LDA with a long address in the 65C816 grid.
  kAbsoluteY,                // $nnnn,Y
  // Three operand bytes, the bank last. JSL $22 and JML $5C use it too; ProgramMnemonic names them
  // JSR and JMP, so in a listing their six digits are what sets them apart from the four-digit $20
  // and $4C.
  kAbsoluteLong,             // $nnnnnn
  // Three operand bytes, making a four-byte instruction. It shares the ", X" form with the shorter
  // X modes and is recognised by its six digits.
  kAbsoluteLongX,            // $nnnnnn,X
  // One unsigned byte that is added to the stack pointer. Only the 65C816 grid has it, at the
  // eight opcodes from $03 to $E3 whose low digit is 3 and whose high digit is even.
  kStackRelative,            // $nn,S
  // The stack slot holds a 16-bit pointer, and Y is added after that pointer is read. One operand
  // byte, as in the plain stack-relative mode.
  kStackRelativeIndirectY,   // ($nn,S),Y
  // The byte is signed and counts from the end of the two-byte instruction: at $8000 an operand of
  // $FE means $8000 + 2 - 2, which is a branch to itself.
  kRelative,                 // 8-bit branch offset
  // The displacement counts from the end of the three-byte instruction. The disassembler prints it
  // raw and does not work out the target, unlike the 8-bit branches; PER gets a form of its own,
  // without the dollar sign.
  kRelativeLong,             // 16-bit branch offset (BRL, PER)
  // Found only at $6C, in both grids. The mode is the same but the operation differs, kJmp against
  // kJmpPageWrap, so the way the pointer's second byte is fetched follows from the operation and
  // not from the mode.
  kAbsoluteIndirect,         // ($nnnn)
  // X is added to the operand before the pointer is read, which suits a table of routine
  // addresses. Only JMP $7C and JSR $FC have it, and both are empty slots in the 6502 grid.
  kAbsoluteIndexedIndirect,  // ($nnnn,X)
  // Only JML $DC has it. The operand is a 16-bit address, so the instruction is three bytes long;
  // "long" refers to the 24-bit pointer stored there. SyntaxOf writes it in the same form as JMP
  // $6C.
  kAbsoluteIndirectLong,     // [$nnnn]
  // Only MVP $44 and MVN $54 have it. Assembler notation usually names the source bank first, the
  // reverse of the order in memory; the disassembler prints the two bytes in memory order.
  kBlockMove,                // $dd,$ss (destination bank byte first in memory)
  // The byte counts towards the length, so a listing steps two bytes past BRK, yet SyntaxOf maps
  // the mode to the mnemonic alone and the value of the byte is not shown.
  kSignature,                // BRK, COP, WDM: one signature byte
  // Keeps the length right for $80, $82, $C2 and $E2 of the 6502 grid: as kImplied they would be
  // one byte long, and the skipped byte would be decoded as the next opcode.
  kSkipByte,                 // 6502-mode two-byte NOP: one operand byte, never read
};

// Which register width decides the size of an immediate operand and of the data.
enum class WidthClass : uint8_t {
  // For branches, jumps, flag changes and similar entries. A few register transfers, such as TXS,
  // TCS and XBA, have it as well, so it does not mean that no register is touched.
  kNone,         // no data width
  // Wide in rows 1 and 3, and 8 bits in the others. Besides the arithmetic it covers PHA and PLA,
  // the memory shifts, STZ, and TXA and TYA, whose destination is the accumulator.
  kAccumulator,  // M flag: 8 or 16 bits
  // Wide in rows 2 and 3, independently of the accumulator. TAX, TAY and TSX belong here because
  // the destination, not the source, sets the width of a transfer.
  kIndex,        // X flag: 8 or 16 bits
  // Needed for REP and SEP, whose operand is a one-byte flag mask even when both registers are
  // wide. PHK, PHB and PLB have it because they move an 8-bit bank register.
  kByte,         // always 8 bits
  // For data that stays 16 bits when the registers are narrow: PEA, PEI, PER, PHD, PLD, TCD, TDC
  // and TSC. None of these is an immediate in the grid, so the class does not affect any length
  // here.
  kWord,         // always 16 bits
};

// clang-format off
// The operation; 6502-mode-only operations (kAnc, kAlr, kLax, kSax, kJmpPageWrap) appear only in
// the 6502 grid. kEmpty marks an opcode the 6502 mode does not define.
enum class Op : uint8_t {
  // Test for this operation before using an entry's mode or width, which are mere fillers in an
  // undefined slot. InstructionLength answers 0 for it and ProgramMnemonic answers null. The
  // 65C816 grid defines all 256 opcodes and has no such entry.
  kEmpty,
  // Each conditional branch is an operation of its own, because BranchTaken picks the flag to test
  // by the operation. kBra is left to that function's default, which counts it as taken; a new
  // conditional branch would need a case there or be shown as taken too.
  kAdc, kAlr, kAnc, kAnd, kAsl, kBcc, kBcs, kBeq, kBit, kBmi, kBne, kBpl, kBra, kBrk, kBrl, kBvc,
  // Increments and decrements of memory and of the accumulator share kInc and kDec, with the mode
  // telling them apart ($E6 against $1A). Those of X and Y have separate operations, since both
  // are implied and the mode could not say which register is meant.
  kBvs, kClc, kCld, kCli, kClv, kCmp, kCop, kCpx, kCpy, kDec, kDex, kDey, kEor, kInc, kInx, kIny,
  // kJmpPageWrap is the NMOS form of JMP ($nnnn), where the pointer's high byte comes from the
  // same page: for a pointer at $10FF the low byte is read at $10FF and the high byte at $1000,
  // not $1100. kJml and kJsl are separate from kJmp and kJsr because they also load the program
  // bank.
  kJml, kJmp, kJmpPageWrap, kJsl, kJsr, kLax, kLda, kLdx, kLdy, kLsr, kMvn, kMvp, kNop, kOra,
  // PEA, PEI and PER push a word without going through a register. The other pushes and pulls name
  // their register in the operation, since their mode is implied and says nothing about it.
  kPea, kPei, kPer, kPha, kPhb, kPhd, kPhk, kPhp, kPhx, kPhy, kPla, kPlb, kPld, kPlp, kPlx, kPly,
  // kRep and kSep can change the M and X flags, and so the row that the next instruction is
  // dispatched from and the length of its immediate. The same bytes can therefore decode
  // differently after them.
  kRep, kRol, kRor, kRti, kRtl, kRts, kSax, kSbc, kSec, kSed, kSei, kSep, kSta, kStp, kStx, kSty,
  // kTcs and kTxs load the stack pointer and, unlike most other transfers, leave the N and Z flags
  // alone. kTrb and kTsb read, test and write back their operand, so they need a memory mode and
  // have no immediate form in the grid.
  kStz, kTax, kTay, kTcd, kTcs, kTdc, kTrb, kTsb, kTsc, kTsx, kTxa, kTxs, kTxy, kTya, kTyx, kWai,
  // kXce exchanges the carry with the emulation flag and is thus how a program moves between the
  // native rows and the emulation row. It has no counterpart in the 6502 grid, where $FB is empty.
  kWdm, kXba, kXce,
};
// clang-format on

struct GridEntry {
  // Exactly large enough for three letters: a four-letter name needs five characters and would not
  // compile. An array cannot be null, so an undefined slot holds an empty string here, and
  // ProgramMnemonic turns it into the null that BuildRow tests for.
  char mnemonic[4];  // three letters and a terminating zero; empty for an undefined opcode
  // The key to decide by, since names are not unique: $6C reads "JMP" in both grids but is kJmp in
  // one and kJmpPageWrap in the other.
  Op op;
  // Settles both the number of operand bytes, through OperandBytes, and the written form, through
  // SyntaxOf, so a wrong mode would spoil the listing of this instruction and the position of the
  // next.
  AddrMode mode;
  // Affects the length only together with kImmediate. LDA $A5 has the accumulator class too, yet
  // it is two bytes long in each row, because its operand is an address whatever the size of the
  // data.
  WidthClass width;
};

// Dispatch rows, indexed like the core's `mode`.
inline constexpr uint32_t kDispatchRowCount = 6;
// Native rows 0 to 3 are numbered by their register widths; this one follows them. It reads the
// 65C816 grid like they do, but with both widths fixed at 8 bits, so its instruction lengths equal
// those of row 0.
inline constexpr uint32_t kRowEmulation = 4;
// The single row built from the 6502 grid, and so the only one with undefined slots. It is the
// last index below kDispatchRowCount; a further row would need the count raised as well.
inline constexpr uint32_t kRow6502 = 5;

// Register widths of a dispatch row.
constexpr bool RowHasWideAccumulator(uint32_t row) {
  // Bit 0 of a native row stands for the wide accumulator, so rows 1 and 3 qualify. The bound is
  // essential: row 5 also has bit 0 set, and without it the 6502 mode would get two-byte
  // immediates, with LDA $A9 three bytes long instead of two.
  return row < 4 && (row & 1) != 0;
}
constexpr bool RowHasWideIndex(uint32_t row) {
  // Bit 1 of a native row stands for the wide index registers, so rows 2 and 3 qualify. Rows 4 and
  // 5 have that bit clear in any case; the bound states the same rule as for the accumulator and
  // would matter for a row numbered 6 or 7.
  return row < 4 && (row & 2) != 0;
}

// Bytes that follow the opcode, for the register widths given.
constexpr uint32_t OperandBytes(AddrMode mode, WidthClass width, bool wide_accumulator,
                                bool wide_index) {
  // The mode decides first, and the width class is consulted only for immediates. For other modes
  // the width arguments have no influence, which is why their instructions have one length in all
  // the rows that share a grid.
  switch (mode) {
    // Undefined 6502 slots would also arrive here because of their filler mode; InstructionLength
    // filters them out before it calls this function.
    case AddrMode::kImplied:
    // This is the addressing mode of that name, not the width class tested further down. The
    // operand "A" is part of the notation and takes no byte in memory.
    case AddrMode::kAccumulator:
      // The opcode itself is not counted here; InstructionLength adds it, which makes TAX and ASL
      // A one byte long.
      return 0;
    // Each path of the inner switch returns, so control cannot fall through from here into the
    // two-byte modes that follow.
    case AddrMode::kImmediate:
      // Sizes the immediate by the register that receives it or is compared with it, as the value
      // has to fill that register.
      switch (width) {
        // The immediates of ORA, AND, EOR, ADC, BIT, LDA, CMP and SBC, as well as ANC and ALR in
        // the 6502 grid.
        case WidthClass::kAccumulator:
          // LDA $A9 gets 2 in rows 1 and 3 and 1 in the other rows. A wrong row here would make a
          // listing take the value's high byte for an opcode, or swallow the opcode that follows.
          return wide_accumulator ? 2 : 1;
        // The immediates of LDX, LDY, CPX and CPY, which follow the X flag even when the
        // accumulator has the other width.
        case WidthClass::kIndex:
          // LDX $A2 gets 2 in row 2, where LDA $A9 gets 1; in row 1 it is the other way round.
          // This is why the two widths are passed separately.
          return wide_index ? 2 : 1;
        // No immediate entry in either grid has this class. PEA, which is written like one, is
        // entered as absolute and gets its two bytes from the case below.
        case WidthClass::kWord:
          // Independent of both width arguments, so such an immediate would keep its size in the
          // emulation and 6502 rows too.
          return 2;
        // Reached by REP $C2 and SEP $E2 through the kByte class. An immediate entered with kNone
        // would land here as well.
        default:
          // The flag mask is one byte even in row 3, where both registers are wide, so REP and SEP
          // are two bytes long in each row that has them.
          return 1;
      }
    // Covers JSR $20 and JMP $4C as well as the data instructions: they hold a 16-bit address and
    // stay within the current program bank.
    case AddrMode::kAbsolute:
    // The index is added when the instruction runs and is not stored in it, so the indexed forms
    // take the same two bytes as the plain one.
    case AddrMode::kAbsoluteX:
    // Same size as the X form; which index register applies is told by the mode alone.
    case AddrMode::kAbsoluteY:
    // BRL and PER store a 16-bit displacement, one byte more than the short branches, which fall
    // under the default.
    case AddrMode::kRelativeLong:
    // The operand is the address of the pointer, so its size does not depend on the size of the
    // pointer found there.
    case AddrMode::kAbsoluteIndirect:
    // JMP $7C and JSR $FC, with X added to the stored 16-bit address at run time.
    case AddrMode::kAbsoluteIndexedIndirect:
    // Two bytes despite the name: only the pointer in memory is 24 bits wide. Grouping it with the
    // long modes below would make JML $DC four bytes long and shift the rest of a listing by one.
    case AddrMode::kAbsoluteIndirectLong:
    // Two separate bank bytes and not one 16-bit number; they share this case only because their
    // count is the same.
    case AddrMode::kBlockMove:
      // With the opcode this gives a length of 3, from which the disassembler derives four digits
      // for a plain absolute address: 2 * (3 - 1).
      return 2;
    // JSL $22 and JML $5C come here together with the long data forms, as their operand names the
    // bank explicitly.
    case AddrMode::kAbsoluteLong:
    // X adds no byte here either. Neither of the two long modes occurs in the 6502 grid, so that
    // row has no instruction longer than three bytes.
    case AddrMode::kAbsoluteLongX:
      // The largest count there is. It gives the maximum length of 4 and matches the three-byte
      // operand buffer of the disassembler; a mode with more bytes would need that buffer and its
      // loop bound enlarged.
      return 3;
    // Takes in the direct-page modes, both stack-relative ones, the 8-bit branches, the signature
    // byte and the skipped byte. A mode newly added to AddrMode lands here without any complaint,
    // so one with a different size needs a case of its own above.
    default:
      // With the opcode this makes two bytes: LDA $A5, BNE $D0 and BRK $00 all have length 2.
      return 1;
  }
}

// clang-format off
inline constexpr GridEntry kOpcodeGrid65816[256] = {
    {"BRK", Op::kBrk, AddrMode::kSignature, WidthClass::kNone},  // $00
    {"ORA", Op::kOra, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $01
    {"COP", Op::kCop, AddrMode::kSignature, WidthClass::kNone},  // $02
    {"ORA", Op::kOra, AddrMode::kStackRelative, WidthClass::kAccumulator},  // $03
    {"TSB", Op::kTsb, AddrMode::kDirect, WidthClass::kAccumulator},  // $04
    {"ORA", Op::kOra, AddrMode::kDirect, WidthClass::kAccumulator},  // $05
    {"ASL", Op::kAsl, AddrMode::kDirect, WidthClass::kAccumulator},  // $06
    {"ORA", Op::kOra, AddrMode::kDirectIndirectLong, WidthClass::kAccumulator},  // $07
    {"PHP", Op::kPhp, AddrMode::kImplied, WidthClass::kNone},  // $08
    {"ORA", Op::kOra, AddrMode::kImmediate, WidthClass::kAccumulator},  // $09
    {"ASL", Op::kAsl, AddrMode::kAccumulator, WidthClass::kAccumulator},  // $0A
    {"PHD", Op::kPhd, AddrMode::kImplied, WidthClass::kWord},  // $0B
    {"TSB", Op::kTsb, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $0C
    {"ORA", Op::kOra, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $0D
    {"ASL", Op::kAsl, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $0E
    {"ORA", Op::kOra, AddrMode::kAbsoluteLong, WidthClass::kAccumulator},  // $0F
    {"BPL", Op::kBpl, AddrMode::kRelative, WidthClass::kNone},  // $10
    {"ORA", Op::kOra, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $11
    {"ORA", Op::kOra, AddrMode::kDirectIndirect, WidthClass::kAccumulator},  // $12
    {"ORA", Op::kOra, AddrMode::kStackRelativeIndirectY, WidthClass::kAccumulator},  // $13
    {"TRB", Op::kTrb, AddrMode::kDirect, WidthClass::kAccumulator},  // $14
    {"ORA", Op::kOra, AddrMode::kDirectX, WidthClass::kAccumulator},  // $15
    {"ASL", Op::kAsl, AddrMode::kDirectX, WidthClass::kAccumulator},  // $16
    {"ORA", Op::kOra, AddrMode::kDirectIndirectLongY, WidthClass::kAccumulator},  // $17
    {"CLC", Op::kClc, AddrMode::kImplied, WidthClass::kNone},  // $18
    {"ORA", Op::kOra, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $19
    {"INC", Op::kInc, AddrMode::kAccumulator, WidthClass::kAccumulator},  // $1A
    {"TCS", Op::kTcs, AddrMode::kImplied, WidthClass::kNone},  // $1B
    {"TRB", Op::kTrb, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $1C
    {"ORA", Op::kOra, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $1D
    {"ASL", Op::kAsl, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $1E
    {"ORA", Op::kOra, AddrMode::kAbsoluteLongX, WidthClass::kAccumulator},  // $1F
    {"JSR", Op::kJsr, AddrMode::kAbsolute, WidthClass::kNone},  // $20
    {"AND", Op::kAnd, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $21
    {"JSL", Op::kJsl, AddrMode::kAbsoluteLong, WidthClass::kNone},  // $22
    {"AND", Op::kAnd, AddrMode::kStackRelative, WidthClass::kAccumulator},  // $23
    {"BIT", Op::kBit, AddrMode::kDirect, WidthClass::kAccumulator},  // $24
    {"AND", Op::kAnd, AddrMode::kDirect, WidthClass::kAccumulator},  // $25
    {"ROL", Op::kRol, AddrMode::kDirect, WidthClass::kAccumulator},  // $26
    {"AND", Op::kAnd, AddrMode::kDirectIndirectLong, WidthClass::kAccumulator},  // $27
    {"PLP", Op::kPlp, AddrMode::kImplied, WidthClass::kNone},  // $28
    {"AND", Op::kAnd, AddrMode::kImmediate, WidthClass::kAccumulator},  // $29
    {"ROL", Op::kRol, AddrMode::kAccumulator, WidthClass::kAccumulator},  // $2A
    {"PLD", Op::kPld, AddrMode::kImplied, WidthClass::kWord},  // $2B
    {"BIT", Op::kBit, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $2C
    {"AND", Op::kAnd, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $2D
    {"ROL", Op::kRol, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $2E
    {"AND", Op::kAnd, AddrMode::kAbsoluteLong, WidthClass::kAccumulator},  // $2F
    {"BMI", Op::kBmi, AddrMode::kRelative, WidthClass::kNone},  // $30
    {"AND", Op::kAnd, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $31
    {"AND", Op::kAnd, AddrMode::kDirectIndirect, WidthClass::kAccumulator},  // $32
    {"AND", Op::kAnd, AddrMode::kStackRelativeIndirectY, WidthClass::kAccumulator},  // $33
    {"BIT", Op::kBit, AddrMode::kDirectX, WidthClass::kAccumulator},  // $34
    {"AND", Op::kAnd, AddrMode::kDirectX, WidthClass::kAccumulator},  // $35
    {"ROL", Op::kRol, AddrMode::kDirectX, WidthClass::kAccumulator},  // $36
    {"AND", Op::kAnd, AddrMode::kDirectIndirectLongY, WidthClass::kAccumulator},  // $37
    {"SEC", Op::kSec, AddrMode::kImplied, WidthClass::kNone},  // $38
    {"AND", Op::kAnd, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $39
    {"DEC", Op::kDec, AddrMode::kAccumulator, WidthClass::kAccumulator},  // $3A
    {"TSC", Op::kTsc, AddrMode::kImplied, WidthClass::kWord},  // $3B
    {"BIT", Op::kBit, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $3C
    {"AND", Op::kAnd, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $3D
    {"ROL", Op::kRol, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $3E
    {"AND", Op::kAnd, AddrMode::kAbsoluteLongX, WidthClass::kAccumulator},  // $3F
    {"RTI", Op::kRti, AddrMode::kImplied, WidthClass::kNone},  // $40
    {"EOR", Op::kEor, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $41
    {"WDM", Op::kWdm, AddrMode::kSignature, WidthClass::kNone},  // $42
    {"EOR", Op::kEor, AddrMode::kStackRelative, WidthClass::kAccumulator},  // $43
    {"MVP", Op::kMvp, AddrMode::kBlockMove, WidthClass::kNone},  // $44
    {"EOR", Op::kEor, AddrMode::kDirect, WidthClass::kAccumulator},  // $45
    {"LSR", Op::kLsr, AddrMode::kDirect, WidthClass::kAccumulator},  // $46
    {"EOR", Op::kEor, AddrMode::kDirectIndirectLong, WidthClass::kAccumulator},  // $47
    {"PHA", Op::kPha, AddrMode::kImplied, WidthClass::kAccumulator},  // $48
    {"EOR", Op::kEor, AddrMode::kImmediate, WidthClass::kAccumulator},  // $49
    {"LSR", Op::kLsr, AddrMode::kAccumulator, WidthClass::kAccumulator},  // $4A
    {"PHK", Op::kPhk, AddrMode::kImplied, WidthClass::kByte},  // $4B
    {"JMP", Op::kJmp, AddrMode::kAbsolute, WidthClass::kNone},  // $4C
    {"EOR", Op::kEor, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $4D
    {"LSR", Op::kLsr, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $4E
    {"EOR", Op::kEor, AddrMode::kAbsoluteLong, WidthClass::kAccumulator},  // $4F
    {"BVC", Op::kBvc, AddrMode::kRelative, WidthClass::kNone},  // $50
    {"EOR", Op::kEor, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $51
    {"EOR", Op::kEor, AddrMode::kDirectIndirect, WidthClass::kAccumulator},  // $52
    {"EOR", Op::kEor, AddrMode::kStackRelativeIndirectY, WidthClass::kAccumulator},  // $53
    {"MVN", Op::kMvn, AddrMode::kBlockMove, WidthClass::kNone},  // $54
    {"EOR", Op::kEor, AddrMode::kDirectX, WidthClass::kAccumulator},  // $55
    {"LSR", Op::kLsr, AddrMode::kDirectX, WidthClass::kAccumulator},  // $56
    {"EOR", Op::kEor, AddrMode::kDirectIndirectLongY, WidthClass::kAccumulator},  // $57
    {"CLI", Op::kCli, AddrMode::kImplied, WidthClass::kNone},  // $58
    {"EOR", Op::kEor, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $59
    {"PHY", Op::kPhy, AddrMode::kImplied, WidthClass::kIndex},  // $5A
    {"TCD", Op::kTcd, AddrMode::kImplied, WidthClass::kWord},  // $5B
    {"JML", Op::kJml, AddrMode::kAbsoluteLong, WidthClass::kNone},  // $5C
    {"EOR", Op::kEor, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $5D
    {"LSR", Op::kLsr, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $5E
    {"EOR", Op::kEor, AddrMode::kAbsoluteLongX, WidthClass::kAccumulator},  // $5F
    {"RTS", Op::kRts, AddrMode::kImplied, WidthClass::kNone},  // $60
    {"ADC", Op::kAdc, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $61
    {"PER", Op::kPer, AddrMode::kRelativeLong, WidthClass::kWord},  // $62
    {"ADC", Op::kAdc, AddrMode::kStackRelative, WidthClass::kAccumulator},  // $63
    {"STZ", Op::kStz, AddrMode::kDirect, WidthClass::kAccumulator},  // $64
    {"ADC", Op::kAdc, AddrMode::kDirect, WidthClass::kAccumulator},  // $65
    {"ROR", Op::kRor, AddrMode::kDirect, WidthClass::kAccumulator},  // $66
    {"ADC", Op::kAdc, AddrMode::kDirectIndirectLong, WidthClass::kAccumulator},  // $67
    {"PLA", Op::kPla, AddrMode::kImplied, WidthClass::kAccumulator},  // $68
    {"ADC", Op::kAdc, AddrMode::kImmediate, WidthClass::kAccumulator},  // $69
    {"ROR", Op::kRor, AddrMode::kAccumulator, WidthClass::kAccumulator},  // $6A
    {"RTL", Op::kRtl, AddrMode::kImplied, WidthClass::kNone},  // $6B
    {"JMP", Op::kJmp, AddrMode::kAbsoluteIndirect, WidthClass::kNone},  // $6C
    {"ADC", Op::kAdc, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $6D
    {"ROR", Op::kRor, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $6E
    {"ADC", Op::kAdc, AddrMode::kAbsoluteLong, WidthClass::kAccumulator},  // $6F
    {"BVS", Op::kBvs, AddrMode::kRelative, WidthClass::kNone},  // $70
    {"ADC", Op::kAdc, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $71
    {"ADC", Op::kAdc, AddrMode::kDirectIndirect, WidthClass::kAccumulator},  // $72
    {"ADC", Op::kAdc, AddrMode::kStackRelativeIndirectY, WidthClass::kAccumulator},  // $73
    {"STZ", Op::kStz, AddrMode::kDirectX, WidthClass::kAccumulator},  // $74
    {"ADC", Op::kAdc, AddrMode::kDirectX, WidthClass::kAccumulator},  // $75
    {"ROR", Op::kRor, AddrMode::kDirectX, WidthClass::kAccumulator},  // $76
    {"ADC", Op::kAdc, AddrMode::kDirectIndirectLongY, WidthClass::kAccumulator},  // $77
    {"SEI", Op::kSei, AddrMode::kImplied, WidthClass::kNone},  // $78
    {"ADC", Op::kAdc, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $79
    {"PLY", Op::kPly, AddrMode::kImplied, WidthClass::kIndex},  // $7A
    {"TDC", Op::kTdc, AddrMode::kImplied, WidthClass::kWord},  // $7B
    {"JMP", Op::kJmp, AddrMode::kAbsoluteIndexedIndirect, WidthClass::kNone},  // $7C
    {"ADC", Op::kAdc, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $7D
    {"ROR", Op::kRor, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $7E
    {"ADC", Op::kAdc, AddrMode::kAbsoluteLongX, WidthClass::kAccumulator},  // $7F
    {"BRA", Op::kBra, AddrMode::kRelative, WidthClass::kNone},  // $80
    {"STA", Op::kSta, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $81
    {"BRL", Op::kBrl, AddrMode::kRelativeLong, WidthClass::kNone},  // $82
    {"STA", Op::kSta, AddrMode::kStackRelative, WidthClass::kAccumulator},  // $83
    {"STY", Op::kSty, AddrMode::kDirect, WidthClass::kIndex},  // $84
    {"STA", Op::kSta, AddrMode::kDirect, WidthClass::kAccumulator},  // $85
    {"STX", Op::kStx, AddrMode::kDirect, WidthClass::kIndex},  // $86
    {"STA", Op::kSta, AddrMode::kDirectIndirectLong, WidthClass::kAccumulator},  // $87
    {"DEY", Op::kDey, AddrMode::kImplied, WidthClass::kIndex},  // $88
    {"BIT", Op::kBit, AddrMode::kImmediate, WidthClass::kAccumulator},  // $89
    {"TXA", Op::kTxa, AddrMode::kImplied, WidthClass::kAccumulator},  // $8A
    {"PHB", Op::kPhb, AddrMode::kImplied, WidthClass::kByte},  // $8B
    {"STY", Op::kSty, AddrMode::kAbsolute, WidthClass::kIndex},  // $8C
    {"STA", Op::kSta, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $8D
    {"STX", Op::kStx, AddrMode::kAbsolute, WidthClass::kIndex},  // $8E
    {"STA", Op::kSta, AddrMode::kAbsoluteLong, WidthClass::kAccumulator},  // $8F
    {"BCC", Op::kBcc, AddrMode::kRelative, WidthClass::kNone},  // $90
    {"STA", Op::kSta, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $91
    {"STA", Op::kSta, AddrMode::kDirectIndirect, WidthClass::kAccumulator},  // $92
    {"STA", Op::kSta, AddrMode::kStackRelativeIndirectY, WidthClass::kAccumulator},  // $93
    {"STY", Op::kSty, AddrMode::kDirectX, WidthClass::kIndex},  // $94
    {"STA", Op::kSta, AddrMode::kDirectX, WidthClass::kAccumulator},  // $95
    {"STX", Op::kStx, AddrMode::kDirectY, WidthClass::kIndex},  // $96
    {"STA", Op::kSta, AddrMode::kDirectIndirectLongY, WidthClass::kAccumulator},  // $97
    {"TYA", Op::kTya, AddrMode::kImplied, WidthClass::kAccumulator},  // $98
    {"STA", Op::kSta, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $99
    {"TXS", Op::kTxs, AddrMode::kImplied, WidthClass::kNone},  // $9A
    {"TXY", Op::kTxy, AddrMode::kImplied, WidthClass::kIndex},  // $9B
    {"STZ", Op::kStz, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $9C
    {"STA", Op::kSta, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $9D
    {"STZ", Op::kStz, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $9E
    {"STA", Op::kSta, AddrMode::kAbsoluteLongX, WidthClass::kAccumulator},  // $9F
    {"LDY", Op::kLdy, AddrMode::kImmediate, WidthClass::kIndex},  // $A0
    {"LDA", Op::kLda, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $A1
    {"LDX", Op::kLdx, AddrMode::kImmediate, WidthClass::kIndex},  // $A2
    {"LDA", Op::kLda, AddrMode::kStackRelative, WidthClass::kAccumulator},  // $A3
    {"LDY", Op::kLdy, AddrMode::kDirect, WidthClass::kIndex},  // $A4
    {"LDA", Op::kLda, AddrMode::kDirect, WidthClass::kAccumulator},  // $A5
    {"LDX", Op::kLdx, AddrMode::kDirect, WidthClass::kIndex},  // $A6
    {"LDA", Op::kLda, AddrMode::kDirectIndirectLong, WidthClass::kAccumulator},  // $A7
    {"TAY", Op::kTay, AddrMode::kImplied, WidthClass::kIndex},  // $A8
    {"LDA", Op::kLda, AddrMode::kImmediate, WidthClass::kAccumulator},  // $A9
    {"TAX", Op::kTax, AddrMode::kImplied, WidthClass::kIndex},  // $AA
    {"PLB", Op::kPlb, AddrMode::kImplied, WidthClass::kByte},  // $AB
    {"LDY", Op::kLdy, AddrMode::kAbsolute, WidthClass::kIndex},  // $AC
    {"LDA", Op::kLda, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $AD
    {"LDX", Op::kLdx, AddrMode::kAbsolute, WidthClass::kIndex},  // $AE
    {"LDA", Op::kLda, AddrMode::kAbsoluteLong, WidthClass::kAccumulator},  // $AF
    {"BCS", Op::kBcs, AddrMode::kRelative, WidthClass::kNone},  // $B0
    {"LDA", Op::kLda, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $B1
    {"LDA", Op::kLda, AddrMode::kDirectIndirect, WidthClass::kAccumulator},  // $B2
    {"LDA", Op::kLda, AddrMode::kStackRelativeIndirectY, WidthClass::kAccumulator},  // $B3
    {"LDY", Op::kLdy, AddrMode::kDirectX, WidthClass::kIndex},  // $B4
    {"LDA", Op::kLda, AddrMode::kDirectX, WidthClass::kAccumulator},  // $B5
    {"LDX", Op::kLdx, AddrMode::kDirectY, WidthClass::kIndex},  // $B6
    {"LDA", Op::kLda, AddrMode::kDirectIndirectLongY, WidthClass::kAccumulator},  // $B7
    {"CLV", Op::kClv, AddrMode::kImplied, WidthClass::kNone},  // $B8
    {"LDA", Op::kLda, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $B9
    {"TSX", Op::kTsx, AddrMode::kImplied, WidthClass::kIndex},  // $BA
    {"TYX", Op::kTyx, AddrMode::kImplied, WidthClass::kIndex},  // $BB
    {"LDY", Op::kLdy, AddrMode::kAbsoluteX, WidthClass::kIndex},  // $BC
    {"LDA", Op::kLda, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $BD
    {"LDX", Op::kLdx, AddrMode::kAbsoluteY, WidthClass::kIndex},  // $BE
    {"LDA", Op::kLda, AddrMode::kAbsoluteLongX, WidthClass::kAccumulator},  // $BF
    {"CPY", Op::kCpy, AddrMode::kImmediate, WidthClass::kIndex},  // $C0
    {"CMP", Op::kCmp, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $C1
    {"REP", Op::kRep, AddrMode::kImmediate, WidthClass::kByte},  // $C2
    {"CMP", Op::kCmp, AddrMode::kStackRelative, WidthClass::kAccumulator},  // $C3
    {"CPY", Op::kCpy, AddrMode::kDirect, WidthClass::kIndex},  // $C4
    {"CMP", Op::kCmp, AddrMode::kDirect, WidthClass::kAccumulator},  // $C5
    {"DEC", Op::kDec, AddrMode::kDirect, WidthClass::kAccumulator},  // $C6
    {"CMP", Op::kCmp, AddrMode::kDirectIndirectLong, WidthClass::kAccumulator},  // $C7
    {"INY", Op::kIny, AddrMode::kImplied, WidthClass::kIndex},  // $C8
    {"CMP", Op::kCmp, AddrMode::kImmediate, WidthClass::kAccumulator},  // $C9
    {"DEX", Op::kDex, AddrMode::kImplied, WidthClass::kIndex},  // $CA
    {"WAI", Op::kWai, AddrMode::kImplied, WidthClass::kNone},  // $CB
    {"CPY", Op::kCpy, AddrMode::kAbsolute, WidthClass::kIndex},  // $CC
    {"CMP", Op::kCmp, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $CD
    {"DEC", Op::kDec, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $CE
    {"CMP", Op::kCmp, AddrMode::kAbsoluteLong, WidthClass::kAccumulator},  // $CF
    {"BNE", Op::kBne, AddrMode::kRelative, WidthClass::kNone},  // $D0
    {"CMP", Op::kCmp, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $D1
    {"CMP", Op::kCmp, AddrMode::kDirectIndirect, WidthClass::kAccumulator},  // $D2
    {"CMP", Op::kCmp, AddrMode::kStackRelativeIndirectY, WidthClass::kAccumulator},  // $D3
    {"PEI", Op::kPei, AddrMode::kDirectIndirect, WidthClass::kWord},  // $D4
    {"CMP", Op::kCmp, AddrMode::kDirectX, WidthClass::kAccumulator},  // $D5
    {"DEC", Op::kDec, AddrMode::kDirectX, WidthClass::kAccumulator},  // $D6
    {"CMP", Op::kCmp, AddrMode::kDirectIndirectLongY, WidthClass::kAccumulator},  // $D7
    {"CLD", Op::kCld, AddrMode::kImplied, WidthClass::kNone},  // $D8
    {"CMP", Op::kCmp, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $D9
    {"PHX", Op::kPhx, AddrMode::kImplied, WidthClass::kIndex},  // $DA
    {"STP", Op::kStp, AddrMode::kImplied, WidthClass::kNone},  // $DB
    {"JML", Op::kJml, AddrMode::kAbsoluteIndirectLong, WidthClass::kNone},  // $DC
    {"CMP", Op::kCmp, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $DD
    {"DEC", Op::kDec, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $DE
    {"CMP", Op::kCmp, AddrMode::kAbsoluteLongX, WidthClass::kAccumulator},  // $DF
    {"CPX", Op::kCpx, AddrMode::kImmediate, WidthClass::kIndex},  // $E0
    {"SBC", Op::kSbc, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $E1
    {"SEP", Op::kSep, AddrMode::kImmediate, WidthClass::kByte},  // $E2
    {"SBC", Op::kSbc, AddrMode::kStackRelative, WidthClass::kAccumulator},  // $E3
    {"CPX", Op::kCpx, AddrMode::kDirect, WidthClass::kIndex},  // $E4
    {"SBC", Op::kSbc, AddrMode::kDirect, WidthClass::kAccumulator},  // $E5
    {"INC", Op::kInc, AddrMode::kDirect, WidthClass::kAccumulator},  // $E6
    {"SBC", Op::kSbc, AddrMode::kDirectIndirectLong, WidthClass::kAccumulator},  // $E7
    {"INX", Op::kInx, AddrMode::kImplied, WidthClass::kIndex},  // $E8
    {"SBC", Op::kSbc, AddrMode::kImmediate, WidthClass::kAccumulator},  // $E9
    {"NOP", Op::kNop, AddrMode::kImplied, WidthClass::kNone},  // $EA
    {"XBA", Op::kXba, AddrMode::kImplied, WidthClass::kNone},  // $EB
    {"CPX", Op::kCpx, AddrMode::kAbsolute, WidthClass::kIndex},  // $EC
    {"SBC", Op::kSbc, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $ED
    {"INC", Op::kInc, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $EE
    {"SBC", Op::kSbc, AddrMode::kAbsoluteLong, WidthClass::kAccumulator},  // $EF
    {"BEQ", Op::kBeq, AddrMode::kRelative, WidthClass::kNone},  // $F0
    {"SBC", Op::kSbc, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $F1
    {"SBC", Op::kSbc, AddrMode::kDirectIndirect, WidthClass::kAccumulator},  // $F2
    {"SBC", Op::kSbc, AddrMode::kStackRelativeIndirectY, WidthClass::kAccumulator},  // $F3
    {"PEA", Op::kPea, AddrMode::kAbsolute, WidthClass::kWord},  // $F4
    {"SBC", Op::kSbc, AddrMode::kDirectX, WidthClass::kAccumulator},  // $F5
    {"INC", Op::kInc, AddrMode::kDirectX, WidthClass::kAccumulator},  // $F6
    {"SBC", Op::kSbc, AddrMode::kDirectIndirectLongY, WidthClass::kAccumulator},  // $F7
    {"SED", Op::kSed, AddrMode::kImplied, WidthClass::kNone},  // $F8
    {"SBC", Op::kSbc, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $F9
    {"PLX", Op::kPlx, AddrMode::kImplied, WidthClass::kIndex},  // $FA
    {"XCE", Op::kXce, AddrMode::kImplied, WidthClass::kNone},  // $FB
    {"JSR", Op::kJsr, AddrMode::kAbsoluteIndexedIndirect, WidthClass::kNone},  // $FC
    {"SBC", Op::kSbc, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $FD
    {"INC", Op::kInc, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $FE
    {"SBC", Op::kSbc, AddrMode::kAbsoluteLongX, WidthClass::kAccumulator},  // $FF
};

// The 6502 mode: the NMOS 6502's documented instructions (JMP ($xxFF) with the NMOS page wrap),
// a few of its undocumented ones, and its no-operation slots.
inline constexpr GridEntry kOpcodeGrid6502[256] = {
    {"BRK", Op::kBrk, AddrMode::kSignature, WidthClass::kNone},  // $00
    {"ORA", Op::kOra, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $01
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $02
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $03
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $04
    {"ORA", Op::kOra, AddrMode::kDirect, WidthClass::kAccumulator},  // $05
    {"ASL", Op::kAsl, AddrMode::kDirect, WidthClass::kAccumulator},  // $06
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $07
    {"PHP", Op::kPhp, AddrMode::kImplied, WidthClass::kNone},  // $08
    {"ORA", Op::kOra, AddrMode::kImmediate, WidthClass::kAccumulator},  // $09
    {"ASL", Op::kAsl, AddrMode::kAccumulator, WidthClass::kAccumulator},  // $0A
    {"ANC", Op::kAnc, AddrMode::kImmediate, WidthClass::kAccumulator},  // $0B
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $0C
    {"ORA", Op::kOra, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $0D
    {"ASL", Op::kAsl, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $0E
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $0F
    {"BPL", Op::kBpl, AddrMode::kRelative, WidthClass::kNone},  // $10
    {"ORA", Op::kOra, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $11
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $12
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $13
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $14
    {"ORA", Op::kOra, AddrMode::kDirectX, WidthClass::kAccumulator},  // $15
    {"ASL", Op::kAsl, AddrMode::kDirectX, WidthClass::kAccumulator},  // $16
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $17
    {"CLC", Op::kClc, AddrMode::kImplied, WidthClass::kNone},  // $18
    {"ORA", Op::kOra, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $19
    {"NOP", Op::kNop, AddrMode::kImplied, WidthClass::kNone},  // $1A
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $1B
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $1C
    {"ORA", Op::kOra, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $1D
    {"ASL", Op::kAsl, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $1E
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $1F
    {"JSR", Op::kJsr, AddrMode::kAbsolute, WidthClass::kNone},  // $20
    {"AND", Op::kAnd, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $21
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $22
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $23
    {"BIT", Op::kBit, AddrMode::kDirect, WidthClass::kAccumulator},  // $24
    {"AND", Op::kAnd, AddrMode::kDirect, WidthClass::kAccumulator},  // $25
    {"ROL", Op::kRol, AddrMode::kDirect, WidthClass::kAccumulator},  // $26
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $27
    {"PLP", Op::kPlp, AddrMode::kImplied, WidthClass::kNone},  // $28
    {"AND", Op::kAnd, AddrMode::kImmediate, WidthClass::kAccumulator},  // $29
    {"ROL", Op::kRol, AddrMode::kAccumulator, WidthClass::kAccumulator},  // $2A
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $2B
    {"BIT", Op::kBit, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $2C
    {"AND", Op::kAnd, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $2D
    {"ROL", Op::kRol, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $2E
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $2F
    {"BMI", Op::kBmi, AddrMode::kRelative, WidthClass::kNone},  // $30
    {"AND", Op::kAnd, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $31
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $32
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $33
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $34
    {"AND", Op::kAnd, AddrMode::kDirectX, WidthClass::kAccumulator},  // $35
    {"ROL", Op::kRol, AddrMode::kDirectX, WidthClass::kAccumulator},  // $36
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $37
    {"SEC", Op::kSec, AddrMode::kImplied, WidthClass::kNone},  // $38
    {"AND", Op::kAnd, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $39
    {"NOP", Op::kNop, AddrMode::kImplied, WidthClass::kNone},  // $3A
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $3B
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $3C
    {"AND", Op::kAnd, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $3D
    {"ROL", Op::kRol, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $3E
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $3F
    {"RTI", Op::kRti, AddrMode::kImplied, WidthClass::kNone},  // $40
    {"EOR", Op::kEor, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $41
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $42
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $43
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $44
    {"EOR", Op::kEor, AddrMode::kDirect, WidthClass::kAccumulator},  // $45
    {"LSR", Op::kLsr, AddrMode::kDirect, WidthClass::kAccumulator},  // $46
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $47
    {"PHA", Op::kPha, AddrMode::kImplied, WidthClass::kAccumulator},  // $48
    {"EOR", Op::kEor, AddrMode::kImmediate, WidthClass::kAccumulator},  // $49
    {"LSR", Op::kLsr, AddrMode::kAccumulator, WidthClass::kAccumulator},  // $4A
    {"ALR", Op::kAlr, AddrMode::kImmediate, WidthClass::kAccumulator},  // $4B
    {"JMP", Op::kJmp, AddrMode::kAbsolute, WidthClass::kNone},  // $4C
    {"EOR", Op::kEor, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $4D
    {"LSR", Op::kLsr, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $4E
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $4F
    {"BVC", Op::kBvc, AddrMode::kRelative, WidthClass::kNone},  // $50
    {"EOR", Op::kEor, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $51
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $52
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $53
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $54
    {"EOR", Op::kEor, AddrMode::kDirectX, WidthClass::kAccumulator},  // $55
    {"LSR", Op::kLsr, AddrMode::kDirectX, WidthClass::kAccumulator},  // $56
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $57
    {"CLI", Op::kCli, AddrMode::kImplied, WidthClass::kNone},  // $58
    {"EOR", Op::kEor, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $59
    {"NOP", Op::kNop, AddrMode::kImplied, WidthClass::kNone},  // $5A
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $5B
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $5C
    {"EOR", Op::kEor, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $5D
    {"LSR", Op::kLsr, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $5E
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $5F
    {"RTS", Op::kRts, AddrMode::kImplied, WidthClass::kNone},  // $60
    {"ADC", Op::kAdc, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $61
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $62
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $63
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $64
    {"ADC", Op::kAdc, AddrMode::kDirect, WidthClass::kAccumulator},  // $65
    {"ROR", Op::kRor, AddrMode::kDirect, WidthClass::kAccumulator},  // $66
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $67
    {"PLA", Op::kPla, AddrMode::kImplied, WidthClass::kAccumulator},  // $68
    {"ADC", Op::kAdc, AddrMode::kImmediate, WidthClass::kAccumulator},  // $69
    {"ROR", Op::kRor, AddrMode::kAccumulator, WidthClass::kAccumulator},  // $6A
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $6B
    {"JMP", Op::kJmpPageWrap, AddrMode::kAbsoluteIndirect, WidthClass::kNone},  // $6C
    {"ADC", Op::kAdc, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $6D
    {"ROR", Op::kRor, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $6E
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $6F
    {"BVS", Op::kBvs, AddrMode::kRelative, WidthClass::kNone},  // $70
    {"ADC", Op::kAdc, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $71
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $72
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $73
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $74
    {"ADC", Op::kAdc, AddrMode::kDirectX, WidthClass::kAccumulator},  // $75
    {"ROR", Op::kRor, AddrMode::kDirectX, WidthClass::kAccumulator},  // $76
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $77
    {"SEI", Op::kSei, AddrMode::kImplied, WidthClass::kNone},  // $78
    {"ADC", Op::kAdc, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $79
    {"NOP", Op::kNop, AddrMode::kImplied, WidthClass::kNone},  // $7A
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $7B
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $7C
    {"ADC", Op::kAdc, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $7D
    {"ROR", Op::kRor, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $7E
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $7F
    {"NOP", Op::kNop, AddrMode::kSkipByte, WidthClass::kNone},  // $80
    {"STA", Op::kSta, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $81
    {"NOP", Op::kNop, AddrMode::kSkipByte, WidthClass::kNone},  // $82
    {"SAX", Op::kSax, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $83
    {"STY", Op::kSty, AddrMode::kDirect, WidthClass::kIndex},  // $84
    {"STA", Op::kSta, AddrMode::kDirect, WidthClass::kAccumulator},  // $85
    {"STX", Op::kStx, AddrMode::kDirect, WidthClass::kIndex},  // $86
    {"SAX", Op::kSax, AddrMode::kDirect, WidthClass::kAccumulator},  // $87
    {"DEY", Op::kDey, AddrMode::kImplied, WidthClass::kIndex},  // $88
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $89
    {"TXA", Op::kTxa, AddrMode::kImplied, WidthClass::kAccumulator},  // $8A
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $8B
    {"STY", Op::kSty, AddrMode::kAbsolute, WidthClass::kIndex},  // $8C
    {"STA", Op::kSta, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $8D
    {"STX", Op::kStx, AddrMode::kAbsolute, WidthClass::kIndex},  // $8E
    {"SAX", Op::kSax, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $8F
    {"BCC", Op::kBcc, AddrMode::kRelative, WidthClass::kNone},  // $90
    {"STA", Op::kSta, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $91
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $92
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $93
    {"STY", Op::kSty, AddrMode::kDirectX, WidthClass::kIndex},  // $94
    {"STA", Op::kSta, AddrMode::kDirectX, WidthClass::kAccumulator},  // $95
    {"STX", Op::kStx, AddrMode::kDirectY, WidthClass::kIndex},  // $96
    {"SAX", Op::kSax, AddrMode::kDirectY, WidthClass::kAccumulator},  // $97
    {"TYA", Op::kTya, AddrMode::kImplied, WidthClass::kAccumulator},  // $98
    {"STA", Op::kSta, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $99
    {"TXS", Op::kTxs, AddrMode::kImplied, WidthClass::kNone},  // $9A
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $9B
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $9C
    {"STA", Op::kSta, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $9D
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $9E
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $9F
    {"LDY", Op::kLdy, AddrMode::kImmediate, WidthClass::kIndex},  // $A0
    {"LDA", Op::kLda, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $A1
    {"LDX", Op::kLdx, AddrMode::kImmediate, WidthClass::kIndex},  // $A2
    {"LAX", Op::kLax, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $A3
    {"LDY", Op::kLdy, AddrMode::kDirect, WidthClass::kIndex},  // $A4
    {"LDA", Op::kLda, AddrMode::kDirect, WidthClass::kAccumulator},  // $A5
    {"LDX", Op::kLdx, AddrMode::kDirect, WidthClass::kIndex},  // $A6
    {"LAX", Op::kLax, AddrMode::kDirect, WidthClass::kAccumulator},  // $A7
    {"TAY", Op::kTay, AddrMode::kImplied, WidthClass::kIndex},  // $A8
    {"LDA", Op::kLda, AddrMode::kImmediate, WidthClass::kAccumulator},  // $A9
    {"TAX", Op::kTax, AddrMode::kImplied, WidthClass::kIndex},  // $AA
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $AB
    {"LDY", Op::kLdy, AddrMode::kAbsolute, WidthClass::kIndex},  // $AC
    {"LDA", Op::kLda, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $AD
    {"LDX", Op::kLdx, AddrMode::kAbsolute, WidthClass::kIndex},  // $AE
    {"LAX", Op::kLax, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $AF
    {"BCS", Op::kBcs, AddrMode::kRelative, WidthClass::kNone},  // $B0
    {"LDA", Op::kLda, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $B1
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $B2
    {"LAX", Op::kLax, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $B3
    {"LDY", Op::kLdy, AddrMode::kDirectX, WidthClass::kIndex},  // $B4
    {"LDA", Op::kLda, AddrMode::kDirectX, WidthClass::kAccumulator},  // $B5
    {"LDX", Op::kLdx, AddrMode::kDirectY, WidthClass::kIndex},  // $B6
    {"LAX", Op::kLax, AddrMode::kDirectY, WidthClass::kAccumulator},  // $B7
    {"CLV", Op::kClv, AddrMode::kImplied, WidthClass::kNone},  // $B8
    {"LDA", Op::kLda, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $B9
    {"TSX", Op::kTsx, AddrMode::kImplied, WidthClass::kIndex},  // $BA
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $BB
    {"LDY", Op::kLdy, AddrMode::kAbsoluteX, WidthClass::kIndex},  // $BC
    {"LDA", Op::kLda, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $BD
    {"LDX", Op::kLdx, AddrMode::kAbsoluteY, WidthClass::kIndex},  // $BE
    {"LAX", Op::kLax, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $BF
    {"CPY", Op::kCpy, AddrMode::kImmediate, WidthClass::kIndex},  // $C0
    {"CMP", Op::kCmp, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $C1
    {"NOP", Op::kNop, AddrMode::kSkipByte, WidthClass::kNone},  // $C2
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $C3
    {"CPY", Op::kCpy, AddrMode::kDirect, WidthClass::kIndex},  // $C4
    {"CMP", Op::kCmp, AddrMode::kDirect, WidthClass::kAccumulator},  // $C5
    {"DEC", Op::kDec, AddrMode::kDirect, WidthClass::kAccumulator},  // $C6
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $C7
    {"INY", Op::kIny, AddrMode::kImplied, WidthClass::kIndex},  // $C8
    {"CMP", Op::kCmp, AddrMode::kImmediate, WidthClass::kAccumulator},  // $C9
    {"DEX", Op::kDex, AddrMode::kImplied, WidthClass::kIndex},  // $CA
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $CB
    {"CPY", Op::kCpy, AddrMode::kAbsolute, WidthClass::kIndex},  // $CC
    {"CMP", Op::kCmp, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $CD
    {"DEC", Op::kDec, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $CE
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $CF
    {"BNE", Op::kBne, AddrMode::kRelative, WidthClass::kNone},  // $D0
    {"CMP", Op::kCmp, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $D1
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $D2
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $D3
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $D4
    {"CMP", Op::kCmp, AddrMode::kDirectX, WidthClass::kAccumulator},  // $D5
    {"DEC", Op::kDec, AddrMode::kDirectX, WidthClass::kAccumulator},  // $D6
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $D7
    {"CLD", Op::kCld, AddrMode::kImplied, WidthClass::kNone},  // $D8
    {"CMP", Op::kCmp, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $D9
    {"NOP", Op::kNop, AddrMode::kImplied, WidthClass::kNone},  // $DA
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $DB
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $DC
    {"CMP", Op::kCmp, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $DD
    {"DEC", Op::kDec, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $DE
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $DF
    {"CPX", Op::kCpx, AddrMode::kImmediate, WidthClass::kIndex},  // $E0
    {"SBC", Op::kSbc, AddrMode::kDirectIndirectX, WidthClass::kAccumulator},  // $E1
    {"NOP", Op::kNop, AddrMode::kSkipByte, WidthClass::kNone},  // $E2
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $E3
    {"CPX", Op::kCpx, AddrMode::kDirect, WidthClass::kIndex},  // $E4
    {"SBC", Op::kSbc, AddrMode::kDirect, WidthClass::kAccumulator},  // $E5
    {"INC", Op::kInc, AddrMode::kDirect, WidthClass::kAccumulator},  // $E6
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $E7
    {"INX", Op::kInx, AddrMode::kImplied, WidthClass::kIndex},  // $E8
    {"SBC", Op::kSbc, AddrMode::kImmediate, WidthClass::kAccumulator},  // $E9
    {"NOP", Op::kNop, AddrMode::kImplied, WidthClass::kNone},  // $EA
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $EB
    {"CPX", Op::kCpx, AddrMode::kAbsolute, WidthClass::kIndex},  // $EC
    {"SBC", Op::kSbc, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $ED
    {"INC", Op::kInc, AddrMode::kAbsolute, WidthClass::kAccumulator},  // $EE
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $EF
    {"BEQ", Op::kBeq, AddrMode::kRelative, WidthClass::kNone},  // $F0
    {"SBC", Op::kSbc, AddrMode::kDirectIndirectY, WidthClass::kAccumulator},  // $F1
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $F2
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $F3
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $F4
    {"SBC", Op::kSbc, AddrMode::kDirectX, WidthClass::kAccumulator},  // $F5
    {"INC", Op::kInc, AddrMode::kDirectX, WidthClass::kAccumulator},  // $F6
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $F7
    {"SED", Op::kSed, AddrMode::kImplied, WidthClass::kNone},  // $F8
    {"SBC", Op::kSbc, AddrMode::kAbsoluteY, WidthClass::kAccumulator},  // $F9
    {"NOP", Op::kNop, AddrMode::kImplied, WidthClass::kNone},  // $FA
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $FB
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $FC
    {"SBC", Op::kSbc, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $FD
    {"INC", Op::kInc, AddrMode::kAbsoluteX, WidthClass::kAccumulator},  // $FE
    {"", Op::kEmpty, AddrMode::kImplied, WidthClass::kNone},  // $FF
};  // clang-format on

// The grid a dispatch row is built from: rows 0 to 4 share the 65C816 grid.
constexpr const GridEntry* RowGrid(uint32_t row) {
  // The row is not checked against kDispatchRowCount: any value other than 5 selects the 65C816
  // grid. Both grids have 256 entries, so an 8-bit opcode cannot index past the end of the result.
  return row == kRow6502 ? kOpcodeGrid6502 : kOpcodeGrid65816;
}

// Instruction length in bytes of an opcode in a dispatch row (0 for an undefined 6502 slot).
constexpr uint32_t InstructionLength(uint32_t row, uint8_t opcode) {
  // A reference into the constant grid, which lets the whole function be evaluated at compile
  // time; the kLengths table is filled that way for each row and opcode.
  const GridEntry& entry = RowGrid(row)[opcode];
  // Has to come before the sum below, because an empty slot carries the implied mode and would
  // otherwise get length 1. Code that steps by this length must handle the 0, or it would stay at
  // the same address.
  if (entry.op == Op::kEmpty) return 0;
  // The leading 1 is the opcode byte. LDA $A9 gives 1 + 2 = 3 in row 3 and 1 + 1 = 2 in row 4, JSL
  // $22 gives 1 + 3 = 4 in rows 0 to 4, and RTS $60 gives 1 + 0 = 1 in all six.
  return 1 +
         OperandBytes(entry.mode, entry.width, RowHasWideAccumulator(row), RowHasWideIndex(row));
}
