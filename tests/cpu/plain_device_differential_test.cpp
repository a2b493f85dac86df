// Every opcode of every dispatch row from random states, once on device pages (every access a
// callback) and once on plain memory (the handlers' host-memory runs): registers, cycles, the
// open-bus byte and memory must come out the same. The states are biased so that operands, data
// and 16-bit accesses often sit at the end of a 4 KiB block or a bank, where a run that reads or
// writes two bytes from one block lookup would go wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <sstream>

#include "cpu/65816/opcode_grid.h"
#include "tests/cpu/test_machine.h"

namespace cpu_test {
namespace {

class Differential {
 public:
  explicit Differential(bool mirror)
      : device_(mirror), plain_(mirror, TestMachine::Memory::kPlain), random_(0x816) {
    // The same random memory in both machines, every bank of it.
    const uint32_t banks = mirror ? 1 : 256;
    for (uint32_t bank = 0; bank < banks; ++bank) {
      uint8_t* device = &device_.At(bank << 16);
      for (uint32_t i = 0; i < 0x10000; i += 8) {
        const uint64_t word = random_();
        std::memcpy(device + i, &word, 8);
      }
      std::memcpy(&plain_.At(bank << 16), device, 0x10000);
    }
  }

  // Runs one random state of `opcode` in `row` on both machines; returns what differs.
  std::string Run(uint32_t row, uint8_t opcode) {
    State state = RandomState(row, opcode);
    device_.log.clear();
    const uint64_t device_cycles = Step(device_, row, opcode, state);
    const uint64_t plain_cycles = Step(plain_, row, opcode, state);

    std::ostringstream diff;
    const WDC65C816& d = *device_.cpu;
    const WDC65C816& p = *plain_.cpu;
    auto check = [&diff](const char* name, uint32_t device, uint32_t plain) {
      if (device != plain) {
        diff << " " << name << " on devices $" << std::hex << device << ", on plain memory $"
             << plain << std::dec;
      }
    };
    check("pc", d.state.pc, p.state.pc);
    check("pbr", d.ProgramBank(), p.ProgramBank());
    check("p", d.GetStatusRegister(), p.GetStatusRegister());
    check("e", d.emulation, p.emulation);
    check("a", d.a, p.a);
    check("x", d.x, p.x);
    check("y", d.y, p.y);
    check("s", d.sp, p.sp);
    check("d", d.d, p.d);
    check("dbr", d.DataBank(), p.DataBank());
    check("cycles", static_cast<uint32_t>(device_cycles), static_cast<uint32_t>(plain_cycles));
    check("open bus", device_.bus.open_bus, plain_.bus.open_bus);
    // Every byte the instruction touched, and the whole of each bank it wrote (and the bank
    // after it), so that a write landing elsewhere in the block or bank shows too.
    std::set<uint32_t> written_banks;
    for (const BusAccess& access : device_.log) {
      if (access.write) {
        written_banks.insert(access.address >> 16);
        written_banks.insert(((access.address >> 16) + 1) & 0xFF);
      }
      if (device_.At(access.address) != plain_.At(access.address)) {
        diff << " memory at $" << std::hex << access.address << std::dec;
      }
    }
    for (uint32_t bank : written_banks) {
      const uint8_t* a = &device_.At(bank << 16);
      const uint8_t* b = &plain_.At(bank << 16);
      if (std::memcmp(a, b, 0x10000) != 0) {
        uint32_t at = 0;
        while (a[at] == b[at]) ++at;
        diff << " bank $" << std::hex << bank << " differs at $" << at << std::dec;
        std::memcpy(&plain_.At(bank << 16), a, 0x10000);  // report each fault once
      }
    }
    if (!diff.str().empty()) {
      diff << " [pc $" << std::hex << state.pbr << ":" << state.pc << " d $" << state.d << " dbr $"
           << state.dbr << " x $" << state.x << " y $" << state.y << " s $" << state.s << " p $"
           << state.p << " operands " << int{state.operands[0]} << " " << int{state.operands[1]}
           << " " << int{state.operands[2]} << "]" << std::dec;
    }
    return diff.str();
  }

 private:
  struct State {
    uint32_t pc, pbr, dbr, d, s, x, y, a, p;
    uint8_t operands[3];
  };

  // A value from `edges` half of the time, else any value of `mask`.
  uint32_t Biased(std::initializer_list<uint32_t> edges, uint32_t mask) {
    if (random_() & 1) return random_() & mask;
    return *(edges.begin() + random_() % edges.size());
  }

