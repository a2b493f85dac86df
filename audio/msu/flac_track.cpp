#include "audio/msu/flac_track.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace zorvane::audio {
namespace {

// What the decoder callbacks share: the input, the read position and the track being built.
// A pass either keeps the samples or only counts them.
struct Decoding {
  std::span<const uint8_t> input;
  size_t position = 0;
  DecodedTrack track;
  uint64_t declared_frames = 0;  // 0 when the stream does not say
  uint64_t limit = 0;            // the most samples this pass accepts
  uint64_t decoded = 0;          // samples decoded so far
  bool keep = false;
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
  // Past the limit the stream is refused at once, before its samples pile up.
  decoding.decoded += uint64_t{header.blocksize} * header.channels;
  if (decoding.decoded > decoding.limit) {
    decoding.failed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  decoding.track.frames += header.blocksize;
  if (!decoding.keep) return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  // The samples were reserved for the whole limit: these never reallocate.
  std::vector<int16_t>& samples = decoding.track.samples;
  for (uint32_t i = 0; i < header.blocksize; ++i) {
    for (uint32_t c = 0; c < header.channels; ++c) {
      samples.push_back(to_16_bits(channels[c][i], header.bits_per_sample));
    }
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void note_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context) {
  static_cast<Decoding*>(context)->failed = true;
}

struct DecoderDeleter {
  void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

// One pass over the whole stream. `keep_samples` is the number of samples to keep, none to
// only count them (a stream whose length is not declared); a declared length is kept whole.
// False for a stream refused on the way.
bool run_pass(Decoding& decoding, uint64_t max_samples, std::optional<uint64_t> keep_samples) {
  const std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
  if (!decoder) throw std::bad_alloc();
  if (FLAC__stream_decoder_init_stream(decoder.get(), read_input, nullptr, nullptr, nullptr,
                                       nullptr, take_frame, take_stream_info, note_error,
                                       &decoding) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
      !FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()) || decoding.failed ||
      decoding.track.channels == 0) {
    return false;
  }
  // The declared length is checked before any frame is decoded; a stream that then decodes
  // past it is refused at that frame.
  const uint64_t declared = decoding.declared_frames * decoding.track.channels;
  if (declared > max_samples) return false;
  if (keep_samples) {
    decoding.limit = *keep_samples;
  } else {
    decoding.limit = declared != 0 ? declared : max_samples;
  }
  decoding.keep = keep_samples.has_value() || declared != 0;
  if (decoding.keep) {
    try {
      decoding.track.samples.reserve(static_cast<size_t>(decoding.limit));
    } catch (const std::bad_alloc&) {
      decoding.out_of_memory = true;
    }
  }
  const bool completed =
      !decoding.out_of_memory && FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
  FLAC__stream_decoder_finish(decoder.get());
  if (decoding.out_of_memory) throw std::bad_alloc();
  return completed && !decoding.failed;
}

}  // namespace

std::optional<DecodedTrack> decode_flac_track(std::span<const uint8_t> bytes,
                                              uint64_t max_samples) {
  Decoding decoding;
  decoding.input = bytes;
  if (!run_pass(decoding, max_samples, std::nullopt)) return std::nullopt;
  if (!decoding.keep) {
    // No length declared: the first pass counted the samples without holding them; the second
    // keeps exactly that many.
    const uint64_t counted = decoding.decoded;
    if (counted == 0) return std::nullopt;
    decoding = Decoding();
    decoding.input = bytes;
    if (!run_pass(decoding, max_samples, counted)) return std::nullopt;
  }
  DecodedTrack& track = decoding.track;
  // A stream cut short inside a frame ends without an error from the decoder; the length its
  // header declares gives it away.
  if (track.sample_rate == 0 || track.channels == 0 || track.frames == 0 ||
      (decoding.declared_frames != 0 && decoding.declared_frames != track.frames)) {
    return std::nullopt;
  }
  return std::move(decoding.track);
}

}  // namespace zorvane::audio
