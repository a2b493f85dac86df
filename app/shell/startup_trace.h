// Where start-up time goes: "startup.log", appended to and never truncated, with the
// milliseconds since the log was opened before each step; and, with ZORVANE_TRACE_GPU set,
// begin and end lines around named pieces of work on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "diagnostics/trace.h"

namespace zorvane::app {

// The clocks of the log, replaceable so that tests can fix the numbers.
struct StartupClock {
  std::function<std::chrono::steady_clock::time_point()> steady = [] {
    return std::chrono::steady_clock::now();
  };
  std::function<std::chrono::system_clock::time_point()> system = [] {
    return std::chrono::system_clock::now();
  };
};

class StartupTrace {
 public:
  // Opens directory/"startup.log" for appending and writes the launch line. Never throws: a log
  // that cannot be opened silently drops every mark.
  explicit StartupTrace(const std::filesystem::path& directory, StartupClock clock = {});
  StartupTrace(const StartupTrace&) = delete;
  StartupTrace& operator=(const StartupTrace&) = delete;

  // Writes "<ms> ms: <text>"; the line reaches the file at once. Never throws.
  void mark(std::string_view text) noexcept;

 private:
  StartupClock clock_;
  std::chrono::steady_clock::time_point origin_;
  std::ofstream out_;
};

// Times one piece of work, returning its result; with ZORVANE_TRACE_GPU on (looked at on every
// call) prints "gpu-startup: begin <name>" and "gpu-startup: end <name> ms=<ms>" on standard
// error, the end line also when the work throws.
template <typename Work>
decltype(auto) trace_startup_work(const char* name, Work&& work) {
  class Trace {
   public:
    explicit Trace(const char* name)
        : name_(name), enabled_(diagnostics::environment_switch(diagnostics::kTraceGpuVariable)) {
      if (!enabled_) return;
      start_ = std::chrono::steady_clock::now();
      try {
        diagnostics::write_line(std::string("gpu-startup: begin ") + name_);
      } catch (...) {
      }
    }
    ~Trace() {
      if (!enabled_) return;
      try {
        const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start_)
                                    .count();
        diagnostics::write_line(std::string("gpu-startup: end ") + name_ +
                                " ms=" + std::to_string(elapsed));
      } catch (...) {
      }
    }
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

   private:
    const char* name_;
    bool enabled_;
    std::chrono::steady_clock::time_point start_{};
  };
  const Trace trace(name);
  return std::forward<Work>(work)();
}

}  // namespace zorvane::app
