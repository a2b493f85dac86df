// The MSU-1 music and the mix of one audio period: how long a whole track takes to decode, and
// how many times faster than real time a period is rendered.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio/msu/flac_track.h"
#include "audio/msu/msu1_audio.h"
#include "audio/output/mixer.h"
#include "audio/spc700_audio.h"
#include "audio/stem_executor.h"
#include "tests/audio/msu_fixtures.h"
#include "tests/audio/spc_fixtures.h"

namespace {

using namespace zorvane::audio;

constexpr double kPeriodSeconds = 0.05;
constexpr uint32_t kTrackRate = 44100;
constexpr size_t kTrackFrames = 60 * kTrackRate;  // one minute

const std::vector<uint8_t>& minute_of_music() {
  static const std::vector<uint8_t> bytes =
      testing::encode_flac(testing::stereo_sine(kTrackFrames, 0.3, 441.3), 2, kTrackRate);
  return bytes;
}

// Seconds of music decoded per second.
void BM_DecodeWholeTrack(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = minute_of_music();
  for (auto _ : state) benchmark::DoNotOptimize(decode_flac_track(bytes));
  state.counters["music_seconds_per_second"] =
      benchmark::Counter(static_cast<double>(kTrackFrames) / kTrackRate,
                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeWholeTrack)->Unit(benchmark::kMillisecond);

Msu1Audio playing_player() {
  Msu1Audio player([](uint16_t) { return minute_of_music(); });
  player.set_enabled(true);
  player.process_register_writes(testing::request(3, 0x03));
  return player;
}

// One period of a 44.1 kHz track resampled to the output rate.
void BM_MsuPeriod(benchmark::State& state) {
  Msu1Audio player = playing_player();
  for (auto _ : state) benchmark::DoNotOptimize(player.render(kPeriodFrames, kOutputRate).data());
  state.counters["realtime_factor"] =
      benchmark::Counter(kPeriodSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MsuPeriod);

// A whole period: both stems playing a tone, MSU-1 music in place of the music stem, the mix.
// Argument: 1 renders the effect stem on the executor's worker.
void BM_MixedPeriod(benchmark::State& state) {
  Spc700Audio stems;
  stems.prime_upload_sequence(testing::tone_upload());
  Msu1Audio player = playing_player();
  ParallelStemExecutor executor(state.range(0) != 0);
  std::vector<int16_t> out;
  for (auto _ : state) {
    render_mixed_tick(stems, player, {}, {}, 80, 100, out, &executor);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime_factor"] =
      benchmark::Counter(kPeriodSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixedPeriod)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
