#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "simulation/console/apu_port_write.h"

namespace zorvane::audio {

class StemExecutor;

// The console's sound processor as two independent emulations (stems) that follow the same
// driver upload: the music stem takes the music commands, the effect stem the effect
// commands. One audio period is 51200 sound-processor clocks, 3200 interleaved stereo samples.
class Spc700Audio {
 public:
  static constexpr uint32_t kPeriodClocks = 51200;
  static constexpr size_t kPeriodSamples = 3200;

  // A diagnostic snapshot of the music stem: CPU registers, a few DSP registers and the
  // sound processor's four output ports.
  struct Snapshot {
    uint16_t pc = 0;
    uint8_t a = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t psw = 0;
    uint8_t sp = 0;
    uint8_t dsp_flg = 0;
    uint8_t dsp_kon = 0;
    uint8_t dsp_main_volume_left = 0;
    uint8_t dsp_main_volume_right = 0;
    std::array<uint8_t, 4> output_ports{};
  };

  class Impl;

  Spc700Audio();
  ~Spc700Audio();
  Spc700Audio(Spc700Audio&& other) noexcept;
  Spc700Audio& operator=(Spc700Audio&& other) noexcept;
  Spc700Audio(const Spc700Audio&) = delete;
  Spc700Audio& operator=(const Spc700Audio&) = delete;

  // Both stems for one period on the calling thread, summed and saturated.
  std::vector<int16_t> render_logic_tick(std::span<const simulation::ApuPortWrite> writes);
  // Both stems for one period into the stem buffers; with an executor the effect stem may run
  // on its worker while the music stem runs here.
  void render_stems_logic_tick(std::span<const simulation::ApuPortWrite> writes,
                               StemExecutor* executor);
  // Feeds the cartridge's boot-time writes (the driver upload) to both stems; the sound is
  // discarded and both stem buffers are left empty.
  void prime_upload_sequence(std::span<const simulation::ApuPortWrite> writes);

  // What the CPU reads at $2140-$2143 (byte i = port i): port 0 from the music stem, ports 1-3
  // from the effect stem; 0 until both stems run their driver.
  uint32_t output_ports() const;
  bool driver_loaded() const;
  uint64_t uploaded_bytes() const;
  std::vector<uint8_t> music_ram() const;
  Snapshot state() const;

  const std::vector<int16_t>& music_stem_buffer() const { return music_buffer_; }
  const std::vector<int16_t>& effect_stem_buffer() const { return effect_buffer_; }

  // The 'SPC' 1 save-state section (cartridge id 0).
  std::vector<uint8_t> save_state() const;
  // Replaces both stems and buffers from such a section, or throws and changes nothing.
  void load_state(std::span<const uint8_t> section);

 private:
  std::unique_ptr<Impl> music_;
  std::unique_ptr<Impl> effects_;
  std::vector<int16_t> music_buffer_;
  std::vector<int16_t> effect_buffer_;
};

}  // namespace zorvane::audio
