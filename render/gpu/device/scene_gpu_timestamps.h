// GPU timestamps of submissions, shared by the scene encoder and the effects chain (each with its
// own label and switch). Only a Direct3D 12 device carrying the timestamp bridge can record, and
// nothing on this platform provides one: with the switch set every begin counts a drop and the
// summary printed when the recorder goes says why ("unavailable=Timestamp backend unavailable").
// With the switch off nothing is kept or printed.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace zorvane::render {

class SceneGpuTimestamps {
 public:
  // `trace_switch` names the environment variable that turns recording on (read once, here).
  SceneGpuTimestamps(const char* trace_switch, std::string label, std::ostream* sink = nullptr);
  ~SceneGpuTimestamps();
  SceneGpuTimestamps(const SceneGpuTimestamps&) = delete;
  SceneGpuTimestamps& operator=(const SceneGpuTimestamps&) = delete;

  // A slot for the submission being recorded, or -1 (switch off, no backend, all slots busy).
  int begin(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands, uint32_t draws);
  void end(int slot, SDL_GPUCommandBuffer* commands);
  // The submission of `fence` finished: its slots are read and cleared.
  void retired(SDL_GPUFence* fence);
  // The recording of `slot` was abandoned (its command buffer cancelled).
  void cancel(int slot);
  // Prints the summary (when any state exists) and drops the state.
  void reset();
  bool has_state() const { return state_ != nullptr; }

  struct Counts {
    uint64_t begun = 0;
    uint64_t dropped = 0;
    uint64_t cancelled = 0;
    uint64_t errors = 0;
  };
  Counts counts() const;

 private:
  struct State;
  bool enabled_;
  std::string label_;
  std::ostream* sink_;
  std::unique_ptr<State> state_;
};

}  // namespace zorvane::render
