// ROM routines as functions: synchronous calls that run to a return sentinel under an
// instruction limit, and resumable tasks that halt at stop addresses between frames.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "diagnostics/console_address.h"
#include "simulation/console/bridge_impl.h"

namespace zorvane::simulation {
namespace {

using diagnostics::console_address;
using Register = WDC65C816::Register;

// The cartridge's crash-handler entries, 13 bytes apart: a call that reaches one has failed in
// the game's own code, and the addresses run before it are what a person needs to see.
constexpr std::array<uint32_t, 5> kCrashHandlers = {0x1FDC9D, 0x1FDCAA, 0x1FDCB7, 0x1FDCC4,
                                                    0x1FDCD1};
constexpr uint32_t kNearSentinelOffset = 0x01F0;

std::string address_list(const std::vector<uint32_t>& addresses) {
  std::string text;
  for (const uint32_t address : addresses) text += " " + console_address(address);
  return text;
}

// The 32 most recent program counters of one operation; entry n mod 32 holds the n-th.
class RecentPcs {
 public:
  void record(uint64_t count, uint32_t pc) { ring_[count % ring_.size()] = pc; }

  // The last min(count, 32) entries, oldest first.
  std::vector<uint32_t> last(uint64_t count) const {
    const uint64_t kept = std::min<uint64_t>(count, ring_.size());
    std::vector<uint32_t> out;
    for (uint64_t n = count - kept; n < count; ++n) out.push_back(ring_[n % ring_.size()]);
    return out;
  }

