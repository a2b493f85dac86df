#include "cpu/65816/assembler_operands.h"

#include <cctype>

namespace cpu65816_assembler {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int DecimalDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

// Reads digits of one base; false when there is none. The value keeps its low 32 bits and
// `overflow` records that a higher bit was lost.
bool ReadDigits(const char*& c, uint32_t base, int (*digit)(char), uint32_t& value,
                bool& overflow) {
  if (digit(*c) < 0) return false;
  uint64_t wide = 0;
  for (; digit(*c) >= 0; ++c) {
    wide = wide * base + static_cast<uint64_t>(digit(*c));
    if (wide > 0xFFFFFFFFu) {
      overflow = true;
      wide &= 0xFFFFFFFFu;
    }
  }
  value = static_cast<uint32_t>(wide);
  return true;
}

// "$" hex digits, "0x" hex digits (lower-case x), or decimal digits (a leading 0 included).
bool ReadConstant(const char*& c, uint32_t& value, bool& overflow) {
  if (*c == '$') {
    ++c;
    return ReadDigits(c, 16, HexDigit, value, overflow);
  }
  if (c[0] == '0' && c[1] == 'x') {
    c += 2;
    return ReadDigits(c, 16, HexDigit, value, overflow);
  }
  return ReadDigits(c, 10, DecimalDigit, value, overflow);
}

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool TryMatch(const char*& cursor, const char* format, MatchedOperand* operand) {
  const char* c = cursor;
  MatchedOperand matched;
  for (const char* f = format; *f != '\0';) {
    if (IsBlank(*f)) {
      ++f;
      continue;
    }
    while (IsBlank(*c)) ++c;
    if (f[0] == '%' && f[1] == 'X') {
      uint32_t value = 0;
      if (!ReadConstant(c, value, matched.overflow)) return false;
      if (matched.count < 2) matched.values[matched.count] = value;
      ++matched.count;
      f += 2;
      continue;
    }
    if (*c == '\0' || Upper(*f) != Upper(*c)) return false;
    ++f;
    ++c;
  }
  // The operand ends at white space or at the end of the text (the last statement needs no
  // trailing blank).
  if (*c != '\0' && !IsBlank(*c)) return false;
  cursor = c;
  if (operand != nullptr) *operand = matched;
  return true;
}

}  // namespace cpu65816_assembler
