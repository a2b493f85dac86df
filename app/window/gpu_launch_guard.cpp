/*
 * Keeps a marker file on disk for the length of a GPU session, with armed_ recording whether this
 * object still counts it as there.
 */
#include "app/window/gpu_launch_guard.h"

#include <system_error>
#include <utility>

namespace zorvane::app {

GpuLaunchGuard::GpuLaunchGuard(std::filesystem::path journal, bool enabled, AtomicFileIo io)
    : journal_(std::move(journal)), io_(io), enabled_(enabled) {}

bool GpuLaunchGuard::arm() noexcept {
  if (!enabled_ || armed_) return true;
  AtomicFile file(journal_, io_);
  const bool written = file.write(kGpuRecoveryJournalText) && file.commit();
  armed_ = written;
  return written;
}

void GpuLaunchGuard::disarm() noexcept {
  if (!enabled_) return;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(journal_, error);
  // Tested before error, since the library may report a missing file through the error code too.
  if (status.type() == std::filesystem::file_type::not_found) {
    armed_ = false;
    return;
  }
  // symlink_status does not follow links, so a symbolic link is not regular and stays.
  if (error || status.type() != std::filesystem::file_type::regular) return;
  if (std::filesystem::remove(journal_, error) && !error) armed_ = false;
}

bool GpuLaunchGuard::journal_present() const noexcept {
  std::error_code error;
  return std::filesystem::symlink_status(journal_, error).type() ==
             std::filesystem::file_type::regular &&
         !error;
}

}  // namespace zorvane::app
