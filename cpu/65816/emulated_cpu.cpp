/*
 * Runs an abstract processor step by step and fires timed callbacks between batches of steps.
 * Emulate points the queue's deadline at the state's next_stop, so its inner loop compares the
 * cycle count with one number that scheduling an event can lower. StepOnce performs either an
 * interrupt or one instruction, and Expire then runs what is due and sets the next deadline. The
 * optional debugging and state features default to reporting that they are absent.
 */
#include "cpu/65816/emulated_cpu.h"

#include <algorithm>
#include <cstdio>

namespace {

// The standard heap functions keep the greatest element in front, so the reversed comparison puts
// the earliest time there.
bool LaterEntry(const EventQueue::Entry& a, const EventQueue::Entry& b) {
  return a.time > b.time;
}

}  // namespace

EmulatedCpu::~EmulatedCpu() = default;
bool EmulatedCpu::SaveState(std::vector<uint8_t>*) {
  return false;
}
bool EmulatedCpu::LoadState(const uint8_t**, const uint8_t*) {
  return false;
}
Disassembler* EmulatedCpu::GetDisassembler() {
  return nullptr;
}
Assembler* EmulatedCpu::GetAssembler() {
  return nullptr;
}
bool EmulatedCpu::GetDebugRegState(std::vector<DebugReg>*) {
  return false;
}
bool EmulatedCpu::SetRegister(const char*, uint64_t) {
  return false;
}
std::vector<uint32_t>* EmulatedCpu::GetDebugTraceState() {
  return nullptr;
}

void EmulatedCpu::StepOnce(CpuState* state, ExecInfo* info, bool consult_hooks) {
  state->pc &= state->pc_mask;
  // I clear (1) plus IRQ (2) reaches 3; NMI (4) reaches it whatever the mask.
  if (state->irq_enabled + state->pending_interrupts >= 3) {
    // The shift passes the NMI bit: pending 2 gives 0, pending 4 gives 1, and both together (6)
    // give 1.
    info->interrupt(info->interrupt_context, (state->pending_interrupts >> 2) & 1);
    return;
  }
  if (consult_hooks && !address_hooks.empty()) {
    auto hook = address_hooks.find(state->pc_base + state->pc);
    if (hook != address_hooks.end()) hook->second(this);
  }
  info->execute(info->execute_context);
}

void EmulatedCpu::SingleStep(EventQueue* queue) {
  ExecInfo* info = GetExecInfo();
  CpuState* state = GetCpuState();
  if (queue != nullptr) queue->Expire(state->cycles);
  StepOnce(state, info, true);
}

void EmulatedCpu::Emulate(EventQueue* queue) {
  ExecInfo* info = GetExecInfo();
  CpuState* state = GetCpuState();
  state->next_stop = state->cycle_target;
  queue->deadline = &state->next_stop;
  queue->limit = state->cycle_target;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (!queue->entries.empty()) {
      state->next_stop = std::min(queue->EarliestTime(), state->cycle_target);
    }
  }
  for (;;) {
    while (state->cycles < state->next_stop) StepOnce(state, info, hooks_in_emulate);
    queue->Expire(state->cycles);
    // An event can end the inner loop before the target; Expire has then moved next_stop on, and
    // the loop resumes.
    if (state->cycles >= state->cycle_target) return;
  }
}

void EventQueue::Start(uint64_t* deadline_value, uint64_t limit_value) {
  std::lock_guard<std::mutex> lock(mutex);
  deadline = deadline_value;
  limit = limit_value;
  if (!entries.empty()) *deadline = std::min(EarliestTime(), limit);
}

void EventQueue::Schedule(uint64_t time, std::function<void()> callback) {
  std::lock_guard<std::mutex> lock(mutex);
  ScheduleNoLock(time, std::move(callback));
}

void EventQueue::ScheduleNoLock(uint64_t time, std::function<void()> callback) {
  entries.push_back(Entry{time, std::move(callback)});
  std::push_heap(entries.begin(), entries.end(), LaterEntry);
  *deadline = std::min(EarliestTime(), limit);
}

void EventQueue::Expire(uint64_t now) {
  std::lock_guard<std::mutex> lock(mutex);
  while (!entries.empty() && EarliestTime() <= now) {
    // The entry leaves the heap before its callback runs, because the callback may push entries
    // and reallocate the vector. The mutex is still held here, hence ScheduleNoLock rather than
    // Schedule inside callbacks.
    std::function<void()> callback = std::move(entries.front().callback);
    std::pop_heap(entries.begin(), entries.end(), LaterEntry);
    entries.pop_back();
    callback();  // may ScheduleNoLock further entries
  }
  *deadline = entries.empty() ? limit : std::min(EarliestTime(), limit);
}

void DoPanic(const char* file, int line, const char* function) {
  std::printf("Panic hit at %s:%d in %s\n", file, line, function);
}
