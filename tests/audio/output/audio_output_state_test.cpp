// Priming from the boot's port writes, the audio section of a save, and MSU-1 music that falls
// back to the sound processor when its track is broken.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "state/stream.h"
#include "tests/audio/output/output_rig.h"
#include "tests/audio/spc_fixtures.h"
#include "tests/simulation/console/bridge_rig.h"

namespace zorvane::audio {
namespace {

using testing::AudioOutputTest;
using testing::Bytes;
using testing::request;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Not zero, so a port that shows it cannot be one whose stems are still waiting for a driver:
// those ports read 0.
constexpr uint8_t kMark = 0x5C;
// Ports 0 and 1 show the mark once the stems run the mark program.
constexpr uint32_t kMarkedPorts = kMark | (kMark << 8);

// Each case primes an output of its own. The map name BOOT, in either case of letters, skips the
// warm-up, so the stem buffers stay empty; on another map the last warm-up period stays in them.
// Without writes there is no driver to warm up, so even LEVEL1 leaves them empty.
TEST_F(AudioOutputTest, PrimingFollowsTheBootWrites) {
  const std::vector<simulation::ApuPortWrite> upload =
      testing::program_upload(testing::mark_program(kMark));
  struct Case {
    const char* start_map;
    bool writes;
    // What prime() returns for the CPU side: 0x5C | 0x5C << 8 = 0x5C5C once the mark program runs,
    // with ports 2 and 3 at zero, or nothing when the boot wrote no ports.
    std::optional<uint32_t> ports;
    size_t stem_samples;  // 3200 after the warm-up periods
  };
  const Case cases[] = {
      {.start_map = "BOOT", .writes = true, .ports = kMarkedPorts, .stem_samples = 0},
      {.start_map = "boot", .writes = true, .ports = kMarkedPorts, .stem_samples = 0},
      {.start_map = "LEVEL1", .writes = true, .ports = kMarkedPorts, .stem_samples = 3200},
      {.start_map = "LEVEL1", .writes = false, .ports = std::nullopt, .stem_samples = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start_map) + (c.writes ? " with writes" : " without writes"));
    // A new output per case, because a driver loaded by one case would still be loaded in the
    // next.
    AudioOutput fresh(pack);
    const std::optional<uint32_t> ports =
        fresh.prime(c.writes ? upload : std::vector<simulation::ApuPortWrite>{}, c.start_map);
    EXPECT_EQ(ports, c.ports);
    EXPECT_EQ(fresh.stems().driver_loaded(), c.writes);
    EXPECT_EQ(fresh.stems().music_stem_buffer().size(), c.stem_samples);
    EXPECT_EQ(queued(), 0) << "warm-up periods are never heard";
  }
}

TEST_F(AudioOutputTest, PrimingTakesTheConsolesWritesAndHandsThePortsBack) {
  simulation::bridge_test::BridgeRig rig;
  for (const simulation::ApuPortWrite& write :
       testing::program_upload(testing::mark_program(kMark))) {
    // The upload goes through the CPU's port registers, $2140 to $2143, so the bridge records it
    // and prime() has to fetch it from there.
    rig.bridge.write8(0x2140 + write.port, write.value);
  }
  output.prime(rig.bridge, "LEVEL1");
  // prime() must take the writes out of the bridge; left there, they would be found again by the
  // next taker and reach the stems twice.
  EXPECT_TRUE(rig.bridge.take_apu_port_writes().empty());
  // Port 0 comes from the music stem and port 1 from the effect stem, so the two reads together
  // show that both stems ran the program.
  EXPECT_EQ(rig.bridge.read8(0x2140), kMark);
  EXPECT_EQ(rig.bridge.read8(0x2141), kMark);
  EXPECT_TRUE(output.stems().driver_loaded());

  // A boot without port writes leaves the console's ports alone.
  simulation::bridge_test::BridgeRig silent;
  // Four different values, none of them zero, so that handing back cleared or swapped ports would
  // show in the reads below.
  silent.bridge.set_apu_output_ports({1, 2, 3, 4});
  AudioOutput fresh(pack);
  fresh.prime(silent.bridge, "LEVEL1");
  EXPECT_EQ(silent.bridge.read8(0x2140), 1);
  EXPECT_EQ(silent.bridge.read8(0x2143), 4);
  EXPECT_FALSE(fresh.stems().driver_loaded());
}

// An output with the tone on both stems, MSU-1 track 3 playing, other volumes, fast-forward.
void run_a_while(AudioOutput& output) {
  output.prime(testing::tone_upload(), "BOOT");
  output.set_volumes(40, 70);
  output.msu().set_enabled(true);
  // At speed 3 the 1600 frames of a period do not divide evenly: the phase goes from 0 to 1600 % 3
  // = 1 here and to (1 + 1600) % 3 = 2 in the next tick. A phase other than zero is what makes the
  // saved value worth testing.
  output.queue_logic_tick({}, request(3, 0x03), 3, false);
  output.queue_logic_tick({}, {}, 3, false);
}

TEST_F(AudioOutputTest, SavedAudioLoadsAndPlaysOnIdentically) {
  run_a_while(output);
  const Bytes section = output.save_state();

  AudioOutput restored(pack);
  const std::vector<uint8_t> queued_before(1000, 0);
  // Sound left over from before the load. Without it the empty queue expected after the commit
  // would prove nothing.
  ASSERT_TRUE(SDL_PutAudioStreamData(restored.stream(), queued_before.data(), 1000));
  // Loading has two steps: prepare_state() reads and checks the section and may throw, and
  // commit_state() puts the result in place.
  restored.commit_state(restored.prepare_state(section));
  EXPECT_EQ(SDL_GetAudioStreamQueued(restored.stream()), 0) << "the old sound is dropped";
  EXPECT_EQ(restored.save_state(), section);
  EXPECT_EQ(restored.music_volume(), 40);
  EXPECT_EQ(restored.effect_volume(), 70);
  EXPECT_EQ(restored.speed_multiplier(), 3u);
  EXPECT_EQ(restored.decimation_phase(), 2u);
  EXPECT_TRUE(restored.mixed_block().empty());

  // One more identical tick on both outputs. Equal blocks need the stems, the place in track 3,
  // the volumes and the decimation phase to have been carried over.
  output.queue_logic_tick({}, {}, 3, false);
  restored.queue_logic_tick({}, {}, 3, false);
  EXPECT_EQ(restored.mixed_block(), output.mixed_block());
  EXPECT_EQ(restored.save_state(), output.save_state());
}

TEST_F(AudioOutputTest, SavedMixerStateIsChecked) {
  run_a_while(output);
  const Bytes stems = output.stems().save_state();
  const Bytes msu = output.msu().save_state();
  // The defaults form a valid mixer state, so a refused case differs from it only in what its name
  // says. Volumes go up to 100, the speed runs from 1 to 20, and the phase must stay below the
  // speed.
  struct Case {
    const char* name;
    uint8_t music = 100;
    uint8_t effects = 100;
    uint32_t phase = 0;
    uint32_t speed = 1;
    bool extra_byte = false;
    const char* message = "Invalid saved audio mixer state";
  };
  const Case cases[] = {
      {.name = "speed 20, phase 19", .phase = 19, .speed = 20, .message = nullptr},
      {.name = "volumes 100", .music = 100, .effects = 100, .message = nullptr},
      {.name = "speed 21", .speed = 21},
      {.name = "speed 0", .speed = 0},
      {.name = "phase equal to the speed", .phase = 3, .speed = 3},
      {.name = "music volume 101", .music = 101},
      {.name = "effect volume 101", .effects = 101},
      {.name = "a byte more", .extra_byte = true, .message = "save state has trailing fields"},
  };
  const Bytes before = output.save_state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state::Writer writer;
    // The section is written by hand in the order the loader reads it: stems, MSU-1 player, the
    // two volumes as single bytes, then phase and speed as 32-bit values.
    writer(stems, msu, c.music, c.effects, c.phase, c.speed);
    if (c.extra_byte) writer(uint8_t{0});
    if (c.message == nullptr) {
      // The prepared state is dropped and not committed, so the accepted cases must leave the
      // output alone too.
      EXPECT_NO_THROW(output.prepare_state(writer.bytes()));
    } else {
      EXPECT_THAT([&] { output.prepare_state(writer.bytes()); },
                  ThrowsMessage<std::runtime_error>(StrEq(c.message)));
    }
  }
  EXPECT_EQ(output.save_state(), before) << "preparing never touches the running audio";
}

