// Machine code for test fixtures, written as 65C816 assembly:
//
//   const testing::AssembledBlock block =
//       testing::assemble(0x018000, "LDA #$1234\nSTA $7E0010\nRTL",
//       testing::CpuMode::kWideAccumulator);
//   // block.address == 0x018000, block.bytes == {A9 34 12 8F 10 00 7E 6B}
//
// Every text is assembled after the directives of its mode, so a fixture never depends on the
// mode an earlier user left the process-wide assembler in. The assembler knows no labels or
// origin: the address only travels with the bytes, to be placed by the caller (for example into
// a cartridge image at that console address).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::testing {

// Register widths and instruction set, numbered like the core's dispatch rows.
enum class CpuMode : uint32_t {
  kNative8 = 0,          // native, 8-bit accumulator and index registers
  kWideAccumulator = 1,  // native, 16-bit accumulator
  kWideIndex = 2,        // native, 16-bit index registers
  kNative16 = 3,         // native, both 16-bit
  kEmulation = 4,        // emulation mode, full 65C816 instruction set
  kDuv = 5,              // the 6502 mode
};

struct AssembledBlock {
  uint32_t address = 0;  // console address of the first byte
  std::vector<uint8_t> bytes;
};

// The directives that put the assembler into `mode`, whatever mode it was in.
std::string mode_directives(CpuMode mode);

// Assembles `text` in `mode`. Throws std::invalid_argument with the assembler's message, the
// address and the text when a statement fails.
AssembledBlock assemble(uint32_t address, std::string_view text, CpuMode mode = CpuMode::kNative8);

}  // namespace zorvane::testing
