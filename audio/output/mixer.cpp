/*
 * Turns one period's port and register writes into a block of mixed stereo, and thins finished
 * blocks for fast-forward. The MSU-1 register writes are applied before the music source is
 * chosen, so a write in this period already decides who plays it. Neither function keeps state of
 * its own; the caller holds the decimation phase between blocks.
 */
#include "audio/output/mixer.h"

#include <algorithm>

#include "audio/msu/msu1_audio.h"
#include "audio/spc700_audio.h"

namespace zorvane::audio {

static_assert(kPeriodFrames * 2 == Spc700Audio::kPeriodSamples);

void render_mixed_tick(Spc700Audio& stems, Msu1Audio& msu,
                       std::span<const simulation::ApuPortWrite> apu_writes,
                       std::span<const simulation::MsuRegisterWrite> msu_writes,
                       uint8_t music_volume, uint8_t effect_volume, std::vector<int16_t>& out,
                       StemExecutor* executor) {
  // The stems render even when the MSU-1 music replaces theirs, which keeps the emulated driver
  // running in step.
  stems.render_stems_logic_tick(apu_writes, executor);
  msu.process_register_writes(msu_writes);
  const std::span<const int16_t> music = msu.supplies_music()
                                             ? msu.render(kPeriodFrames, kOutputRate)
                                             : std::span<const int16_t>(stems.music_stem_buffer());
  const std::span<const int16_t> effects = stems.effect_stem_buffer();

  const int32_t m = std::min<int32_t>(music_volume, 100);
  const int32_t e = std::min<int32_t>(effect_volume, 100);
  out.resize(std::min(music.size(), effects.size()));
  for (size_t i = 0; i < out.size(); ++i) {
    // Each product is divided on its own, truncating toward zero.
    const int32_t sum = m * music[i] / 100 + e * effects[i] / 100;
    // At full volume, samples of 30000 and 10000 sum to 40000 and are stored as 32767.
    out[i] = static_cast<int16_t>(std::clamp<int32_t>(sum, INT16_MIN, INT16_MAX));
  }
}

void decimate_stereo_frames(std::span<const int16_t> block, uint32_t multiplier, uint32_t& phase,
                            std::vector<int16_t>& out) {
  // A multiplier of 0 acts as 1, which also keeps the remainders below from dividing by zero.
  multiplier = std::max(multiplier, 1U);
  const size_t frames = block.size() / 2;
  out.clear();
  for (size_t i = 0; i < frames; ++i) {
    if ((phase + i) % multiplier == 0) out.insert(out.end(), {block[2 * i], block[2 * i + 1]});
  }
  // With multiplier 3 and phase 0, a block of 1600 frames keeps 534 and leaves phase 1, so the
  // next block first keeps its frame 2.
  phase = static_cast<uint32_t>((phase + frames) % multiplier);
}

}  // namespace zorvane::audio
