// The stereo scene's encoder worker: one persistent thread that runs one job at a time, so the
// right eye can be encoded while the calling thread encodes the left. A job's exception is kept
// and rethrown by wait() on the calling thread; the worker survives it. While the calling
// thread waits it keeps the window's event pump running (stereo_wait_pumping).
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "render/gpu/device/preparation.h"
#include "render/gpu/scene/gpu_stereo_scene.h"

namespace zorvane::render {

class GpuStereoScene::Parallel {
 public:
  using Job = std::function<void()>;

  // Starts the thread, idle.
  Parallel();
  // Stops the thread once its current job has returned, and joins it.
  ~Parallel();
  Parallel(const Parallel&) = delete;
  Parallel& operator=(const Parallel&) = delete;

  // Hands `job` to the thread. Throws std::runtime_error "Stereo encoder already has a borrowed
  // frame" while an earlier job has not been waited for.
  void start(Job job);
  // Blocks until the job has ended, pumping the event hook meanwhile; rethrows its exception.
  void wait();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;  // a new job, the end of a job, the stop request
  Job job_;
  std::exception_ptr error_;
  bool stop_ = false;
  bool busy_ = false;  // handed over and not finished
  std::thread thread_;
};

// Waits on `wake` (with `lock` held) until `done()`. With the thread's event hook installed the
// wait runs in slices of 2 ms, and after each slice that did not end it the hook's callback runs
// with the lock released and the hook uninstalled, so the window keeps answering; without one
// it waits plainly.
template <typename Done>
void stereo_wait_pumping(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         Done done) {
  for (;;) {
    PreparationEventPump* const pump = preparation_events;
    if (pump == nullptr || pump->callback == nullptr) {
      wake.wait(lock, done);
      return;
    }
    if (wake.wait_for(lock, std::chrono::milliseconds(2), done)) return;
    lock.unlock();
    {
      struct RestoreHook {
        PreparationEventPump* saved;
        ~RestoreHook() { preparation_events = saved; }
      } restore{pump};
      preparation_events = nullptr;
      pump->callback(pump->context);
      ++pump->pumps;
    }
    lock.lock();
  }
}

}  // namespace zorvane::render
