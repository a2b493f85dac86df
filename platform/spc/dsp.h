// The S-DSP sound generator (declaration only until the real one arrives).
#ifndef ZORVANE_PLATFORM_SPC_DSP_H
#define ZORVANE_PLATFORM_SPC_DSP_H

#include <cstddef>
#include <cstdint>

#include "platform/spc/spc.h"

namespace tavi_spc {

class Dsp {
 public:
  explicit Dsp(std::uint8_t* audio_ram);
  void reset();
  std::uint8_t read(std::uint8_t address) const;
  void write(std::uint8_t address, std::uint8_t value);
  void load_registers(const std::uint8_t registers[128]);
  void run_frame(std::int16_t* left_right);
  void copy_state(unsigned char** cursor, spc_copy_func_t copy);
  static constexpr std::size_t kMaxStateBytes = 2048;

 private:
  std::uint8_t* ram_;
  std::uint8_t registers_[128] = {};
};

}  // namespace tavi_spc

#endif
