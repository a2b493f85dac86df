// The echo unit: an 8-tap FIR over the echo samples read back from the ring in audio RAM, mixed
// into the output and fed back (EFB) with the echo-enabled voices into the ring.
#include "platform/spc/dsp.h"
#include "platform/spc/dsp_registers.h"

namespace tavi_spc {

int Dsp::fir_tap(int tap, int channel) const {
  // Tap 0 weighs the oldest of the eight samples, tap 7 the one just read.
  const int sample = echo_history_[echo_history_position_ + tap + 1][channel];
  return (sample * static_cast<std::int8_t>(registers_[kFirFirst + tap * 0x10])) >> 6;
}

void Dsp::echo_read(int channel) {
  const int address = echo_pointer_ + channel * 2;
  const auto sample =
      static_cast<std::int16_t>(ram_[address & 0xFFFF] | (ram_[(address + 1) & 0xFFFF] << 8));
  echo_history_[echo_history_position_][channel] = sample >> 1;
  echo_history_[echo_history_position_ + kEchoHistorySize][channel] = sample >> 1;
}

void Dsp::echo_write(int channel) {
  if (!(latched_flg_ & 0x20)) {
    const int address = echo_pointer_ + channel * 2;
    ram_[address & 0xFFFF] = static_cast<std::uint8_t>(echo_out_[channel]);
    ram_[(address + 1) & 0xFFFF] = static_cast<std::uint8_t>(echo_out_[channel] >> 8);
  }
  echo_out_[channel] = 0;
}

int Dsp::echo_output(int channel) const {
  const int main = static_cast<std::int16_t>(
      (main_out_[channel] *
       static_cast<std::int8_t>(registers_[kMainVolumeLeft + channel * 0x10])) >>
      7);
  const int echo = static_cast<std::int16_t>(
      (echo_in_[channel] *
       static_cast<std::int8_t>(registers_[kEchoVolumeLeft + channel * 0x10])) >>
      7);
  return clamp16(main + echo);
}

void Dsp::echo_step22() {
  if (++echo_history_position_ >= kEchoHistorySize) echo_history_position_ = 0;
  echo_pointer_ = (latched_esa_ * 0x100 + echo_offset_) & 0xFFFF;
  echo_read(0);
  echo_in_[0] = fir_tap(0, 0);
  echo_in_[1] = fir_tap(0, 1);
}

void Dsp::echo_step23() {
  echo_in_[0] += fir_tap(1, 0) + fir_tap(2, 0);
  echo_in_[1] += fir_tap(1, 1) + fir_tap(2, 1);
  echo_read(1);
}

void Dsp::echo_step24() {
  echo_in_[0] += fir_tap(3, 0) + fir_tap(4, 0) + fir_tap(5, 0);
  echo_in_[1] += fir_tap(3, 1) + fir_tap(4, 1) + fir_tap(5, 1);
}

void Dsp::echo_step25() {
  for (int channel = 0; channel < 2; ++channel) {
    // The sum of taps 0-6 wraps to 16 bits; adding tap 7 saturates.
    int sum = static_cast<std::int16_t>(echo_in_[channel] + fir_tap(6, channel));
    sum += static_cast<std::int16_t>(fir_tap(7, channel));
    echo_in_[channel] = clamp16(sum) & ~1;
  }
}

void Dsp::echo_step26() {
  // The left output is computed here and held until step 27 outputs both.
  main_out_[0] = echo_output(0);
  const int feedback = static_cast<std::int8_t>(registers_[kEchoFeedback]);
  for (int channel = 0; channel < 2; ++channel) {
    const int fed =
        echo_out_[channel] + static_cast<std::int16_t>((echo_in_[channel] * feedback) >> 7);
    echo_out_[channel] = clamp16(fed) & ~1;
  }
}

void Dsp::echo_step27(std::int16_t* left_right) {
  int left = main_out_[0];
  int right = echo_output(1);
  main_out_[0] = 0;
  main_out_[1] = 0;
  // FLG bit 6 mutes the output (the voices and echo keep running).
  if (registers_[kFlg] & 0x40) {
    left = 0;
    right = 0;
  }
  left_right[0] = static_cast<std::int16_t>(left);
  left_right[1] = static_cast<std::int16_t>(right);
}

void Dsp::echo_step28() {
  latched_flg_ = registers_[kFlg];
}

void Dsp::echo_step29() {
  latched_esa_ = registers_[kEsa];
  // EDL is taken only when the ring position returns to its start.
  if (echo_offset_ == 0) echo_length_ = (registers_[kEdl] & 0x0F) * 0x800;
  echo_offset_ += 4;
  if (echo_offset_ >= echo_length_) echo_offset_ = 0;
  echo_write(0);
  latched_flg_ = registers_[kFlg];
}

void Dsp::echo_step30() {
  echo_write(1);
}

}  // namespace tavi_spc
