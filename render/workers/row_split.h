// Runs a row job over [0, rows) on the workers when given, else on the caller: the one switch
// every pass here makes between the parallel and the serial road. Independent tasks (the
// acceleration structures a pass builds before its rows) share the workers the same way.
#pragma once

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

// run_rows for passes whose rows cost unevenly (a sky picture above a plain ground): each chunk
// of the pool gets rows spread over the whole frame rather than one band of it. Row v of the
// pool's split stands for row v x stride mod rows, with the stride near the golden section of
// the row count and prime to it, so every chunk's rows are evenly scattered.
template <typename RowJob>
void run_rows_scattered(RowWorkers* workers, uint32_t rows, const RowJob& job) {
  if (workers == nullptr || rows < 2) {
    job(0, rows);
    return;
  }
  const auto prime_to = [](uint64_t a, uint64_t b) {
    while (b != 0) a = std::exchange(b, a % b);
    return a == 1;
  };
  uint64_t stride = rows * 0.6180339887498949;
  while (!prime_to(stride, rows)) ++stride;
  workers->parallel_rows(rows, [&](uint32_t first, uint32_t end) {
    for (uint32_t v = first; v < end; ++v) {
      const auto row = static_cast<uint32_t>(v * stride % rows);
      job(row, row + 1);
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
