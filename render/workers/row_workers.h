// The one thread pool on which the CPU image passes split their work by rows. The caller always
// works the first chunk itself; the workers take the others and the caller waits for them, so a
// pass returns only when every row is done, and a chunk's exception surfaces on the caller.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvane::render {

class RowWorkers {
 public:
  // A function of the first row (inclusive) and the end row (exclusive).
  using Job = std::function<void(uint32_t first, uint32_t end)>;

  // The most threads (caller included) the pool ever uses; also the driver's upper limit.
  static constexpr unsigned kMaxWorkers = 8;
  // Frames below two chunks' worth of rows never leave the caller.
  static constexpr uint32_t kMinChunkRows = 16;

  RowWorkers() = default;
  ~RowWorkers();
  RowWorkers(const RowWorkers&) = delete;
  RowWorkers& operator=(const RowWorkers&) = delete;

  // The count chosen for 0: what the machine reports, at least 1 and at most kMaxWorkers.
  static constexpr unsigned automatic_worker_count(unsigned hardware_threads) {
    if (hardware_threads == 0) return 1;
    return hardware_threads > kMaxWorkers ? kMaxWorkers : hardware_threads;
  }

  // 0 picks the automatic count; other counts are clamped to 1..kMaxWorkers, the range the
  // driver accepts from the environment, so no caller can start more threads than that. The
  // same count again keeps the running threads; another count joins them and starts anew.
  void set_worker_count(unsigned count);

  // Calls `job` once for each chunk of [0, rows) and returns when all are done. Rethrows the
  // first exception any chunk threw, after every chunk has ended. `job` must tolerate running
  // concurrently on disjoint ranges and must not call back into this pool; only one thread at a
  // time may call the pool.
  void parallel_rows(uint32_t rows, const Job& job);

  // Joins the worker threads; the requested count stays.
  void stop_pool();

  // The requested count: 0 before the first use, 1 when every call runs on the caller.
  unsigned worker_count() const { return requested_; }

 private:
  // One multi-chunk call's wrapper around the caller's job, built on the caller's stack: it runs
  // a chunk and keeps the first exception (under the pool's mutex), so the caller's own chunk
  // and the workers' chunks fail alike and none of them throws across a thread.
  struct JoinedJob {
    const Job* job;
    std::mutex* mutex;
    std::exception_ptr failure;

    void operator()(uint32_t first, uint32_t end) noexcept;
  };

  void worker_loop(unsigned index);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  JoinedJob* current_job_ = nullptr;
  // Two entries per chunk (first row, end row); emptied after each call, capacity kept.
  std::vector<uint32_t> chunk_bounds_;
  unsigned requested_ = 0;
  unsigned pending_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
};

}  // namespace zorvane::render
