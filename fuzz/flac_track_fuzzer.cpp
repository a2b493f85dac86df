// Whole-track FLAC decoding of a music pack's tracks: any input is decoded or refused, never
// more than the sample cap, and what decodes is consistent with itself.
#include "audio/msu/flac_track.h"
#include "fuzz/fuzz_support.h"
#include "tests/audio/msu_fixtures.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    namespace kit = zorvane::audio::testing;
    // A real encoder's stream, and a tiny hand-made one whose constant frames claim a whole
    // block each and whose header declares no length.
    return std::vector<zorvane::fuzz::Bytes>{kit::ramp_track(3000), kit::constant_frames_flac(3)};
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zorvane::audio::DecodedTrack;
  const std::optional<DecodedTrack> track = zorvane::audio::decode_flac_track({data, size});
  if (track) {
    zorvane::fuzz::require(track->samples.size() <= zorvane::audio::kMaxTrackSamples,
                           "a track above the sample cap");
    zorvane::fuzz::require(track->samples.size() == track->frames * track->channels,
                           "samples that do not match frames and channels");
  }
  return 0;
}
