// The sound processors' 'SPC' section: both stems, their emulators and buffers.
#include "audio/spc700_audio.h"
#include "fuzz/fuzz_support.h"
#include "tests/audio/spc_fixtures.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace zorvane::audio;
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    // The three seeds are a fresh object, one primed with a program but not yet run, and one that
    // has rendered a tick after its upload.
    std::vector<zorvane::fuzz::Bytes> seeds = {Spc700Audio().save_state()};
    Spc700Audio primed = testing::primed_audio(testing::echo_program());
    seeds.push_back(primed.save_state());
    Spc700Audio playing;
    playing.prime_upload_sequence(testing::tone_upload());
    playing.render_logic_tick({});
    seeds.push_back(playing.save_state());
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept between inputs, so each record is loaded over the state left by the one before.
  static zorvane::audio::Spc700Audio audio;
  zorvane::fuzz::check_state_load(audio, {data, size});
  return 0;
}
