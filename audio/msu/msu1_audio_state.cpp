// The player's 'MSU' 1 save-state section. The decoded samples are not saved: loading reads the
// track from the pack again and insists that it is still the same track.
#include <cmath>
#include <stdexcept>

#include "audio/msu/msu1_audio.h"
#include "state/container.h"
#include "state/stream.h"

namespace zorvane::audio {

std::vector<uint8_t> Msu1Audio::save_state() const {
  state::Writer writer;
  writer(selected_track_, loaded_track_, crc_, sample_rate_, channels_, frames_, position_, gain_,
         volume_, enabled_, paused, playing_, repeat_, ended_);
  return state::pack(state::kMsuSection, 0, writer.bytes());
}

void Msu1Audio::load_state(std::span<const uint8_t> section) {
  Msu1Audio loaded(loader_);
  loaded.read_state(section);
  *this = std::move(loaded);
}

void Msu1Audio::read_state(std::span<const uint8_t> section) {
  const std::span<const uint8_t> payload = state::unpack(section, state::kMsuSection, 0);
  if (payload.size() > state::kMaxPayloadSize) throw std::runtime_error("save state is too large");
  state::Reader reader(payload);
  uint16_t selected = 0;
  uint16_t loaded = 0;
  uint32_t crc = 0;
  uint32_t sample_rate = 0;
  uint32_t channels = 0;
  uint64_t frames = 0;
  double position = 0.0;
  double gain = 0.0;
  reader(selected, loaded, crc, sample_rate, channels, frames, position, gain, volume_, enabled_,
         paused, playing_, repeat_, ended_);
  reader.expect_end();

  // Either sign of zero is a start position.
  if (!std::isfinite(position) || position < 0.0 || !std::isfinite(gain) || gain <= 0.0 ||
      (playing_ && (!enabled_ || loaded == 0)) ||
      (ended_ && (loaded != kEndingTrack || playing_))) {
    throw std::runtime_error("Invalid MSU playback state");
  }
  if (loaded == 0) {
    if (crc != 0 || sample_rate != 0 || channels != 0 || frames != 0 || position != 0.0 ||
        gain != 1.0) {
      throw std::runtime_error("Invalid empty MSU state");
    }
  } else if (load_selected(loaded) != LoadFailure::kNone || crc_ != crc ||
             sample_rate_ != sample_rate || channels_ != channels || frames_ != frames ||
             position > static_cast<double>(frames) + sample_rate) {
    throw std::runtime_error("MSU save-state track is missing or changed");
  }
  selected_track_ = selected;
  position_ = position;
  gain_ = gain;  // as saved, not as recomputed from the samples
  // The section has no room for a failed track request; a state saved while one was answered
  // by the sound processor's music is recognised by the request it leaves behind: a track
  // asked for, not the loaded one, and nothing playing.
  track_failed_ = enabled_ && !playing_ && !ended_ && selected != 0 && selected != loaded;
}

}  // namespace zorvane::audio
