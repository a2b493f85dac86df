// The output filter: a two-point low-pass (0.25, 0.75) to soften the DAC's aliasing, then a
// leaky integrator that removes DC (the "bass" setting is the leak shift) and applies the gain,
// saturating to 16 bits. Runs on interleaved stereo with one history per channel.
#include <cstdint>
#include <new>

#include "platform/spc/spc.h"

namespace {

constexpr int kGainBits = 8;

struct FilterChannel {
  int32_t previous_times3;  // last input * 3 (the low-pass' second tap)
  int32_t previous_lowpass;
  int32_t sum;  // integrator, scaled by gain << (kGainBits + 2)
};

}  // namespace

struct SpcFilter {
  int32_t gain;
  int32_t bass;
  FilterChannel channels[2];
};

extern "C" {

SpcFilter* spc_filter_new(void) {
  auto* filter = new (std::nothrow) SpcFilter{};
  if (filter == nullptr) return nullptr;
  filter->gain = spc_filter_gain_unit;
  filter->bass = spc_filter_bass_default;
  return filter;
}

void spc_filter_delete(SpcFilter* filter) {
  delete filter;
}

void spc_filter_clear(SpcFilter* filter) {
  for (FilterChannel& channel : filter->channels) channel = FilterChannel{};
}

void spc_filter_run(SpcFilter* filter, spc_sample_t* samples, int count) {
  const int32_t gain = filter->gain;
  // A bass outside 0..31 would make the shift undefined; the integrator then leaks fully.
  const int32_t bass = filter->bass < 0 || filter->bass > 31 ? 31 : filter->bass;
  for (int channel_index = 0; channel_index < 2; ++channel_index) {
    FilterChannel& channel = filter->channels[channel_index];
    for (int i = channel_index; i < count; i += 2) {
      const int32_t input = samples[i];
      const int32_t lowpass = input + channel.previous_times3;
      channel.previous_times3 = input * 3;
      const int32_t delta = lowpass - channel.previous_lowpass;
      channel.previous_lowpass = lowpass;
      int32_t out = channel.sum >> (kGainBits + 2);
      // Wraps rather than overflowing for gains far above the unit.
      channel.sum =
          static_cast<int32_t>(static_cast<int64_t>(channel.sum) +
                               static_cast<int64_t>(delta) * gain - (channel.sum >> bass));
      if (out > 0x7FFF) out = 0x7FFF;
      if (out < -0x8000) out = -0x8000;
      samples[i] = static_cast<spc_sample_t>(out);
    }
  }
}

void spc_filter_get_state(const SpcFilter* filter, int32_t state[8]) {
  state[0] = filter->gain;
  state[1] = filter->bass;
  for (int channel = 0; channel < 2; ++channel) {
    state[2 + channel * 3] = filter->channels[channel].previous_times3;
    state[3 + channel * 3] = filter->channels[channel].previous_lowpass;
    state[4 + channel * 3] = filter->channels[channel].sum;
  }
}

void spc_filter_set_state(SpcFilter* filter, const int32_t state[8]) {
  filter->gain = state[0];
  filter->bass = state[1];
  for (int channel = 0; channel < 2; ++channel) {
    filter->channels[channel].previous_times3 = state[2 + channel * 3];
    filter->channels[channel].previous_lowpass = state[3 + channel * 3];
    filter->channels[channel].sum = state[4 + channel * 3];
  }
}

}  // extern "C"
