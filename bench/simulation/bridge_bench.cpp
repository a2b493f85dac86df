// ROM instructions per second through the console bridge's memory map: a 16-bit loop that
// reads a ROM table, adds into a work RAM variable through the low-bank mirror and stores into
// bank $7E, called as a ROM routine with and without the per-instruction service step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "assets/rom_image.h"
#include "simulation/console/bridge.h"

namespace {

constexpr uint32_t kEntry = 0x008000;

// At $008000; the loop runs 2048 times, 9 instructions each.
constexpr uint8_t kRoutine[] = {
    0xC2, 0x30,              // REP #$30
    0xA2, 0x00, 0x00,        // LDX #$0000
    0xBF, 0x00, 0x80, 0x01,  // loop: LDA $018000,X
    0x18,                    // CLC
    0x6D, 0x10, 0x00,        // ADC $0010
    0x8D, 0x10, 0x00,        // STA $0010
    0x9F, 0x00, 0x20, 0x7E,  // STA $7E2000,X
    0xE8, 0xE8,              // INX; INX
    0xE0, 0x00, 0x10,        // CPX #$1000
    0xD0, 0xEA,              // BNE loop
    0xE2, 0x30,              // SEP #$30
    0x6B,                    // RTL
};

zorvane::assets::RomImage make_rom() {
  std::vector<uint8_t> image(4 * 0x8000, 0);
  std::copy(std::begin(kRoutine), std::end(kRoutine), image.begin());
  for (uint32_t i = 0; i < 0x1000; ++i) image[0x8000 + i] = static_cast<uint8_t>(i * 13);
  return zorvane::assets::RomImage(std::move(image));
}

void run_routine(benchmark::State& state, bool service) {
  const zorvane::assets::RomImage rom = make_rom();
  zorvane::simulation::Wdc65816 bridge(rom, nullptr);
  uint64_t instructions = 0;
  for (auto _ : state) {
    zorvane::simulation::Wdc65816Registers registers;
    registers.sp = 0x1FFF;
    registers.p = 0x30;
    instructions += bridge.call_long(kEntry, registers, 1'000'000, service);
    benchmark::DoNotOptimize(registers.a);
  }
  state.counters["instructions_per_second"] =
      benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(static_cast<int64_t>(instructions));
}

void BM_RomLoop(benchmark::State& state) {
  run_routine(state, false);
}
void BM_RomLoopWithService(benchmark::State& state) {
  run_routine(state, true);
}

}  // namespace

BENCHMARK(BM_RomLoop);
BENCHMARK(BM_RomLoopWithService);
