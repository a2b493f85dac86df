#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::audio {

// A whole decoded track: signed 16-bit samples, frames x channels, channels interleaved.
struct DecodedTrack {
  std::vector<int16_t> samples;
  uint32_t sample_rate = 0;
  uint32_t channels = 0;
  uint64_t frames = 0;
};

// The most samples (frames x channels) a track may decode to: 256 MiB of 16-bit samples, well
// over an hour of stereo music. A stream that decodes to more is refused like a damaged one,
// so a small file cannot claim gigabytes of memory.
inline constexpr uint64_t kMaxTrackSamples = uint64_t{1} << 27;

// Decodes a complete FLAC stream held in memory. Samples of other widths are brought to 16 bits
// the way a left-aligned 32-bit sample shifted down by 16 would be: narrower ones are shifted
// up, wider ones shifted down (rounding toward minus infinity). Nothing is returned for a
// stream that is damaged anywhere (a frame checksum, a lost sync, an early end), that changes
// its channel count, whose rate, channel count or length is 0, or that decodes to more than
// `max_samples` samples. A stream is refused before its first frame when its declared length
// passes `max_samples`, and at the first frame that passes its declared length or the cap; a
// stream that declares no length is counted through once without keeping its samples.
std::optional<DecodedTrack> decode_flac_track(std::span<const uint8_t> bytes,
                                              uint64_t max_samples = kMaxTrackSamples);

}  // namespace zorvane::audio
