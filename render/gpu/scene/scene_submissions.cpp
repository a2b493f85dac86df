/*
 * Tracks submitted GPU work by its fences and limits how much stays outstanding. A new fence sits
 * in `last_`, moves to the in-flight queue at the next retire, and leaves after a wait, the
 * callback and its release, in that order. Shared submissions queue separately but count towards
 * the same limit, and their fence goes with the last reference. retire waits only as far as the
 * limit demands, while finish and release drain everything through wait_all.
 */
#include "render/gpu/scene/scene_submissions.h"

#include <stdexcept>
#include <vector>

#include "render/gpu/device/gpu_resource.h"

namespace zorvane::render {

namespace {

bool submissions_query(SDL_GPUDevice* device, SDL_GPUFence* fence) {
  return SDL_QueryGPUFence(device, fence);
}

bool submissions_wait(SDL_GPUDevice* device, bool wait_all, SDL_GPUFence* const* fences,
                      uint32_t count) {
  return SDL_WaitForGPUFences(device, wait_all, fences, count);
}

void submissions_release(SDL_GPUDevice* device, SDL_GPUFence* fence) {
  SDL_ReleaseGPUFence(device, fence);
}

const SceneFenceCalls kSdlSceneFenceCalls{.query = submissions_query,
                                          .wait = submissions_wait,
                                          .responsive_wait = wait_gpu_retirement,
                                          .release = submissions_release};

}  // namespace

const SceneFenceCalls& sdl_scene_fence_calls() {
  return kSdlSceneFenceCalls;
}

SharedSubmission::~SharedSubmission() {
  if (fence != nullptr) calls->release(device, fence);
}

// A fence still in `last_` is queued rather than overwritten, so it is not lost if retire was not
// called in between.
void SceneSubmissions::submitted(SDL_GPUFence* fence) {
  if (last_ != nullptr) in_flight_.push_back(last_);
  last_ = fence;
}

// Null is dropped here because the retirement loops dereference the front entry without checking.
void SceneSubmissions::share(std::shared_ptr<SharedSubmission> submission) {
  if (submission != nullptr) shared_.push_back(std::move(submission));
}

bool SceneSubmissions::outstanding() const {
  return last_ != nullptr || !in_flight_.empty() || !shared_.empty();
}

// A failed responsive wait falls through to the plain one, so only a failure of the plain wait
// throws.
void SceneSubmissions::wait(SDL_GPUDevice* device, SDL_GPUFence* const* fences, uint32_t count,
                            bool responsive) {
  if (responsive && calls_->responsive_wait(device, true, fences, count)) return;
  if (!calls_->wait(device, true, fences, count)) throw std::runtime_error(SDL_GetError());
}

void SceneSubmissions::retire(SDL_GPUDevice* device, const RetiredFence& retired) {
  if (last_ != nullptr) {
    in_flight_.push_back(last_);
    last_ = nullptr;
  }
  while (!in_flight_.empty()) {
    SDL_GPUFence* oldest = in_flight_.front();
    // Over the limit the query is skipped and the loop blocks. With three own fences and none
    // shared, 3 <= 2 fails and the oldest is waited for; at two, an unsignalled oldest fence ends
    // the loop.
    if (in_flight_.size() + shared_.size() <= kInFlight && !calls_->query(device, oldest)) break;
    // Also reached for a fence that has already signalled. If the wait throws, the fence is still
    // at the front of the queue and stays owned.
    wait(device, &oldest, 1, false);
    if (retired) retired(oldest);
    calls_->release(device, oldest);
    in_flight_.pop_front();
  }
  // Own fences go first, since both loops compare the same sum: with one own and two shared, the
  // own one is waited for and the two shared may stay.
  retire_shared(device, retired);
}

void SceneSubmissions::retire_shared(SDL_GPUDevice* device, const RetiredFence& retired) {
  while (!shared_.empty()) {
    SDL_GPUFence* oldest = shared_.front()->fence;
    if (in_flight_.size() + shared_.size() <= kInFlight && !calls_->query(device, oldest)) break;
    wait(device, &oldest, 1, false);
    if (retired) retired(oldest);
    shared_.pop_front();  // the last reference releases the fence
  }
}

void SceneSubmissions::wait_all(SDL_GPUDevice* device, const RetiredFence& retired,
                                bool responsive) {
  if (last_ != nullptr) {
    wait(device, &last_, 1, responsive);
    if (retired) retired(last_);
    calls_->release(device, last_);
    last_ = nullptr;
  }
  if (!in_flight_.empty()) {
    // SDL wants a contiguous array of fences, which a deque does not provide.
    const std::vector<SDL_GPUFence*> fences(in_flight_.begin(), in_flight_.end());
    wait(device, fences.data(), static_cast<uint32_t>(fences.size()), responsive);
    for (SDL_GPUFence* fence : fences) {
      if (retired) retired(fence);
      calls_->release(device, fence);
    }
    in_flight_.clear();
  }
  while (!shared_.empty()) {
    // The raw pointer is valid only while the queue entry holds its reference, so the pop comes
    // after the callback.
    SDL_GPUFence* fence = shared_.front()->fence;
    wait(device, &fence, 1, responsive);
    if (retired) retired(fence);
    shared_.pop_front();
  }
}

void SceneSubmissions::finish(SDL_GPUDevice* device, const RetiredFence& retired) {
  wait_all(device, retired, false);
}

void SceneSubmissions::release(SDL_GPUDevice* device, const RetiredFence& retired) noexcept {
  try {
    wait_all(device, retired, true);
    return;
  } catch (...) {
    // Neither wait worked: nothing better is left than to let the device keep the work alive.
  }
  // Reached after a failed wait. wait_all has already removed the groups it finished, so only the
  // remaining fences are released, without telling `retired`, because their work is not known to
  // be done.
  if (last_ != nullptr) calls_->release(device, last_);
  last_ = nullptr;
  for (SDL_GPUFence* fence : in_flight_) calls_->release(device, fence);
  in_flight_.clear();
  shared_.clear();
}

}  // namespace zorvane::render
