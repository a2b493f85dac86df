// ADSR and GAIN envelopes of one S-DSP voice.
#ifndef ZORVANE_PLATFORM_SPC_DSP_ENVELOPE_H
#define ZORVANE_PLATFORM_SPC_DSP_ENVELOPE_H

#include <cstdint>

namespace tavi_spc {

enum class EnvelopeMode : std::int32_t { kRelease = 0, kAttack = 1, kDecay = 2, kSustain = 3 };

struct EnvelopeState {
  std::int32_t level;   // 11 bits, 0..$7FF (ENVX shows level >> 4)
  std::int32_t hidden;  // last computed level before clamping; the bent line reads it
  EnvelopeMode mode;
};

// One sample's envelope step. adsr1/adsr2/gain are the voice's registers $x5/$x6/$x7; the level
// changes only when the selected rate fires on the global counter, but the mode may change in
// between (attack ends and sustain starts on the computed value).
void step_envelope(EnvelopeState& envelope, std::uint8_t adsr1, std::uint8_t adsr2,
                   std::uint8_t gain, std::int32_t counter);

}  // namespace tavi_spc

#endif
