/*
 * Finds the running program's path; a failed link read is reported through the error code and
 * falls back to argv0 instead of throwing.
 */
#include "app/driver/executable_path.h"

#include <system_error>

namespace zorvane::app {

std::filesystem::path executable_path(const char* argv0) {
  std::error_code error;
  const std::filesystem::path link = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && !link.empty()) {
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(link, error);
    if (!error) return canonical;
    // The unresolved link target still names the program.
    return link;
  }
  return std::filesystem::absolute(argv0 != nullptr ? argv0 : "");
}

}  // namespace zorvane::app
