// Runs a row job over [0, rows) on the workers when given, else on the caller: the one switch
// every pass here makes between the parallel and the serial road.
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

}  // namespace zorvane::render
