// The event pump that keeps the window answering while GPU work prepares: installed on the main
// thread once SDL is up, for the life of the process. While one is installed, shader and pipeline
// compilation (the GPU renderer's own and the passes') run on a worker and the main thread pumps
// SDL events every 2 ms. ZORVANE_TEST_BLOCKING_GPU_PREPARE installs none: preparation then blocks.
#pragma once

#include <cstdint>
#include <memory>

namespace zorvane::app {

class PreparationPump {
 public:
  // Installs the pump (or none with ZORVANE_TEST_BLOCKING_GPU_PREPARE) on this thread.
  PreparationPump();
  // Puts back what was installed before.
  ~PreparationPump();
  PreparationPump(const PreparationPump&) = delete;
  PreparationPump& operator=(const PreparationPump&) = delete;

  bool installed() const;
  // Preparation jobs started on a worker, and event pumps run, since installation.
  uint32_t jobs() const;
  uint32_t pumps() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::app
