// Runs the public single-step vectors of the SPC700 (one file per opcode, 100 vectors each)
// against the CPU on flat RAM and compares registers, memory and clocks.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/spc/spc700.h"
#include "tests/support/json_lines.h"

namespace {

using zorvane::testing::JsonValue;
using zorvane::testing::ParseJson;

// Flat memory: the register page is plain RAM here, so every vector's setup applies.
class FlatMemory final : public tavi_spc::Spc700Io {
 public:
  std::uint8_t read_io(std::uint16_t address) override { return ram[address]; }
  void write_io(std::uint16_t address, std::uint8_t value) override { ram[address] = value; }
  std::array<std::uint8_t, 0x10000> ram{};
};

tavi_spc::Spc700Registers registers_of(const JsonValue& state) {
  tavi_spc::Spc700Registers registers;
  registers.pc = static_cast<std::uint16_t>(state.At("pc").number);
  registers.a = static_cast<std::uint8_t>(state.At("a").number);
  registers.x = static_cast<std::uint8_t>(state.At("x").number);
  registers.y = static_cast<std::uint8_t>(state.At("y").number);
  registers.sp = static_cast<std::uint8_t>(state.At("sp").number);
  registers.psw = static_cast<std::uint8_t>(state.At("psw").number);
  return registers;
}

std::string describe(const tavi_spc::Spc700Registers& r) {
  std::ostringstream out;
  out << std::hex << "pc=" << r.pc << " a=" << int{r.a} << " x=" << int{r.x} << " y=" << int{r.y}
      << " sp=" << int{r.sp} << " psw=" << int{r.psw};
  return out.str();
}

// Returns an empty string when the vector passes, else what differs.
std::string run_vector(const JsonValue& vector, int opcode) {
  FlatMemory memory;
  tavi_spc::Spc700 cpu(memory.ram.data(), &memory);
  const JsonValue& initial = vector.At("initial");
  const JsonValue& expected = vector.At("final");
  cpu.registers() = registers_of(initial);
  for (const JsonValue& cell : initial.At("ram").items) {
    memory.ram[cell.items.at(0).number & 0xFFFF] =
        static_cast<std::uint8_t>(cell.items.at(1).number);
  }
  const int clocks = cpu.step();

  std::ostringstream failure;
  const tavi_spc::Spc700Registers want = registers_of(expected);
  const tavi_spc::Spc700Registers& got = cpu.registers();
  if (got.pc != want.pc || got.a != want.a || got.x != want.x || got.y != want.y ||
      got.sp != want.sp || got.psw != want.psw) {
    failure << " registers " << describe(got) << " want " << describe(want) << ";";
  }
  for (const JsonValue& cell : expected.At("ram").items) {
    const auto address = static_cast<std::uint16_t>(cell.items.at(0).number);
    const int byte = static_cast<int>(cell.items.at(1).number);
    if (memory.ram[address] != byte) {
      failure << std::hex << " ram[" << address << "]=" << int{memory.ram[address]} << " want "
              << byte << ";";
    }
  }
  // SLEEP ($EF) and STOP ($FF) halt for good on this chip (there are no interrupts to wake it);
  // their recorded count is only where the recording stopped, so it is not compared.
  const bool halts = opcode == 0xEF || opcode == 0xFF;
  if (!halts && clocks != vector.At("cycles").number) {
    failure << std::dec << " clocks " << clocks << " want " << vector.At("cycles").number << ";";
  }
  return failure.str();
}

// CTest runs in the project root; the shared data sits beside it when the variable is lost.
std::filesystem::path testdata_dir() {
  const char* root = std::getenv("ZORVANE_TESTDATA_DIR");
  return root != nullptr ? std::filesystem::path(root)
                         : std::filesystem::path("../shared/testdata");
}

TEST(Spc700Conformance, EveryOpcodeMatchesTheSingleStepVectors) {
  const std::filesystem::path folder = testdata_dir() / "spc700";
  if (!std::filesystem::is_directory(folder)) {
    GTEST_SKIP() << "SPC700 vectors not found (ZORVANE_TESTDATA_DIR/spc700)";
  }
  int run = 0;
  int passed = 0;
  int missing_files = 0;
  for (int opcode = 0; opcode < 256; ++opcode) {
    char name[16];
    std::snprintf(name, sizeof name, "%02x.jsonl", opcode);
    std::ifstream file(folder / name);
    if (!file) {
      ++missing_files;
      ADD_FAILURE() << "missing vector file " << name;
      continue;
    }
    int reported = 0;
    std::string line;
    while (std::getline(file, line)) {
      if (line.empty()) continue;
      JsonValue vector;
      std::string error;
      ASSERT_TRUE(ParseJson(line, vector, error)) << name << ": " << error << " in " << line;
      ++run;
      const std::string failure = run_vector(vector, opcode);
      if (failure.empty()) {
        ++passed;
      } else if (reported++ < 3) {
        ADD_FAILURE() << vector.At("name").text << ":" << failure;
      }
    }
  }
  std::printf("SPC700 vectors: run %d, passed %d, files missing %d\n", run, passed, missing_files);
  EXPECT_EQ(run, 25600);
  EXPECT_EQ(passed, run);
}

}  // namespace
