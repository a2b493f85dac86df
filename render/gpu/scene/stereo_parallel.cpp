/*
 * Runs one job at a time on a persistent thread. start() stores the job under the mutex and marks
 * the worker busy, run() takes it out and executes it unlocked, and wait() returns once busy is
 * cleared, or rethrows the job's failure. Both threads sleep on the same condition variable, hence
 * the notify_all calls.
 */
#include "render/gpu/scene/stereo_parallel.h"

#include <stdexcept>
#include <utility>

namespace zorvane::render {

GpuStereoScene::Parallel::Parallel() : thread_([this] { run(); }) {}

GpuStereoScene::Parallel::~Parallel() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void GpuStereoScene::Parallel::start(Job job) {
  {
    const std::lock_guard lock(mutex_);
    if (busy_) throw std::runtime_error("Stereo encoder already has a borrowed frame");
    error_ = nullptr;
    job_ = std::move(job);
    busy_ = true;
  }
  wake_.notify_all();
}

void GpuStereoScene::Parallel::wait() {
  std::unique_lock lock(mutex_);
  stereo_wait_pumping(lock, wake_, [this] { return !busy_; });
  // Taking the error out means a failure is rethrown only once.
  const std::exception_ptr failure = std::exchange(error_, nullptr);
  lock.unlock();
  if (failure != nullptr) std::rethrow_exception(failure);
}

void GpuStereoScene::Parallel::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || job_ != nullptr; });
    if (stop_) break;
    Job job = std::exchange(job_, nullptr);
    lock.unlock();
    std::exception_ptr failure;
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    // Destroys the job's captures before busy_ is cleared, so none outlive the caller's wait().
    job = nullptr;
    lock.lock();
    error_ = failure;
    busy_ = false;
    wake_.notify_all();
  }
  lock.unlock();
  // SDL keeps an error text per thread and frees it only for threads it made itself.
  finish_preparation_worker();
}

}  // namespace zorvane::render
