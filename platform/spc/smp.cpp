#include "platform/spc/smp.h"

#include <algorithm>
#include <cstring>

namespace tavi_spc {
namespace {

constexpr std::array<std::int32_t, 3> kTimerPeriods = {128, 128, 16};  // 8 kHz, 8 kHz, 64 kHz

constexpr std::uint8_t kControlTimers = 0x07;
constexpr std::uint8_t kControlClearPorts01 = 0x10;
constexpr std::uint8_t kControlClearPorts23 = 0x20;

// Image offsets.
constexpr int kImagePc = 0x25;
constexpr int kImageRam = 0x100;
constexpr int kImageDsp = 0x10100;
constexpr int kImageIplRam = 0x101C0;

// The largest a saved clock can sensibly be: one instruction past the end of a frame.
constexpr std::int32_t kMaxOvershoot = 64;
// output_clocks keeps its 32-clock phase when it is folded back.
constexpr std::int32_t kOutputClocksFold = 1 << 29;
// Clocks the DSP trails the CPU by: the earliest a register write can have to take effect.
constexpr std::int32_t kDspLag = -Dsp::kMinWriteLead;

// Streams an integer as little-endian bytes so saves do not depend on the host's byte order.
template <typename Value>
void copy_integer(unsigned char** cursor, spc_copy_func_t copy, Value& value) {
  unsigned char bytes[sizeof(Value)];
  auto bits = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < sizeof(Value); ++i)
    bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
  copy(cursor, bytes, sizeof bytes);
  bits = 0;
  for (std::size_t i = 0; i < sizeof(Value); ++i) bits |= std::uint64_t{bytes[i]} << (8 * i);
  value = static_cast<Value>(bits);
}

void copy_flag(unsigned char** cursor, spc_copy_func_t copy, bool& value) {
  std::uint8_t byte = value ? 1 : 0;
  copy_integer(cursor, copy, byte);
  value = byte != 0;
}

}  // namespace

Smp::Smp() : cpu_(ram_.data(), this), dsp_(ram_.data()) {
  reset();
}

void Smp::reset() {
  ram_.fill(0);
  cpu_.registers() = Spc700Registers{};
  cpu_.set_halted(false);
  dsp_.reset();
  for (std::size_t i = 0; i < timers_.size(); ++i) timers_[i] = SmpTimer{kTimerPeriods[i]};
  test_ = 0;
  control_ = 0;
  dsp_address_ = 0;
  input_ports_.fill(0);
  output_ports_.fill(0);
  clock_ = 0;
  dsp_time_ = 0;
  output_clocks_ = 0;
  extra_count_ = 0;
}

void Smp::load_image(const std::uint8_t* image) {
  reset();
  Spc700Registers& registers = cpu_.registers();
  registers.pc = static_cast<std::uint16_t>(image[kImagePc] | (image[kImagePc + 1] << 8));
  registers.a = image[kImagePc + 2];
  registers.x = image[kImagePc + 3];
  registers.y = image[kImagePc + 4];
  registers.psw = image[kImagePc + 5];
  registers.sp = image[kImagePc + 6];
  std::memcpy(ram_.data(), image + kImageRam, kRamSize);
  dsp_.load_registers(image + kImageDsp);
  // The register page of the image holds the registers' values.
  const std::uint8_t* io = image + kImageRam + 0xF0;
  test_ = io[0x0];
  control_ = io[0x1];
  dsp_address_ = io[0x2];
  for (int port = 0; port < 4; ++port) input_ports_[port] = io[0x4 + port];
  for (int i = 0; i < 3; ++i) {
    timers_[i].enabled = (control_ >> i) & 1;
    timers_[i].target = io[0xA + i];
    timers_[i].output = io[0xD + i] & 0x0F;
  }
}

void Smp::save_image(std::uint8_t* image) {
  update_timers();
  spc_init_header(image);
  const Spc700Registers& registers = cpu_.registers();
  image[kImagePc] = static_cast<std::uint8_t>(registers.pc);
  image[kImagePc + 1] = static_cast<std::uint8_t>(registers.pc >> 8);
  image[kImagePc + 2] = registers.a;
  image[kImagePc + 3] = registers.x;
  image[kImagePc + 4] = registers.y;
  image[kImagePc + 5] = registers.psw;
  image[kImagePc + 6] = registers.sp;
  std::memcpy(image + kImageRam, ram_.data(), kRamSize);
  std::uint8_t* io = image + kImageRam + 0xF0;
  io[0x0] = test_;
  io[0x1] = control_;
  io[0x2] = dsp_address_;
  io[0x3] = dsp_.read(dsp_address_ & 0x7F);
  for (int port = 0; port < 4; ++port) io[0x4 + port] = input_ports_[port];
  for (int i = 0; i < 3; ++i) {
    io[0xA + i] = timers_[i].target;
    io[0xD + i] = timers_[i].output;
  }
  for (int address = 0; address < 0x80; ++address) {
    image[kImageDsp + address] = dsp_.read(static_cast<std::uint8_t>(address));
  }
  std::memset(image + kImageDsp + 0x80, 0, kImageIplRam - kImageDsp - 0x80);
  // There is no boot ROM: $FFC0-$FFFF are RAM, and the image's IPL area carries that RAM.
  std::memcpy(image + kImageIplRam, ram_.data() + 0xFFC0, 0x40);
}

