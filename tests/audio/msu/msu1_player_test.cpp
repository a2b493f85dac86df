// The MSU-1 player: control writes, track loading, loudness, rate conversion, loop points, the
// end of the closing track, pausing, and the sound processor taking over from a broken track.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/msu/msu1_audio.h"
#include "tests/audio/msu_fixtures.h"

namespace zorvane::audio {
namespace {

using simulation::MsuRegisterWrite;
using testing::Bytes;
using testing::control;
using testing::request;

// The ramp's left sample at track frame k (the right one is its negation).
int ramp_left(uint64_t k) {
  // Runs from -1000 to 999 and starts over every 2000 frames: frame 1600 gives 600 and frame 2000
  // gives -1000 again. The cast comes before the subtraction, which in unsigned arithmetic would
  // wrap for the lower half.
  return static_cast<int>(k % 2000) - 1000;
}

// GoogleTest builds a new fixture for each test, so player state and the shelf's request count do
// not carry over between tests, though they do carry over between the cases of one loop.
class Msu1PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { player.set_enabled(true); }

  void send(const std::vector<MsuRegisterWrite>& writes) { player.process_register_writes(writes); }
  // Renders 1600 frames, which is 3200 interleaved samples. They are copied out of the returned
  // span so that a test can keep one period while rendering the next.
  std::vector<int16_t> period(uint32_t rate = 32000) {
    const std::span<const int16_t> block = player.render(1600, rate);
    return {block.begin(), block.end()};
  }
  // A ramp sample as the player outputs it at full volume.
  int16_t scaled(double value) const { return static_cast<int16_t>(value * player.gain()); }

