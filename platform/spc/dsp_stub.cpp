// Temporary stand-in for the S-DSP: a register file that outputs silence.
#include "platform/spc/dsp.h"

#include <cstring>

namespace tavi_spc {

// Leaves registers_ unset, so reset() or load_registers() must come before read(); Smp's
// constructor calls reset().
Dsp::Dsp(std::uint8_t* audio_ram) : ram_(audio_ram) {}
void Dsp::reset() {
  std::memset(registers_, 0, sizeof registers_);
  registers_[0x6C] = 0xE0;
}
std::uint8_t Dsp::read(std::uint8_t address) const { return registers_[address & 0x7F]; }
void Dsp::write(std::uint8_t address, std::uint8_t value) {
  // Unlike read(), no folding: $8C is dropped here but reads back $0C.
  if (address < 0x80) registers_[address] = value;
}
void Dsp::load_registers(const std::uint8_t registers[128]) {
  std::memcpy(registers_, registers, sizeof registers_);
}
void Dsp::run_frame(std::int16_t* left_right) {
  // Both channels must be written, since Smp passes in an uninitialised frame.
  left_right[0] = 0;
  left_right[1] = 0;
  (void)ram_;
}
void Dsp::copy_state(unsigned char** cursor, spc_copy_func_t copy) {
  // When loading, the callback overwrites registers_ in place.
  copy(cursor, registers_, sizeof registers_);
}

}  // namespace tavi_spc
