/*
 * Turns the game's MSU-1 register writes into stereo music. Writes are applied in order and only
 * set fields until a control write arrives, which loads the selected track, decodes it whole and
 * sets its gain. Rendering then walks position_, a fractional frame index into decoded_, and
 * resamples from there. Position, format, gain and samples belong together and are replaced
 * together on a successful load. A period's writes must be processed before that period is
 * rendered.
 */
#include "audio/msu/msu1_audio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "assets/crc32.h"
#include "audio/msu/flac_track.h"
#include "diagnostics/trace.h"

namespace zorvane::audio {
namespace {

// The MSU-1 registers the game writes.
constexpr uint16_t kTrackLow = 0x2004;
constexpr uint16_t kTrackHigh = 0x2005;
constexpr uint16_t kVolume = 0x2006;
constexpr uint16_t kControl = 0x2007;

// $2007 bits.
constexpr uint8_t kPlay = 0x01;
constexpr uint8_t kRepeat = 0x02;
constexpr uint8_t kResume = 0x04;

// Loop points in track frames, by track number (no track 0).
constexpr std::array<uint64_t, 53> kLoopFrames = {
    0,      0,      36750,  22609,   545357, 821,      4044,   0,       0,      0,       11,
    159385, 0,      88151,  399104,  90471,  468709,   142668, 323173,  0,      0,       1352027,
    681400, 80669,  528583, 1349300, 563668, 4003,     520328, 1520932, 279722, 1087476, 644834,
    3561,   468947, 130546, 136251,  158123, 0,        0,      0,       142525, 0,       0,
    0,      691760, 0,      348515,  714448, 16608967, 0,      0,       0};

// The loudness a track is brought to, as an RMS level of full scale; two tracks are mastered
// to sit lower than the rest.
double target_loudness(uint16_t track) {
  // As amplitudes these are about 0.056 (-25 dB) for the two quieter tracks and 0.126 (-18 dB) for
  // the others.
  return (track == 4 || track == 41) ? std::pow(10.0, -1.25) : std::pow(10.0, -0.9);
}

// Brings the track's RMS level to the target without letting its peak pass full scale.
double loudness_gain(std::span<const int16_t> samples, uint16_t track) {
  long double sum = 0;
  // Starting at 1 keeps the division below defined for a silent track, whose gain is then 1.
  int32_t peak = 1;
  for (const int16_t sample : samples) {
    const long double unit = static_cast<long double>(sample) / 32768.0L;
    sum += unit * unit;
    // Widened first because the magnitude of -32768 does not fit in 16 bits.
    peak = std::max(peak, std::abs(int32_t{sample}));
  }
  const double rms = static_cast<double>(std::sqrt(sum / static_cast<long double>(samples.size())));
  const double gain = rms > 0.0 ? target_loudness(track) / rms : 1.0;
  // With a peak of 16384 and an RMS level of 0.05, the target asks for a gain of about 2.52, but
  // the peak allows only about 2.0, so 2.0 is used.
  return std::min(32767.0 / peak, gain);
}

// The limits are tested before the cast because converting an out-of-range double to int16_t is
// undefined.
int16_t to_sample(double value) {
  if (value > 32767.0) return 32767;
  if (value < -32768.0) return -32768;
  return static_cast<int16_t>(value);  // toward zero
}

}  // namespace

Msu1Audio::Msu1Audio(TrackLoader loader) : loader_(std::move(loader)) {}

// The decoded track and position_ are kept, but enabling again does not restart playback; that
// takes a new play request.
void Msu1Audio::set_enabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) {
    playing_ = false;
    ended_ = false;
  }
}

void Msu1Audio::process_register_writes(std::span<const simulation::MsuRegisterWrite> writes) {
  for (const simulation::MsuRegisterWrite& write : writes) {
    switch (write.address) {
      case kTrackLow:
        // Each half replaces its own byte and keeps the other: 0x31 here and 0x00 in the high
        // register select track 49. Nothing is loaded yet.
        selected_track_ = static_cast<uint16_t>((selected_track_ & 0xFF00) | write.value);
        break;
      case kTrackHigh:
        selected_track_ = static_cast<uint16_t>((selected_track_ & 0x00FF) | (write.value << 8));
        break;
      case kVolume:
        volume_ = write.value;
        break;
      case kControl:
        // Acts on the selection as it stands at this point; track writes later in the same batch
        // wait for the next control write.
        apply_control(write.value);
        break;
      default:
        break;
    }
  }
}

