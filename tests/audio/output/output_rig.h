#pragma once

// An audio output on SDL's dummy driver (the device stays paused unless a test starts it, so
// what is queued stays queued) over a pack of generated tracks.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <vector>

#include "audio/msu/msu1_pack.h"
#include "audio/output/audio_output.h"
#include "tests/audio/msu_fixtures.h"
#include "tests/support/temp_folder.h"

namespace zorvane::audio::testing {

// Track 3 is a 20000-frame ramp, track 5 is damaged (its CRC-32 fits the damage); the others
// are short ramps.
inline Tracks output_test_tracks() {
  Tracks tracks = small_tracks();
  tracks[2] = ramp_track(20000);
  tracks[4] = damaged_flac(ramp_track(20000));
  return tracks;
}

class AudioOutputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

  int queued() const { return SDL_GetAudioStreamQueued(output.stream()); }
  void prequeue(size_t bytes) const {
    if (bytes == 0) return;  // SDL refuses an empty put
    const std::vector<uint8_t> zeros(bytes, 0);
    ASSERT_TRUE(SDL_PutAudioStreamData(output.stream(), zeros.data(), static_cast<int>(bytes)));
  }

  zorvane::testing::TempFolder folder;
  Msu1Pack pack{folder.write(msu_pack::kFileName, build_pack(output_test_tracks()))};
  AudioOutput output{pack};
};

}  // namespace zorvane::audio::testing
