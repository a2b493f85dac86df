// Single-step vectors of the real chips, run through the matching dispatch row on device pages
// and on plain memory: registers and memory after one instruction must match. Vectors where the
// core deliberately differs from the chip are left out by the explicit rules in SkipReason; nothing
// else is excused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/cpu/test_machine.h"
#include "tests/support/json_lines.h"

namespace cpu_test {

using zorvane::testing::JsonValue;
using zorvane::testing::ParseJson;
namespace {

namespace fs = std::filesystem;

struct VectorState {
  uint32_t pc = 0, s = 0, p = 0, a = 0, x = 0, y = 0, dbr = 0, d = 0, pbr = 0, e = 1;
  std::vector<std::pair<uint32_t, uint8_t>> ram;
};

uint32_t Field(const JsonValue& object, const char* name, uint32_t fallback) {
  const JsonValue* value = object.Find(name);
  return value != nullptr ? static_cast<uint32_t>(value->number) : fallback;
}

VectorState ReadState(const JsonValue& object) {
  VectorState state;
  state.pc = Field(object, "pc", 0);
  state.s = Field(object, "s", 0);
  state.p = Field(object, "p", 0);
  state.a = Field(object, "a", 0);
  state.x = Field(object, "x", 0);
  state.y = Field(object, "y", 0);
  state.dbr = Field(object, "dbr", 0);
  state.d = Field(object, "d", 0);
  state.pbr = Field(object, "pbr", 0);
  state.e = Field(object, "e", 1);
  if (const JsonValue* ram = object.Find("ram")) {
    for (const JsonValue& pair : ram->items) {
      state.ram.emplace_back(static_cast<uint32_t>(pair.items.at(0).number),
                             static_cast<uint8_t>(pair.items.at(1).number));
    }
  }
  return state;
}

struct Counts {
  uint64_t run = 0;
  uint64_t passed = 0;
  std::map<std::string, uint64_t> skipped;  // by rule
  uint64_t undefined_files = 0;
};

// The rules by which a vector is left out, each a deliberate difference of the core.
const char* SkipReason(uint32_t row, uint8_t opcode, const VectorState& initial) {
  const Op op = RowGrid(row)[opcode].op;
  // Decimal-mode ADC and SBC are not implemented: the core prints a panic line and leaves A and
  // the flags as they were.
  if ((op == Op::kAdc || op == Op::kSbc) && (initial.p & WDC65C816::kFlagD) != 0) {
    return "decimal-mode ADC/SBC (panic line, no arithmetic)";
  }
  return nullptr;
}

class ConformanceRunner {
 public:
  // A 6502 system has 16 address lines, so its machine shows the same 64 KiB in every bank:
  // indexed sums past $FFFF, which the 65C816 carries into bank 1, land where the 6502 wraps.
  // Each vector runs twice: on device pages, where every access is seen, and on plain memory,
  // the road real programs take; both must match the vector and each other.
  explicit ConformanceRunner(bool nmos)
      : nmos_(nmos), machine_(nmos), plain_(nmos, TestMachine::Memory::kPlain) {}

  // Runs one vector; returns a failure description, or an empty string on a match.
  std::string Run(uint32_t row, const VectorState& in, const VectorState& out) {
    for (uint32_t address : touched_) {
      machine_.At(address) = 0;
      plain_.At(address) = 0;
    }
    touched_.clear();
    machine_.log.clear();
    const uint64_t device_cycles = Step(machine_, row, in);
    const uint64_t plain_cycles = Step(plain_, row, in);

    std::ostringstream diff;
    Check(machine_, out, diff, "");
    Check(plain_, out, diff, " (plain memory)");
    std::set<uint32_t> expected_addresses;
    for (const auto& [address, value] : out.ram) {
      expected_addresses.insert(nmos_ ? address & 0xFFFF : address);
    }
    for (const BusAccess& access : machine_.log) {
      const uint32_t key = nmos_ ? access.address & 0xFFFF : access.address;
      touched_.insert(key);
      if (access.write && !expected_addresses.count(key)) {
        diff << " stray write to $" << Hex(access.address);
      }
    }
    if (plain_cycles != device_cycles) {
      diff << " cycles on plain memory " << plain_cycles << ", on devices " << device_cycles;
    }
    if (plain_.bus.open_bus != machine_.bus.open_bus) {
      diff << " open bus on plain memory $" << Hex(plain_.bus.open_bus) << ", on devices $"
           << Hex(machine_.bus.open_bus);
    }
    return diff.str();
  }

 private:
  static std::string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
  }

  // Loads the vector's initial state into the machine, steps once; returns the cycles spent.
  uint64_t Step(TestMachine& machine, uint32_t row, const VectorState& in) {
    for (const auto& [address, value] : in.ram) {
      machine.At(address) = value;
      touched_.insert(address);
    }
    WDC65C816& cpu = *machine.cpu;
    machine.EnterRow(row);
    cpu.SetStatusRegister(static_cast<uint8_t>(in.p));
    cpu.a = static_cast<uint16_t>(in.a);
    cpu.x = static_cast<uint16_t>(in.x);
    cpu.y = static_cast<uint16_t>(in.y);
    // Emulation keeps S in page 1 (the chip forces the high byte to $01).
    cpu.sp = static_cast<uint16_t>(cpu.emulation ? 0x0100 | (in.s & 0xFF) : in.s);
    cpu.d = static_cast<uint16_t>(in.d);
    cpu.db_base = in.dbr << 16;
    cpu.state.pc_base = in.pbr << 16;
    cpu.state.pc = in.pc;
    machine.bus.open_bus = 0;
    const uint64_t before = cpu.state.cycles;
    machine.Step();
    return cpu.state.cycles - before;
  }

