// The S-DSP sound generator: eight BRR sample voices with Gaussian interpolation, envelopes,
// noise and pitch modulation, mixed with an echo unit that lives in audio RAM. It advances one
// 32 kHz stereo sample at a time; inside each sample the hardware's 32-clock schedule of voice
// and echo steps is replayed in order, so the voices see each other's data as on the chip.
#ifndef ZORVANE_PLATFORM_SPC_DSP_H
#define ZORVANE_PLATFORM_SPC_DSP_H

#include <cstddef>
#include <cstdint>

#include "platform/spc/dsp_envelope.h"
#include "platform/spc/spc.h"

namespace tavi_spc {

class Dsp {
 public:
  explicit Dsp(std::uint8_t* audio_ram);

  // Power-on state: all registers zero except FLG = $E0 (soft reset, mute, echo writes off).
  void reset();
  // $F3 read of register (address & $7F).
  std::uint8_t read(std::uint8_t address) const;
  // $F3 write; addresses >= $80 are read-only mirrors and ignored.
  void write(std::uint8_t address, std::uint8_t value);
  // Takes a register file from an SPC image; the internal state restarts as after a reset.
  void load_registers(const std::uint8_t registers[128]);
  // Produces one stereo output frame (32 sound-processor clocks): left_right[0], left_right[1].
  void run_frame(std::int16_t* left_right);
  // Streams the whole internal state; the same call order saves and loads.
  void copy_state(unsigned char** cursor, spc_copy_func_t copy);

  static constexpr std::size_t kMaxStateBytes = 2048;

  // The chip samples each register at its own clock of the 32-clock sample, but run_frame plays
  // a whole sample at once. A $F3 write at clock w (the writing instruction's last clock; frames
  // end on multiples of 32) must miss the samples that read the register before it and reach
  // the rest: the caller first completes the frames ending at or before w + write_lead(address).
  // Checked against an independent emulation with KOFF, FLG, volume and GAIN writes at every
  // clock of a sample.
  static int write_lead(std::uint8_t address);
  static constexpr int kMinWriteLead = -31;
  static constexpr int kMaxWriteLead = 0;

 private:
  static constexpr int kVoiceCount = 8;
  static constexpr int kBrrBufferSize = 12;
  static constexpr int kEchoHistorySize = 8;

  struct Voice {
    // Decoded samples (doubled, as the hardware keeps them), a ring of 12 stored twice so the
    // four interpolation taps never wrap.
    std::int32_t buffer[kBrrBufferSize * 2];
    std::int32_t buffer_position;
    std::int32_t interpolation_position;  // 4.12 fixed point into the ring
    std::int32_t brr_address;             // current 9-byte block
    std::int32_t brr_offset;              // 1, 3, 5 or 7: next data byte pair in the block
    std::int32_t key_on_delay;            // 5 after KON, counts down each sample
    EnvelopeState envelope;
    std::int32_t envx_out;
  };

  void clear_internal_state();
  void restart_common();
  // Brings loaded values back into the ranges the steps index with, so a damaged state can
  // only give wrong sound, never an out-of-range access.
  void sanitize_loaded_state();
  int voice_register(int voice, int index) const { return registers_[voice * 0x10 + index]; }

  // Per-voice steps of the hardware schedule (see run_frame for their order).
  void voice_step1(int voice);
  void voice_step2(int voice);
  void voice_step3a(int voice);
  void voice_step3b(int voice);
  void voice_step3c(int voice);
  void voice_step3(int voice);
  void voice_step4(int voice);
  void voice_step5(int voice);
  void voice_step6(int voice);
  void voice_step7(int voice);
  void voice_step8(int voice);
  void voice_step9(int voice);
  void voice_output(int voice, int channel);
  void decode_brr(Voice& voice);
  int interpolate(const Voice& voice) const;

  // Global steps.
  void misc_step27();
  void misc_step28();
  void misc_step29();
  void misc_step30();

  // Echo unit steps.
  int fir_tap(int tap, int channel) const;
  void echo_read(int channel);
  void echo_write(int channel);
  int echo_output(int channel) const;
  void echo_step22();
  void echo_step23();
  void echo_step24();
  void echo_step25();
  void echo_step26();
  void echo_step27(std::int16_t* left_right);
  void echo_step28();
  void echo_step29();
  void echo_step30();

  std::uint8_t* ram_;
  std::uint8_t registers_[128];

  Voice voices_[kVoiceCount];

  // Echo FIR history, a ring of 8 stereo samples stored twice.
  std::int32_t echo_history_[kEchoHistorySize * 2][2];
  std::int32_t echo_history_position_;
  std::int32_t echo_offset_;
  std::int32_t echo_length_;

  std::int32_t every_other_sample_;
  std::int32_t key_on_;
  std::int32_t new_key_on_;  // KON as written, until the next key-on poll takes it
  std::int32_t noise_;
  std::int32_t counter_;

  // Values latched by one step for a later one, as on the chip.
  std::int32_t endx_latch_;
  std::int32_t envx_latch_;
  std::int32_t outx_latch_;
  std::int32_t latched_pmon_;
  std::int32_t latched_non_;
  std::int32_t latched_eon_;
  std::int32_t latched_dir_;
  std::int32_t latched_koff_;
  std::int32_t latched_esa_;
  std::int32_t latched_flg_;  // echo write enable as seen by the echo writes
  std::int32_t next_brr_address_;
  std::int32_t latched_adsr1_;
  std::int32_t brr_header_;
  std::int32_t brr_byte_;
  std::int32_t source_number_;
  std::int32_t directory_address_;
  std::int32_t pitch_;
  std::int32_t voice_out_;
  std::int32_t looped_;
  std::int32_t echo_pointer_;
  std::int32_t main_out_[2];
  std::int32_t echo_out_[2];
  std::int32_t echo_in_[2];
};

}  // namespace tavi_spc

#endif
