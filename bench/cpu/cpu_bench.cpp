// Instructions per second of the 65C816 core on a flat RAM bus: a tight loop of loads, stores,
// ALU operations and branches, stepped the way the console bridge steps the core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "cpu/65816/wdc65c816.h"

namespace {

struct FlatMachine {
  explicit FlatMachine(bool wide) : ram(0x10000, 0), pages(4096) {
    bus.Init(12, 24, pages.data());
    for (Page& page : pages) {
      page.io_mask = 0;
      page.io_match = 1;  // plain memory: no masked address matches
      page.cycles = 1;
    }
    bus.open_bus_follows_data = true;
    bus.Map(0, ram.data(), 0x10000, false);
    const uint8_t loop[] = {
        0xA5, 0x10,        // LDA $10
        0x18,              // CLC
        0x69, 0x01, 0x00,  // ADC #1 (the third byte only with a 16-bit accumulator)
        0x85, 0x10,        // STA $10
        0x29, 0x7F, 0x00,  // AND #$7F
        0xAA,              // TAX
        0xBD, 0x00, 0x20,  // LDA $2000,X
        0x49, 0x55, 0x00,  // EOR #$55
        0x9D, 0x00, 0x30,  // STA $3000,X
        0xC9, 0x80, 0x00,  // CMP #$80
        0xD0, 0x00,        // BNE to the top (offset patched below)
        0x80, 0x00,        // BRA to the top
    };
    uint32_t at = 0x8000;
    for (size_t i = 0; i < sizeof loop; ++i) {
      // In 8-bit mode the immediate operands are one byte: drop the high bytes.
      const bool high_immediate_byte = (i == 5 || i == 10 || i == 17 || i == 23);
      if (high_immediate_byte && !wide) continue;
      ram[at++] = loop[i];
    }
    ram[at - 3] = static_cast<uint8_t>(0x8000 - (at - 2));  // BNE offset
    ram[at - 1] = static_cast<uint8_t>(0x8000 - at);        // BRA offset
    cpu = std::make_unique<WDC65C816>(&bus);
    cpu->PowerOn();
    cpu->emulation = false;
    cpu->wide_accumulator = wide;
    cpu->wide_index = wide;
    cpu->OnUpdateMode();
    cpu->state.pc = 0x8000;
  }

  // What the console bridge does per step when no address hook is registered.
  void Step() {
    CpuState& state = cpu->state;
    state.pc &= state.pc_mask;
    if (state.irq_enabled + state.pending_interrupts >= 3) {
      WDC65C816::Interrupt(cpu.get(), (state.pending_interrupts >> 2) & 1);
      return;
    }
    WDC65C816::EmulateInstruction(cpu.get());
  }

  std::vector<uint8_t> ram;
  std::vector<Page> pages;
  SystemBus bus{};
  std::unique_ptr<WDC65C816> cpu;
};

void RunLoop(benchmark::State& state, bool wide) {
  FlatMachine machine(wide);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) machine.Step();
  }
  benchmark::DoNotOptimize(machine.ram[0x10]);
  state.SetItemsProcessed(static_cast<int64_t>(machine.cpu->instruction_count));
}

void BM_Wdc65816EightBitLoop(benchmark::State& state) {
  RunLoop(state, false);
}
void BM_Wdc65816SixteenBitLoop(benchmark::State& state) {
  RunLoop(state, true);
}

BENCHMARK(BM_Wdc65816EightBitLoop);
BENCHMARK(BM_Wdc65816SixteenBitLoop);

}  // namespace
