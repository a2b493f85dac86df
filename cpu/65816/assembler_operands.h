// Operand matching of the 65C816 assembler: one operand against one format of the assembler's
// tables.
#pragma once

#include <cstdint>

namespace cpu65816_assembler {

// The constants of one matched operand, in the order written.
struct MatchedOperand {
  uint32_t values[2] = {0, 0};
  uint32_t count = 0;     // constants read (block moves have two)
  bool overflow = false;  // a constant needed more than 32 bits (its value wrapped)
};

// Matches the operand at `cursor` against `format` ("%X" = one constant: $hex, 0xhex or decimal).
// Blanks are allowed before every format character. The match must end at white space or at
// the end of the text. On success advances `cursor` over the operand and, when `operand` is
// given, stores the constants; on failure leaves both alone.
bool TryMatch(const char*& cursor, const char* format, MatchedOperand* operand);

// White space as the C library classes it (the terminating NUL is not).
bool IsBlank(char c);

}  // namespace cpu65816_assembler
