// Instructions per second of the 65C816 core on a flat RAM bus, stepped the way the console
// bridge steps the core. Three mixes, each at 8- and 16-bit register widths:
// - the loop: loads, stores, ALU operations and branches;
// - memory: indexed, indirect and long addressing (the object-record walkers' shape);
// - calls: JSR/RTS, JSL/RTL and the pushes and pulls around them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu/65816/assembler.h"
#include "cpu/65816/wdc65c816.h"

namespace {

constexpr uint32_t kEntry = 0x8000;

// Branch bytes appended after the assembled body: 0 marks "back to the top of the loop".
struct Program {
  const char* body;
  bool ends_with_bne = false;
};

// LDA $10 / CLC / ADC #1 / STA $10 / AND #$7F / TAX / LDA $2000,X / EOR #$55 / STA $3000,X /
// CMP #$80 / BNE top / BRA top.
constexpr Program kLoop = {
    "LDA $10\nCLC\nADC #$1\nSTA $10\nAND #$7F\nTAX\nLDA $2000,X\nEOR #$55\nSTA $3000,X\n"
    "CMP #$80\n",
    true};

// X and Y walk a 64-entry window; the pointers at $20 (long) and $28 (bank-relative) are set up
// below. Absolute long addresses hit the mirror of the RAM in bank $7E.
constexpr Program kMemory = {
    "INX\nTXA\nAND #$3F\nTAX\nTAY\n"
    "LDA $2000,X\nSTA $3000,Y\n"
    "LDA [$20],Y\nSTA [$24]\n"
    "LDA ($28),Y\nADC $40,X\n"
    "STA $7E4000,X\nLDA $7E4100,X\n"
    "CMP $2100,Y\n"};

// Two subroutines, one near and one long; each pushes and pulls registers.
constexpr Program kCalls = {"JSR $9000\nJSR $7E9100\nPHA\nPLA\nPHX\nPLY\n"};
constexpr const char* kNearRoutine = "PHA\nLDA $10\nINA\nSTA $10\nPLA\nRTS\n";
constexpr const char* kLongRoutine = "PHX\nPHY\nLDX $12\nINX\nSTX $12\nPLY\nPLX\nRTL\n";

std::vector<uint8_t> Assemble(const char* text, bool wide) {
  const std::unique_ptr<Assembler> assembler = NewWdc65816Assembler();
  const std::string source =
      std::string(wide ? ".LONGA ON .LONGI ON" : ".LONGA OFF .LONGI OFF") + " .65816\n" + text;
  const char* cursor = source.c_str();
  std::string error;
  std::vector<uint8_t> code;
  if (!assembler->Assemble(cursor, error, code)) throw std::runtime_error(error);
  return code;
}

struct FlatMachine {
  FlatMachine(const Program& program, bool wide) : ram(0x10000, 0), pages(4096) {
    bus.Init(12, 24, pages.data());
    for (Page& page : pages) {
      page.io_mask = 0;
      page.io_match = 1;  // plain memory: no masked address matches
      page.cycles = 1;
    }
    bus.open_bus_follows_data = true;
    bus.Map(0, ram.data(), 0x10000, false);
    bus.Map(0x7E0000, ram.data(), 0x10000, false);

    Place(kEntry, Assemble(program.body, wide));
    const uint32_t top = kEntry;
    uint32_t at = kEntry + static_cast<uint32_t>(code_size);
    if (program.ends_with_bne) {
      ram[at] = 0xD0;  // BNE top
      ram[at + 1] = static_cast<uint8_t>(top - (at + 2));
      at += 2;
    }
    ram[at] = 0x80;  // BRA top
    ram[at + 1] = static_cast<uint8_t>(top - (at + 2));
    Place(0x9000, Assemble(kNearRoutine, wide));
    Place(0x9100, Assemble(kLongRoutine, wide));
    // Pointers: [$20] -> $7E5000, [$24] -> $7E6000, ($28) -> $5100 in the data bank.
    for (const auto& [at_dp, value] :
         {std::pair{0x20, 0x7E5000}, {0x24, 0x7E6000}, {0x28, 0x5100}}) {
      ram[at_dp] = static_cast<uint8_t>(value);
      ram[at_dp + 1] = static_cast<uint8_t>(value >> 8);
      ram[at_dp + 2] = static_cast<uint8_t>(value >> 16);
    }

    cpu = std::make_unique<WDC65C816>(&bus);
    cpu->PowerOn();
    cpu->emulation = false;
    cpu->wide_accumulator = wide;
    cpu->wide_index = wide;
    cpu->OnUpdateMode();
    cpu->sp = 0x01FF;
    cpu->state.pc = kEntry;
  }

  void Place(uint32_t address, const std::vector<uint8_t>& code) {
    if (address == kEntry) code_size = code.size();
    std::copy(code.begin(), code.end(), ram.begin() + address);
  }

  // What the console bridge does per step when no address hook is registered. The bridge holds
  // its core as a member, so the core's address is known without a load: the caller passes it.
  static void Step(WDC65C816* core) {
    CpuState& state = core->state;
    // Stored only when the mask changes it, as the bridge does.
    if ((state.pc & ~state.pc_mask) != 0) [[unlikely]]
      state.pc &= state.pc_mask;
    if (state.irq_enabled + state.pending_interrupts >= 3) {
      WDC65C816::Interrupt(core, (state.pending_interrupts >> 2) & 1);
      return;
    }
    WDC65C816::EmulateInstruction(core);
  }

  std::vector<uint8_t> ram;
  std::vector<Page> pages;
  SystemBus bus{};
  std::unique_ptr<WDC65C816> cpu;
  size_t code_size = 0;
};

// Kept out of line so that an instruction-count profiler can measure the steps alone
// (valgrind --tool=callgrind --toggle-collect='*StepThousand*').
[[gnu::noinline]] void StepThousand(FlatMachine& machine) {
  WDC65C816* const core = machine.cpu.get();
  for (int i = 0; i < 1000; ++i) FlatMachine::Step(core);
}

void Run(benchmark::State& state, const Program& program, bool wide) {
  FlatMachine machine(program, wide);
  for (auto _ : state) StepThousand(machine);
  benchmark::DoNotOptimize(machine.ram[0x10]);
  state.SetItemsProcessed(static_cast<int64_t>(machine.cpu->instruction_count));
  state.counters["cycles_per_instruction"] = static_cast<double>(machine.cpu->state.cycles) /
                                             static_cast<double>(machine.cpu->instruction_count);
}

void BM_Wdc65816EightBitLoop(benchmark::State& state) {
  Run(state, kLoop, false);
}
void BM_Wdc65816SixteenBitLoop(benchmark::State& state) {
  Run(state, kLoop, true);
}
void BM_Wdc65816EightBitMemory(benchmark::State& state) {
  Run(state, kMemory, false);
}
void BM_Wdc65816SixteenBitMemory(benchmark::State& state) {
  Run(state, kMemory, true);
}
void BM_Wdc65816EightBitCalls(benchmark::State& state) {
  Run(state, kCalls, false);
}
void BM_Wdc65816SixteenBitCalls(benchmark::State& state) {
  Run(state, kCalls, true);
}

BENCHMARK(BM_Wdc65816EightBitLoop);
BENCHMARK(BM_Wdc65816SixteenBitLoop);
BENCHMARK(BM_Wdc65816EightBitMemory);
BENCHMARK(BM_Wdc65816SixteenBitMemory);
BENCHMARK(BM_Wdc65816EightBitCalls);
BENCHMARK(BM_Wdc65816SixteenBitCalls);

}  // namespace