// The DSP keeps step with the CPU sample by sample, so it reads audio RAM (samples, echo) as the
// program leaves it. It trails the CPU by kDspLag clocks: a register write may still have to
// reach a sample whose 32 clocks began before the writing instruction (Dsp::write_lead).
void Smp::run_until(std::int32_t time) {
  while (clock_ < time) {
    const std::int32_t next_sample =
        dsp_time_ + spc_clocks_per_sample - output_clocks_ % spc_clocks_per_sample;
    const std::int32_t stop = std::min(time, next_sample + kDspLag);
    while (clock_ < stop) {
      if (cpu_.halted()) {
        clock_ = stop;
        break;
      }
      clock_ += cpu_.step();
    }
    catch_up_dsp(std::min(clock_, time) - kDspLag);
  }
}

void Smp::end_frame(std::int32_t end_time) {
  end_time = std::max(end_time, 0);
  run_until(end_time);
  // The frame's samples are all delivered; a write in the next frame's first clocks that the
  // trailing DSP would still have placed in one of them lands a sample late instead.
  catch_up_dsp(end_time);
  update_timers();
  clock_ -= end_time;
  dsp_time_ -= end_time;
  for (SmpTimer& timer : timers_) timer.next_tick -= end_time;
}

void Smp::update_timer(int index) {
  SmpTimer& timer = timers_[index];
  if (clock_ < timer.next_tick) return;
  const std::int32_t period = kTimerPeriods[index];
  const std::int32_t ticks = (clock_ - timer.next_tick) / period + 1;
  timer.next_tick += ticks * period;
  if (!timer.enabled) return;
  // The stage-2 counter is 8 bits: a target below the count is reached only after it wraps.
  const int span = timer.target == 0 ? 256 : timer.target;
  int to_match = (span - timer.stage2) & 0xFF;
  if (to_match == 0) to_match = 256;
  if (ticks < to_match) {
    timer.stage2 = static_cast<std::uint8_t>(timer.stage2 + ticks);
    return;
  }
  const std::int32_t after_match = ticks - to_match;
  timer.output = static_cast<std::uint8_t>((timer.output + 1 + after_match / span) & 0x0F);
  timer.stage2 = static_cast<std::uint8_t>(after_match % span);
}

void Smp::update_timers() {
  for (int i = 0; i < 3; ++i) update_timer(i);
}

void Smp::write_control(std::uint8_t value) {
  update_timers();
  for (int i = 0; i < 3; ++i) {
    const bool enable = (value >> i) & 1;
    // Enabling a timer restarts both of its counters.
    if (enable && !timers_[i].enabled) {
      timers_[i].stage2 = 0;
      timers_[i].output = 0;
    }
    timers_[i].enabled = enable;
  }
  if (value & kControlClearPorts01) input_ports_[0] = input_ports_[1] = 0;
  if (value & kControlClearPorts23) input_ports_[2] = input_ports_[3] = 0;
  // Bit 7 would map the boot ROM at $FFC0; there is none, so the RAM stays visible.
  control_ = value & (kControlTimers | 0x80);
}

std::uint8_t Smp::read_io(std::uint16_t address) {
  switch (address) {
    case 0xF2:
      return dsp_address_;
    case 0xF3:
      catch_up_dsp(clock_ - kDspLag);
      return dsp_.read(dsp_address_ & 0x7F);
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7:
      return input_ports_[address - 0xF4];
    case 0xF8:
    case 0xF9:
      return ram_[address];
    case 0xFD:
    case 0xFE:
    case 0xFF: {  // reading a counter clears it
      const int index = address - 0xFD;
      update_timer(index);
      const std::uint8_t value = timers_[index].output;
      timers_[index].output = 0;
      return value;
    }
    default:
      return 0;  // $F0, $F1, $FA-$FC are write-only
  }
}

void Smp::write_io(std::uint16_t address, std::uint8_t value) {
  ram_[address] = value;  // writes reach the RAM underneath as well
  switch (address) {
    case 0xF0:
      test_ = value;
      break;
    case 0xF1:
      write_control(value);
      break;
    case 0xF2:
      dsp_address_ = value;
      break;
    case 0xF3:
      if (dsp_address_ < 0x80) {
        catch_up_dsp(clock_ + cpu_.instruction_clocks() - 1 + Dsp::write_lead(dsp_address_));
        dsp_.write(dsp_address_, value);
      }
      break;
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7:
      output_ports_[address - 0xF4] = value;
      break;
    case 0xFA:
    case 0xFB:
    case 0xFC:
      update_timers();
      timers_[address - 0xFA].target = value;
      break;
    default:
      break;  // $F8/$F9 are plain RAM; the counters ignore writes
  }
}

