// The voice steps of the S-DSP schedule. Each step is what one voice does in one clock slot;
// values pass from step to step (and from voice to voice) through the latches in Dsp.
#include <algorithm>

#include "platform/spc/dsp.h"
#include "platform/spc/dsp_brr.h"
#include "platform/spc/dsp_registers.h"
#include "platform/spc/dsp_tables.h"

namespace tavi_spc {
namespace {

constexpr int kBrrBlockSize = 9;

}  // namespace

void Dsp::voice_step1(int voice) {
  // The directory entry address uses the source number read one step earlier.
  directory_address_ = latched_dir_ * 0x100 + source_number_ * 4;
  source_number_ = voice_register(voice, kSourceNumber);
}

void Dsp::voice_step2(int voice) {
  // Start address while keying on, loop address otherwise.
  int entry = directory_address_;
  if (voices_[voice].key_on_delay == 0) entry += 2;
  next_brr_address_ = ram_[entry & 0xFFFF] | (ram_[(entry + 1) & 0xFFFF] << 8);
  latched_adsr1_ = voice_register(voice, kAdsr1);
  pitch_ = voice_register(voice, kPitchLow);
}

void Dsp::voice_step3a(int voice) {
  pitch_ += (voice_register(voice, kPitchHigh) & 0x3F) << 8;
}

void Dsp::voice_step3b(int voice) {
  const Voice& v = voices_[voice];
  brr_byte_ = ram_[(v.brr_address + v.brr_offset) & 0xFFFF];
  brr_header_ = ram_[v.brr_address & 0xFFFF];
}

void Dsp::voice_step3c(int voice) {
  Voice& v = voices_[voice];
  const int bit = 1 << voice;

  // Pitch modulation by the previous voice's output.
  if (latched_pmon_ & bit) pitch_ += ((voice_out_ >> 5) * pitch_) >> 10;

  if (v.key_on_delay != 0) {
    if (v.key_on_delay == 5) {
      // Decoding restarts at the sample's start; this sample's header is not acted on.
      v.brr_address = next_brr_address_;
      v.brr_offset = 1;
      v.buffer_position = 0;
      brr_header_ = 0;
    }
    v.envelope.level = 0;
    v.envelope.hidden = 0;
    // The first two samples of the delay decode nothing; the last three decode a group each
    // without advancing, so four groups are ready when the voice starts.
    --v.key_on_delay;
    v.interpolation_position = (v.key_on_delay & 3) != 0 ? 0x4000 : 0;
    pitch_ = 0;
  }

  int output = interpolate(v);
  if (latched_non_ & bit) output = static_cast<std::int16_t>(noise_ * 2);
  voice_out_ = ((output * v.envelope.level) >> 11) & ~1;
  v.envx_out = v.envelope.level >> 4;

  // Soft reset, or a block with end set and loop clear, silences at once.
  if ((registers_[kFlg] & 0x80) || (brr_header_ & 3) == 1) {
    v.envelope.mode = EnvelopeMode::kRelease;
    v.envelope.level = 0;
  }

  // KON and KOFF are polled every other sample.
  if (every_other_sample_) {
    if (latched_koff_ & bit) v.envelope.mode = EnvelopeMode::kRelease;
    if (key_on_ & bit) {
      v.key_on_delay = 5;
      v.envelope.mode = EnvelopeMode::kAttack;
    }
  }

  if (v.key_on_delay == 0) {
    step_envelope(v.envelope, static_cast<std::uint8_t>(latched_adsr1_),
                  static_cast<std::uint8_t>(voice_register(voice, kAdsr2)),
                  static_cast<std::uint8_t>(voice_register(voice, kGain)), counter_);
  }
}

void Dsp::voice_step3(int voice) {
  voice_step3a(voice);
  voice_step3b(voice);
  voice_step3c(voice);
}

void Dsp::voice_step4(int voice) {
  Voice& v = voices_[voice];
  looped_ = 0;
  if (v.interpolation_position >= 0x4000) {
    decode_brr(v);
    v.brr_offset += 2;
    if (v.brr_offset >= kBrrBlockSize) {
      v.brr_address = (v.brr_address + kBrrBlockSize) & 0xFFFF;
      if (brr_header_ & 1) {
        // End flag: continue at the loop address and report it in ENDX.
        v.brr_address = next_brr_address_;
        looped_ = 1 << voice;
      }
      v.brr_offset = 1;
    }
  }

  // Advance by the pitch; pitch modulation may not run more than one group ahead.
  v.interpolation_position = std::min((v.interpolation_position & 0x3FFF) + pitch_, 0x7FFF);
  voice_output(voice, 0);
}

void Dsp::voice_step5(int voice) {
  voice_output(voice, 1);
  int endx = registers_[kEndx] | looped_;
  if (voices_[voice].key_on_delay == 5) endx &= ~(1 << voice);
  endx_latch_ = endx & 0xFF;
}

void Dsp::voice_step6(int /*voice*/) {
  outx_latch_ = (voice_out_ >> 8) & 0xFF;
}

void Dsp::voice_step7(int voice) {
  registers_[kEndx] = static_cast<std::uint8_t>(endx_latch_);
  envx_latch_ = voices_[voice].envx_out;
}

void Dsp::voice_step8(int voice) {
  registers_[voice * 0x10 + kOutx] = static_cast<std::uint8_t>(outx_latch_);
}

void Dsp::voice_step9(int voice) {
  registers_[voice * 0x10 + kEnvx] = static_cast<std::uint8_t>(envx_latch_);
}

void Dsp::voice_output(int voice, int channel) {
  const int volume = static_cast<std::int8_t>(voice_register(voice, kVolumeLeft + channel));
  const int amplitude = (voice_out_ * volume) >> 7;
  main_out_[channel] = clamp16(main_out_[channel] + amplitude);
  if (latched_eon_ & (1 << voice)) echo_out_[channel] = clamp16(echo_out_[channel] + amplitude);
}

void Dsp::decode_brr(Voice& v) {
  // Four nybbles: the byte read in step 3b and the one after it.
  unsigned nybbles =
      (static_cast<unsigned>(brr_byte_) << 8) | ram_[(v.brr_address + v.brr_offset + 1) & 0xFFFF];
  const auto header = static_cast<std::uint8_t>(brr_header_);
  for (int i = 0; i < 4; ++i, nybbles <<= 4) {
    const int position = v.buffer_position + i;
    const int nybble = static_cast<int>((nybbles >> 12) & 0xF) - (((nybbles >> 12) & 8) << 1);
    const std::int32_t previous = v.buffer[position + kBrrBufferSize - 1];
    const std::int32_t older = v.buffer[position + kBrrBufferSize - 2];
    const std::int32_t sample = decode_brr_sample(nybble, header, previous, older);
    v.buffer[position] = sample;
    v.buffer[position + kBrrBufferSize] = sample;
  }
  v.buffer_position += 4;
  if (v.buffer_position >= kBrrBufferSize) v.buffer_position = 0;
}

int Dsp::interpolate(const Voice& v) const {
  const int fraction = (v.interpolation_position >> 4) & 0xFF;
  const std::int32_t* in = &v.buffer[(v.interpolation_position >> 12) + v.buffer_position];
  // The first three products wrap to 16 bits together; only the last sum saturates.
  int out = (kGaussianTable[255 - fraction] * in[0]) >> 11;
  out += (kGaussianTable[511 - fraction] * in[1]) >> 11;
  out += (kGaussianTable[256 + fraction] * in[2]) >> 11;
  out = static_cast<std::int16_t>(out);
  out += (kGaussianTable[fraction] * in[3]) >> 11;
  return clamp16(out) & ~1;
}

}  // namespace tavi_spc
