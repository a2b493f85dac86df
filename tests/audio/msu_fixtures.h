#pragma once

// MSU-1 test material made at run time: FLAC streams encoded with libFLAC from generated
// samples, and packs of them.

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "assets/little_endian.h"
#include "audio/msu/msu1_audio.h"
#include "audio/msu/msu1_pack_format.h"
#include "simulation/console/msu_register_write.h"
#include "tools/msu_pack/msu_pack_writer.h"

namespace zorvane::audio::testing {

using Bytes = std::vector<uint8_t>;
using Tracks = std::array<Bytes, msu_pack::kTrackCount>;

namespace detail {

// The encoder writes into memory and may go back to rewrite its stream header at the end.
struct MemorySink {
  Bytes bytes;
  size_t position = 0;
};

inline FLAC__StreamEncoderWriteStatus write_encoded(const FLAC__StreamEncoder*,
                                                    const FLAC__byte buffer[], size_t count,
                                                    uint32_t, uint32_t, void* context) {
  auto& sink = *static_cast<MemorySink*>(context);
  if (sink.position + count > sink.bytes.size()) sink.bytes.resize(sink.position + count);
  std::memcpy(sink.bytes.data() + sink.position, buffer, count);
  sink.position += count;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

inline FLAC__StreamEncoderSeekStatus seek_encoded(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                                  void* context) {
  static_cast<MemorySink*>(context)->position = static_cast<size_t>(offset);
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

inline FLAC__StreamEncoderTellStatus tell_encoded(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                                  void* context) {
  *offset = static_cast<MemorySink*>(context)->position;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

struct EncoderDeleter {
  void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};

}  // namespace detail

// A FLAC stream of interleaved samples of the given width (8-32 bits, held in 32-bit values).
inline Bytes encode_flac(std::span<const int32_t> samples, uint32_t channels, uint32_t rate,
                         uint32_t bits = 16) {
  const std::unique_ptr<FLAC__StreamEncoder, detail::EncoderDeleter> encoder(
      FLAC__stream_encoder_new());
  FLAC__StreamEncoder* e = encoder.get();
  const uint32_t frames = static_cast<uint32_t>(samples.size() / channels);
  if (!FLAC__stream_encoder_set_channels(e, channels) ||
      !FLAC__stream_encoder_set_bits_per_sample(e, bits) ||
      !FLAC__stream_encoder_set_sample_rate(e, rate) ||
      !FLAC__stream_encoder_set_compression_level(e, 5) ||
      !FLAC__stream_encoder_set_total_samples_estimate(e, frames)) {
    throw std::runtime_error("FLAC encoder settings refused");
  }
  detail::MemorySink sink;
  if (FLAC__stream_encoder_init_stream(e, detail::write_encoded, detail::seek_encoded,
                                       detail::tell_encoded, nullptr,
                                       &sink) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    throw std::runtime_error("FLAC encoder did not start");
  }
  if (!FLAC__stream_encoder_process_interleaved(e, samples.data(), frames) ||
      !FLAC__stream_encoder_finish(e)) {
    throw std::runtime_error("FLAC encoder failed");
  }
  return sink.bytes;
}

inline Bytes encode_flac(std::span<const int16_t> samples, uint32_t channels, uint32_t rate) {
  const std::vector<int32_t> wide(samples.begin(), samples.end());
  return encode_flac(wide, channels, rate, 16);
}

// `frames` stereo frames: left = k mod 2000 - 1000 scaled by `scale`, right its negation,
// so interpolated values and channel order are easy to predict.
inline std::vector<int16_t> stereo_ramp(size_t frames, int scale = 1) {
  std::vector<int16_t> samples;
  samples.reserve(frames * 2);
  for (size_t k = 0; k < frames; ++k) {
    const auto value = static_cast<int16_t>((static_cast<int>(k % 2000) - 1000) * scale);
    samples.push_back(value);
    samples.push_back(static_cast<int16_t>(-value));
  }
  return samples;
}

// A stereo sine at `amplitude` (full-scale fraction), both channels alike.
inline std::vector<int16_t> stereo_sine(size_t frames, double amplitude, double period = 64.0) {
  std::vector<int16_t> samples;
  samples.reserve(frames * 2);
  for (size_t k = 0; k < frames; ++k) {
    const auto value = static_cast<int16_t>(
        std::lround(amplitude * 32767.0 * std::sin(6.283185307179586 * k / period)));
    samples.push_back(value);
    samples.push_back(value);
  }
  return samples;
}

inline Bytes ramp_track(size_t frames, uint32_t rate = 32000) {
  return encode_flac(stereo_ramp(frames), 2, rate);
}

// 52 short valid tracks, each a different ramp, for pack tests that do not play them.
inline Tracks small_tracks() {
  Tracks tracks;
  for (size_t i = 0; i < tracks.size(); ++i) tracks[i] = ramp_track(64 + i);
  return tracks;
}

inline Bytes build_pack(const Tracks& tracks) {
  return tools::build_msu_pack(tracks);
}

// Table fields of a pack in memory, for damaging it on purpose.
inline size_t entry_offset(uint16_t track) {
  return msu_pack::kTableOffset + (track - 1) * msu_pack::kEntrySize;
}

inline void store_le32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void store_le64(Bytes& bytes, size_t at, uint64_t value) {
  store_le32(bytes, at, static_cast<uint32_t>(value));
  store_le32(bytes, at + 4, static_cast<uint32_t>(value >> 32));
}

// A copy of `bytes` with a byte of the last frame changed, so the frame no longer passes its
// checksum.
inline Bytes damaged_flac(Bytes bytes) {
  if (bytes.size() < 3) throw std::invalid_argument("too short to damage");
  bytes[bytes.size() - 3] ^= 0x5A;
  return bytes;
}

// A hand-made mono 16-bit stream of `frames` frames of `block_size` samples, each frame one
// constant subframe (a few bytes that decode to a whole block), and a stream header that
// declares `declared` samples (by default no length): a tiny file that decodes to as many
// samples as a long track.
inline Bytes constant_frames_flac(uint32_t frames, uint16_t block_size = 65535,
                                  uint64_t declared = 0) {
  Bytes out = {'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 34};  // last block: STREAMINFO, 34 bytes
  const auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  };
  u16(block_size);  // smallest and largest block
  u16(block_size);
  out.insert(out.end(), 6, 0);  // frame sizes unknown
  // 44100 Hz (20 bits), 1 channel (3 bits, minus one), 16 bits (5 bits, minus one), length
  // (36 bits).
  const uint64_t packed = (uint64_t{44100} << 44) | (uint64_t{0} << 41) | (uint64_t{15} << 36) |
                          (declared & 0xFFFFFFFFFULL);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(packed >> shift));
  out.insert(out.end(), 16, 0);  // no signature
  const auto crc8 = [](const uint8_t* data, size_t size) {
    uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
      crc ^= data[i];
      for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<uint8_t>((crc << 1) ^ ((crc & 0x80) ? 0x07 : 0));
    }
    return crc;
  };
  const auto crc16 = [](const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
      crc ^= static_cast<uint16_t>(data[i] << 8);
      for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<uint16_t>((crc << 1) ^ ((crc & 0x8000) ? 0x8005 : 0));
    }
    return crc;
  };
  for (uint32_t n = 0; n < frames; ++n) {
    const size_t start = out.size();
    // Sync, fixed blocks; block size from the end of the header (16 bits); 44.1 kHz; mono;
    // 16 bits per sample.
    out.insert(out.end(), {0xFF, 0xF8, 0x79, 0x08});
    // The frame number, coded as UTF-8 codes points are (up to 65535 here).
    if (n < 0x80) {
      out.push_back(static_cast<uint8_t>(n));
    } else if (n < 0x800) {
      out.push_back(static_cast<uint8_t>(0xC0 | (n >> 6)));
      out.push_back(static_cast<uint8_t>(0x80 | (n & 0x3F)));
    } else {
      out.push_back(static_cast<uint8_t>(0xE0 | (n >> 12)));
      out.push_back(static_cast<uint8_t>(0x80 | ((n >> 6) & 0x3F)));
      out.push_back(static_cast<uint8_t>(0x80 | (n & 0x3F)));
    }
    u16(block_size - 1u);
    out.push_back(crc8(out.data() + start, out.size() - start));
    out.push_back(0x00);  // constant subframe, no wasted bits
    u16(0x1234);          // the value of every sample
    const uint16_t crc = crc16(out.data() + start, out.size() - start);
    u16(crc);
  }
  return out;
}

// Tracks by number for a player's loader, counting how often the player asks.
struct TrackShelf {
  std::map<uint16_t, Bytes> tracks;
  int requests = 0;

  Msu1Audio::TrackLoader loader() {
    return [this](uint16_t track) {
      ++requests;
      const auto found = tracks.find(track);
      return found == tracks.end() ? Bytes{} : found->second;
    };
  }
};

// The register writes of the game asking for a track: number, then the control byte.
inline std::vector<simulation::MsuRegisterWrite> request(uint16_t track, uint8_t control) {
  return {{0x2004, static_cast<uint8_t>(track), 0},
          {0x2005, static_cast<uint8_t>(track >> 8), 0},
          {0x2007, control, 0}};
}

inline std::vector<simulation::MsuRegisterWrite> control(uint8_t value) {
  return {{0x2007, value, 0}};
}

}  // namespace zorvane::audio::testing
