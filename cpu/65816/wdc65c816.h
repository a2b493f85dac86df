// The WDC 65C816 interpreter. Flags are kept as raw results and composed only when P is read;
// each combination of register widths and mode has its own 256-entry handler row, so a step is
// one indexed call and no handler tests M, X or E for an operand width.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/65816/debug_interface.h"
#include "cpu/65816/emulated_cpu.h"
#include "cpu/65816/opcode_grid.h"
#include "cpu/65816/system_bus.h"

class WDC65C816 final : public EmulatedCpu, public JittableCpu, public Disassembler {
 public:
  using Handler = void (*)(WDC65C816* cpu);
  using HandlerRow = std::array<Handler, 256>;

  enum InterruptType : uint32_t { BRK = 0, COP = 1, IRQ = 2, NMI = 3 };

  // P register bits.
  static constexpr uint8_t kFlagN = 0x80, kFlagV = 0x40, kFlagM = 0x20, kFlagX = 0x10,
                           kFlagD = 0x08, kFlagI = 0x04, kFlagZ = 0x02, kFlagC = 0x01;

  explicit WDC65C816(SystemBus* system_bus);
  ~WDC65C816() override;
  WDC65C816(const WDC65C816&) = delete;
  WDC65C816& operator=(const WDC65C816&) = delete;

  CpuState* GetCpuState() override { return &state; }
  uint32_t GetAddressBusBits() override { return 24; }
  uint32_t GetPCBits() override { return 16; }
  bool SaveState(std::vector<uint8_t>* out) override;
  bool LoadState(const uint8_t** cursor, const uint8_t* end) override;
  Disassembler* GetDisassembler() override { return this; }
  Assembler* GetAssembler() override;
  bool GetDebugRegState(std::vector<DebugReg>* regs) override;
  bool SetRegister(const char* name, uint64_t value) override;
  // The registers SetRegister names ("pc" or "ip", "a", "x", "y", "c", "d", "sp", "p", "pb",
  // "db"), for callers that set them on every routine call without comparing names.
  enum class Register : uint8_t { kPc, kA, kX, kY, kC, kD, kSp, kP, kPb, kDb };
  // The same rules as by name; false for C, D, PB and DB in 6502 mode.
  bool SetRegister(Register reg, uint64_t value);
  std::vector<uint32_t>* GetDebugTraceState() override { return &pc_trace; }
  ExecInfo* GetExecInfo() override { return &exec_info; }
  void PowerOn() override;
  void Reset() override;
  const JitOps* GetJit(JitCore* jit, uint32_t address) override;
  bool DisassembleOneInstruction(const Config& config, uint32_t& address,
                                 CpuInstruction& out) override;

  // One instruction. Inline, so that the owner's step loop holds the fetch and the page lookup
  // and a step costs the one indirect call into the handler.
  static void EmulateInstruction(void* context) {
    WDC65C816* cpu = static_cast<WDC65C816*>(context);
    const uint32_t pc = cpu->state.pc;
    const uint32_t address = cpu->state.pc_base + pc;
    if (!cpu->pc_trace.empty()) [[unlikely]]
      cpu->RecordTrace(address);
    // With room for three operand bytes after the opcode in its 4 KiB block (the mask also
    // keeps out a program counter past $FFFF, where the operands would wrap apart from the
    // opcode), a plain block lets the handler read the bytes from host memory and store the
    // fetch's cycle and open-bus byte with its own.
    uint8_t opcode;
    const uint8_t* data = nullptr;
    if ((pc & 0xFFFF0FFF) <= SystemBus::kFastMask - 3) [[likely]]
      data = cpu->bus->fast_read[SystemBus::FastIndex(address)];
    if (data != nullptr) [[likely]] {
      data += pc & SystemBus::kFastMask;
      opcode = *data;
    } else {
      opcode = cpu->Read8(address);
    }
    cpu->instruction_bytes = data;
    cpu->dispatch[opcode](cpu);
    // Cleared again at once: no later reader sees a stale block. (Leaving it set also made the
    // loop's speed depend on where the host stack lay, measured at up to half.)
    cpu->instruction_bytes = nullptr;
    ++cpu->instruction_count;
  }
  static void Interrupt(void* context, uint32_t nmi);
  void DoInterrupt(InterruptType type);
  void RecordTrace(uint32_t address);
  void OnUpdateMode();
  uint8_t GetStatusRegister() const;
  void SetStatusRegister(uint8_t p);
  void WAI() {}
  void STP() {}
  void BlockMove(uint8_t source_bank, uint8_t destination_bank, int step);

  template <typename T>
  [[gnu::always_inline]] void SetNZ(T value) {
    // The two flag words are neighbours: one store writes both.
    static_assert(offsetof(CpuState, negative) == offsetof(CpuState, nz_result) + 4);
    const uint64_t both =
        uint64_t{value} | (static_cast<uint64_t>(value >> (sizeof(T) * 8 - 1)) << 32);
    std::memcpy(reinterpret_cast<unsigned char*>(&state) + offsetof(CpuState, nz_result), &both,
                sizeof both);
  }

  // One bus access with its page cost added to the cycle count at once. Handlers go through an
  // InstructionBus instead (instruction_bus.h), which adds the costs when the instruction ends.
  [[gnu::always_inline]] uint8_t Read8(uint32_t address) {
    uint8_t value;
    state.cycles += bus->ReadByte(address, &value);
    return value;
  }
  [[gnu::always_inline]] void Write8(uint32_t address, uint8_t value) {
    state.cycles += bus->WriteByte(address, value);
  }
  // A push outside an instruction (the owner's return addresses): writes at S, then S moves.
  void Push8(uint8_t value);

  bool CarrySet() const { return (state.carry & 2) != 0; }
  void SetCarry(bool set) { state.carry = set ? 2 : 0; }
  uint8_t ProgramBank() const { return static_cast<uint8_t>(state.pc_base >> 16); }
  uint8_t DataBank() const { return static_cast<uint8_t>(db_base >> 16); }
  void AdvancePc(uint32_t length) { state.pc += length; }

  // Sets the register widths and, when either changed, selects the mode again.
  void ApplyWidths(bool new_wide_accumulator, bool new_wide_index);

  static const std::array<HandlerRow, kDispatchRowCount> exec_ops;

  SystemBus* bus;
  CpuState state;
  uint16_t a = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t d = 0;
  uint16_t sp = 0;
  uint32_t db_base = 0;
  bool n6502_mode = false;
  bool emulation = true;
  bool wide_accumulator = false;
  bool wide_index = false;
  bool decimal_enabled = true;
  bool block_move_whole = false;
  const Handler* dispatch;
  // The current instruction's bytes in host memory while its handler runs from
  // EmulateInstruction and the instruction lies in one plain block; null otherwise. Handlers
  // read it through InstructionBus::kAfterFetch.
  const uint8_t* instruction_bytes = nullptr;
  ExecInfo exec_info;
  uint64_t instruction_count = 0;
  uint32_t internal_cycle_cost = 1;
  std::vector<uint32_t> pc_trace;
  uint32_t pc_trace_pos = 0;
};

// Per-opcode disassembly, parallel to exec_ops; supplied by the debug tools. An entry reads the
// operand bytes through the bus, advances the address past the instruction and yields the text.
using DisassembleFn = void (*)(WDC65C816* cpu, uint32_t& address, std::string& text);
extern const std::array<std::array<DisassembleFn, 256>, kDispatchRowCount> disassemble_fns;

// Creates the process-wide 65C816 assembler; supplied by the debug tools.
Assembler* CreateWdc65816Assembler();
