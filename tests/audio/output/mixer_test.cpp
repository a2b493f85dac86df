// One audio period's mix: volumes, the MSU-1 music in place of the music stem and when it gives
// way, and the fast-forward decimation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/msu/msu1_audio.h"
#include "audio/output/mixer.h"
#include "audio/spc700_audio.h"
#include "tests/audio/msu_fixtures.h"
#include "tests/audio/spc_fixtures.h"

namespace zorvane::audio {
namespace {

using simulation::MsuRegisterWrite;
using testing::request;

// What the mixer must give for these music and effect samples at these volumes.
std::vector<int16_t> expected_mix(std::span<const int16_t> music, std::span<const int16_t> effects,
                                  int m, int e) {
  // The shorter input sets the length. Each product is divided by 100 as an int, which truncates
  // toward zero (50 * -3 / 100 is -1), and only the sum of the two quotients is clamped.
  std::vector<int16_t> out(std::min(music.size(), effects.size()));
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] =
        static_cast<int16_t>(std::clamp(m * music[i] / 100 + e * effects[i] / 100, -32768, 32767));
  }
  return out;
}

// Both stems running the square-wave tone, and a player with tracks on a shelf.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stems.prime_upload_sequence(testing::tone_upload());
    // The player took its loader before this track was put on the shelf, so the loader has to look
    // tracks up when they are requested.
    shelf.tracks[3] = testing::ramp_track(20000);
  }

  // Renders one period and moves the stems and the player on by it. Two calls therefore give two
  // successive periods, not the same one twice.
  std::vector<int16_t> mix(std::span<const MsuRegisterWrite> msu_writes = {}, uint8_t m = 100,
                           uint8_t e = 100) {
    std::vector<int16_t> out;
    render_mixed_tick(stems, msu, {}, msu_writes, m, e, out, nullptr);
    return out;
  }
  // Shows the period rendered last, so expected values have to be worked out after the mix() they
  // belong to and before the next one.
  std::span<const int16_t> music_stem() const { return stems.music_stem_buffer(); }
  std::span<const int16_t> effect_stem() const { return stems.effect_stem_buffer(); }

  Spc700Audio stems;
  // Declared before the player, because members are built in this order and the player's loader
  // comes from the shelf.
  testing::TrackShelf shelf;
  Msu1Audio msu{shelf.loader()};
};

TEST_F(MixerTest, VolumesScaleEachStem) {
  struct Case {
    uint8_t music;
    uint8_t effects;
    int acts_as_music;
    int acts_as_effects;
  };
  // The last case gives 101 and 255, which the mixer treats as 100. 33/77 scales the stems by
  // different, uneven amounts, so swapped volumes or another rounding would show.
  const Case cases[] = {
      {100, 100, 100, 100}, {0, 100, 0, 100}, {100, 0, 100, 0},     {0, 0, 0, 0},
      {50, 50, 50, 50},     {33, 77, 33, 77}, {101, 255, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.music) + "/" + std::to_string(c.effects));
    const std::vector<int16_t> out = mix({}, c.music, c.effects);
    ASSERT_EQ(out.size(), 3200u);
    // With a silent stem every volume would give the same result.
    ASSERT_FALSE(testing::all_zero(music_stem()));
    EXPECT_EQ(out, expected_mix(music_stem(), effect_stem(), c.acts_as_music, c.acts_as_effects));
  }
}

TEST_F(MixerTest, EachStemIsDividedOnItsOwn) {
  // At 50/50 an odd sample s gives twice trunc(s / 2), not s: the halves truncate apart.
  const std::vector<int16_t> out = mix({}, 50, 50);
  size_t checked = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const int s = music_stem()[i];
    // Only samples that are equal in both stems fit the formula. The test is != 0 because a
    // negative odd number leaves -1: for s = -7 each half is -3 and the mix is -6.
    if (s % 2 != 0 && s == effect_stem()[i]) {
      EXPECT_EQ(out[i], 2 * (s / 2)) << "sample " << i << " of " << s;
      ++checked;
    }
  }
  // Without this count the test would pass even if no sample had met the condition.
  EXPECT_GT(checked, 0u) << "the tone has odd samples";
}

TEST_F(MixerTest, MsuMusicReplacesTheMusicStemWhilePlaying) {
  msu.set_enabled(true);
  // A second player on a copy of the shelf gets the same writes and renders the period directly.
  // Asking the first player for it would give the following period, as the mix has already moved
  // it on.
  testing::TrackShelf twin_shelf = shelf;
  Msu1Audio twin(twin_shelf.loader());
  twin.set_enabled(true);
  const std::vector<MsuRegisterWrite> writes = request(3, 0x01);
  const std::vector<int16_t> out = mix(writes, 80, 60);
  twin.process_register_writes(writes);
  const std::span<const int16_t> music = twin.render(1600, 32000);
  // The MSU-1 music takes over the music volume, 80, while the effect stem keeps its own, 60.
  EXPECT_EQ(out, expected_mix(music, effect_stem(), 80, 60));
}

TEST_F(MixerTest, EnabledPlayerWithNothingPlayingKeepsTheMusicSilent) {
  msu.set_enabled(true);
  const std::vector<int16_t> out = mix();
  // An enabled player that is idle gives silence in place of the music, so 3200 zeros stand for it
  // here; the music stem is not let through.
  EXPECT_EQ(out, expected_mix(std::vector<int16_t>(3200, 0), effect_stem(), 100, 100));
}