 private:
  std::array<uint32_t, 32> ring_{};
};

}  // namespace

void Wdc65816::Impl::enter_routine(uint32_t entry, const Wdc65816Registers& registers,
                                   bool long_return) {
  // P first: its M and X bits decide how much of A, X and Y the core takes.
  core.SetRegister(Register::kP, registers.p);
  core.SetRegister(Register::kA, registers.a);
  core.SetRegister(Register::kX, registers.x);
  core.SetRegister(Register::kY, registers.y);
  core.SetRegister(Register::kD, registers.d);
  core.SetRegister(Register::kSp, registers.sp);
  core.SetRegister(Register::kDb, registers.db);
  // The return address minus one, so RTL lands on $7E01F0 and RTS on the bank's $01F0.
  if (long_return) core.Push8(static_cast<uint8_t>(kLongSentinel >> 16));
  core.Push8(static_cast<uint8_t>((kNearSentinelOffset - 1) >> 8));
  core.Push8(static_cast<uint8_t>(kNearSentinelOffset - 1));
  core.SetRegister(Register::kPb, entry >> 16);
  core.SetRegister(Register::kPc, entry);
}

void Wdc65816::Impl::read_registers(Wdc65816Registers& registers) const {
  registers.a = core.a;
  registers.x = core.x;
  registers.y = core.y;
  registers.d = core.d;
  registers.sp = core.sp;
  registers.db = core.DataBank();
  registers.p = core.GetStatusRegister();
}

// Inlined into the call and task loops: it runs once per instruction.
[[gnu::always_inline]] inline void Wdc65816::Impl::step_core() {
  if (!core.address_hooks.empty()) {
    core.SingleStep(nullptr);
    return;
  }
  // The same step as SingleStep without the hook lookup: an interrupt or one instruction.
  CpuState& state = core.state;
  // Stored only when the mask changes it: an unconditional store would sit in the chain from one
  // instruction's program counter to the next.
  if ((state.pc & ~state.pc_mask) != 0) [[unlikely]]
    state.pc &= state.pc_mask;
  if (state.irq_enabled + state.pending_interrupts >= 3) {
    WDC65C816::Interrupt(&core, (state.pending_interrupts >> 2) & 1);
  } else {
    WDC65C816::EmulateInstruction(&core);
  }
}

// A point whose PX word is 0 is not projected: the vanishing point becomes the projected value
// and the routine resumes past its projection.
bool Wdc65816::Impl::apply_projection_fix(uint32_t pc) {
  if (sym.projection_fix_entry == 0 || sym.projection_fix_resume == 0 ||
      pc != sym.projection_fix_entry) {
    return false;
  }
  const uint16_t depth = static_cast<uint16_t>(core.d + sym.px);
  if ((work_ram[depth] | work_ram[static_cast<uint16_t>(depth + 1)]) != 0) return false;
  const uint16_t from = static_cast<uint16_t>(core.d + sym.vanishx);
  const uint16_t to = static_cast<uint16_t>(core.d + sym.pr);
  work_ram[to] = work_ram[from];
  work_ram[static_cast<uint16_t>(to + 1)] = work_ram[static_cast<uint16_t>(from + 1)];
  core.SetRegister(Register::kPb, sym.projection_fix_resume >> 16);
  core.SetRegister(Register::kPc, sym.projection_fix_resume & 0xFFFF);
  return true;
}

// Work the cartridge's vertical-blank handler and planet DMA would do between instructions.
[[gnu::always_inline]] inline void Wdc65816::Impl::service_step() {
  if (work_ram[0] != 0) service_transfer();
  if (sym.planetdma == 0 || sym.vmap2 == 0 || sym.bitmap1 == 0) return;
  uint8_t& request = work_ram[sym.planetdma & 0xFFFF];
  if (request == 0) return;
  const uint16_t map = static_cast<uint16_t>(sym.vmap2);
  const uint16_t word =
      static_cast<uint16_t>(work_ram[map] | (work_ram[static_cast<uint16_t>(map + 1)] << 8));
  const uint16_t destination = static_cast<uint16_t>(word * 2);
  const uint16_t source = static_cast<uint16_t>(sym.bitmap1);
  for (uint32_t i = 0; i < 0x4000; ++i) {
    ppu.vram[static_cast<uint16_t>(destination + i)] =
        coprocessor_ram[static_cast<uint16_t>(source + i)];
  }
  request = 0;
}

uint64_t Wdc65816::Impl::call(uint32_t entry, Wdc65816Registers& registers, uint64_t limit,
                              bool service, bool long_return) {
  task_active = false;
  const uint32_t sentinel =
      long_return ? kLongSentinel : ((entry & 0xFF0000) | kNearSentinelOffset);
  enter_routine(entry, registers, long_return);

  RecentPcs recent;
  uint32_t handler = 0;
  std::vector<uint32_t> before_handler;
  uint64_t count = 0;
  while (program_counter() != sentinel) {
    if (service) service_step();
    const uint32_t pc = program_counter();
    if (escapes_rom(pc)) {
      throw Wdc65816ExecutionError("65C816 subroutine at " + console_address(entry) +
                                       " escaped into unmapped ROM at " + console_address(pc),
                                   entry, pc, count);
    }
    if (count == limit) {
      std::string message = "65C816 subroutine at " + console_address(entry) +
                            " exceeded the instruction limit at " + console_address(pc) +
                            " (recent" + address_list(recent.last(count)) + ")";
      if (handler != 0) {
        message += "; entered original crash handler at " + console_address(handler) + " after" +
                   address_list(before_handler);
      }
      throw Wdc65816ExecutionError(message, entry, pc, limit);
    }
    if (pc == sym.projection_fix_entry && apply_projection_fix(pc)) continue;
    // The bank test first keeps the common case to one compare.
    if (handler == 0 && (pc >> 16) == (kCrashHandlers[0] >> 16) &&
        std::find(kCrashHandlers.begin(), kCrashHandlers.end(), pc) != kCrashHandlers.end()) {
      handler = pc;
      before_handler = recent.last(count);
    }
    recent.record(count, pc);
    step_core();
    ++count;
  }
  read_registers(registers);
  return count;
}

Wdc65816TaskResult Wdc65816::Impl::begin_task(uint32_t entry, Wdc65816Registers& registers,
                                              std::span<const uint32_t> stops, uint64_t limit,
                                              bool service, bool long_return) {
  task_active = true;
  task_routine = entry;
  task_sentinel = long_return ? kLongSentinel : ((entry & 0xFF0000) | kNearSentinelOffset);
  enter_routine(entry, registers, long_return);
  return run_task(registers, stops, limit, service);
}

Wdc65816TaskResult Wdc65816::Impl::run_task(Wdc65816Registers& registers,
                                            std::span<const uint32_t> stops, uint64_t limit,
                                            bool service) {
  RecentPcs recent;
  Wdc65816TaskResult result;
  uint64_t count = 0;
  bool stepped = false;
  for (;;) {
    const uint32_t pc = program_counter();
    if (pc == sym.projection_fix_entry && apply_projection_fix(pc)) continue;
    if (pc == task_sentinel) {
      task_active = false;
      result = {count, 0, true};
      break;
    }
    // Not before the first instruction, so a task halted at a stop moves on when resumed.
    if (stepped && std::find(stops.begin(), stops.end(), pc) != stops.end()) {
      result = {count, pc, false};
      break;
    }
    if (service) service_step();
    if (escapes_rom(pc)) {
      task_active = false;
      throw Wdc65816ExecutionError("65C816 task at " + console_address(task_routine) +
                                       " escaped into unmapped ROM at " + console_address(pc),
                                   task_routine, pc, count);
    }
    if (count == limit) {
      task_active = false;
      const uint16_t d = core.d;
      throw Wdc65816ExecutionError(
          "65C816 task at " + console_address(task_routine) +
              " exceeded the instruction limit at " + console_address(pc) +
              " (P=" + console_address(core.GetStatusRegister()) + " D=" + console_address(d) +
              " A=" + console_address(core.a) + " X=" + console_address(core.x) +
              " [$84]=" + console_address(work_ram[static_cast<uint16_t>(d + 0x84)]) +
              " [$86]=" + console_address(work_ram[static_cast<uint16_t>(d + 0x86)]) + " recent" +
              address_list(recent.last(count)) + ")",
          task_routine, pc, limit);
    }
    recent.record(count, pc);
    step_core();
    ++count;
    stepped = true;
  }
  read_registers(registers);
  return result;
}

uint64_t Wdc65816::call(uint32_t entry, Wdc65816Registers& registers, uint64_t limit, bool service,
                        bool long_return) {
  return impl_->call(entry, registers, limit, service, long_return);
}

uint64_t Wdc65816::call_long(uint32_t entry, Wdc65816Registers& registers, uint64_t limit,
                             bool service) {
  return impl_->call(entry, registers, limit, service, true);
}

uint64_t Wdc65816::call_near(uint32_t entry, Wdc65816Registers& registers, uint64_t limit,
                             bool service) {
  return impl_->call(entry, registers, limit, service, false);
}

Wdc65816TaskResult Wdc65816::begin_long_task(uint32_t entry, Wdc65816Registers& registers,
                                             std::span<const uint32_t> stops, uint64_t limit,
                                             bool service) {
  return impl_->begin_task(entry, registers, stops, limit, service, true);
}

Wdc65816TaskResult Wdc65816::begin_near_task(uint32_t entry, Wdc65816Registers& registers,
                                             std::span<const uint32_t> stops, uint64_t limit,
                                             bool service) {
  return impl_->begin_task(entry, registers, stops, limit, service, false);
}

Wdc65816TaskResult Wdc65816::resume_task(Wdc65816Registers& registers,
                                         std::span<const uint32_t> stops, uint64_t limit,
                                         bool service) {
  if (!impl_->task_active) throw std::logic_error("no active 65C816 task to resume");
  return impl_->run_task(registers, stops, limit, service);
}

Wdc65816TaskResult Wdc65816::run_task(Wdc65816Registers& registers, std::span<const uint32_t> stops,
                                      uint64_t limit, bool service) {
  return impl_->run_task(registers, stops, limit, service);
}

}  // namespace zorvane::simulation
