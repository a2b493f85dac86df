// ADSR and GAIN envelope steps: level sequences and mode changes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/spc/dsp_envelope.h"
#include "platform/spc/dsp_tables.h"

namespace {

using tavi_spc::EnvelopeMode;
using tavi_spc::EnvelopeState;

struct EnvelopeCase {
  const char* what;
  int adsr1;  // $x5
  int adsr2;  // $x6
  int gain;   // $x7
  EnvelopeState start;
  std::vector<int> levels;  // after each step, counter 0 (every offset-0 rate fires)
  EnvelopeMode final_mode;
};

const EnvelopeCase kCases[] = {
    {"attack rate 15 adds $400 and ends in decay",
     0x8F,
     0xFF,
     0,
     {0, 0, EnvelopeMode::kAttack},
     {0x400, 0x7FF, 0x7F7},
     EnvelopeMode::kSustain},
    {"attack rate 0 adds $20",
     0x80,
     0x00,
     0,
     {0, 0, EnvelopeMode::kAttack},
     {0x20, 0x40},
     EnvelopeMode::kAttack},
    {"decay is exponential: -1 then -level/256",
     0x80,
     0x00,
     0,
     {0x7FF, 0x7FF, EnvelopeMode::kDecay},
     {0x7F7, 0x7EF, 0x7E7},
     EnvelopeMode::kDecay},
    {"decay stops at the sustain level (ADSR2 bits 5-7)",
     0x80,
     0xE0,
     0,
     {0x7FF, 0x7FF, EnvelopeMode::kDecay},
     {0x7F7},
     EnvelopeMode::kSustain},
    {"sustain keeps falling at the ADSR2 rate",
     0x80,
     0x1F,
     0,
     {0x100, 0x100, EnvelopeMode::kSustain},
     {0xFF, 0xFE, 0xFD},
     EnvelopeMode::kSustain},
    {"release subtracts 8 and stops at 0",
     0x8F,
     0x00,
     0x7F,
     {0x14, 0x14, EnvelopeMode::kRelease},
     {0x0C, 0x04, 0x00, 0x00},
     EnvelopeMode::kRelease},
    {"gain direct sets the level at once",
     0x00,
     0x00,
     0x40,
     {0x7FF, 0, EnvelopeMode::kAttack},
     {0x400},
     EnvelopeMode::kAttack},
    // Going below zero counts as leaving the range, which ends the attack mode too.
    {"gain linear decrease clamps at 0",
     0x00,
     0x00,
     0x9F,
     {0x50, 0x50, EnvelopeMode::kAttack},
     {0x30, 0x10, 0x00, 0x00},
     EnvelopeMode::kDecay},
    {"gain exponential decrease",
     0x00,
     0x00,
     0xBF,
     {0x7FF, 0x7FF, EnvelopeMode::kAttack},
     {0x7F7, 0x7EF},
     EnvelopeMode::kAttack},
    {"gain linear increase clamps at $7FF",
     0x00,
     0x00,
     0xDF,
     {0x7C0, 0x7C0, EnvelopeMode::kAttack},
     {0x7E0, 0x7FF, 0x7FF},
     EnvelopeMode::kDecay},
    {"gain bent line slows to +8 from $600",
     0x00,
     0x00,
     0xFF,
     {0x5E0, 0x5E0, EnvelopeMode::kAttack},
     {0x600, 0x608, 0x610},
     EnvelopeMode::kAttack},
};

TEST(DspEnvelope, StepSequences) {
  for (const EnvelopeCase& c : kCases) {
    EnvelopeState state = c.start;
    for (std::size_t i = 0; i < c.levels.size(); ++i) {
      tavi_spc::step_envelope(state, static_cast<std::uint8_t>(c.adsr1),
                              static_cast<std::uint8_t>(c.adsr2), static_cast<std::uint8_t>(c.gain),
                              0);
      EXPECT_EQ(state.level, c.levels[i]) << c.what << ", step " << i;
    }
    EXPECT_EQ(state.mode, c.final_mode) << c.what;
  }
}

TEST(DspEnvelope, LevelChangesOnlyWhenTheRateFires) {
  // Attack rate 0 is counter rate 1: one step every 2048 samples. Walk the counter down as the
  // chip does and count the steps over one full range.
  EnvelopeState state{0, 0, EnvelopeMode::kAttack};
  int changes = 0;
  for (int counter = tavi_spc::kCounterRange - 1; counter >= 0; --counter) {
    const int before = state.level;
    tavi_spc::step_envelope(state, 0x80, 0, 0, counter);
    if (state.level != before) {
      ++changes;
      EXPECT_EQ(counter % 2048, 0);
    }
  }
  EXPECT_EQ(changes, tavi_spc::kCounterRange / 2048);
  EXPECT_EQ(state.level, 0x20 * changes);
}

TEST(DspEnvelope, AttackEndsOnTheComputedValueEvenWhenTheRateDoesNotFire) {
  // The mode follows the computed level at once; the stored level waits for the counter.
  EnvelopeState state{0x7F0, 0x7F0, EnvelopeMode::kAttack};
  tavi_spc::step_envelope(state, 0x80, 0, 0, 1);  // rate 1 fires on multiples of 2048 only
  EXPECT_EQ(state.level, 0x7F0);
  EXPECT_EQ(state.hidden, 0x810);
  EXPECT_EQ(state.mode, EnvelopeMode::kDecay);
}

}  // namespace
