// What the core offers the debug tools: the disassembler base with its one-instruction slot, the
// instruction record it fills, the abstract assembler, and the just-in-time descriptor hook.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CpuState;

struct CpuInstruction {
  uint32_t address;
  uint32_t length;
  uint8_t bytes[4];
  std::string text;
};

class Disassembler {
 public:
  struct Config {
    bool show_address = false;
    bool show_bytes = false;
    uint32_t count = 0;  // instructions to disassemble
  };

  virtual ~Disassembler();
  // Disassembles the instruction at `address` and advances it past the instruction.
  virtual bool DisassembleOneInstruction(const Config& config, uint32_t& address,
                                         CpuInstruction& out) = 0;

  std::vector<CpuInstruction> Disassemble(const Config& config, uint32_t& address);
  std::vector<CpuInstruction> Disassemble(const Config& config, const CpuState* state);
};

class Assembler {
 public:
  virtual ~Assembler();
  // Assembles one line at `cursor` (advanced past it); on failure `error` receives the message.
  virtual bool Assemble(const char*& cursor, std::string& error, std::vector<uint8_t>& code) = 0;
};

class JitCore;
struct JitOps;

class JittableCpu {
 public:
  virtual ~JittableCpu();
  virtual const JitOps* GetJit(JitCore* jit, uint32_t address) = 0;
};
