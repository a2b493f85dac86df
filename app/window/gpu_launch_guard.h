// The GPU recovery journal: a one-line file that exists exactly while a GPU renderer runs. It is
// written before the GPU renderer is created and removed when Software is chosen or the process
// ends cleanly, so finding it at start-up means the last GPU session never ended: the next start
// can choose Software instead of crashing again.
#pragma once

#include <filesystem>
#include <string_view>

#include "app/shell/atomic_file.h"

namespace zorvane::app {

// The journal's name in the data directory.
inline constexpr std::string_view kGpuRecoveryJournalName = "gpu-recovery.journal";
// Its whole content (61 bytes).
inline constexpr std::string_view kGpuRecoveryJournalText =
    "GPU session incomplete; use Software recovery on next launch\n";

class GpuLaunchGuard {
 public:
  // A disabled guard never touches the disk and always arms.
  explicit GpuLaunchGuard(std::filesystem::path journal, bool enabled = true,
                          AtomicFileIo io = sdl_atomic_file_io());

  // Writes the journal (whole or not at all) unless the guard is disabled or already armed.
  // False when it could not be written (a missing or read-only folder, a short write, a failed
  // rename); the guard then stays unarmed. Never throws.
  bool arm() noexcept;
  // Removes the journal when a regular file is there; the guard is unarmed afterwards when the
  // file went or nothing was there. Anything else at the path (a folder, say) is left alone and
  // the guard stays armed. Never throws.
  void disarm() noexcept;

  // A regular file is at the journal's path: a GPU session started and never ended. Never throws.
  bool journal_present() const noexcept;

  bool enabled() const { return enabled_; }
  bool armed() const { return armed_; }

 private:
  std::filesystem::path journal_;
  AtomicFileIo io_;
  bool enabled_;
  bool armed_ = false;
};

}  // namespace zorvane::app