TEST_F(MixerTest, MusicStemPlaysAgainOnceTrack49HasEnded) {
  // 1000 frames run out inside the first period, so the track has already ended when the second
  // one is mixed.
  shelf.tracks[49] = testing::ramp_track(1000);
  msu.set_enabled(true);
  const std::vector<MsuRegisterWrite> writes = request(49, 0x01);
  mix(writes);
  ASSERT_TRUE(msu.ended());
  const std::vector<int16_t> out = mix();
  EXPECT_EQ(out, expected_mix(music_stem(), effect_stem(), 100, 100));
}

TEST_F(MixerTest, BrokenTrackLeavesTheMusicStemPlaying) {
  shelf.tracks[5] = testing::damaged_flac(testing::ramp_track(20000));
  msu.set_enabled(true);
  // A good track plays first, so the broken request has to bring the music stem back in place of
  // track 3 and not merely leave it as it was.
  mix(request(3, 0x01));
  ::testing::internal::CaptureStderr();
  const std::vector<int16_t> out = mix(request(5, 0x01));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: MSU-1 track 5 could not be decoded; the sound processor's music plays in "
            "its place\n");
  EXPECT_EQ(out, expected_mix(music_stem(), effect_stem(), 100, 100));
  const std::vector<int16_t> later = mix();
  EXPECT_EQ(later, expected_mix(music_stem(), effect_stem(), 100, 100)) << "and goes on doing so";

  // The next request that works brings the MSU-1 music back.
  const std::vector<int16_t> back = mix(request(3, 0x01));
  EXPECT_NE(back, expected_mix(music_stem(), effect_stem(), 100, 100));
  EXPECT_TRUE(msu.playing());
}

TEST(DecimationTest, KeepsEveryNthFrameAndCarriesThePhase) {
  // The left sample is the frame's number and the right one its negative, so the output tells
  // which frames were kept and whether the channels stayed paired.
  std::vector<int16_t> block;
  for (int i = 0; i < 1600; ++i)
    block.insert(block.end(), {static_cast<int16_t>(i), static_cast<int16_t>(-i)});
  struct Case {
    uint32_t multiplier;
    uint32_t phase;
    size_t kept;
    uint32_t next_phase;
    int16_t first;  // the first frame kept
  };
  // Frame i is kept when (phase + i) is a multiple of the multiplier, and the next phase is (phase
  // + 1600) % multiplier. For 20 and 7 the first frame kept is 13, as 7 + 13 = 20, and the phase
  // comes back to 1607 % 20 = 7.
  const Case cases[] = {
      {.multiplier = 1, .phase = 0, .kept = 1600, .next_phase = 0, .first = 0},
      {.multiplier = 2, .phase = 0, .kept = 800, .next_phase = 0, .first = 0},
      {.multiplier = 2, .phase = 1, .kept = 800, .next_phase = 1, .first = 1},
      {.multiplier = 3, .phase = 0, .kept = 534, .next_phase = 1, .first = 0},
      {.multiplier = 3, .phase = 1, .kept = 533, .next_phase = 2, .first = 2},
      {.multiplier = 3, .phase = 2, .kept = 533, .next_phase = 0, .first = 1},
      {.multiplier = 5, .phase = 0, .kept = 320, .next_phase = 0, .first = 0},
      {.multiplier = 20, .phase = 7, .kept = 80, .next_phase = 7, .first = 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("x" + std::to_string(c.multiplier) + " phase " + std::to_string(c.phase));
    // A copy, because the call takes the phase by reference and overwrites it with the one for the
    // next block.
    uint32_t phase = c.phase;
    std::vector<int16_t> out;
    decimate_stereo_frames(block, c.multiplier, phase, out);
    EXPECT_EQ(out.size(), 2 * c.kept);
    EXPECT_EQ(phase, c.next_phase);
    // Stops the case unless two stereo frames are there, since the checks below read the first
    // three samples.
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0], c.first);
    EXPECT_EQ(out[1], -c.first);
    EXPECT_EQ(out[2], c.first + c.multiplier) << "every multiplier-th frame";
  }
}

TEST(DecimationTest, ChoiceRunsOnAcrossBlocks) {
  std::vector<int16_t> whole;
  for (int i = 0; i < 3200; ++i) whole.insert(whole.end(), {static_cast<int16_t>(i), 0});
  uint32_t phase = 0;
  std::vector<int16_t> expected;
  decimate_stereo_frames(whole, 3, phase, expected);

  phase = 0;
  std::vector<int16_t> first;
  std::vector<int16_t> second;
  // The phase is not reset between the halves. The first ends by keeping frame 1599 and leaves
  // phase 1, so the second starts with its own frame 2, which is frame 1602 of the whole. A
  // restart at 0 would keep frame 1600.
  decimate_stereo_frames(std::span<const int16_t>(whole).first(3200), 3, phase, first);
  decimate_stereo_frames(std::span<const int16_t>(whole).subspan(3200), 3, phase, second);
  first.insert(first.end(), second.begin(), second.end());
  EXPECT_EQ(first, expected);
}

}  // namespace
}  // namespace zorvane::audio
