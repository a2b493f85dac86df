#include "audio/msu/flac_track.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace zorvane::audio {
namespace {

// What the decoder callbacks share: the input, the read position and the track being built.
struct Decoding {
  std::span<const uint8_t> input;
  size_t position = 0;
  DecodedTrack track;
  uint64_t declared_frames = 0;  // 0 when the stream does not say
  uint64_t max_samples = kMaxTrackSamples;
  bool failed = false;
  bool out_of_memory = false;  // carried past the decoder's C frames and rethrown
};

FLAC__StreamDecoderReadStatus read_input(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                         size_t* bytes, void* context) {
  auto& decoding = *static_cast<Decoding*>(context);
  const size_t count = std::min(*bytes, decoding.input.size() - decoding.position);
  *bytes = count;
  if (count == 0) return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  std::memcpy(buffer, decoding.input.data() + decoding.position, count);
  decoding.position += count;
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

void take_stream_info(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                      void* context) {
  if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  auto& decoding = *static_cast<Decoding*>(context);
  const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
  decoding.track.sample_rate = info.sample_rate;
  decoding.track.channels = info.channels;
  decoding.declared_frames = info.total_samples;
  const uint64_t samples = info.total_samples * info.channels;
  try {
    // A claim above the cap is not trusted with a reservation; the samples grow as decoded.
    decoding.track.samples.reserve(static_cast<size_t>(std::min(samples, decoding.max_samples)));
  } catch (const std::bad_alloc&) {
    decoding.out_of_memory = true;
  }
}

// A left-aligned 32-bit sample shifted down by 16: narrower samples move up, wider ones down.
int16_t to_16_bits(FLAC__int32 sample, uint32_t bits) {
  if (bits <= 16) return static_cast<int16_t>(sample * (int32_t{1} << (16 - bits)));
  return static_cast<int16_t>(sample >> (bits - 16));
}

FLAC__StreamDecoderWriteStatus take_frame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const channels[], void* context) {
  auto& decoding = *static_cast<Decoding*>(context);
  const FLAC__FrameHeader& header = frame->header;
  if (header.channels != decoding.track.channels || header.bits_per_sample == 0 ||
      header.bits_per_sample > 32) {
    decoding.failed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  std::vector<int16_t>& samples = decoding.track.samples;
  const size_t needed = samples.size() + size_t{header.blocksize} * header.channels;
  if (needed > decoding.max_samples) {
    decoding.failed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  try {
    // Doubling keeps the growth of a stream that declared no length linear.
    if (needed > samples.capacity()) {
      samples.reserve(std::min(std::max(needed, samples.capacity() * 2),
                               static_cast<size_t>(decoding.max_samples)));
    }
  } catch (const std::bad_alloc&) {
    decoding.out_of_memory = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  for (uint32_t i = 0; i < header.blocksize; ++i) {
    for (uint32_t c = 0; c < header.channels; ++c) {
      samples.push_back(to_16_bits(channels[c][i], header.bits_per_sample));
    }
  }
  decoding.track.frames += header.blocksize;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void note_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context) {
  static_cast<Decoding*>(context)->failed = true;
}

struct DecoderDeleter {
  void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

}  // namespace

std::optional<DecodedTrack> decode_flac_track(std::span<const uint8_t> bytes,
                                              uint64_t max_samples) {
  const std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
  if (!decoder) throw std::bad_alloc();
  Decoding decoding;
  decoding.input = bytes;
  decoding.max_samples = max_samples;
  if (FLAC__stream_decoder_init_stream(decoder.get(), read_input, nullptr, nullptr, nullptr,
                                       nullptr, take_frame, take_stream_info, note_error,
                                       &decoding) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    return std::nullopt;
  }
  const bool completed = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
  FLAC__stream_decoder_finish(decoder.get());
  if (decoding.out_of_memory) throw std::bad_alloc();
  DecodedTrack& track = decoding.track;
  // A stream cut short inside a frame ends without an error from the decoder; the length its
  // header declares gives it away.
  if (!completed || decoding.failed || track.sample_rate == 0 || track.channels == 0 ||
      track.frames == 0 ||
      (decoding.declared_frames != 0 && decoding.declared_frames != track.frames)) {
    return std::nullopt;
  }
  return std::move(decoding.track);
}

}  // namespace zorvane::audio
