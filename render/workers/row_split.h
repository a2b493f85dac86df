// Runs a row job over [0, rows) on the workers when given, else on the caller: the one switch
// every pass here makes between the parallel and the serial road. Independent tasks (the
// acceleration structures a pass builds before its rows) share the workers the same way.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

#include "render/workers/row_workers.h"

namespace zorvane::render {

template <typename RowJob>
void run_rows(RowWorkers* workers, uint32_t rows, const RowJob& job) {
  if (workers != nullptr) {
    workers->parallel_rows(rows, job);
  } else {
    job(0, rows);
  }
}

// The scattered splits' stride: near the golden section of the row count and prime to it, so
// the rows v x stride mod rows of every chunk are evenly scattered.
inline uint64_t scattered_row_stride(uint32_t rows) {
  const auto prime_to = [](uint64_t a, uint64_t b) {
    while (b != 0) a = std::exchange(b, a % b);
    return a == 1;
  };
  uint64_t stride = rows * 0.6180339887498949;
  while (!prime_to(stride, rows)) ++stride;
  return stride;
}

// run_rows for passes whose rows cost unevenly (a sky picture above a plain ground): each chunk
// of the pool gets rows spread over the whole frame rather than one band of it. Row v of the
// pool's split stands for row v x stride mod rows.
template <typename RowJob>
void run_rows_scattered(RowWorkers* workers, uint32_t rows, const RowJob& job) {
  if (workers == nullptr || rows < 2) {
    job(0, rows);
    return;
  }
  const uint64_t stride = scattered_row_stride(rows);
  workers->parallel_rows(rows, [&](uint32_t first, uint32_t end) {
    for (uint32_t v = first; v < end; ++v) {
      const auto row = static_cast<uint32_t>(v * stride % rows);
      job(row, row + 1);
    }
  });
}

// run_rows_scattered over bands of `band` rows, for row jobs that carry what one row worked out
// to the next: each chunk makes one State and calls job(state, row) for the rows of its bands,
// each band top to bottom.
template <typename State, typename RowJob>
void run_bands_scattered(RowWorkers* workers, uint32_t rows, uint32_t band, const RowJob& job) {
  const uint32_t bands = (rows + band - 1) / band;
  if (workers == nullptr || bands < 2) {
    State state;
    for (uint32_t row = 0; row < rows; ++row) job(state, row);
    return;
  }
  const uint64_t stride = scattered_row_stride(bands);
  workers->parallel_rows(bands, [&](uint32_t first, uint32_t end) {
    State state;
    for (uint32_t v = first; v < end; ++v) {
      const auto top = static_cast<uint32_t>(v * stride % bands) * band;
      for (uint32_t row = top; row < rows && row < top + band; ++row) job(state, row);
    }
  });
}

// run_rows for passes whose rows cost very unevenly (rays crossing a cloud of casters in one part
// of the frame): every thread of the pool claims the next band of `band` rows until none is
// left, so no thread waits on another's expensive band. job(first, end) is called for each band,
// `first` a multiple of `band`.
template <typename RowJob>
void run_bands_claimed(RowWorkers* workers, uint32_t rows, uint32_t band, const RowJob& job) {
  if (workers == nullptr || rows <= band) {
    if (rows != 0) job(0, rows);
    return;
  }
  const uint32_t bands = (rows + band - 1) / band;
  std::atomic<uint32_t> next{0};
  // One chunk per thread of the pool: the chunk's rows only say how many threads take part.
  workers->parallel_rows(RowWorkers::kMaxWorkers * RowWorkers::kMinChunkRows,
                         [&](uint32_t, uint32_t) {
                           for (uint32_t b = next.fetch_add(1, std::memory_order_relaxed);
                                b < bands; b = next.fetch_add(1, std::memory_order_relaxed)) {
                             job(b * band, std::min(rows, (b + 1) * band));
                           }
                         });
}

// run_bands_claimed for row jobs that carry what one row worked out to the next, as
// run_bands_scattered: each thread makes one State and calls job(state, row) for the rows of
// the bands it claims, each band top to bottom.
template <typename State, typename RowJob>
void run_bands_claimed_with_state(RowWorkers* workers, uint32_t rows, uint32_t band,
                                  const RowJob& job) {
  if (workers == nullptr || rows <= band) {
    State state;
    for (uint32_t row = 0; row < rows; ++row) job(state, row);
    return;
  }
  const uint32_t bands = (rows + band - 1) / band;
  std::atomic<uint32_t> next{0};
  workers->parallel_rows(
      RowWorkers::kMaxWorkers * RowWorkers::kMinChunkRows, [&](uint32_t, uint32_t) {
        State state;
        for (uint32_t b = next.fetch_add(1, std::memory_order_relaxed); b < bands;
             b = next.fetch_add(1, std::memory_order_relaxed)) {
          for (uint32_t row = b * band; row < rows && row < (b + 1) * band; ++row) job(state, row);
        }
      });
}

// Calls task(i) once for each i in [0, count), spread over the workers: each task stands for a
// block of rows as large as the pool's smallest chunk, and runs in the chunk that holds the
// block's first row.
template <typename Task>
void run_tasks(RowWorkers* workers, uint32_t count, const Task& task) {
  constexpr uint32_t kBlock = RowWorkers::kMinChunkRows;
  run_rows(workers, count * kBlock, [&](uint32_t first, uint32_t end) {
    for (uint32_t i = (first + kBlock - 1) / kBlock; i * kBlock < end; ++i) task(i);
  });
}

}  // namespace zorvane::render