  void Check(TestMachine& machine, const VectorState& out, std::ostringstream& diff,
             const char* where) {
    const WDC65C816& cpu = *machine.cpu;
    auto check = [&diff, where](const std::string& name, uint32_t expected, uint32_t actual) {
      if (expected != actual) {
        diff << " " << name << where << " expected $" << std::hex << expected << " got $" << actual
             << std::dec;
      }
    };
    // The 6502 and the 65C816's emulation mode have no storage for P bits 5 and 4: reading P
    // yields them as 1 (as PHP and BRK push them), while the 6502 vectors carry arbitrary values.
    const uint32_t expected_p = cpu.emulation ? (out.p | 0x30) : out.p;
    check("pc", out.pc, cpu.state.pc & 0xFFFF);
    check("pbr", out.pbr, cpu.ProgramBank());
    check("s", cpu.emulation ? (0x0100 | (out.s & 0xFF)) : out.s, cpu.sp);
    check("p", expected_p, cpu.GetStatusRegister());
    check("a", out.a, cpu.a);
    check("x", out.x, cpu.x);
    check("y", out.y, cpu.y);
    check("dbr", out.dbr, cpu.DataBank());
    check("d", out.d, cpu.d);
    check("e", out.e, cpu.emulation ? 1 : 0);
    for (const auto& [address, value] : out.ram) {
      touched_.insert(nmos_ ? address & 0xFFFF : address);
      check("ram[$" + Hex(address) + "]", value, machine.At(address));
    }
  }

  bool nmos_;
  TestMachine machine_;
  TestMachine plain_;
  std::set<uint32_t> touched_;
};

// Runs every vector of every file whose opcode the row defines; returns the counts.
Counts RunSet(const fs::path& folder, bool nmos) {
  Counts counts;
  ConformanceRunner runner(nmos);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string stem = file.filename().string();
    const uint8_t opcode =
        static_cast<uint8_t>(std::strtoul(stem.substr(0, 2).c_str(), nullptr, 16));
    const bool emulation_file = nmos || stem.find(".e.") != std::string::npos;
    if (nmos && RowGrid(kRow6502)[opcode].op == Op::kEmpty) {
      ++counts.undefined_files;  // the 6502 mode does not define this opcode
      continue;
    }
    std::ifstream input(file);
    std::string line;
    uint32_t failures_in_file = 0;
    while (std::getline(input, line)) {
      if (line.empty()) continue;
      JsonValue vector;
      std::string error;
      if (!ParseJson(line, vector, error)) {
        ADD_FAILURE() << file << ": " << error;
        continue;
      }
      const VectorState in = ReadState(*vector.Find("initial"));
      const VectorState out = ReadState(*vector.Find("final"));
      uint32_t row = kRow6502;
      if (!nmos) {
        row = emulation_file
                  ? kRowEmulation
                  : ((in.p & WDC65C816::kFlagM) ? 0 : 1) + ((in.p & WDC65C816::kFlagX) ? 0 : 2);
      }
      if (const char* reason = SkipReason(row, opcode, in)) {
        ++counts.skipped[reason];
        continue;
      }
      ++counts.run;
      const std::string diff = runner.Run(row, in, out);
      if (diff.empty()) {
        ++counts.passed;
      } else if (++failures_in_file <= 3) {
        ADD_FAILURE() << file.filename() << " " << vector.Find("name")->text << " (row " << row
                      << "):" << diff;
      }
    }
  }
  return counts;
}

fs::path TestDataDir() {
  const char* dir = std::getenv("ZORVANE_TESTDATA_DIR");
  return dir != nullptr ? fs::path(dir) : fs::path();
}

void Report(const char* set, const Counts& counts) {
  uint64_t skipped = 0;
  for (const auto& [rule, count] : counts.skipped) skipped += count;
  std::printf("%s: run %llu, skipped by rule %llu, passed %llu\n", set,
              static_cast<unsigned long long>(counts.run), static_cast<unsigned long long>(skipped),
              static_cast<unsigned long long>(counts.passed));
  for (const auto& [rule, count] : counts.skipped) {
    std::printf("  skipped %llu: %s\n", static_cast<unsigned long long>(count), rule.c_str());
  }
  if (counts.undefined_files != 0) {
    std::printf("  %llu opcode files not defined in the 6502 mode\n",
                static_cast<unsigned long long>(counts.undefined_files));
  }
  ::testing::Test::RecordProperty("run", static_cast<int>(counts.run));
  ::testing::Test::RecordProperty("skipped", static_cast<int>(skipped));
  ::testing::Test::RecordProperty("passed", static_cast<int>(counts.passed));
}

TEST(CpuConformance, Nmos6502VectorsInThe6502Mode) {
  const fs::path folder = TestDataDir() / "cpu6502";
  if (TestDataDir().empty() || !fs::is_directory(folder)) {
    GTEST_SKIP() << "6502 test vectors not found (set ZORVANE_TESTDATA_DIR)";
  }
  const Counts counts = RunSet(folder, true);
  Report("cpu6502", counts);
  EXPECT_GT(counts.run, 0u);
  EXPECT_EQ(counts.run, counts.passed);
}

TEST(CpuConformance, Wdc65816VectorsInEmulationAndNativeRows) {
  const fs::path folder = TestDataDir() / "cpu65816";
  if (TestDataDir().empty() || !fs::is_directory(folder)) {
    GTEST_SKIP() << "65C816 test vectors not found (set ZORVANE_TESTDATA_DIR)";
  }
  const Counts counts = RunSet(folder, false);
  Report("cpu65816", counts);
  EXPECT_GT(counts.run, 0u);
  EXPECT_EQ(counts.run, counts.passed);
}

}  // namespace
}  // namespace cpu_test
