// The processor-neutral framework: the abstract processor with its two run loops, the timed
// event queue and the diagnostic print.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

class Assembler;
class Disassembler;
class EmulatedCpu;

struct CpuState {
  uint64_t cycles;
  uint64_t cycle_target;
  uint64_t next_stop;
  uint32_t pc_base;
  uint32_t pc_mask;
  uint32_t pc;
  uint32_t mode;
  uint32_t nz_result;
  uint32_t negative;
  uint32_t irq_enabled;
  uint32_t pending_interrupts;  // bit 1: IRQ line asserted, bit 2: NMI line asserted
  uint32_t carry;
  uint32_t flags;
};

struct ExecInfo {
  void (*execute)(void* context);
  void* execute_context;
  void (*interrupt)(void* context, uint32_t nmi);
  void* interrupt_context;
};

class EventQueue {
 public:
  struct Entry {
    uint64_t time;
    std::function<void()> callback;
  };

  void Start(uint64_t* deadline_value, uint64_t limit_value);
  void Schedule(uint64_t time, std::function<void()> callback);
  void ScheduleNoLock(uint64_t time, std::function<void()> callback);
  void Expire(uint64_t now);

  bool Empty() const { return entries.empty(); }
  uint64_t EarliestTime() const { return entries.front().time; }

  std::mutex mutex;
  std::vector<Entry> entries;  // a min-heap on time
  uint64_t* deadline = nullptr;
  uint64_t limit = 0;
};

class EmulatedCpu {
 public:
  struct DebugReg {
    const char* name;
    uint64_t value;
    uint32_t size;
  };

  virtual ~EmulatedCpu();
  virtual CpuState* GetCpuState() = 0;
  virtual uint32_t GetAddressBusBits() = 0;
  virtual uint32_t GetPCBits() = 0;
  virtual bool SaveState(std::vector<uint8_t>* out);
  virtual bool LoadState(const uint8_t** cursor, const uint8_t* end);
  virtual Disassembler* GetDisassembler();
  virtual Assembler* GetAssembler();
  virtual bool GetDebugRegState(std::vector<DebugReg>* regs);
  virtual bool SetRegister(const char* name, uint64_t value);
  virtual std::vector<uint32_t>* GetDebugTraceState();
  virtual ExecInfo* GetExecInfo() = 0;
  virtual void PowerOn() = 0;
  virtual void Reset() = 0;

  // One step: an interrupt or one instruction. The queue may be null.
  void SingleStep(EventQueue* queue);
  // Runs until cycles reaches cycle_target; the queue is required.
  void Emulate(EventQueue* queue);

  bool hooks_in_emulate = false;
  std::unordered_map<uint32_t, std::function<void(EmulatedCpu*)>> address_hooks;

 private:
  void StepOnce(CpuState* state, ExecInfo* info, bool consult_hooks);
};

// Prints "Panic hit at <file>:<line> in <function>" and returns; execution goes on.
void DoPanic(const char* file, int line, const char* function);
