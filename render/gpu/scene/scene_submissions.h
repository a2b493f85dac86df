// The GPU scene's submitted work: the fence of its last submission, the older fences still in
// flight and the submissions it shares with another scene (the stereo encoder submits both eyes
// in one command buffer and gives each eye's scene a reference). Before a new batch the scene
// retires what has finished and waits while more than two submissions are outstanding, so the
// CPU never runs more than two frames ahead of the GPU. Every retired fence is handed to the
// timestamp recorders before it is released.
//
// Unlike SubmissionFence (one submission of a pass, always waited for before the next), the
// scene keeps up to two in flight.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace zorvane::render {

// The SDL fence calls the bookkeeping makes, replaceable so that the retirement policy can be
// shown with fences that never signal.
struct SceneFenceCalls {
  bool (*query)(SDL_GPUDevice* device, SDL_GPUFence* fence) = nullptr;
  bool (*wait)(SDL_GPUDevice* device, bool wait_all, SDL_GPUFence* const* fences,
               uint32_t count) = nullptr;
  // The release road's wait, which keeps the event pump running; false falls back to `wait`.
  bool (*responsive_wait)(SDL_GPUDevice* device, bool wait_all, SDL_GPUFence* const* fences,
                          uint32_t count) = nullptr;
  void (*release)(SDL_GPUDevice* device, SDL_GPUFence* fence) = nullptr;
};

// SDL's own calls (the responsive wait through the preparation worker).
const SceneFenceCalls& sdl_scene_fence_calls();

// One submission shared by two scenes; the last reference to go releases the fence.
struct SharedSubmission {
  SharedSubmission(SDL_GPUDevice* device, SDL_GPUFence* fence,
                   const SceneFenceCalls& calls = sdl_scene_fence_calls())
      : device(device), fence(fence), calls(&calls) {}
  ~SharedSubmission();
  SharedSubmission(const SharedSubmission&) = delete;
  SharedSubmission& operator=(const SharedSubmission&) = delete;

  SDL_GPUDevice* device;
  SDL_GPUFence* fence;
  const SceneFenceCalls* calls;
};

// What render_resident spent on one frame (microseconds, truncated) and the draw list's length.
struct SceneSubmissionCost {
  uint64_t retire_us = 0;
  uint64_t encode_us = 0;
  uint64_t submit_us = 0;
  uint64_t draws = 0;
};

class SceneSubmissions {
 public:
  // At most this many submissions (own and shared) stay in flight after retire().
  static constexpr size_t kInFlight = 2;
  // Told of every fence whose work has finished, before the fence goes.
  using RetiredFence = std::function<void(SDL_GPUFence*)>;

  explicit SceneSubmissions(const SceneFenceCalls& calls = sdl_scene_fence_calls())
      : calls_(&calls) {}
  ~SceneSubmissions() = default;
  SceneSubmissions(const SceneSubmissions&) = delete;
  SceneSubmissions& operator=(const SceneSubmissions&) = delete;

  // The fence of the batch just submitted (the previous last fence must have been retired into
  // the in-flight list by retire()).
  void submitted(SDL_GPUFence* fence);
  // A submission made by another owner that also carries this scene's work.
  void share(std::shared_ptr<SharedSubmission> submission);
  // Any last, in-flight or shared submission.
  bool outstanding() const;
  size_t in_flight() const { return in_flight_.size() + (last_ != nullptr ? 1 : 0); }
  size_t shared() const { return shared_.size(); }

  // Moves the last fence to the in-flight list, then retires, oldest first, the fences that have
  // signalled and waits for the oldest while more than two submissions (own and shared) remain.
  // A failed wait throws std::runtime_error with SDL's error text.
  void retire(SDL_GPUDevice* device, const RetiredFence& retired);
  // Waits for everything outstanding: the last fence, all in-flight fences together, then each
  // shared one. A failed wait throws std::runtime_error with SDL's error text and keeps what was
  // not waited for.
  void finish(SDL_GPUDevice* device, const RetiredFence& retired);
  // The same waits through the responsive wait (a plain one when that fails); never throws, and
  // nothing is left afterwards.
  void release(SDL_GPUDevice* device, const RetiredFence& retired) noexcept;

 private:
  // Waits for `count` fences (plain or responsive); throws SDL's error on failure.
  void wait(SDL_GPUDevice* device, SDL_GPUFence* const* fences, uint32_t count, bool responsive);
  void retire_shared(SDL_GPUDevice* device, const RetiredFence& retired);
  // Waits for the last, in-flight and shared fences and forgets them all.
  void wait_all(SDL_GPUDevice* device, const RetiredFence& retired, bool responsive);

  const SceneFenceCalls* calls_;
  SDL_GPUFence* last_ = nullptr;
  std::deque<SDL_GPUFence*> in_flight_;  // oldest first
  std::deque<std::shared_ptr<SharedSubmission>> shared_;
};

}  // namespace zorvane::render
