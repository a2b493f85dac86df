#include "platform/spc/dsp_envelope.h"

#include "platform/spc/dsp_tables.h"

namespace tavi_spc {
namespace {

// Exponential decrease: level -= level/256 + 1.
int exponential_decrease(int level) {
  --level;
  return level - (level >> 8);
}

}  // namespace

void step_envelope(EnvelopeState& envelope, std::uint8_t adsr1, std::uint8_t adsr2,
                   std::uint8_t gain, std::int32_t counter) {
  int level = envelope.level;
  if (envelope.mode == EnvelopeMode::kRelease) {
    // Release ignores the counter: -8 every sample.
    level -= 8;
    envelope.level = level < 0 ? 0 : level;
    return;
  }

  int rate = 0;
  // The sustain comparison below reads ADSR2 in ADSR mode but the GAIN register in GAIN mode.
  int sustain_source = adsr2;
  if (adsr1 & 0x80) {
    if (envelope.mode == EnvelopeMode::kAttack) {
      rate = (adsr1 & 0x0F) * 2 + 1;
      level += rate < 31 ? 0x20 : 0x400;
    } else {
      level = exponential_decrease(level);
      rate = envelope.mode == EnvelopeMode::kDecay ? ((adsr1 >> 3) & 0x0E) + 0x10 : adsr2 & 0x1F;
    }
  } else {
    sustain_source = gain;
    const int gain_mode = gain >> 5;
    if (gain_mode < 4) {
      // Direct: the level is set at once.
      level = gain * 0x10;
      rate = 31;
    } else {
      rate = gain & 0x1F;
      switch (gain_mode) {
        case 4:  // linear decrease
          level -= 0x20;
          break;
        case 5:  // exponential decrease
          level = exponential_decrease(level);
          break;
        case 6:  // linear increase
          level += 0x20;
          break;
        default:  // bent line: slows to +8 above 3/4 of full scale
          level += static_cast<unsigned>(envelope.hidden) >= 0x600 ? 0x8 : 0x20;
          break;
      }
    }
  }

  if ((level >> 8) == (sustain_source >> 5) && envelope.mode == EnvelopeMode::kDecay) {
    envelope.mode = EnvelopeMode::kSustain;
  }
  envelope.hidden = level;

  // Out of range on either side (a linear decrease can go below zero).
  if (static_cast<unsigned>(level) > 0x7FF) {
    level = level < 0 ? 0 : 0x7FF;
    if (envelope.mode == EnvelopeMode::kAttack) envelope.mode = EnvelopeMode::kDecay;
  }

  if (counter_fires(rate, counter)) envelope.level = level;
}

}  // namespace tavi_spc
