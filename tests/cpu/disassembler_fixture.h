// A test machine set up for the debug tools: put bytes somewhere, choose the dispatch row and
// the flags, and disassemble one instruction or a listing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/cpu/test_machine.h"

namespace cpu_test {

class DisassemblyBench {
 public:
  // Puts the core in a dispatch row with the status flags given (N, V, Z and C are read by the
  // branch marks; M and X follow the row).
  void EnterRow(uint32_t row, uint8_t flags = 0) {
    machine.EnterRow(row);
    uint8_t p = flags & static_cast<uint8_t>(~(WDC65C816::kFlagM | WDC65C816::kFlagX));
    if (!RowHasWideAccumulator(row)) p |= WDC65C816::kFlagM;
    if (!RowHasWideIndex(row)) p |= WDC65C816::kFlagX;
    machine.cpu->SetStatusRegister(p);
    machine.EnterRow(row);
  }

  void Load(uint32_t address, std::initializer_list<uint8_t> bytes) {
    machine.Load(address, bytes);
  }
  void Load(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes) machine.At(address++) = byte;
  }

  // Disassembles the instruction at `address`, which must have a routine.
  CpuInstruction One(uint32_t address, const Disassembler::Config& config = {}) {
    CpuInstruction line{};
    uint32_t cursor = address;
    EXPECT_TRUE(machine.cpu->GetDisassembler()->DisassembleOneInstruction(config, cursor, line));
    return line;
  }

  // Loads `bytes` at `address` in `row` and returns the instruction's text.
  std::string Text(uint32_t row, uint32_t address, std::initializer_list<uint8_t> bytes,
                   uint8_t flags = 0) {
    EnterRow(row, flags);
    Load(address, bytes);
    return One(address).text;
  }

  TestMachine machine{true};  // 64 KiB mirrored in every bank
};

}  // namespace cpu_test
