#include "platform/spc/dsp.h"

#include <algorithm>
#include <cstring>

#include "platform/spc/dsp_registers.h"
#include "platform/spc/dsp_tables.h"

namespace tavi_spc {
namespace {

// Global counter value before the start-up step (see restart_common).
constexpr std::int32_t kStartCounter = 2032;

template <typename T>
void copy_field(unsigned char** cursor, spc_copy_func_t copy, T& field) {
  copy(cursor, &field, sizeof field);
}

}  // namespace

Dsp::Dsp(std::uint8_t* audio_ram) : ram_(audio_ram) {
  reset();
}

void Dsp::reset() {
  std::uint8_t registers[128] = {};
  registers[kFlg] = 0xE0;
  load_registers(registers);
}

std::uint8_t Dsp::read(std::uint8_t address) const {
  return registers_[address & 0x7F];
}

void Dsp::write(std::uint8_t address, std::uint8_t value) {
  if (address >= 0x80) return;
  registers_[address] = value;
  switch (address & 0x0F) {
    // A write to ENVX/OUTX lands in the latch that the voice steps copy back from.
    case kEnvx:
      envx_latch_ = value;
      break;
    case kOutx:
      outx_latch_ = value;
      break;
    case 0x0C:
      if (address == kKon) new_key_on_ = value;
      if (address == kEndx) {
        // Any write clears ENDX.
        endx_latch_ = 0;
        registers_[kEndx] = 0;
      }
      break;
    default:
      break;
  }
}

int Dsp::write_lead(std::uint8_t address) {
  // Clock of the sample at which each register is read (see run_frame); voice registers by
  // their step, the voices' steps falling 3 clocks apart.
  static constexpr int kStep1[8] = {17, 20, 31, 2, 5, 8, 11, 14};
  static constexpr int kStep3[8] = {22, 1, 4, 7, 10, 13, 16, 19};
  const int voice = (address >> 4) & 7;
  int read_clock = 32;
  switch (address & 0x0F) {
    case 0x0:  // VOL (L): step 4
      read_clock = voice == 0 ? 31 : kStep3[voice] + 1;
      break;
    case 0x1:  // VOL (R): step 5
      read_clock = voice == 0 ? 0 : kStep3[voice] + 2;
      break;
    case 0x2:  // PITCH (L) and ADSR1: step 2
    case 0x5:
      read_clock = voice == 0 ? 21 : kStep3[voice] - 1;
      break;
    case 0x3:  // PITCH (H): step 3
      read_clock = kStep3[voice];
      break;
    case 0x4:  // SRCN: step 1
      read_clock = kStep1[voice];
      break;
    case 0x6:  // ADSR2, GAIN: step 3c
    case 0x7:
      read_clock = voice == 0 ? 30 : kStep3[voice];
      break;
    case 0xC:
      switch (address) {
        case kKon:
        case kKoff:
          read_clock = 30;  // polled every other sample
          break;
        case kMainVolumeLeft:
        case kEchoVolumeLeft:
          read_clock = 26;
          break;
        case kMainVolumeLeft + 0x10:
        case kEchoVolumeLeft + 0x10:
          read_clock = 27;
          break;
        case kFlg:  // mute at 27, echo writes at 28 and 29, noise at 30
          read_clock = 28;
          break;
        default:
          break;
      }
      break;
    case 0xD:
      switch (address) {
        case kEchoFeedback:
          read_clock = 26;
          break;
        case kPmon:
          read_clock = 27;
          break;
        case kNon:
        case kEon:
        case kDir:
          read_clock = 28;
          break;
        default:  // ESA, EDL
          read_clock = 29;
          break;
      }
      break;
    case 0xF: {  // FIR taps
      static constexpr int kFirClock[8] = {22, 23, 23, 24, 24, 24, 25, 25};
      read_clock = kFirClock[voice];
      break;
    }
    default:
      break;
  }
  return -std::min(read_clock, 31);
}

void Dsp::load_registers(const std::uint8_t registers[128]) {
  std::memcpy(registers_, registers, sizeof registers_);
  clear_internal_state();
  new_key_on_ = registers_[kKon];
  latched_dir_ = registers_[kDir];
  latched_esa_ = registers_[kEsa];
  restart_common();
}

void Dsp::clear_internal_state() {
  std::memset(voices_, 0, sizeof voices_);
  for (Voice& voice : voices_) {
    voice.brr_offset = 1;
    voice.envelope.mode = EnvelopeMode::kRelease;
  }
  std::memset(echo_history_, 0, sizeof echo_history_);
  echo_length_ = 0;
  key_on_ = 0;
  new_key_on_ = 0;
  endx_latch_ = 0;
  envx_latch_ = 0;
  outx_latch_ = 0;
  latched_pmon_ = 0;
  latched_non_ = 0;
  latched_eon_ = 0;
  latched_dir_ = 0;
  latched_koff_ = 0;
  latched_esa_ = 0;
  latched_flg_ = 0;
  next_brr_address_ = 0;
  latched_adsr1_ = 0;
  brr_header_ = 0;
  brr_byte_ = 0;
  source_number_ = 0;
  directory_address_ = 0;
  pitch_ = 0;
  voice_out_ = 0;
  looped_ = 0;
  echo_pointer_ = 0;
  main_out_[0] = main_out_[1] = 0;
  echo_out_[0] = echo_out_[1] = 0;
  echo_in_[0] = echo_in_[1] = 0;
}

void Dsp::restart_common() {
  noise_ = 0x4000;
  echo_history_position_ = 0;
  echo_offset_ = 0;
  // The chip starts just past the global steps of a sample: the sample parity has just turned
  // (the first sample polls KON), and the counter and noise have just stepped. The counter's
  // starting phase is the one an independent emulation shows; nothing else fixes it.
  every_other_sample_ = 1;
  counter_ = kStartCounter;
  misc_step29();
  misc_step30();
}

void Dsp::sanitize_loaded_state() {
  for (Voice& voice : voices_) {
    voice.buffer_position = (voice.buffer_position & 0xC) % kBrrBufferSize;
    voice.interpolation_position &= 0x7FFF;
    voice.brr_address &= 0xFFFF;
    voice.brr_offset = std::clamp(voice.brr_offset | 1, 1, 7);
    voice.key_on_delay = std::clamp(voice.key_on_delay, 0, 5);
    for (std::int32_t& sample : voice.buffer) sample = clamp16(sample);
    voice.envelope.level &= 0x7FF;
    voice.envelope.hidden = std::clamp(voice.envelope.hidden, -0x800, 0xFFF);
    voice.envelope.mode =
        static_cast<EnvelopeMode>(static_cast<std::int32_t>(voice.envelope.mode) & 3);
  }
  echo_history_position_ &= kEchoHistorySize - 1;
  echo_length_ = std::clamp(echo_length_, 0, 0x7800);
  echo_offset_ = std::clamp(echo_offset_, 0, 0x7800);
  every_other_sample_ &= 1;
  noise_ &= 0x7FFF;
  counter_ = std::clamp(counter_, 0, kCounterRange - 1);
  latched_dir_ &= 0xFF;
  latched_esa_ &= 0xFF;
  source_number_ &= 0xFF;
  directory_address_ &= 0xFFFF;
  next_brr_address_ &= 0xFFFF;
  echo_pointer_ &= 0xFFFF;
  pitch_ = std::clamp(pitch_, 0, 0x7FFF);
  voice_out_ = clamp16(voice_out_);
  for (auto& entry : echo_history_) {
    entry[0] = clamp16(entry[0]);
    entry[1] = clamp16(entry[1]);
  }
  for (int channel = 0; channel < 2; ++channel) {
    main_out_[channel] = clamp16(main_out_[channel]);
    echo_out_[channel] = clamp16(echo_out_[channel]);
    echo_in_[channel] = clamp16(echo_in_[channel]);
  }
}

void Dsp::misc_step27() {
  latched_pmon_ = registers_[kPmon] & 0xFE;
}  // voice 0 has no source

void Dsp::misc_step28() {
  latched_non_ = registers_[kNon];
  latched_eon_ = registers_[kEon];
  latched_dir_ = registers_[kDir];
}

void Dsp::misc_step29() {
  every_other_sample_ ^= 1;
  // The voices keyed on by the last poll leave the pending KON bits.
  if (every_other_sample_) new_key_on_ &= ~key_on_;
}

void Dsp::misc_step30() {
  if (every_other_sample_) {
    key_on_ = new_key_on_;
    latched_koff_ = registers_[kKoff];
  }
  if (--counter_ < 0) counter_ = kCounterRange - 1;
  // Noise: a 15-bit LFSR clocked at the FLG rate.
  if (counter_fires(registers_[kFlg] & 0x1F, counter_)) {
    const int feedback = (noise_ << 13) ^ (noise_ << 14);
    noise_ = (feedback & 0x4000) ^ (noise_ >> 1);
  }
}

void Dsp::run_frame(std::int16_t* left_right) {
  // The chip's 32 clock slots of one sample. Voice n's steps 1-9 are spread over the sample
  // (and into the next), overlapped with its neighbours'; the order inside a slot matters where
  // the steps share latches (step 6 reads the output before the next voice's step 3 replaces it).
  voice_step5(0);
  voice_step2(1);
  voice_step6(0);
  voice_step3(1);
  for (int voice = 0; voice < 5; ++voice) {
    voice_step7(voice);
    voice_step1(voice + 3);
    voice_step4(voice + 1);
    voice_step8(voice);
    voice_step5(voice + 1);
    voice_step2(voice + 2);
    voice_step9(voice);
    voice_step6(voice + 1);
    voice_step3(voice + 2);
  }
  // Slots 17-21.
  voice_step1(0);
  voice_step7(5);
  voice_step4(6);
  voice_step8(5);
  voice_step5(6);
  voice_step2(7);
  voice_step9(5);
  voice_step6(6);
  voice_step3(7);
  voice_step1(1);
  voice_step7(6);
  voice_step4(7);
  voice_step8(6);
  voice_step5(7);
  voice_step2(0);
  // Slots 22-31.
  voice_step3a(0);
  voice_step9(6);
  voice_step6(7);
  echo_step22();
  voice_step7(7);
  echo_step23();
  voice_step8(7);
  echo_step24();
  voice_step3b(0);
  voice_step9(7);
  echo_step25();
  echo_step26();
  misc_step27();
  echo_step27(left_right);
  misc_step28();
  echo_step28();
  misc_step29();
  echo_step29();
  misc_step30();
  voice_step3c(0);
  echo_step30();
  voice_step4(0);
  voice_step1(2);
}

void Dsp::copy_state(unsigned char** cursor, spc_copy_func_t copy) {
  copy_field(cursor, copy, registers_);
  for (Voice& voice : voices_) {
    copy_field(cursor, copy, voice.buffer);
    copy_field(cursor, copy, voice.buffer_position);
    copy_field(cursor, copy, voice.interpolation_position);
    copy_field(cursor, copy, voice.brr_address);
    copy_field(cursor, copy, voice.brr_offset);
    copy_field(cursor, copy, voice.key_on_delay);
    copy_field(cursor, copy, voice.envelope.level);
    copy_field(cursor, copy, voice.envelope.hidden);
    copy_field(cursor, copy, voice.envelope.mode);
    copy_field(cursor, copy, voice.envx_out);
  }
  copy_field(cursor, copy, echo_history_);
  copy_field(cursor, copy, echo_history_position_);
  copy_field(cursor, copy, echo_offset_);
  copy_field(cursor, copy, echo_length_);
  copy_field(cursor, copy, every_other_sample_);
  copy_field(cursor, copy, key_on_);
  copy_field(cursor, copy, new_key_on_);
  copy_field(cursor, copy, noise_);
  copy_field(cursor, copy, counter_);
  copy_field(cursor, copy, endx_latch_);
  copy_field(cursor, copy, envx_latch_);
  copy_field(cursor, copy, outx_latch_);
  copy_field(cursor, copy, latched_pmon_);
  copy_field(cursor, copy, latched_non_);
  copy_field(cursor, copy, latched_eon_);
  copy_field(cursor, copy, latched_dir_);
  copy_field(cursor, copy, latched_koff_);
  copy_field(cursor, copy, latched_esa_);
  copy_field(cursor, copy, latched_flg_);
  copy_field(cursor, copy, next_brr_address_);
  copy_field(cursor, copy, latched_adsr1_);
  copy_field(cursor, copy, brr_header_);
  copy_field(cursor, copy, brr_byte_);
  copy_field(cursor, copy, source_number_);
  copy_field(cursor, copy, directory_address_);
  copy_field(cursor, copy, pitch_);
  copy_field(cursor, copy, voice_out_);
  copy_field(cursor, copy, looped_);
  copy_field(cursor, copy, echo_pointer_);
  copy_field(cursor, copy, main_out_);
  copy_field(cursor, copy, echo_out_);
  copy_field(cursor, copy, echo_in_);
  sanitize_loaded_state();
}

}  // namespace tavi_spc
