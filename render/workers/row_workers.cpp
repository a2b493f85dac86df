/*
 * Runs one job at a time on a pool of waiting threads. A call publishes contiguous row chunks and
 * the job under one mutex, then raises a generation number. Workers wake on that change, run their
 * chunk outside the lock and count down, while the caller sleeps until the count is zero.
 */
#include "render/workers/row_workers.h"

#include <algorithm>

namespace zorvane::render {

void RowWorkers::JoinedJob::operator()(uint32_t first, uint32_t end) noexcept {
  try {
    (*job)(first, end);
  } catch (...) {
    std::lock_guard lock(*mutex);
    if (!failure) failure = std::current_exception();
  }
}

RowWorkers::~RowWorkers() {
  stop_pool();
}

void RowWorkers::set_worker_count(unsigned count) {
  count = count == 0 ? automatic_worker_count(std::thread::hardware_concurrency())
                     : std::min(count, kMaxWorkers);
  // After stop_pool the requested count still matches but the threads are gone, so both are
  // compared.
  if (count == requested_ && threads_.size() == count - 1) return;
  stop_pool();
  requested_ = count;
  if (count < 2) return;
  threads_.reserve(count - 1);
  for (unsigned i = 0; i + 1 < count; ++i) {
    threads_.emplace_back(&RowWorkers::worker_loop, this, i);
  }
}

void RowWorkers::parallel_rows(uint32_t rows, const Job& job) {
  if (rows == 0) return;
  if (requested_ == 0) set_worker_count(0);

  // 40 rows give 2 chunks and 31 stay whole; rounding down keeps every chunk at or above the
  // minimum.
  const uint32_t wanted = rows >= 2 * kMinChunkRows ? rows / kMinChunkRows : 1;
  const uint32_t chunks = std::min(static_cast<uint32_t>(threads_.size()) + 1, wanted);
  if (chunks <= 1) {
    job(0, rows);
    return;
  }

  JoinedJob joined{&job, &mutex_, nullptr};
  {
    std::lock_guard lock(mutex_);
    const uint32_t base = rows / chunks;
    // The first `extra` chunks take one row more: 50 rows in 3 chunks become 17, 17 and 16.
    const uint32_t extra = rows % chunks;
    chunk_bounds_.resize(2 * static_cast<size_t>(chunks));
    uint32_t first = 0;
    for (uint32_t i = 0; i < chunks; ++i) {
      const uint32_t end = first + base + (i < extra ? 1 : 0);
      chunk_bounds_[2 * i] = first;
      chunk_bounds_[2 * i + 1] = end;
      first = end;
    }
    current_job_ = &joined;
    // Every worker counts down, also those without a chunk this time, so each one has seen the
    // generation before the caller clears the bounds.
    pending_ = static_cast<unsigned>(threads_.size());
    ++generation_;
  }
  work_ready_.notify_all();

  // This cannot throw, so the wait below is reached before `joined`, which the workers point to,
  // leaves the stack.
  joined(chunk_bounds_[0], chunk_bounds_[1]);

  {
    std::unique_lock lock(mutex_);
    work_done_.wait(lock, [this] { return pending_ == 0; });
    current_job_ = nullptr;
    chunk_bounds_.clear();
  }
  if (joined.failure) std::rethrow_exception(joined.failure);
}

void RowWorkers::stop_pool() {
  if (threads_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
  current_job_ = nullptr;
  chunk_bounds_.clear();
  pending_ = 0;
  // New workers start with `seen` at 0, so a leftover generation would wake them without a job and
  // upset the countdown.
  generation_ = 0;
  stop_ = false;
}

void RowWorkers::worker_loop(unsigned index) {
  uint64_t seen = 0;
  // Worker i owns chunk i + 1, as chunk 0 is the caller's: worker 0 reads entries 2 and 3.
  const size_t last_entry = 2 * static_cast<size_t>(index) + 3;
  for (;;) {
    JoinedJob* job = nullptr;
    uint32_t first = 0;
    uint32_t end = 0;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      // The bounds and the job are read in the same locked section that records the
      // generation, and the caller clears them only after every worker counted down.
      if (last_entry < chunk_bounds_.size()) {
        first = chunk_bounds_[last_entry - 1];
        end = chunk_bounds_[last_entry];
        job = current_job_;
      }
    }
    if (job != nullptr && first < end) (*job)(first, end);
    {
      std::lock_guard lock(mutex_);
      if (--pending_ == 0) work_done_.notify_one();
    }
  }
}

}  // namespace zorvane::render
