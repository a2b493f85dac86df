/*
 * Times the asset routines on made-up 1 and 2 MiB images: checksum, 16-bit ROM reads, and applying
 * and writing BPS patches. For the patches, a seeded image is the source and a fixed set of edits
 * gives the target. Inputs are built before the timed loops, so their cost stays out.
 */
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "assets/bps_patch.h"
#include "assets/crc32.h"
#include "assets/rom_image.h"
#include "tools/bps/bps_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 2 MiB image shaped like a cartridge: code and tables mixed with long padding runs.
Bytes cartridge_like(uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(2 << 20);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Every fifth 4 KiB page, the first at byte 16384, is 0xFF; elsewhere about six bytes in seven
    // are zero.
    bytes[i] = (i / 4096) % 5 == 4 ? 0xFF : static_cast<uint8_t>(random() % 7 == 0 ? random() : 0);
  }
  return bytes;
}

void Crc32OneMiB(benchmark::State& state) {
  const Bytes bytes(1 << 20, 0x5A);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorvane::assets::crc32(bytes));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(Crc32OneMiB);

void RomRead16(benchmark::State& state) {
  const zorvane::assets::RomImage rom(Bytes(1 << 20, 0x12));
  uint32_t address = 0x808000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rom.read16(address));
    // The mask keeps 21 bits and the OR holds bit 15 set: 0x808000 steps to 0x009235, then
    // 0x00A46A.
    address = ((address + 0x1235) & 0x1FFFFF) | 0x8000;
  }
}
BENCHMARK(RomRead16);

Bytes edited(const Bytes& source) {
  Bytes target = source;
  for (size_t i = 0; i < target.size(); i += 509) target[i] ^= 0x3C;
  // Moves everything from 0x10000 on up by 32 KiB; the resize then cuts the tail back to the
  // source's size.
  target.insert(target.begin() + 0x10000, source.begin() + 0x40000, source.begin() + 0x48000);
  target.resize(source.size());
  return target;
}

void BpsApplyTwoMiB(benchmark::State& state) {
  const Bytes source = cartridge_like(1);
  const Bytes patch = zorvane::tools::make_bps_patch(source, edited(source));
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorvane::assets::apply_bps_patch(source, patch));
  }
  state.counters["patch_bytes"] = static_cast<double>(patch.size());
}
BENCHMARK(BpsApplyTwoMiB)->Unit(benchmark::kMillisecond);

void BpsWriteTwoMiB(benchmark::State& state) {
  const Bytes source = cartridge_like(2);
  const Bytes target = edited(source);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorvane::tools::make_bps_patch(source, target));
  }
}
BENCHMARK(BpsWriteTwoMiB)->Unit(benchmark::kMillisecond);

}  // namespace
