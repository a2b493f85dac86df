// The audio section of a save: read and checked whole into new objects first, applied in one
// step after, so a damaged section leaves the running sound alone.
#include <stdexcept>

#include "audio/output/audio_output.h"
#include "state/container.h"
#include "state/stream.h"

namespace zorvane::audio {

std::vector<uint8_t> AudioOutput::save_state() const {
  state::Writer writer;
  // The field order is the format: prepare_state reads these six values back in the same order, so
  // both lists must change together.
  writer(stems_.save_state(), msu_.save_state(), music_volume_, effect_volume_, decimation_phase_,
         speed_multiplier_);
  return writer.take_bytes();
}

AudioOutput::PreparedState AudioOutput::prepare_state(std::span<const uint8_t> section) const {
  if (section.size() > state::kMaxPayloadSize) throw std::runtime_error("save state is too large");
  state::Reader reader(section);
  std::vector<uint8_t> stems_section;
  std::vector<uint8_t> msu_section;
  PreparedState prepared{.stems = Spc700Audio(), .msu = Msu1Audio(pack_loader())};
  reader(stems_section, msu_section, prepared.music_volume, prepared.effect_volume,
         prepared.decimation_phase, prepared.speed_multiplier);
  reader.expect_end();
  // The phase is a remainder by the multiplier, so it must stay below it: at multiplier 3 only 0
  // to 2 pass, at 1 only 0.
  if (prepared.music_volume > 100 || prepared.effect_volume > 100 ||
      prepared.speed_multiplier < 1 || prepared.speed_multiplier > kMaxSpeedMultiplier ||
      prepared.decimation_phase >= prepared.speed_multiplier) {
    throw std::runtime_error("Invalid saved audio mixer state");
  }
  // Both nested sections load into the prepared objects, so a throw here drops those and leaves
  // this AudioOutput as it was.
  prepared.stems.load_state(stems_section);
  prepared.msu.load_state(msu_section);
  return prepared;
}

void AudioOutput::commit_state(PreparedState&& prepared) {
  clear_stream("");
  stems_ = std::move(prepared.stems);
  msu_ = std::move(prepared.msu);
  music_volume_ = prepared.music_volume;
  effect_volume_ = prepared.effect_volume;
  decimation_phase_ = prepared.decimation_phase;
  speed_multiplier_ = prepared.speed_multiplier;
  // These blocks belong to the sound before the load and have no saved counterpart, so they start
  // out empty.
  mixed_.clear();
  decimated_.clear();
}

}  // namespace zorvane::audio
