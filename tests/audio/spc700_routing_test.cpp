// Once the driver runs: which stem takes which port write, when within the period it is
// written, the output ports handed back to the CPU and the sound of both stems.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "audio/spc700_audio.h"
#include "audio/stem_executor.h"
#include "spc_fixtures.h"
#include "state/container.h"

namespace zorvane::audio {
namespace {

using testing::all_zero;
using testing::ApuPortWrite;
using testing::Bytes;

// The input ports each stem's sound processor reads: the last eight payload bytes of a save.
struct InputPorts {
  std::array<uint8_t, 4> music;
  std::array<uint8_t, 4> effects;
};

InputPorts input_ports(const Spc700Audio& audio) {
  const std::vector<uint8_t> section = audio.save_state();
  const std::span<const uint8_t> payload = state::unpack(section, state::kSpcSection, 0);
  InputPorts ports{};
  std::copy_n(payload.end() - 8, 4, ports.music.begin());
  std::copy_n(payload.end() - 4, 4, ports.effects.begin());
  return ports;
}

struct RoutingCase {
  const char* name;
  ApuPortWrite write;
  std::array<uint8_t, 4> music;
  std::array<uint8_t, 4> effects;
};

void PrintTo(const RoutingCase& c, std::ostream* out) {
  *out << c.name;
}

class Spc700RoutingTest : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(Spc700RoutingTest, WriteReachesItsStems) {
  const Bytes echo = testing::echo_program();
  Spc700Audio audio = testing::primed_audio(echo);
  audio.render_logic_tick(std::vector<ApuPortWrite>{GetParam().write});
  const InputPorts ports = input_ports(audio);
  EXPECT_EQ(ports.music, GetParam().music);
  EXPECT_EQ(ports.effects, GetParam().effects);
  // The echo driver shows them back: port 0 from the music stem, ports 1-3 from the effects.
  const uint32_t expected = GetParam().music[0] | GetParam().effects[1] << 8 |
                            GetParam().effects[2] << 16 | GetParam().effects[3] << 24;
  EXPECT_EQ(audio.output_ports(), expected);
  const Spc700Audio::Snapshot snapshot = audio.state();
  EXPECT_EQ(snapshot.output_ports, GetParam().music);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, Spc700RoutingTest,
    ::testing::Values(RoutingCase{"Port0", {0, 0x21, 10}, {0x21, 0, 0, 0}, {0, 0, 0, 0}},
                      RoutingCase{"Port1", {1, 0x22, 10}, {0, 0, 0, 0}, {0, 0x22, 0, 0}},
                      RoutingCase{"Port2", {2, 0x23, 10}, {0, 0, 0, 0}, {0, 0, 0x23, 0}},
                      RoutingCase{"Port3Music1", {3, 0x01, 10}, {0, 0, 0, 1}, {0, 0, 0, 1}},
                      RoutingCase{"Port3Music2", {3, 0x02, 10}, {0, 0, 0, 2}, {0, 0, 0, 2}},
                      RoutingCase{"Port3Zero", {3, 0x00, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}},
                      RoutingCase{"Port3Effect3", {3, 0x03, 10}, {0, 0, 0, 0}, {0, 0, 0, 3}},
                      RoutingCase{"Port3EffectFf", {3, 0xFF, 10}, {0, 0, 0, 0}, {0, 0, 0, 0xFF}},
                      RoutingCase{"Port0Ff", {0, 0xFE, 10}, {0xFE, 0, 0, 0}, {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<RoutingCase>& info) { return info.param.name; });

// The counter driver's loop turns until port 0 became non-zero, read from the music stem's
// output ports 1 and 2 one period later. The driver starts at the beginning of the period.
uint32_t turns_before(const std::vector<ApuPortWrite>& writes) {
  const Bytes counter = testing::counter_program();
  std::vector<ApuPortWrite> period = testing::program_upload(counter);
  period.insert(period.end(), writes.begin(), writes.end());
  Spc700Audio audio;
  audio.render_logic_tick(period);
  audio.render_logic_tick({});
  const Spc700Audio::Snapshot snapshot = audio.state();
  return snapshot.output_ports[1] | snapshot.output_ports[2] << 8;
}

TEST(Spc700TimingTest, WritesLandAtTheirClock) {
  const uint32_t early = turns_before({{0, 1, 1500}});
  const uint32_t middle = turns_before({{0, 1, 30000}});
  const uint32_t end = turns_before({{0, 1, Spc700Audio::kPeriodClocks}});
  // 15 clocks a turn.
  EXPECT_NEAR(early, 1500 / 15, 2);
  EXPECT_NEAR(middle, 30000 / 15, 2);
  EXPECT_NEAR(end, Spc700Audio::kPeriodClocks / 15, 2);
}

struct ClockCase {
  const char* name;
  std::vector<ApuPortWrite> writes;
  std::vector<ApuPortWrite> same_as;
};

void PrintTo(const ClockCase& c, std::ostream* out) {
  *out << c.name;
}

class Spc700ClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(Spc700ClockTest, ClampedClock) {
  EXPECT_EQ(turns_before(GetParam().writes), turns_before(GetParam().same_as));
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, Spc700ClockTest,
    ::testing::Values(ClockCase{"AboveThePeriod", {{0, 1, 51201}}, {{0, 1, 51200}}},
                      ClockCase{"FarAboveThePeriod", {{0, 1, 0xFFFFFFFF}}, {{0, 1, 51200}}},
                      // A music write at 30000 holds the later, earlier-stamped port-0 write back.
                      ClockCase{"Backwards", {{3, 1, 30000}, {0, 1, 100}}, {{0, 1, 30000}}},
                      // The effect stem's writes do not move the music stem's running time.
                      ClockCase{"OtherStemIgnored", {{1, 9, 30000}, {0, 1, 100}}, {{0, 1, 100}}}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return info.param.name; });

TEST(Spc700SoundTest, UploadedToneSounds) {
  Spc700Audio audio;
  const std::vector<int16_t> first = audio.render_logic_tick(testing::tone_upload());
  ASSERT_TRUE(audio.driver_loaded());
  EXPECT_FALSE(all_zero(first));
  std::vector<int16_t> next = audio.render_logic_tick({});
  ASSERT_EQ(next.size(), Spc700Audio::kPeriodSamples);
  const auto [low, high] = std::minmax_element(next.begin(), next.end());
  EXPECT_LT(*low, -1000);
  EXPECT_GT(*high, 1000);
  // Both stems run the same driver and play the same tone; the mix is their saturated sum.
  EXPECT_EQ(audio.music_stem_buffer(), audio.effect_stem_buffer());
  for (size_t i = 0; i < next.size(); ++i) {
    const int sum = audio.music_stem_buffer()[i] + audio.effect_stem_buffer()[i];
    ASSERT_EQ(next[i], std::clamp(sum, -32768, 32767)) << "sample " << i;
  }
  EXPECT_EQ(audio.state().dsp_main_volume_left, 0x7F);
  EXPECT_EQ(audio.state().dsp_main_volume_right, 0x7F);
  EXPECT_EQ(audio.state().sp, 0xEF);
}

TEST(Spc700SoundTest, ExecutorRendersTheSameStems) {
  const std::vector<ApuPortWrite> upload = testing::tone_upload();
  const std::vector<ApuPortWrite> commands = {{1, 5, 100}, {0, 3, 200}, {3, 1, 40000}};
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "worker" : "sequential");
    Spc700Audio alone;
    Spc700Audio shared;
    ParallelStemExecutor executor(enabled);
    for (const auto* writes : {&upload, &commands, &commands}) {
      alone.render_stems_logic_tick(*writes, nullptr);
      shared.render_stems_logic_tick(*writes, &executor);
      ASSERT_EQ(shared.music_stem_buffer(), alone.music_stem_buffer());
      ASSERT_EQ(shared.effect_stem_buffer(), alone.effect_stem_buffer());
      ASSERT_EQ(shared.music_stem_buffer().size(), Spc700Audio::kPeriodSamples);
    }
    EXPECT_EQ(shared.save_state(), alone.save_state());
    EXPECT_EQ(shared.output_ports(), alone.output_ports());
  }
}

TEST(Spc700SoundTest, MovingTakesBothStems) {
  Spc700Audio audio;
  audio.render_logic_tick(testing::tone_upload());
  const std::vector<uint8_t> saved = audio.save_state();
  Spc700Audio moved(std::move(audio));
  EXPECT_EQ(moved.save_state(), saved);
  Spc700Audio assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.save_state(), saved);
  EXPECT_FALSE(all_zero(assigned.render_logic_tick({})));
}

}  // namespace
}  // namespace zorvane::audio
