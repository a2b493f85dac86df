// The test fixtures' assembly kit.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu/65816/wdc65c816.h"
#include "tests/support/assembly_kit.h"

namespace cpu_test {
namespace {

using zorvane::testing::assemble;
using zorvane::testing::AssembledBlock;
using zorvane::testing::CpuMode;

// These tests check that assemble turns text into bytes for a given address and CPU mode, and that
// it throws std::invalid_argument when the text does not fit that mode. The assembler behind it is
// shared, so one test first leaves it in a different state and then expects each call to be
// unaffected.
TEST(AssemblerKit, AssemblesAtAnAddressInTheModeAsked) {
  const AssembledBlock block =
      assemble(0x018000, "LDA #$1234\nSTA $7E0010\nRTL", CpuMode::kWideAccumulator);
  EXPECT_EQ(block.address, 0x018000u);
  EXPECT_EQ(block.bytes, (std::vector<uint8_t>{0xA9, 0x34, 0x12, 0x8F, 0x10, 0x00, 0x7E, 0x6B}));
}

TEST(AssemblerKit, EveryTextStartsFromItsOwnMode) {
  struct Case {
    CpuMode mode;
    std::vector<uint8_t> bytes;  // of "LDA #$12 LDX #$34"
  };
  // Immediates follow the width of the mode, not the digits written: $12 becomes 12 00 when the
  // register is wide.
  const Case cases[] = {
      {CpuMode::kNative8, {0xA9, 0x12, 0xA2, 0x34}},
      {CpuMode::kWideAccumulator, {0xA9, 0x12, 0x00, 0xA2, 0x34}},
      {CpuMode::kWideIndex, {0xA9, 0x12, 0xA2, 0x34, 0x00}},
      {CpuMode::kNative16, {0xA9, 0x12, 0x00, 0xA2, 0x34, 0x00}},
      {CpuMode::kEmulation, {0xA9, 0x12, 0xA2, 0x34}},
      {CpuMode::kDuv, {0xA9, 0x12, 0xA2, 0x34}},
  };
  // Leave the shared assembler somewhere unhelpful first.
  std::vector<uint8_t> scratch;
  std::string error;
  const char* cursor = ".LONGA ON .LONGI ON .65816";
  // If this state leaked into the 8-bit modes, their LDA would come out as A9 12 00.
  ASSERT_TRUE(CreateWdc65816Assembler()->Assemble(cursor, error, scratch));
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(assemble(0x8000, "LDA #$12 LDX #$34", c.mode).bytes, c.bytes);
  }
  // The 6502 mode knows no 65C816 instructions, whatever came before.
  EXPECT_THROW(assemble(0x8000, "STZ $10", CpuMode::kDuv), std::invalid_argument);
  // The same text succeeds here, so the mode alone causes the exception above, and the failed call
  // leaves nothing behind.
  EXPECT_EQ(assemble(0x8000, "STZ $10", CpuMode::kEmulation).bytes,
            (std::vector<uint8_t>{0x64, 0x10}));
}

TEST(AssemblerKit, FailureNamesTheMessageTheAddressAndTheText) {
  try {
    assemble(0x02A000, "NOP\nLDA #$1234", CpuMode::kNative8);
    // Reached only if assemble returns normally, which must fail the test.
    FAIL() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "assembly failed at $02A000: Unknown instruction format for LDA in \"NOP\n"
                 "LDA #$1234\"");
  }
}

}  // namespace
}  // namespace cpu_test
