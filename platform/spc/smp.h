// The sound processor as a whole: SPC700 CPU, its register page $F0-$FF (timers, CPU ports,
// DSP access), the S-DSP and 64 KiB of audio RAM, run against a frame-relative clock.
#ifndef ZORVANE_PLATFORM_SPC_SMP_H
#define ZORVANE_PLATFORM_SPC_SMP_H

#include <array>
#include <cstdint>

#include "platform/spc/dsp.h"
#include "platform/spc/spc.h"
#include "platform/spc/spc700.h"

namespace tavi_spc {

// One of the three timers: a stage-1 divider shared by all sound processors (128 clocks for
// timers 0 and 1, 16 for timer 2), an 8-bit stage-2 counter compared with the target ($FA-$FC)
// and the 4-bit output counter ($FD-$FF).
struct SmpTimer {
  std::int32_t next_tick = 0;  // frame time of the next stage-1 tick
  std::uint8_t target = 0;     // 0 counts 256 ticks
  std::uint8_t stage2 = 0;
  std::uint8_t output = 0;
  bool enabled = false;
};

class Smp final : public Spc700Io {
 public:
  static constexpr int kRamSize = 0x10000;
  static constexpr int kExtraMax = spc_extra_max;

  Smp();
  Smp(const Smp&) = delete;
  Smp& operator=(const Smp&) = delete;

  // Power-on state of everything but the output buffer.
  void reset();

  // The SPC image parts: CPU registers at 0x25-0x2B, RAM at 0x100, DSP registers at 0x10100.
  void load_image(const std::uint8_t* image);
  void save_image(std::uint8_t* image);

  void run_until(std::int32_t time);
  void end_frame(std::int32_t end_time);

  // The CPU side of the four ports: it writes what the SPC700 reads at $F4-$F7 and reads what
  // the SPC700 wrote there.
  std::uint8_t output_port(int port) const { return output_ports_[port & 3]; }
  void set_input_port(int port, std::uint8_t value) { input_ports_[port & 3] = value; }
  std::uint8_t input_port(int port) const { return input_ports_[port & 3]; }

  void set_output(spc_sample_t* buffer, int size);
  int sample_count() const { return output_position_; }
  std::int32_t output_clocks() const { return output_clocks_; }
  void set_output_clocks(std::int32_t clocks);
  int extra_samples(spc_sample_t samples[kExtraMax]) const;
  void set_extra_samples(const spc_sample_t samples[kExtraMax], int count);

  void copy_state(unsigned char** cursor, spc_copy_func_t copy);

  const std::uint8_t* ram() const { return ram_.data(); }
  Spc700& cpu() { return cpu_; }
  const Dsp& dsp() const { return dsp_; }

  std::uint8_t read_io(std::uint16_t address) override;
  void write_io(std::uint16_t address, std::uint8_t value) override;

 private:
  void update_timer(int index);
  void update_timers();
  void write_control(std::uint8_t value);
  void catch_up_dsp(std::int32_t time);
  void emit(const std::int16_t frame[2]);
  // The fields a loaded state is clamped in, compared before and after streaming.
  struct TimeFields {
    std::uint8_t control = 0;
    std::int32_t clock = 0;
    std::int32_t dsp_time = 0;
    std::array<std::int32_t, 3> timer_ticks{};
    std::array<std::uint8_t, 3> timer_outputs{};
    bool operator==(const TimeFields&) const = default;
  };
  TimeFields time_fields() const;
  void clamp_loaded_times();

  std::array<std::uint8_t, kRamSize> ram_{};
  Spc700 cpu_;
  Dsp dsp_;
  std::array<SmpTimer, 3> timers_{};
  std::uint8_t test_ = 0;
  std::uint8_t control_ = 0;
  std::uint8_t dsp_address_ = 0;
  std::array<std::uint8_t, 4> input_ports_{};
  std::array<std::uint8_t, 4> output_ports_{};

  std::int32_t clock_ = 0;     // start of the next instruction, relative to the frame
  std::int32_t dsp_time_ = 0;  // clock up to which the DSP has produced its frames
  std::int32_t output_clocks_ = 0;

  spc_sample_t* output_ = nullptr;
  int output_size_ = 0;
  int output_position_ = 0;
  std::array<spc_sample_t, kExtraMax> extra_{};
  int extra_count_ = 0;
};

}  // namespace tavi_spc

#endif