// Any control write first clears the ended and failed flags. A play request that loads returns
// early; a stop, a failed load or a disabled player falls through to the end, which stops and
// rewinds.
void Msu1Audio::apply_control(uint8_t control) {
  ended_ = false;
  track_failed_ = false;
  if ((control & kPlay) != 0) {
    repeat_ = (control & kRepeat) != 0;
    if (enabled_) {
      const LoadFailure failure = load_selected(selected_track_);
      if (failure == LoadFailure::kNone) {
        // Needed because loading the track already in memory leaves position_ alone. With the
        // resume bit the old position survives only for that same track, since a newly decoded one
        // has been rewound.
        if ((control & kResume) == 0) position_ = 0.0;
        playing_ = true;
        return;
      }
      track_failed_ = true;
      diagnostics::warning(
          "MSU-1 track " + std::to_string(selected_track_) +
          (failure == LoadFailure::kUnavailable ? " could not be read" : " could not be decoded") +
          "; the sound processor's music plays in its place");
    }
  }
  playing_ = false;
  position_ = 0.0;
}

bool Msu1Audio::load_selected_track() {
  return load_selected(selected_track_) == LoadFailure::kNone;
}

Msu1Audio::LoadFailure Msu1Audio::load_selected(uint16_t track) {
  // Avoids reading and decoding again, and leaves position_ untouched, which resuming relies on.
  if (track == loaded_track_ && !decoded_.empty()) return LoadFailure::kNone;
  if (track == 0 || !loader_) return LoadFailure::kUnavailable;
  const std::vector<uint8_t> bytes = loader_(track);
  if (bytes.empty()) return LoadFailure::kUnavailable;
  std::optional<DecodedTrack> decoded = decode_flac_track(bytes);
  // The previous track, if any, stays decoded.
  if (!decoded) return LoadFailure::kUndecodable;

  // Members change only from here on, after decoding has succeeded, so a failed request cannot mix
  // two tracks' data.
  decoded_ = std::move(decoded->samples);
  sample_rate_ = decoded->sample_rate;
  channels_ = decoded->channels;
  frames_ = decoded->frames;
  loaded_track_ = track;
  // Taken over the FLAC bytes, not the samples; read_state compares it to detect a changed track.
  crc_ = assets::crc32(bytes);
  position_ = 0.0;
  gain_ = loudness_gain(decoded_, track);
  return LoadFailure::kNone;
}

std::span<const int16_t> Msu1Audio::render(size_t frames, uint32_t output_rate) {
  // Filling with silence first gives every early exit, and a track ending inside the block, a
  // full-length result.
  output_.assign(frames * 2, 0);
  if (!enabled_ || paused || !playing_ || output_rate == 0 || decoded_.empty()) return output_;

  const double total = static_cast<double>(frames_);
  uint64_t loop = loop_frame(loaded_track_);
  // The loop point must lie before the end, or the wrap below would never bring the position back
  // inside the track.
  if (loop >= frames_) loop = 0;
  // Track frames per output frame: 44100 Hz played at 32000 Hz advances 1.378125 each time.
  const double step = static_cast<double>(sample_rate_) / output_rate;
  const double volume_factor = volume_ / 255.0;
  // A mono track feeds both sides; channels beyond the second are not heard.
  const size_t right_channel = channels_ >= 2 ? 1 : 0;
  const auto at = [&](uint64_t frame, size_t channel) {
    return static_cast<double>(decoded_[frame * channels_ + channel]);
  };

  for (size_t k = 0; k < frames; ++k) {
    // Wrapping keeps the overshoot: with 1000 frames and a loop point of 200, position 1000.5
    // becomes 200.5.
    if (position_ >= total) {
      if (!repeat_) break;
      while (position_ >= total) position_ = position_ - total + static_cast<double>(loop);
    }
    const auto i = static_cast<uint64_t>(position_);
    // The last frame is blended with itself, so the read stays inside decoded_.
    const uint64_t j = std::min(i + 1, frames_ - 1);
    const double f = position_ - static_cast<double>(i);
    for (size_t channel = 0; channel < 2; ++channel) {
      const size_t source = channel == 0 ? 0 : right_channel;
      const double a = at(i, source);
      // Between samples 100 and 200 at fraction 0.25 the value is 125, before gain and volume.
      output_[2 * k + channel] = to_sample((a + (at(j, source) - a) * f) * gain_ * volume_factor);
    }
    position_ += step;
  }

  // Checked after the block, so a track that runs out is reported as stopped by the same call that
  // rendered its last frame.
  if (!repeat_ && position_ >= total) {
    playing_ = false;
    if (loaded_track_ == kEndingTrack) ended_ = true;
  }
  return output_;
}

uint64_t Msu1Audio::loop_frame(uint16_t track) {
  return track < kLoopFrames.size() ? kLoopFrames[track] : 0;
}

}  // namespace zorvane::audio