  State RandomState(uint32_t row, uint8_t opcode) {
    State s{};
    // The opcode at a block or bank end, so operands cross into the next block or wrap.
    s.pc = Biased({0x0FFC, 0x0FFD, 0x0FFE, 0x0FFF, 0x7FFF, 0xFFFD, 0xFFFE, 0xFFFF}, 0xFFFF);
    s.pbr = Biased({0x00, 0x7F, 0xFF}, 0xFF);
    s.dbr = Biased({0x00, 0x7E, 0xFF}, 0xFF);
    s.d = Biased({0x0000, 0x0F00, 0x0FFF, 0xFF00, 0xFFFF}, 0xFFFF);
    s.s = Biased({0x0100, 0x01FF, 0x1000, 0x0FFF, 0xFFFF}, 0xFFFF);
    s.x = Biased({0x0000, 0x0001, 0x000F, 0x00FF, 0x0FFF, 0xFFFF}, 0xFFFF);
    s.y = Biased({0x0000, 0x0001, 0x000F, 0x00FF, 0x0FFF, 0xFFFF}, 0xFFFF);
    s.a = random_() & 0xFFFF;
    s.p = random_() & 0xFF;
    // Decimal ADC and SBC are not emulated (the core prints a line and does nothing).
    const Op op = RowGrid(row)[opcode].op;
    if (op == Op::kAdc || op == Op::kSbc) s.p &= ~uint32_t{WDC65C816::kFlagD};
    s.operands[0] = static_cast<uint8_t>(Biased({0xFF, 0xFE, 0x00}, 0xFF));
    s.operands[1] = static_cast<uint8_t>(Biased({0x0F, 0xFF, 0x1F}, 0xFF));
    s.operands[2] = static_cast<uint8_t>(Biased({0x00, 0xFF, 0x7E}, 0xFF));
    return s;
  }

  // Places the instruction, loads the registers, steps once; returns the cycles spent.
  static uint64_t Step(TestMachine& machine, uint32_t row, uint8_t opcode, const State& s) {
    machine.At((s.pbr << 16) | s.pc) = opcode;
    for (uint32_t i = 0; i < 3; ++i) {
      machine.At((s.pbr << 16) | ((s.pc + 1 + i) & 0xFFFF)) = s.operands[i];
    }
    WDC65C816& cpu = *machine.cpu;
    machine.EnterRow(row);
    uint32_t p = s.p;
    if (row < kRowEmulation) {  // P's width bits say what the row says
      p = (p & ~0x30u) | (cpu.wide_accumulator ? 0 : 0x20) | (cpu.wide_index ? 0 : 0x10);
    }
    cpu.SetStatusRegister(static_cast<uint8_t>(p));
    cpu.a = static_cast<uint16_t>(s.a);
    cpu.x = static_cast<uint16_t>(cpu.wide_index ? s.x : s.x & 0xFF);
    cpu.y = static_cast<uint16_t>(cpu.wide_index ? s.y : s.y & 0xFF);
    cpu.sp = static_cast<uint16_t>(cpu.emulation ? 0x0100 | (s.s & 0xFF) : s.s);
    cpu.d = static_cast<uint16_t>(s.d);
    cpu.db_base = s.dbr << 16;
    cpu.state.pc_base = s.pbr << 16;
    cpu.state.pc = s.pc;
    machine.bus.open_bus = 0;
    const uint64_t before = cpu.state.cycles;
    machine.Step();
    return cpu.state.cycles - before;
  }

  TestMachine device_;
  TestMachine plain_;
  std::mt19937_64 random_;
};

TEST(PlainDeviceDifferential, EveryOpcodeOfEveryRowAgreesAtBlockAndBankEnds) {
  constexpr int kStatesPerOpcode = 12;
  for (uint32_t row = 0; row < kDispatchRowCount; ++row) {
    // The 6502 mode has 16 address lines: its machines mirror one bank everywhere.
    Differential machines(row == kRow6502);
    int failures = 0;
    for (uint32_t opcode = 0; opcode < 256 && failures < 10; ++opcode) {
      if (RowGrid(row)[opcode].op == Op::kEmpty) continue;
      for (int i = 0; i < kStatesPerOpcode; ++i) {
        const std::string diff = machines.Run(row, static_cast<uint8_t>(opcode));
        if (!diff.empty()) {
          ADD_FAILURE() << "row " << row << " opcode $" << std::hex << opcode << std::dec << ":"
                        << diff;
          ++failures;
        }
      }
    }
  }
}

}  // namespace
}  // namespace cpu_test
