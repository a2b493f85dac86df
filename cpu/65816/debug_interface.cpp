/*
 * Builds instruction listings by calling the derived class's one-instruction slot repeatedly, each
 * call starting at the address the previous one left.
 */
#include "cpu/65816/debug_interface.h"

#include "cpu/65816/emulated_cpu.h"

Disassembler::~Disassembler() = default;
Assembler::~Assembler() = default;
JittableCpu::~JittableCpu() = default;

std::vector<CpuInstruction> Disassembler::Disassemble(const Config& config, uint32_t& address) {
  std::vector<CpuInstruction> out;
  out.reserve(config.count);
  for (uint32_t i = 0; i < config.count; ++i) {
    out.emplace_back();
    if (!DisassembleOneInstruction(config, address, out.back())) {
      // Drops the record added for the failed decode, so the list can be shorter than count.
      out.pop_back();
      break;
    }
  }
  return out;
}

std::vector<CpuInstruction> Disassembler::Disassemble(const Config& config, const CpuState* state) {
  // The advance lands in this local, so the caller's program counter does not move.
  uint32_t address = state->pc_base + (state->pc & state->pc_mask);
  return Disassemble(config, address);
}
