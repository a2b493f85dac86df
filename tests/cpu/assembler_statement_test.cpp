// Statements, directives and errors of the 65C816 assembler.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu/65816/assembler.h"
#include "cpu/65816/wdc65c816.h"
#include "tests/cpu/test_machine.h"

namespace cpu_test {
namespace {

// The tests pass source text to the 65C816 assembler and check its result, the bytes, the message
// and how far the cursor moved. AssembleText makes one call and returns all of this as an Outcome.
// The table tests create an assembler for each text, so directives cannot leak from one case to
// the next, while later tests reuse one on purpose to show what survives a call. The last test
// works on the process-wide assembler and has to put its mode back.
struct Outcome {
  bool ok;
  // Holds the bytes of the statements before a fault even when ok is false.
  std::vector<uint8_t> code;
  std::string error;
  size_t consumed;  // characters the cursor moved over
};

// The code and the message start out empty, so the outcome shows only what this one call added.
// Mode and width flags stay in the assembler and carry over to the next call with it.
Outcome AssembleText(Assembler& assembler, const char* text) {
  Outcome outcome{};
  const char* cursor = text;
  outcome.ok = assembler.Assemble(cursor, outcome.error, outcome.code);
  // Assemble moves the cursor itself, so the distance from the start of the text is what it
  // consumed, on failure too.
  outcome.consumed = static_cast<size_t>(cursor - text);
  return outcome;
}

struct StatementCase {
  // The size of an address operand follows its value, not its digits: $0012 gives the one-byte A5
  // 12, and $1234 gives AD 34 12, low byte first. Where no short form exists the value is widened,
  // so JMP ($12) gives 6C 12 00. A leading zero does not mean octal: #012 is 12, or $0C.
  const char* text;
  // For a failing text, the bytes emitted before the fault: "NOP ,NOP" keeps the EA of its first
  // NOP.
  std::vector<uint8_t> code;
  const char* error;  // null: the text assembles
};

// Each text is assembled by a fresh assembler: emulation mode, both width flags off.
const StatementCase kStatementCases[] = {
    {"LDA #$12 ", {0xA9, 0x12}, nullptr},
    {"LDA #$1234 ", {}, "Unknown instruction format for LDA"},
    {".65816 .LONGA ON LDA #$1234 ", {0xA9, 0x34, 0x12}, nullptr},
    {".LONGA ON LDA #$1234 ", {}, "Unknown instruction format for LDA"},
    {".LONGA ON .65816 LDA #$1234 ", {0xA9, 0x34, 0x12}, nullptr},
    {".65816 .LONGI ON LDX #$1234 LDA #$12 ", {0xA2, 0x34, 0x12, 0xA9, 0x12}, nullptr},
    {".LONGA ON .LONGI ON .65816 .6502 LDX #$12 ", {0xA2, 0x12}, nullptr},
    {"LDA $12 ", {0xA5, 0x12}, nullptr},
    {"LDA $0012 ", {0xA5, 0x12}, nullptr},
    {"LDA $1234 ", {0xAD, 0x34, 0x12}, nullptr},
    {"LDA $123456 ", {0xAF, 0x56, 0x34, 0x12}, nullptr},
    {"LDA $1234567 ", {}, "Unknown instruction format for LDA"},
    {"lda ( $12 , x ) ", {0xA1, 0x12}, nullptr},
    {"LDA ($12),Y ", {0xB1, 0x12}, nullptr},
    {"LDA [$12],y ", {0xB7, 0x12}, nullptr},
    {"LDA $05,S ", {0xA3, 0x05}, nullptr},
    {"LDA ($05,S),Y ", {0xB3, 0x05}, nullptr},
    {"LDA $123456,X ", {0xBF, 0x56, 0x34, 0x12}, nullptr},
    {"LDX $1234,Y ", {0xBE, 0x34, 0x12}, nullptr},
    {"JSR $1234 ", {0x20, 0x34, 0x12}, nullptr},
    {"JSR $123456 ", {0x22, 0x56, 0x34, 0x12}, nullptr},
    {"JMP $1234 ", {0x4C, 0x34, 0x12}, nullptr},
    {"JMP $123456 ", {0x5C, 0x56, 0x34, 0x12}, nullptr},
    {"JMP ($1234) ", {0x6C, 0x34, 0x12}, nullptr},
    {"JMP ($12) ", {0x6C, 0x12, 0x00}, nullptr},
    {"JMP ($1234,X) ", {0x7C, 0x34, 0x12}, nullptr},
    {"JSR ($1234,X) ", {0xFC, 0x34, 0x12}, nullptr},
    {"BNE $FE ", {0xD0, 0xFE}, nullptr},
    {"BRL $1000 ", {0x82, 0x00, 0x10}, nullptr},
    {"PER $1000 ", {0x62, 0x00, 0x10}, nullptr},
    {"PEA #$1234 ", {0xF4, 0x34, 0x12}, nullptr},
    {"PEI $12 ", {0xD4, 0x12}, nullptr},
    {"REP #$30 ", {0xC2, 0x30}, nullptr},
    {"BRK ", {0x00, 0x00}, nullptr},
    {"COP ", {0x02, 0x00}, nullptr},
    {"INA ", {0x1A}, nullptr},
    {"DEA ", {0x3A}, nullptr},
    {"INC A ", {}, "Unknown instruction format for INC"},
    {"ASL A ", {0x0A}, nullptr},
    {"ASL ", {}, "Unknown instruction format for ASL"},
    {"LDA #12 ", {0xA9, 0x0C}, nullptr},
    {"LDA #012 ", {0xA9, 0x0C}, nullptr},
    {"LDA #0 ", {0xA9, 0x00}, nullptr},
    {"LDA #0x1F ", {0xA9, 0x1F}, nullptr},
    {"LDA #$ ", {}, "Unknown instruction format for LDA"},
    {"LDA #0x ", {}, "Unknown instruction format for LDA"},
    {"LDA #0X1F ", {}, "Unknown instruction format for LDA"},
    {"LDA #$12;", {}, "Unknown instruction format for LDA"},
    {"ROL $12 ", {0x26, 0x12}, nullptr},
    {"ROR $12 ", {0x66, 0x12}, nullptr},
    {"BVS $10 ", {0x70, 0x10}, nullptr},
    {"PLY ", {0x7A}, nullptr},
    {".DUV STZ $12 ", {}, "Unexpected token STZ"},
    {".DUV LAX $1234,Y ", {0xBF, 0x34, 0x12}, nullptr},
    {".DUV LAX $12,Y ", {0xB7, 0x12}, nullptr},
    {".DUV NOP ", {0x1A}, nullptr},
    {".DUV ANC ", {0x0B, 0x00}, nullptr},
    {".DUV SAX ($12,X) ", {0x83, 0x12}, nullptr},
    {".DUV JMP ($12FF) ", {0x6C, 0xFF, 0x12}, nullptr},
    {".DUV .LONGA ON LDA #$1234 ", {}, "Unknown instruction format for LDA"},
    {"FOO ", {}, "Unexpected token FOO"},
    {".LONGA MAYBE ", {}, ".LONGA directive expected ON or OFF not MAYBE"},
    {".LONGI ", {}, ".LONGI directive expected ON or OFF not "},
    {".longa on .65816 lda #$1234 ", {0xA9, 0x34, 0x12}, nullptr},
    {".ORG $8000 NOP ", {}, "Unexpected token $"},
    {".WHATEVER NOP ", {0xEA}, nullptr},
    {"12 NOP ", {0xEA}, nullptr},
    {"LDA #$12 ; comment\nNOP ", {0xA9, 0x12, 0xEA}, nullptr},
    {"", {}, nullptr},
    {"   \t\n ; only a comment\n\n ; and another", {}, nullptr},
    {"CLC SEC ", {0x18, 0x38}, nullptr},
    {"CLC\n\tSEC\r\nXCE", {0x18, 0x38, 0xFB}, nullptr},
    // The end of the text ends the last statement.
    {"LDA #$12", {0xA9, 0x12}, nullptr},
    {"NOP", {0xEA}, nullptr},
    {".65816 .LONGA ON", {}, nullptr},
    // A statement cannot start with an operand character.
    {"BRK $12 ", {0x00, 0x00}, "Unexpected token $"},
    {"#$12", {}, "Unexpected token #"},
    {"(", {}, "Unexpected token ("},
    {"NOP ,NOP", {0xEA}, "Unexpected token ,"},
    // Constants too large for 32 bits, or for a block move's bank bytes.
    {"LDA #$100000000 ", {}, "Constant too large"},
    {"LDA 4294967296,X ", {}, "Constant too large"},
    {"LDA #4294967295 ", {}, "Unknown instruction format for LDA"},
    {"MVN $7E,$7F ", {0x54, 0x7E, 0x7F}, nullptr},
    {"MVP $01, $02", {0x44, 0x01, 0x02}, nullptr},
    {"MVN $100,$7F ", {}, "Constant too large"},
    {"MVN $7E,$17F ", {}, "Constant too large"},
    {"MVN $7E ", {}, "Unknown instruction format for MVN"},
};

TEST(AssemblerStatement, EdgeCases) {
  for (const StatementCase& c : kStatementCases) {
    SCOPED_TRACE(c.text);
    // A new assembler for each text, since a case such as ".65816 .LONGA ON" would otherwise
    // change the widths of those after it.
    const std::unique_ptr<Assembler> assembler = NewWdc65816Assembler();
    const Outcome outcome = AssembleText(*assembler, c.text);
    EXPECT_EQ(outcome.ok, c.error == nullptr);
    // A null error is turned into an empty string because a std::string must not be compared with
    // a null pointer.
    EXPECT_EQ(outcome.error, c.error == nullptr ? "" : c.error);
    EXPECT_EQ(outcome.code, c.code);
  }
}

struct CursorCase {
  const char* text;
  const char* rest;  // what is left after the failure
};

// Which word is at fault depends on the error. An operand that does not fit is blamed on its
// mnemonic, so the cursor stays right after LDA and the operand is still unread. A bad ON or OFF
// word is itself consumed. A stray operand character is consumed alone, so "BRK $12 NOP" leaves
// "12 NOP".
TEST(AssemblerStatement, CursorStopsAfterTheWordAtFault) {
  const CursorCase cases[] = {
      {"NOP FOO BAR", " BAR"},
      {"LDA #$1234 NOP", " #$1234 NOP"},
      {".LONGA MAYBE NOP", " NOP"},
      {"BRK $12 NOP", "12 NOP"},
      {"MVN $100,$7F NOP", " $100,$7F NOP"},
      {"LDA #$FFFFFFFFFF NOP", " #$FFFFFFFFFF NOP"},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::unique_ptr<Assembler> assembler = NewWdc65816Assembler();
    const Outcome outcome = AssembleText(*assembler, c.text);
    EXPECT_FALSE(outcome.ok);
    // Comparing the remaining text rather than a count makes a failure show where the cursor
    // stopped.
    EXPECT_EQ(std::string(c.text + outcome.consumed), c.rest);
  }
  const std::unique_ptr<Assembler> assembler = NewWdc65816Assembler();
  const char* text = "CLC SEC";
  const Outcome outcome = AssembleText(*assembler, text);
  // On success the cursor reaches the terminating null, here after 7 characters.
  EXPECT_EQ(outcome.consumed, std::string(text).size());
}

TEST(AssemblerStatement, LeftoverOperandsNeverStallTheCaller) {
  // A caller that resumes after each error always reaches the end of the text.
  const std::unique_ptr<Assembler> assembler = NewWdc65816Assembler();
  // The first call emits BRK and stops after "$". The next skips the 12 and stops at the comma,
  // and two more stop at "(" and "#". The fifth assembles NOP before it meets ")", and the sixth
  // assembles CLC and succeeds, which gives five errors in all.
  const char* text = "BRK $12 ,( # NOP ) CLC";
  const char* cursor = text;
  std::vector<uint8_t> code;
  std::vector<std::string> errors;
  // The limit turns a cursor that stops moving into a failed check instead of an endless loop.
  for (int calls = 0; calls < 20; ++calls) {
    std::string error;
    // Success means the rest of the text was assembled, so there is nothing left to resume.
    if (assembler->Assemble(cursor, error, code)) break;
    errors.push_back(error);
  }
  // Needed because the loop can also end by running out of calls.
  EXPECT_EQ(*cursor, '\0');
  EXPECT_EQ(code, (std::vector<uint8_t>{0x00, 0x00, 0xEA, 0x18}));
  EXPECT_EQ(errors, (std::vector<std::string>{"Unexpected token $", "Unexpected token ,",
                                              "Unexpected token (", "Unexpected token #",
                                              "Unexpected token )"}));
}

TEST(AssemblerStatement, FailureKeepsEarlierBytesAndTheMessageIsUntouchedOnSuccess) {
  const std::unique_ptr<Assembler> assembler = NewWdc65816Assembler();
  // A byte already in the buffer shows that Assemble appends and does not clear.
  std::vector<uint8_t> code = {0x99};
  std::string error = "earlier";
  const char* cursor = "NOP ";
  EXPECT_TRUE(assembler->Assemble(cursor, error, code));
  EXPECT_EQ(error, "earlier");
  cursor = "CLC LDA #$1234 SEC";
  EXPECT_FALSE(assembler->Assemble(cursor, error, code));
  EXPECT_EQ(error, "Unknown instruction format for LDA");
  // $99 was there before, EA comes from the first call and 18 from CLC. LDA adds nothing, and SEC
  // is not reached because the call stops at the first error.
  EXPECT_EQ(code, (std::vector<uint8_t>{0x99, 0xEA, 0x18}));
}

TEST(AssemblerStatement, ModeAndWidthsPersistBetweenCalls) {
  const std::unique_ptr<Assembler> assembler = NewWdc65816Assembler();
  // Directives change the state but emit no bytes.
  EXPECT_EQ(AssembleText(*assembler, ".65816 .LONGA ON").code, std::vector<uint8_t>{});
  // Two operand bytes are accepted only because the previous call left native mode and the wide
  // accumulator on.
  EXPECT_EQ(AssembleText(*assembler, "LDA #$1234").code, (std::vector<uint8_t>{0xA9, 0x34, 0x12}));
  // A failing statement keeps the directives that came before it.
  EXPECT_FALSE(AssembleText(*assembler, ".LONGI ON FOO").ok);
  // The wide LDY shows that .LONGI ON took effect although the same call then failed on FOO.
  EXPECT_EQ(AssembleText(*assembler, "LDY #$1234").code, (std::vector<uint8_t>{0xA0, 0x34, 0x12}));
  // The flags survive a trip through emulation mode.
  EXPECT_EQ(AssembleText(*assembler, ".6502 LDA #$12").code, (std::vector<uint8_t>{0xA9, 0x12}));
  // No .LONGI is repeated here, so the two-byte operand comes from the flag set before .6502.
  EXPECT_EQ(AssembleText(*assembler, ".65816 LDX #$1234").code,
            (std::vector<uint8_t>{0xA2, 0x34, 0x12}));
  // The index flag is still on, but this mode takes an 8-bit immediate regardless.
  EXPECT_EQ(AssembleText(*assembler, ".DUV LDX #$12").code, (std::vector<uint8_t>{0xA2, 0x12}));
}

// Sharing is checked twice: by comparing the pointers from two cores and from
// CreateWdc65816Assembler, and by setting a mode through one core and relying on it through the
// other.
TEST(AssemblerStatement, TheCoreHandsOutOneProcessWideAssembler) {
  TestMachine first(true);
  TestMachine second(true);
  Assembler* assembler = first.cpu->GetAssembler();
  // Stops the test here, since the pointer is dereferenced below.
  ASSERT_NE(assembler, nullptr);
  EXPECT_EQ(second.cpu->GetAssembler(), assembler);
  EXPECT_EQ(CreateWdc65816Assembler(), assembler);
  // The mode one user leaves is the mode the next one finds.
  EXPECT_TRUE(AssembleText(*assembler, ".65816 .LONGA ON .LONGI OFF").ok);
  EXPECT_EQ(AssembleText(*second.cpu->GetAssembler(), "LDA #$1234").code,
            (std::vector<uint8_t>{0xA9, 0x34, 0x12}));
  // Together with the .LONGI OFF above, this returns the shared assembler to the state of a new
  // one, emulation mode with both flags off, so later users in the process do not inherit wide
  // operands.
  EXPECT_TRUE(AssembleText(*assembler, ".LONGA OFF .6502").ok);
}

}  // namespace
}  // namespace cpu_test
