// The queue rules of the audio output, speed changes, pausing, and its diagnostic lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/crc32.h"
#include "tests/audio/output/output_rig.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::audio {
namespace {

using testing::AudioOutputTest;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST_F(AudioOutputTest, QueueRules) {
  struct Case {
    const char* name;
    // The counts before and after are in bytes, while the block is given in 16-bit samples: 3200
    // samples are 6400 bytes.
    size_t queued_before;
    size_t samples;
    int queued_after;
    bool refused = false;
  };
  // The limit is 150 ms of 32000 Hz stereo at 4 bytes a frame, or 19200 bytes. 12800 + 6400
  // reaches it exactly and is kept; 17000 + 6400 = 23400 exceeds it, so the old data is dropped
  // and 6400 remain. A block of 9600 samples fills the limit alone, and 9602 is refused.
  const Case cases[] = {
      {.name = "a period into an empty queue",
       .queued_before = 0,
       .samples = 3200,
       .queued_after = 6400},
      {.name = "17000 queued: cleared first",
       .queued_before = 17000,
       .samples = 3200,
       .queued_after = 6400},
      {.name = "up to the limit exactly: kept",
       .queued_before = 12800,
       .samples = 3200,
       .queued_after = 19200},
      {.name = "the largest block", .queued_before = 0, .samples = 9600, .queued_after = 19200},
      {.name = "nothing to queue", .queued_before = 100, .samples = 0, .queued_after = 100},
      {.name = "half a stereo frame",
       .queued_before = 100,
       .samples = 3,
       .queued_after = 100,
       .refused = true},
      {.name = "above 150 ms",
       .queued_before = 100,
       .samples = 9602,
       .queued_after = 100,
       .refused = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the fixture's stream, so whatever the previous one left has to be removed
    // first.
    ASSERT_TRUE(SDL_ClearAudioStream(output.stream()));
    prequeue(c.queued_before);
    const std::vector<int16_t> block(c.samples, 1);
    if (c.refused) {
      EXPECT_THAT([&] { queue_stereo_block(output.stream(), block); },
                  ThrowsMessage<std::runtime_error>(
                      StrEq("Audio playback queue: Invalid realtime stereo audio packet size")));
    } else {
      queue_stereo_block(output.stream(), block);
    }
    // This holds for refused blocks too: the size is checked before the queue is touched, so the
    // 100 bytes stay.
    EXPECT_EQ(queued(), c.queued_after);
  }
}

TEST_F(AudioOutputTest, FullQueueIsDroppedBeforeAPeriod) {
  prequeue(17000);
  // With no register writes a tick still mixes a full period of 1600 stereo frames, so the same
  // limit applies on this path.
  output.queue_logic_tick({}, {}, 1, true);
  EXPECT_EQ(queued(), 6400);
}

TEST_F(AudioOutputTest, PeriodsAreQueuedAtTheRunningSpeed) {
  struct Step {
    uint32_t speed;
    bool queue;
    int queued;  // bytes in the stream afterwards
    uint32_t phase;
  };
  // At speed 3 one frame in three is kept, and the phase is the number of frames seen so far
  // modulo 3. The first 1600 frames give 534 and leave phase 1, the next give 533 and leave phase
  // 2, and the third period ends at 4800 with phase 0, though it is not queued. A change of speed
  // empties the queue.
  const Step steps[] = {
      {.speed = 1, .queue = true, .queued = 6400, .phase = 0},
      {.speed = 2, .queue = true, .queued = 3200, .phase = 0},  // cleared once, then half
      {.speed = 2, .queue = true, .queued = 6400, .phase = 0},
      {.speed = 3, .queue = true, .queued = 534 * 4, .phase = 1},
      {.speed = 3, .queue = true, .queued = (534 + 533) * 4, .phase = 2},
      {.speed = 3, .queue = false, .queued = (534 + 533) * 4, .phase = 0},  // the phase runs on
      {.speed = 0, .queue = true, .queued = 6400, .phase = 0},              // 0 acts as 1
      {.speed = 1, .queue = true, .queued = 12800, .phase = 0},
  };
  // The steps run on one output and build on each other, so their order matters.
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    output.queue_logic_tick({}, {}, s.speed, s.queue);
    // The exact count is possible because the output was never started: its device is still paused
    // and takes nothing from the stream.
    EXPECT_EQ(queued(), s.queued);
    EXPECT_EQ(output.decimation_phase(), s.phase);
    EXPECT_EQ(output.speed_multiplier(), std::max(s.speed, 1U));
    EXPECT_EQ(output.mixed_block().size(), 3200u) << "mixed whole before decimation";
  }
}

TEST_F(AudioOutputTest, PausingWaitsForTheStart) {
  output.set_paused(true);
  EXPECT_FALSE(output.paused()) << "before the start nothing happens, nothing is remembered";
  output.start();
  EXPECT_TRUE(output.started());
  EXPECT_FALSE(SDL_AudioStreamDevicePaused(output.stream()));
  output.set_paused(true);
  // The output's own flag and the SDL device state are checked separately, as they could drift
  // apart.
  EXPECT_TRUE(output.paused());
  EXPECT_TRUE(SDL_AudioStreamDevicePaused(output.stream()));
  output.set_paused(false);
  EXPECT_FALSE(output.paused());
  EXPECT_FALSE(SDL_AudioStreamDevicePaused(output.stream()));
}

TEST_F(AudioOutputTest, StartQueuesTheStartUpSilenceAndResumesOnce) {
  EXPECT_TRUE(SDL_AudioStreamDevicePaused(output.stream())) << "opened paused";
  EXPECT_EQ(queued(), 0);
  output.start();
  // The dummy device plays in real time, so only a bound can be checked.
  EXPECT_LE(queued(), 8192);
  EXPECT_FALSE(SDL_AudioStreamDevicePaused(output.stream()));
  // Pausing first makes a second start observable: if it resumed the device again, the next check
  // would fail.
  output.set_paused(true);
  output.start();
  EXPECT_TRUE(SDL_AudioStreamDevicePaused(output.stream())) << "a second start does nothing";
}

TEST_F(AudioOutputTest, DeviceDescription) {
  const std::string line = realtime_audio_device_description(output.stream());
  EXPECT_THAT(line, StartsWith("Audio playback: driver=dummy output-hz="));
  // The rate, channel count and callback size depend on the device, so only their labels are
  // checked; the two closing times are fixed.
  EXPECT_NE(line.find(" channels="), std::string::npos) << line;
  EXPECT_NE(line.find(" callback-frames="), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(" startup-ms=64 queue-limit-ms=150")) << line;
}

TEST_F(AudioOutputTest, SignatureLineOnlyInScriptedRunsThatAskForIt) {
  // 6400 zero bytes are one period of 3200 16-bit samples, and the checksum in the line is taken
  // over those bytes.
  const std::vector<uint8_t> silence(6400, 0);
  const std::string silent_line =
      "audio-frame: samples=3200 crc=" + std::to_string(assets::crc32(silence)) +
      " silent=1 track=0 msu-playing=0\n";
  struct Case {
    const char* frames;
    const char* signatures;
    std::string expected;
  };
  // Both variables are needed: the second and third cases each leave one out and expect no output.
  const Case cases[] = {
      {.frames = "5", .signatures = "1", .expected = silent_line},
      {.frames = nullptr, .signatures = "1", .expected = ""},
      {.frames = "5", .signatures = nullptr, .expected = ""},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so each case has its own environment object, which ends with the
    // case.
    zorvane::testing::ScopedEnvironment environment;
    environment.set("ZORVANE_TEST_FRAMES",
                    c.frames ? std::optional<std::string>(c.frames) : std::nullopt);
    environment.set("ZORVANE_TEST_AUDIO_SIGNATURES",
                    c.signatures ? std::optional<std::string>(c.signatures) : std::nullopt);
    ::testing::internal::CaptureStderr();
    // The period is mixed but not queued, which shows that the line does not depend on queueing.
    output.queue_logic_tick({}, {}, 1, false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected);
  }

  zorvane::testing::ScopedEnvironment environment;
  environment.set("ZORVANE_TEST_FRAMES", "5");
  environment.set("ZORVANE_TEST_AUDIO_SIGNATURES", "1");
  output.msu().set_enabled(true);
  ::testing::internal::CaptureStderr();
  output.queue_logic_tick({}, testing::request(3, 0x01), 1, false);
  const std::string line = ::testing::internal::GetCapturedStderr();
  // Only the end of the line is compared, because the checksum of real music is not worked out
  // here.
  EXPECT_THAT(line, ::testing::EndsWith(" silent=0 track=3 msu-playing=1\n"));
}

}  // namespace
}  // namespace zorvane::audio
