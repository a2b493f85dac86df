/*
 * Checks the SPC700 opcode map for holes, for overlap between its two sources (the explicit list
 * and the regular columns), and for the flag and polarity of the conditional branches.
 */
#include "platform/spc/spc700_opcodes.h"

#include <gtest/gtest.h>

#include <set>

namespace tavi_spc {
namespace {

// A hole in the map would run as NOP without a word; only $00 is one.
TEST(Spc700Opcodes, OnlyOpcodeZeroIsANop) {
  for (int opcode = 0; opcode < 256; ++opcode) {
    // The equality works both ways: $00 must be kNop and the other 255 must not be.
    EXPECT_EQ(kSpc700Ops[opcode].family == Spc700Family::kNop, opcode == 0) << std::hex << opcode;
  }
}

TEST(Spc700Opcodes, ListedOpcodesAreListedOnceOutsideTheRegularColumns) {
  std::set<int> seen;
  for (const spc700_opcodes::Listed& entry : spc700_opcodes::kListed) {
    EXPECT_TRUE(seen.insert(entry.opcode).second) << "listed twice: " << std::hex << +entry.opcode;
    // regular() answers kNop for an opcode it does not cover, so another family here means both
    // sources claim it.
    EXPECT_EQ(spc700_opcodes::regular(entry.opcode).family, Spc700Family::kNop)
        << "also a regular column: " << std::hex << +entry.opcode;
  }
}

TEST(Spc700Opcodes, ConditionalBranchesPairClearThenSet) {
  struct Case {
    int opcode;
    std::uint8_t flag;
    bool when_set;
  };
  // Each pair differs only in bit 5: $10 branches on negative clear, $30 on negative set.
  const Case cases[] = {{0x10, kFlagNegative, false}, {0x30, kFlagNegative, true},
                        {0x50, kFlagOverflow, false}, {0x70, kFlagOverflow, true},
                        {0x90, kFlagCarry, false},    {0xB0, kFlagCarry, true},
                        {0xD0, kFlagZero, false},     {0xF0, kFlagZero, true}};
  for (const Case& c : cases) {
    const Spc700Op& op = kSpc700Ops[c.opcode];
    EXPECT_EQ(op.family, Spc700Family::kBranchOnFlag) << std::hex << c.opcode;
    EXPECT_EQ(op.flags, c.flag) << std::hex << c.opcode;
    EXPECT_EQ(op.when_set, c.when_set) << std::hex << c.opcode;
  }
}

}  // namespace
}  // namespace tavi_spc