  // Must be declared before the player, which is built from this shelf's loader and is destroyed
  // first.
  testing::TrackShelf shelf;
  Msu1Audio player{shelf.loader()};
};

TEST_F(Msu1PlayerTest, ControlValues) {
  struct Case {
    uint8_t control;
    bool playing;
    bool repeat;
    double position;
  };
  // Each case starts from track 3 playing with repeat, 1600 frames in.
  const Case cases[] = {
      {.control = 0x01, .playing = true, .repeat = false, .position = 0},
      {.control = 0x03, .playing = true, .repeat = true, .position = 0},
      {.control = 0x05, .playing = true, .repeat = false, .position = 1600},
      {.control = 0x07, .playing = true, .repeat = true, .position = 1600},
      {.control = 0x00, .playing = false, .repeat = true, .position = 0},
      {.control = 0x02, .playing = false, .repeat = true, .position = 0},
      {.control = 0x04, .playing = false, .repeat = true, .position = 0},
  };
  shelf.tracks[3] = testing::ramp_track(20000);
  for (const Case& c : cases) {
    SCOPED_TRACE("control " + std::to_string(c.control));
    // Without bit 2 the request starts from frame 0, so each case reaches exactly 1600 after one
    // period, whatever the previous case left behind.
    send(request(3, 0x03));
    period();
    ASSERT_EQ(player.position(), 1600);
    send(control(c.control));
    EXPECT_EQ(player.playing(), c.playing);
    EXPECT_EQ(player.repeat(), c.repeat);
    EXPECT_EQ(player.position(), c.position);
  }
  // All seven cases select track 3 again, yet the loader is called once.
  EXPECT_EQ(shelf.requests, 1) << "the loaded track is never decoded again";
}

TEST_F(Msu1PlayerTest, SelectingAnotherTrackDecodesIt) {
  shelf.tracks[3] = testing::ramp_track(5000);
  shelf.tracks[5] = testing::ramp_track(7000, 44100);
  send(request(3, 0x01));
  period();
  send(request(5, 0x05));  // resume asks to keep the position, but of the old track
  // One call for track 3 and one for track 5.
  EXPECT_EQ(shelf.requests, 2);
  EXPECT_EQ(player.loaded_track(), 5);
  EXPECT_EQ(player.frames(), 7000u);
  EXPECT_EQ(player.sample_rate(), 44100u);
  EXPECT_EQ(player.position(), 0);

  // A track that is not there stops playback; the last good one stays decoded.
  ::testing::internal::CaptureStderr();
  // Standard error is captured around this request only to keep the warning out of the test
  // output; its wording is checked in the last test.
  send(request(9, 0x01));
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(player.playing());
  EXPECT_EQ(player.loaded_track(), 5);
  // The selected number follows the request even when loading fails, so it can differ from the
  // loaded track.
  EXPECT_EQ(player.selected_track(), 9);
}

TEST_F(Msu1PlayerTest, DisabledPlayerNeitherLoadsNorPlays) {
  shelf.tracks[3] = testing::ramp_track(5000);
  send(request(3, 0x01));
  ASSERT_TRUE(player.playing());
  player.set_enabled(false);
  EXPECT_FALSE(player.playing());
  EXPECT_FALSE(player.supplies_music());
  // A disabled player still returns a block of full length, filled with zeros.
  EXPECT_EQ(period(), std::vector<int16_t>(3200, 0));

  shelf.tracks[4] = testing::ramp_track(5000);
  send(request(4, 0x01));
  EXPECT_FALSE(player.playing());
  // Track 3 stays decoded after disabling, and the request for track 4 does not replace it.
  EXPECT_EQ(player.loaded_track(), 3) << "nothing is loaded while disabled";
}

TEST_F(Msu1PlayerTest, LoudnessGain) {
  std::vector<int16_t> square;
  for (int k = 0; k < 4000; ++k) {
    const int16_t value = (k % 2 == 0) ? 8192 : -8192;  // RMS exactly 1/4 of full scale
    square.insert(square.end(), {value, value});
  }
  std::vector<int16_t> spike(4000, 0);
  // An odd index is a right-hand sample, here of frame 500, so the peak search has to cover both
  // channels.
  spike[1001] = 16384;
  // 8192 / 32768, the level of the square wave above.
  const double rms = 0.25;
  struct Case {
    const char* name;
    uint16_t track;
    std::vector<int16_t> samples;
    double gain;
  };
  // The target is 10^-0.9, about 0.126 of full scale, so the square wave at 0.25 gets a gain near
  // 0.504. Tracks 4 and 41 aim at 10^-1.25 and get about 0.225. The spike is so quiet on average
  // that it would ask for a gain near 16, but its peak of 16384 limits it to just under 2. Silence
  // has an RMS of 0, which cannot be divided by.
  const Case cases[] = {
      {.name = "a silent track keeps gain 1",
       .track = 7,
       .samples = std::vector<int16_t>(4000, 0),
       .gain = 1.0},
      {.name = "brought to the common loudness",
       .track = 5,
       .samples = square,
       .gain = std::pow(10.0, -0.9) / rms},
      {.name = "track 4 sits lower",
       .track = 4,
       .samples = square,
       .gain = std::pow(10.0, -1.25) / rms},
      {.name = "track 41 sits lower",
       .track = 41,
       .samples = square,
       .gain = std::pow(10.0, -1.25) / rms},
      {.name = "the peak never passes full scale",
       .track = 6,
       .samples = spike,
       .gain = 32767.0 / 16384.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shelf.tracks[c.track] = testing::encode_flac(c.samples, 2, 32000);
    send(request(c.track, 0x01));
    // A failed load would leave the previous track decoded, and the gain below would then belong
    // to the wrong track.
    ASSERT_EQ(player.loaded_track(), c.track);
    EXPECT_DOUBLE_EQ(player.gain(), c.gain);
  }
}

TEST_F(Msu1PlayerTest, TrackAt44100IsStretchedTo32000WithInterpolation) {
  shelf.tracks[7] = testing::ramp_track(20000, 44100);
  send(request(7, 0x01));
  const std::vector<int16_t> out = period();
  ASSERT_EQ(out.size(), 3200u);
  // 44100 / 32000 = 1.378125 track frames pass for each output frame, 2205 in one period. The
  // tolerance is there because the step has no exact binary form.
  EXPECT_NEAR(player.position(), 1600 * 1.378125, 1e-9);
  // Output frame 1 lies 0.378125 of the way from track frame 1 to frame 2.
  const double left = ramp_left(1) + (ramp_left(2) - ramp_left(1)) * 0.378125;
  // The left value is -999 + 0.378125 = -998.621875. The gain is applied to that fraction, and the
  // result is cut to an integer once, toward zero.
  EXPECT_EQ(out[2], scaled(left));
  EXPECT_EQ(out[3], scaled(-left));
  // Output frame 100 is at 137.8125.
  const double later = ramp_left(137) + 0.8125;
  EXPECT_EQ(out[200], scaled(later));
}

TEST_F(Msu1PlayerTest, MonoTrackFeedsBothSidesAndVolumeScales) {
  std::vector<int16_t> mono(5000);
  // Times 20 the ramp spans -20000 to 19980, which still fits in 16 bits.
  for (size_t k = 0; k < mono.size(); ++k) mono[k] = static_cast<int16_t>(ramp_left(k) * 20);
  shelf.tracks[8] = testing::encode_flac(mono, 1, 32000);
  send(request(8, 0x01));
  // Register 0x2006 is the volume, where 255 is full: 0x80 gives 128 / 255, about 0.502.
  send({{0x2006, 0x80, 0}});
  const std::vector<int16_t> out = period();
  for (size_t k : {0U, 1U, 999U}) {
    // Gain and volume are multiplied in floating point before the single cast; rounding in between
    // could change the last digit.
    const auto expected = static_cast<int16_t>(mono[k] * player.gain() * (128 / 255.0));
    EXPECT_EQ(out[2 * k], expected) << "frame " << k;
    EXPECT_EQ(out[2 * k + 1], expected) << "frame " << k;
  }
  send({{0x2006, 0, 0}});
  EXPECT_EQ(period(), std::vector<int16_t>(3200, 0));
  EXPECT_EQ(player.position(), 3200) << "a silent volume still plays on";
}

TEST_F(Msu1PlayerTest, EndOfTrack49EndsThePlayerOtherTracksJustStop) {
  for (const uint16_t track : {49, 48}) {
    SCOPED_TRACE("track " + std::to_string(track));
    shelf.tracks[track] = testing::ramp_track(1000);
    send(request(track, 0x01));
    const std::vector<int16_t> out = period();
    // The last frame holds only -1. It comes out as non-zero because the loudness gain, about 7
    // for this ramp, lifts it before the cast.
    EXPECT_NE(out[2 * 999], 0);
    // The track's 1000 frames fill 2000 samples, and the remaining 600 frames of the period must
    // be silent.
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 2000, out.end()), std::vector<int16_t>(1200, 0));
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.ended(), track == 49);
    EXPECT_EQ(player.supplies_music(), track != 49);
    send(control(0x00));
    EXPECT_FALSE(player.ended()) << "any control write clears it";
  }
  // The track is shorter than one period, so it has to start over within this single render call.
  send(request(49, 0x03));
  period();
  EXPECT_TRUE(player.playing()) << "repeating, track 49 never ends";
  EXPECT_FALSE(player.ended());
}

