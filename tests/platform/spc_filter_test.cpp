// The output filter: unit gain for the music, DC removed, saturation, state words.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/spc/spc.h"

namespace {

// Lets unique_ptr hand the filter back through spc_filter_delete instead of plain delete, also
// when an ASSERT leaves a test early.
struct FilterDeleter {
  void operator()(SpcFilter* filter) const { spc_filter_delete(filter); }
};
using FilterPtr = std::unique_ptr<SpcFilter, FilterDeleter>;

FilterPtr make_filter() {
  FilterPtr filter(spc_filter_new());
  // EXPECT, not ASSERT: a fatal assertion returns without a value, so it cannot be used in a
  // function that returns one.
  EXPECT_NE(filter, nullptr);
  return filter;
}

// Interleaved stereo: a left step to `left` and a right step to `right`.
std::vector<spc_sample_t> steps(int frames, int left, int right) {
  // The result holds 2 x frames samples; the tests pass that sample count, not the frame count, to
  // spc_filter_run.
  std::vector<spc_sample_t> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(static_cast<spc_sample_t>(left));
    samples.push_back(static_cast<spc_sample_t>(right));
  }
  return samples;
}

TEST(SpcFilter, StartsWithUnitGainDefaultBassAndNoHistory) {
  const auto filter = make_filter();
  std::array<std::int32_t, 8> state{};
  spc_filter_get_state(filter.get(), state.data());
  // Word 0 is the gain (256 is unity), word 1 the bass setting, and the other six are history.
  EXPECT_EQ(state, (std::array<std::int32_t, 8>{256, 8, 0, 0, 0, 0, 0, 0}));
}

TEST(SpcFilter, PassesAStepAtUnitGainThenRemovesTheDc) {
  const auto filter = make_filter();
  auto samples = steps(20000, 10000, -10000);
  spc_filter_run(filter.get(), samples.data(), static_cast<int>(samples.size()));
  // One sample late and softened by the (1/4, 3/4) low-pass, then the full step.
  EXPECT_EQ(samples[0], 0);
  // The index is 2 x frame + channel. Frame 1 has a quarter of the step, 10000 / 4 = 2500. The
  // tolerances leave room for the leak, about 10000 / 256 = 39 per sample at full height.
  EXPECT_NEAR(samples[2 * 1], 2500, 30);
  EXPECT_NEAR(samples[2 * 2], 10000, 100);
  EXPECT_NEAR(samples[2 * 2 + 1], -10000, 100);
  // The leak (1/256 per sample) has taken the constant away long before the end.
  EXPECT_NEAR(samples[2 * 19999], 0, 2);
  EXPECT_NEAR(samples[2 * 19999 + 1], 0, 2);
}

TEST(SpcFilter, ChannelsAreFilteredApart) {
  const auto filter = make_filter();
  // With silence on the right, a non-zero odd sample can only have come from the left channel.
  auto samples = steps(100, 12000, 0);
  spc_filter_run(filter.get(), samples.data(), static_cast<int>(samples.size()));
  for (std::size_t i = 1; i < samples.size(); i += 2) ASSERT_EQ(samples[i], 0) << "sample " << i;
}

TEST(SpcFilter, SaturatesTo16Bits) {
  const auto filter = make_filter();
  std::array<std::int32_t, 8> state{};
  spc_filter_get_state(filter.get(), state.data());
  // Reading the state first keeps the other words at their defaults. The step becomes 4 x 20000 =
  // 80000, far outside 16 bits even after a few samples of leak.
  state[0] = 4 * spc_filter_gain_unit;
  spc_filter_set_state(filter.get(), state.data());
  auto samples = steps(8, 20000, -20000);
  spc_filter_run(filter.get(), samples.data(), static_cast<int>(samples.size()));
  EXPECT_EQ(samples[2 * 4], 32767);
  EXPECT_EQ(samples[2 * 4 + 1], -32768);
}

TEST(SpcFilter, StateWordsContinueTheRunExactly) {
  const auto filter = make_filter();
  std::vector<spc_sample_t> input;
  // A repeatable, uneven signal between -10000 and 10010: -10000, -2081, 5838, -6254 and so on.
  for (int i = 0; i < 2000; ++i)
    input.push_back(static_cast<spc_sample_t>((i * 7919) % 20011 - 10000));
  std::vector<spc_sample_t> whole = input;
  spc_filter_run(filter.get(), whole.data(), 2000);

  const auto first = make_filter();
  std::vector<spc_sample_t> halves = input;
  // 1000 samples are 500 whole stereo frames, so the cut does not swap left and right for the
  // second filter.
  spc_filter_run(first.get(), halves.data(), 1000);
  std::array<std::int32_t, 8> state{};
  spc_filter_get_state(first.get(), state.data());
  const auto second = make_filter();
  // The second filter knows the first half only through these eight words, so a piece of history
  // left out of them would show as a difference. The comparison has no tolerance.
  spc_filter_set_state(second.get(), state.data());
  spc_filter_run(second.get(), halves.data() + 1000, 1000);
  EXPECT_EQ(halves, whole);
}

TEST(SpcFilter, ClearForgetsTheHistoryButKeepsTheSettings) {
  const auto filter = make_filter();
  // Gain and bass differ from the defaults 256 and 8, so a clear that reset them as well would
  // fail.
  std::array<std::int32_t, 8> state{300, 9, 1, 2, 3, 4, 5, 6};
  spc_filter_set_state(filter.get(), state.data());
  spc_filter_clear(filter.get());
  spc_filter_get_state(filter.get(), state.data());
  EXPECT_EQ(state, (std::array<std::int32_t, 8>{300, 9, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
