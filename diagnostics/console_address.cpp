/*
 * Formats numbers as hexadecimal text in stack buffers that hold the widest value.
 */
#include "diagnostics/console_address.h"

#include <cstdio>

namespace zorvane::diagnostics {

std::string hex_digits(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string console_address(uint64_t value) {
  return "$" + hex_digits(value);
}

std::string console_address_field(uint32_t value) {
  char text[16];
  // Six is a minimum width: 0x1FF gives $0001FF, and 0x1000000 keeps its seven digits.
  std::snprintf(text, sizeof text, "$%06X", static_cast<unsigned>(value));
  return text;
}

}  // namespace zorvane::diagnostics
