#pragma once

#include <memory>

namespace zorvane::audio {

// One job of an audio period: a plain function and the context it is handed.
struct StemTask {
  void* context = nullptr;
  void (*function)(void* context) = nullptr;
};

// Runs the two stems of one audio period and returns when both have finished.
class StemExecutor {
 public:
  virtual ~StemExecutor() = default;
  // The first task runs on the calling thread; a task's exception is rethrown here.
  virtual void execute(StemTask first, StemTask second) = 0;
};

// Two tasks per call: the first on the caller, the second on one long-lived worker thread.
// Without a worker (disabled, or the thread could not start) both run on the caller.
class ParallelStemExecutor final : public StemExecutor {
 public:
  // False when ZORVANE_SYNC_AUDIO is exactly "1"; otherwise whether the machine has more than
  // one hardware thread.
  static bool default_enabled();

  explicit ParallelStemExecutor(bool enabled);
  ~ParallelStemExecutor() override;
  ParallelStemExecutor(const ParallelStemExecutor&) = delete;
  ParallelStemExecutor& operator=(const ParallelStemExecutor&) = delete;

  bool parallel_available() const;
  void execute(StemTask first, StemTask second) override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::audio