TEST_F(Msu1PlayerTest, RepeatingTrackLoopsBackToItsLoopFrame) {
  struct Case {
    uint16_t track;
    uint64_t frames;
    uint64_t loop;  // where the track resumes
  };
  // The frame counts are multiples of 1600, so whole periods end exactly on the end of the track:
  // 25 of them for track 2, and 2 for the others.
  const Case cases[] = {
      {.track = 2, .frames = 40000, .loop = 36750},
      {.track = 4, .frames = 3200, .loop = 0},   // its loop frame lies beyond its end
      {.track = 60, .frames = 3200, .loop = 0},  // no loop points above track 52
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("track " + std::to_string(c.track));
    shelf.tracks[c.track] = testing::ramp_track(c.frames);
    send(request(c.track, 0x03));
    for (uint64_t played = 0; played < c.frames; played += 1600) period();
    // At the end the position rests on the frame count; the jump back happens in the next render.
    ASSERT_EQ(player.position(), c.frames);
    const std::vector<int16_t> out = period();
    // For track 2 this is ramp frame 36750, value -250. A restart from frame 0 would give -1000,
    // so the two cannot be confused.
    EXPECT_EQ(out[0], scaled(ramp_left(c.loop)));
    EXPECT_EQ(out[1], scaled(-ramp_left(c.loop)));
    EXPECT_EQ(player.position(), c.loop + 1600);
    EXPECT_TRUE(player.playing());
  }
}

