/*
 * Turns assembly text into bytes by putting the directives for a CPU mode in front of it and
 * assembling both in one call, so the mode is set before the first statement. A failed statement
 * becomes an exception.
 */
#include "tests/support/assembly_kit.h"

#include <stdexcept>

#include "cpu/65816/wdc65c816.h"
#include "diagnostics/console_address.h"

namespace zorvane::testing {

std::string mode_directives(CpuMode mode) {
  const auto row = static_cast<uint32_t>(mode);
  // The width flags first: in emulation and 6502 mode they are only recorded.
  std::string directives = RowHasWideAccumulator(row) ? ".LONGA ON " : ".LONGA OFF ";
  directives += RowHasWideIndex(row) ? ".LONGI ON " : ".LONGI OFF ";
  if (row == kRow6502) {
    directives += ".DUV";
  } else if (row == kRowEmulation) {
    directives += ".6502";
  } else {
    directives += ".65816";
  }
  // The newline ends the directive line, so the caller's text starts on its own.
  return directives + "\n";
}

AssembledBlock assemble(uint32_t address, std::string_view text, CpuMode mode) {
  const std::string source = mode_directives(mode) + std::string(text);
  AssembledBlock block;
  block.address = address;
  // Points into source, which therefore has to outlive the call.
  const char* cursor = source.c_str();
  std::string error;
  if (!CreateWdc65816Assembler()->Assemble(cursor, error, block.bytes)) {
    throw std::invalid_argument("assembly failed at " +
                                diagnostics::console_address_field(address) + ": " + error +
                                " in \"" + std::string(text) + "\"");
  }
  return block;
}

}  // namespace zorvane::testing
