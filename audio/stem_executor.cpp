/*
 * Runs a pair of tasks side by side: the caller hands the second to a waiting worker thread, runs
 * the first itself, then blocks until the worker reports back. One mutex guards the hand-over slot
 * and its flags, with one condition variable signalling towards the worker and another back. A
 * task's exception is caught on the thread it occurs on and rethrown on the caller at the end.
 * Without a worker, the caller runs the tasks in turn.
 */
#include "audio/stem_executor.h"
#include "diagnostics/environment.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace zorvane::audio {

class ParallelStemExecutor::Impl {
 public:
  explicit Impl(bool enabled) {
    if (!enabled) return;
    try {
      // Started in the body, when every member is initialised, because run() reads flags declared
      // after worker.
      worker.emplace([this] { run(); });
    } catch (const std::system_error&) {
      // No thread to be had: the executor works sequentially.
    }
  }

  ~Impl() {
    if (!worker) return;
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    work_ready.notify_one();
    worker->join();
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void execute(StemTask first, StemTask second);

  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable work_done_signal;
  std::optional<std::thread> worker;
  StemTask pending;
  std::exception_ptr worker_exception;
  bool stop = false;
  bool work_pending = false;
  bool work_done = false;
  // The mutex is released while tasks run, so this flag is what rejects an overlapping call, even
  // one made from inside a task.
  bool busy = false;

 private:
  void run();
};

void ParallelStemExecutor::Impl::run() {
  std::unique_lock lock(mutex);
  for (;;) {
    work_ready.wait(lock, [this] { return stop || work_pending; });
    // A task handed over before the stop still runs.
    if (!work_pending) return;
    const StemTask task = pending;
    lock.unlock();
    std::exception_ptr failure;
    try {
      task.function(task.context);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    worker_exception = failure;
    // Left set, this would make the next wait pass at once and take the slot again.
    work_pending = false;
    pending = StemTask{};
    work_done = true;
    work_done_signal.notify_one();
  }
}

void ParallelStemExecutor::Impl::execute(StemTask first, StemTask second) {
  if (first.function == nullptr || second.function == nullptr) {
    throw std::invalid_argument("Missing SPC stem task");
  }
  std::unique_lock lock(mutex);
  if (busy) throw std::logic_error("Overlapping SPC stem executor call");
  busy = true;

  std::exception_ptr caller_failure;
  std::exception_ptr worker_failure;
  if (worker) {
    pending = second;
    worker_exception = nullptr;
    work_pending = true;
    work_done = false;
    lock.unlock();
    work_ready.notify_one();
    // A throw must not leave before the worker finishes, since second.context may live in the
    // caller's frame.
    try {
      first.function(first.context);
    } catch (...) {
      caller_failure = std::current_exception();
    }
    lock.lock();
    // If the worker finished first, its notification is already gone; work_done still lets the
    // wait pass.
    work_done_signal.wait(lock, [this] { return work_done; });
    worker_failure = worker_exception;
    worker_exception = nullptr;
    busy = false;
    lock.unlock();
  } else {
    lock.unlock();
    try {
      // A failing first task means the second does not run.
      first.function(first.context);
      second.function(second.context);
    } catch (...) {
      caller_failure = std::current_exception();
    }
    lock.lock();
    busy = false;
    lock.unlock();
  }

  // When both tasks fail, the first task's exception wins and the worker's is dropped.
  if (caller_failure) std::rethrow_exception(caller_failure);
  if (worker_failure) std::rethrow_exception(worker_failure);
}

bool ParallelStemExecutor::default_enabled() {
  // Exactly "1": the rule of this one variable, older than the switches' rule.
  const char* sync = diagnostics::environment_value("ZORVANE_SYNC_AUDIO");
  if (sync != nullptr && std::strcmp(sync, "1") == 0) return false;
  // An unknown thread count is reported as 0, which also selects sequential running.
  return std::thread::hardware_concurrency() > 1;
}

ParallelStemExecutor::ParallelStemExecutor(bool enabled) : impl_(std::make_unique<Impl>(enabled)) {}

ParallelStemExecutor::~ParallelStemExecutor() = default;

bool ParallelStemExecutor::parallel_available() const {
  return impl_->worker.has_value();
}

void ParallelStemExecutor::execute(StemTask first, StemTask second) {
  impl_->execute(first, second);
}

}  // namespace zorvane::audio
