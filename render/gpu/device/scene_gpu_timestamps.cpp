/*
 * Counts the submissions that ask for GPU timing, gives none of them a slot, and prints one
 * summary line. The first begin with the switch on creates the state; reset, which the destructor
 * also calls, prints and drops it. A recorder that was never begun therefore prints nothing.
 */
#include "render/gpu/device/scene_gpu_timestamps.h"

#include <cstdlib>
#include <iostream>
#include <new>

namespace zorvane::render {

struct SceneGpuTimestamps::State {
  Counts counts;
  std::string backend;
  const char* unavailable = "Timestamp backend unavailable";
};

SceneGpuTimestamps::SceneGpuTimestamps(const char* trace_switch, std::string label,
                                       std::ostream* sink)
    : enabled_(std::getenv(trace_switch) != nullptr),
      label_(std::move(label)),
      sink_(sink != nullptr ? sink : &std::cerr) {}

SceneGpuTimestamps::~SceneGpuTimestamps() {
  reset();
}

int SceneGpuTimestamps::begin(SDL_GPUDevice* device, SDL_GPUCommandBuffer*, uint32_t) {
  if (!enabled_) return -1;
  if (state_ == nullptr) {
    // If memory for the state runs out, this gives null instead of throwing, and the submission
    // goes uncounted.
    state_.reset(new (std::nothrow) State);
    if (state_ == nullptr) return -1;
    // The driver is asked once per state, and its name is copied into a string so that the summary
    // can be printed without the device. A null device leaves the name empty.
    const char* driver = device != nullptr ? SDL_GetGPUDeviceDriver(device) : nullptr;
    state_->backend = driver != nullptr ? driver : "";
  }
  ++state_->counts.begun;
  // No timestamp bridge exists on this platform's devices: every submission goes untimed.
  ++state_->counts.dropped;
  return -1;
}

void SceneGpuTimestamps::end(int, SDL_GPUCommandBuffer*) {}

void SceneGpuTimestamps::retired(SDL_GPUFence*) {}

void SceneGpuTimestamps::cancel(int slot) {
  // Slots below 0 are ignored, so passing back the -1 that begin answered changes nothing.
  if (state_ != nullptr && slot >= 0) ++state_->counts.cancelled;
}

SceneGpuTimestamps::Counts SceneGpuTimestamps::counts() const {
  return state_ != nullptr ? state_->counts : Counts{};
}

void SceneGpuTimestamps::reset() {
  if (state_ == nullptr) return;
  // This reference points into the state, so the line has to be written before state_.reset().
  const Counts& c = state_->counts;
  *sink_ << label_ << "-gpu-timestamps: samples=0 dropped=" << c.dropped
         << " cancelled=" << c.cancelled << " errors=" << c.errors
         << " period-ns=0 valid-bits=64 boundary=bottom-bottom backend=" << state_->backend
         << " unavailable=" << state_->unavailable << '\n';
  state_.reset();
}

}  // namespace zorvane::render
