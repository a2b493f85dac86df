/*
 * Appends timed start-up steps to a log, measuring each mark from one steady-clock reading taken
 * at construction and swallowing every failure so that logging cannot stop the launch.
 */
#include "app/shell/startup_trace.h"

#include <utility>

namespace zorvane::app {

StartupTrace::StartupTrace(const std::filesystem::path& directory, StartupClock clock)
    : clock_(std::move(clock)), origin_(clock_.steady()) {
  try {
    // Unbuffered, so that every line is on disk even when start-up dies right after it.
    out_.rdbuf()->pubsetbuf(nullptr, 0);
    // A failed open throws nothing by default; it sets the stream's fail state, and later writes
    // do nothing.
    out_.open(directory / "startup.log", std::ios::out | std::ios::app);
    const int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(clock_.system().time_since_epoch())
            .count();
    out_ << "\nlaunch unix-seconds=" << seconds << "\n";
  } catch (...) {
    return;
  }
  mark("process started");
}

void StartupTrace::mark(std::string_view text) noexcept {
  try {
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.steady() - origin_).count();
    out_ << elapsed << " ms: " << text << "\n";
    out_.flush();
  } catch (...) {
  }
}

}  // namespace zorvane::app
