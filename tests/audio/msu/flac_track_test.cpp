// Whole-track decoding: exact samples, other sample widths brought to 16 bits, and streams that
// must be refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/msu/flac_track.h"
#include "tests/audio/msu_fixtures.h"

namespace zorvane::audio {
namespace {

using testing::Bytes;

TEST(FlacTrackTest, SixteenBitSamplesComeBackExactly) {
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
    uint32_t channels;
    uint32_t rate;
  };
  const Case cases[] = {
      {.name = "stereo ramp, several blocks",
       .samples = testing::stereo_ramp(10000, 20),
       .channels = 2,
       .rate = 32000},
      {.name = "mono at 44.1 kHz",
       .samples = {-32768, -1, 0, 1, 32767, 1234, -4321},
       .channels = 1,
       .rate = 44100},
      {.name = "four channels",
       .samples = {1, 2, 3, 4, -1, -2, -3, -4},
       .channels = 4,
       .rate = 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<DecodedTrack> track =
        decode_flac_track(testing::encode_flac(c.samples, c.channels, c.rate));
    ASSERT_TRUE(track.has_value());
    EXPECT_EQ(track->samples, c.samples);
    EXPECT_EQ(track->channels, c.channels);
    EXPECT_EQ(track->sample_rate, c.rate);
    EXPECT_EQ(track->frames, c.samples.size() / c.channels);
  }
}

TEST(FlacTrackTest, OtherWidthsAreShiftedToSixteenBits) {
  struct Case {
    uint32_t bits;
    std::vector<int32_t> samples;
    std::vector<int16_t> expected;
  };
  const Case cases[] = {
      // Wider samples lose their low bits rounding toward minus infinity, as a shift does.
      {.bits = 24,
       .samples = {-8388608, -257, -256, -1, 0, 255, 256, 8388607},
       .expected = {-32768, -2, -1, -1, 0, 0, 1, 32767}},
      {.bits = 20, .samples = {-524288, -17, 17, 524287}, .expected = {-32768, -2, 1, 32767}},
      {.bits = 12, .samples = {-2048, -1, 0, 1, 2047}, .expected = {-32768, -16, 0, 16, 32752}},
      {.bits = 8, .samples = {-128, -1, 0, 1, 127}, .expected = {-32768, -256, 0, 256, 32512}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits");
    const std::optional<DecodedTrack> track =
        decode_flac_track(testing::encode_flac(c.samples, 1, 32000, c.bits));
    ASSERT_TRUE(track.has_value());
    EXPECT_EQ(track->samples, c.expected);
  }
}

TEST(FlacTrackTest, DamagedOrForeignStreamsAreRefused) {
  const Bytes good = testing::ramp_track(10000);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {.name = "empty", .bytes = {}},
      {.name = "not FLAC", .bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {.name = "a frame that fails its checksum", .bytes = testing::damaged_flac(good)},
      {.name = "cut inside the last frame", .bytes = Bytes(good.begin(), good.end() - 10)},
      {.name = "only the stream header", .bytes = Bytes(good.begin(), good.begin() + 42)},
      {.name = "magic only", .bytes = {'f', 'L', 'a', 'C'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode_flac_track(c.bytes).has_value());
  }
  EXPECT_TRUE(decode_flac_track(good).has_value());
}

TEST(FlacTrackTest, TracksAboveTheSampleCapAreRefused) {
  // Three constant frames of 65535 samples: 196,605 samples from a file of a few dozen bytes.
  const Bytes three_frames = testing::constant_frames_flac(3);
  const std::optional<DecodedTrack> whole = decode_flac_track(three_frames);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->frames, 196605u);
  EXPECT_EQ(whole->samples.back(), 0x1234);
  struct Case {
    uint64_t cap;
    bool decodes;
  };
  const Case cases[] = {{.cap = 196605, .decodes = true},
                        {.cap = 196604, .decodes = false},
                        {.cap = 65535, .decodes = false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    EXPECT_EQ(decode_flac_track(three_frames, c.cap).has_value(), c.decodes);
  }
}

}  // namespace
}  // namespace zorvane::audio
