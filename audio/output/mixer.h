#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "simulation/console/apu_port_write.h"
#include "simulation/console/msu_register_write.h"

namespace zorvane::audio {

class Msu1Audio;
class Spc700Audio;
class StemExecutor;

// The output: signed 16-bit stereo at 32000 Hz, mixed one audio period (three 60 Hz logic steps,
// 50 ms) at a time.
inline constexpr uint32_t kOutputRate = 32000;
inline constexpr size_t kPeriodFrames = 1600;

// One audio period: both sound-processor stems render the port writes, the MSU-1 player takes
// its register writes, and music and effects are mixed at their volumes (percent; above 100
// acts as 100) into `out`, saturated to 16 bits. The MSU-1 player gives the music while it
// supplies it; the sound processor's music stem otherwise.
void render_mixed_tick(Spc700Audio& stems, Msu1Audio& msu,
                       std::span<const simulation::ApuPortWrite> apu_writes,
                       std::span<const simulation::MsuRegisterWrite> msu_writes,
                       uint8_t music_volume, uint8_t effect_volume, std::vector<int16_t>& out,
                       StemExecutor* executor);

// Fast-forward keeps every `multiplier`-th stereo frame of `block` in `out`: frame i is kept
// when (phase + i) is divisible by the multiplier, and the phase carries on into the next block
// so the choice runs on seamlessly.
void decimate_stereo_frames(std::span<const int16_t> block, uint32_t multiplier, uint32_t& phase,
                            std::vector<int16_t>& out);

}  // namespace zorvane::audio