TEST_F(Msu1PlayerTest, LoopFrameTable) {
  struct Case {
    uint16_t track;
    uint64_t loop;
  };
  // Numbers outside the table, such as 0, 53 and 65535, give 0, the same as a track that loops
  // from its start.
  const Case cases[] = {{0, 0},         {1, 0},     {2, 36750},   {10, 11},
                        {21, 1352027},  {33, 3561}, {45, 691760}, {48, 714448},
                        {49, 16608967}, {52, 0},    {53, 0},      {65535, 0}};
  for (const Case& c : cases) EXPECT_EQ(Msu1Audio::loop_frame(c.track), c.loop) << c.track;
}

TEST_F(Msu1PlayerTest, PausedPlayerIsSilentAndStandsStill) {
  shelf.tracks[3] = testing::ramp_track(20000);
  send(request(3, 0x01));
  const std::vector<int16_t> first = period();
  // Pausing is separate from playing: the flag silences the output and holds the position, while
  // playing() stays true.
  player.paused = true;
  EXPECT_EQ(period(), std::vector<int16_t>(3200, 0));
  EXPECT_EQ(player.position(), 1600);
  EXPECT_TRUE(player.playing());
  player.paused = false;
  const std::vector<int16_t> second = period();
  // Continues at frame 1600, value 600, so no frame is lost or repeated across the pause.
  EXPECT_EQ(second[0], scaled(ramp_left(1600)));
  EXPECT_EQ(player.position(), 3200);
  EXPECT_EQ(period(0), std::vector<int16_t>(3200, 0)) << "no output rate, no sound";
}

TEST_F(Msu1PlayerTest, BrokenTrackHandsTheMusicBackUntilTheNextRequest) {
  // Track 5 is on the shelf but cannot be decoded, while track 6 is not there at all; the two
  // failures have different warnings.
  shelf.tracks[5] = testing::damaged_flac(testing::ramp_track(20000));
  shelf.tracks[7] = testing::ramp_track(20000);
  struct Case {
    uint16_t track;
    const char* warning;
  };
  const Case cases[] = {
      {.track = 5,
       .warning = "warning: MSU-1 track 5 could not be decoded; the sound processor's music "
                  "plays in its place\n"},
      {.track = 6,
       .warning = "warning: MSU-1 track 6 could not be read; the sound processor's music plays "
                  "in its place\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("track " + std::to_string(c.track));
    // A good request first, so that each case begins with the player supplying music and the
    // failure is what takes it away.
    send(request(7, 0x01));
    ASSERT_TRUE(player.supplies_music());
    ::testing::internal::CaptureStderr();
    send(request(c.track, 0x03));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning);
    EXPECT_FALSE(player.playing());
    EXPECT_FALSE(player.supplies_music());
    EXPECT_EQ(period(), std::vector<int16_t>(3200, 0));
    // Checked again after rendering, since the passing of a period must not restore the player by
    // itself.
    EXPECT_FALSE(player.supplies_music()) << "until the game asks again";
    send(control(0x00));
    EXPECT_TRUE(player.supplies_music()) << "a stop request is a request too";
  }

  ::testing::internal::CaptureStderr();
  // Disabling comes before the request for the damaged track, so an attempt to load it would show
  // up as a warning in the captured text.
  player.set_enabled(false);
  send(request(5, 0x01));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing is tried while disabled";
}

}  // namespace
}  // namespace zorvane::audio
