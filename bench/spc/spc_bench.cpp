// Real-time factor of one sound processor: seconds of sound emulated per second of wall clock,
// with all eight voices playing through the echo unit and the CPU running a polling loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/spc/spc.h"

namespace {

constexpr double kPeriodSeconds = 51200.0 / static_cast<int>(spc_clock_rate);

// DSP registers of the piece: {address, value}.
constexpr std::uint8_t kDspSetup[][2] = {
    {0x0C, 0x60}, {0x1C, 0x60},                              // main volume
    {0x2C, 0x30}, {0x3C, 0x30},                              // echo volume
    {0x0D, 0x50},                                            // echo feedback
    {0x4D, 0xFF},                                            // echo on for every voice
    {0x5D, 0x02},                                            // sample directory at $0200
    {0x6D, 0x40}, {0x7D, 0x04},                              // 8 KiB echo buffer at $4000
    {0x0F, 0x40}, {0x1F, 0x20}, {0x2F, 0x10}, {0x3F, 0x08},  // FIR
    {0x6C, 0x00},                                            // FLG: running, echo writes on
};

// Key on all voices, then wait for timer 0 and step voice 0's pitch, as a driver's tick would.
constexpr std::uint8_t kDriver[] = {
    0x8F, 0x20, 0xFA, 0x8F, 0x01, 0xF1, 0x8F, 0x4C, 0xF2, 0x8F, 0xFF, 0xF3, 0xEB, 0xFD,
    0xF0, 0xFC, 0x8F, 0x02, 0xF2, 0xE4, 0xF3, 0x88, 0x10, 0xC4, 0xF3, 0x2F, 0xF1,
};

std::vector<std::uint8_t> make_image() {
  std::vector<std::uint8_t> image(spc_file_size, 0);
  spc_init_header(image.data());
  image[0x25] = 0x00;
  image[0x26] = 0x04;  // PC $0400
  image[0x2B] = 0xEF;
  std::uint8_t* ram = image.data() + 0x100;
  std::uint8_t* dsp = image.data() + 0x10100;
  const std::uint8_t directory[] = {0x00, 0x03, 0x09, 0x03};  // start $0300, loop $0309
  std::copy(std::begin(directory), std::end(directory), ram + 0x200);
  // Two BRR blocks of a saw-like wave; the second loops.
  for (int block = 0; block < 2; ++block) {
    std::uint8_t* data = ram + 0x300 + 9 * block;
    data[0] = block == 0 ? 0xB0 : 0xB7;  // range 11; filter 1 and loop + end on the second
    for (int i = 1; i < 9; ++i) data[i] = static_cast<std::uint8_t>(((i * 2) << 4) | (i * 2 + 1));
  }
  for (int voice = 0; voice < 8; ++voice) {
    std::uint8_t* registers = dsp + voice * 0x10;
    registers[0] = 0x28;
    registers[1] = 0x20;
    registers[2] = static_cast<std::uint8_t>(voice * 37);
    registers[3] = static_cast<std::uint8_t>(0x06 + voice);
    registers[5] = 0xCF;  // ADSR: fast attack, some decay
    registers[6] = 0xB0;
  }
  for (const auto& setting : kDspSetup) dsp[setting[0]] = setting[1];
  std::copy(std::begin(kDriver), std::end(kDriver), ram + 0x400);
  return image;
}

void BM_SoundProcessorRealTimeFactor(benchmark::State& state) {
  std::unique_ptr<SpcEmulator, decltype(&spc_delete)> emulator(spc_new(), &spc_delete);
  std::vector<std::uint8_t> image = make_image();
  if (spc_load_spc(emulator.get(), image.data(), spc_file_size) != nullptr) {
    state.SkipWithError("image rejected");
    return;
  }
  std::vector<spc_sample_t> buffer(3200);
  for (auto _ : state) {
    spc_set_output(emulator.get(), buffer.data(), 3200);
    spc_end_frame(emulator.get(), 51200);
    benchmark::DoNotOptimize(buffer.data());
  }
  // Emulated seconds per wall-clock second.
  state.counters["realtime_factor"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPeriodSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundProcessorRealTimeFactor);

}  // namespace