TEST_F(AudioOutputTest, SavedMusicOnAChangedPackIsRefused) {
  run_a_while(output);
  const Bytes section = output.save_state();
  testing::Tracks tracks = testing::output_test_tracks();
  // Index 2 is track 3, the one playing in the save. It is one frame longer than the 20000 frames
  // it had then.
  tracks[2] = testing::ramp_track(20001);
  const zorvane::testing::TempFolder other;
  const Msu1Pack changed(other.write(msu_pack::kFileName, testing::build_pack(tracks)));
  AudioOutput on_changed(changed);
  EXPECT_THAT(
      [&] { on_changed.prepare_state(section); },
      ThrowsMessage<std::runtime_error>(StrEq("MSU save-state track is missing or changed")));
}

TEST_F(AudioOutputTest, BrokenTrackWhileMsuMusicIsOnKeepsTheGamesMusic) {
  output.prime(testing::tone_upload(), "BOOT");
  output.msu().set_enabled(true);
  // Both stems at full volume: what the period sounds like with the sound processor's music.
  const auto stems_mix = [&] {
    const std::vector<int16_t>& music = output.stems().music_stem_buffer();
    const std::vector<int16_t>& effects = output.stems().effect_stem_buffer();
    std::vector<int16_t> sum(music.size());
    for (size_t i = 0; i < sum.size(); ++i) {
      sum[i] = static_cast<int16_t>(std::clamp(music[i] + effects[i], -32768, 32767));
    }
    return sum;
  };

  ::testing::internal::CaptureStderr();
  // Track 5 is the damaged one. Speed 1 keeps every frame, so the mixed block can be compared with
  // the stems sample by sample.
  output.queue_logic_tick({}, request(5, 0x01), 1, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: MSU-1 track 5 could not be decoded; the sound processor's music plays in "
            "its place\n");
  // Guards the comparison below, which two silent blocks would pass as well.
  EXPECT_FALSE(testing::all_zero(output.mixed_block()));
  EXPECT_EQ(output.mixed_block(), stems_mix());
  output.queue_logic_tick({}, {}, 1, true);
  EXPECT_EQ(output.mixed_block(), stems_mix()) << "until the next track request";

  output.queue_logic_tick({}, request(3, 0x01), 1, true);
  EXPECT_NE(output.mixed_block(), stems_mix()) << "a good track plays from the pack again";
  EXPECT_TRUE(output.msu().playing());
}

}  // namespace
}  // namespace zorvane::audio