void Smp::catch_up_dsp(std::int32_t time) {
  if (time <= dsp_time_) return;
  const std::int32_t before = output_clocks_;
  output_clocks_ += time - dsp_time_;
  dsp_time_ = time;
  const std::int32_t frames =
      output_clocks_ / spc_clocks_per_sample - before / spc_clocks_per_sample;
  for (std::int32_t i = 0; i < frames; ++i) {
    std::int16_t frame[2];
    dsp_.run_frame(frame);
    emit(frame);
  }
  // Without a new output buffer the count would grow for ever.
  if (output_clocks_ >= 2 * kOutputClocksFold) output_clocks_ -= kOutputClocksFold;
}

void Smp::emit(const std::int16_t frame[2]) {
  if (output_ == nullptr) return;  // no buffer: the output is discarded
  if (output_position_ + 2 <= output_size_) {
    output_[output_position_++] = frame[0];
    output_[output_position_++] = frame[1];
  } else if (extra_count_ + 2 <= kExtraMax) {
    extra_[extra_count_++] = frame[0];
    extra_[extra_count_++] = frame[1];
  }
}

void Smp::set_output(spc_sample_t* buffer, int size) {
  output_ = buffer;
  output_size_ = buffer != nullptr ? std::max(size, 0) & ~1 : 0;
  output_position_ = 0;
  output_clocks_ %= spc_clocks_per_sample;
  if (output_ == nullptr) return;
  // Samples held over from the previous buffer come first.
  const int moved = std::min(extra_count_, output_size_);
  std::copy_n(extra_.begin(), moved, output_);
  output_position_ = moved;
  std::copy(extra_.begin() + moved, extra_.begin() + extra_count_, extra_.begin());
  extra_count_ -= moved;
}

void Smp::set_output_clocks(std::int32_t clocks) {
  output_clocks_ = std::max(clocks, 0);
}

int Smp::extra_samples(spc_sample_t samples[kExtraMax]) const {
  std::copy_n(extra_.begin(), extra_count_, samples);
  return extra_count_;
}

void Smp::set_extra_samples(const spc_sample_t samples[kExtraMax], int count) {
  extra_count_ = std::clamp(count, 0, kExtraMax) & ~1;
  std::copy_n(samples, extra_count_, extra_.begin());
}

void Smp::copy_state(unsigned char** cursor, spc_copy_func_t copy) {
  // The same call saves and loads. A live emulator may legitimately sit outside the ranges a
  // loaded state is held to (an idle one keeps its clock mid-frame), so the clamp runs only when
  // the stream changed the times: saving must leave the running emulator exactly as it was.
  const TimeFields times_before = time_fields();
  copy(cursor, ram_.data(), ram_.size());
  Spc700Registers& registers = cpu_.registers();
  copy_integer(cursor, copy, registers.pc);
  copy_integer(cursor, copy, registers.a);
  copy_integer(cursor, copy, registers.x);
  copy_integer(cursor, copy, registers.y);
  copy_integer(cursor, copy, registers.sp);
  copy_integer(cursor, copy, registers.psw);
  bool halted = cpu_.halted();
  copy_flag(cursor, copy, halted);
  cpu_.set_halted(halted);
  copy_integer(cursor, copy, test_);
  copy_integer(cursor, copy, control_);
  copy_integer(cursor, copy, dsp_address_);
  copy(cursor, input_ports_.data(), input_ports_.size());
  copy(cursor, output_ports_.data(), output_ports_.size());
  copy_integer(cursor, copy, clock_);
  copy_integer(cursor, copy, dsp_time_);
  for (SmpTimer& timer : timers_) {
    copy_integer(cursor, copy, timer.next_tick);
    copy_integer(cursor, copy, timer.target);
    copy_integer(cursor, copy, timer.stage2);
    copy_integer(cursor, copy, timer.output);
    copy_flag(cursor, copy, timer.enabled);
  }
  dsp_.copy_state(cursor, copy);
  if (time_fields() != times_before) clamp_loaded_times();
}

Smp::TimeFields Smp::time_fields() const {
  TimeFields fields{control_, clock_, dsp_time_, {}};
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    fields.timer_ticks[i] = timers_[i].next_tick;
    fields.timer_outputs[i] = timers_[i].output;
  }
  return fields;
}

// A loaded state may come from anywhere: keep the clocks where the run loop can use them.
void Smp::clamp_loaded_times() {
  control_ &= kControlTimers | 0x80;
  clock_ = std::clamp(clock_, 0, kMaxOvershoot);
  dsp_time_ = std::clamp(dsp_time_, 0, clock_ + Dsp::kMaxWriteLead);
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    timers_[i].next_tick = std::clamp(timers_[i].next_tick, 1, kTimerPeriods[i] + kMaxOvershoot);
    timers_[i].output &= 0x0F;
  }
}

}  // namespace tavi_spc
