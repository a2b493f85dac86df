// Runs a row job over [0, rows) on the workers when given, else on the caller: the one switch
// every pass here makes between the parallel and the serial road. Independent tasks (the
// acceleration structures a pass builds before its rows) share the workers the same way.
#pragma once

#include <cstdint>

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
