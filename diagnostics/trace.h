// Diagnostic lines on standard error: "topic: key=value key=value", switched on by a
// ZORVANE_TRACE_ environment variable, and "warning: " lines for recoverable problems. Tests
// capture the lines instead of reading standard error.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::diagnostics {

// An environment switch read once, at its first use: set and neither empty nor "0" means on.
// Costs one predictable branch when off.
class TraceSwitch {
 public:
  explicit constexpr TraceSwitch(const char* variable) : variable_(variable) {}
  TraceSwitch(const TraceSwitch&) = delete;
  TraceSwitch& operator=(const TraceSwitch&) = delete;

  bool on() const {
    const int8_t state = state_.load(std::memory_order_relaxed);
    return state >= 0 ? state == 1 : read();
  }
  const char* variable() const { return variable_; }

  // Tests turn a switch on or off regardless of the environment; reset() reads it again.
  void force(bool on) { state_.store(on ? 1 : 0, std::memory_order_relaxed); }
  void reset() { state_.store(-1, std::memory_order_relaxed); }

 private:
  bool read() const;

  const char* variable_;
  mutable std::atomic<int8_t> state_{-1};
};

struct Field {
  std::string_view key;
  std::string value;
};

// `"text"` with the quote marks, for values that may hold blanks.
std::string quoted(std::string_view text);

// Writes "topic: key=value ..." as one line.
void line(std::string_view topic, std::initializer_list<Field> fields);
// Writes "warning: " and the text as one line.
void warning(std::string_view text);
// Writes one finished line as it is.
void write_line(std::string_view text);

// While one exists, lines go to it instead of standard error (from any thread).
class ScopedCapture {
 public:
  ScopedCapture();
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;

  std::vector<std::string> lines() const;

 private:
  friend void write_line(std::string_view text);

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  ScopedCapture* previous_;
};

}  // namespace zorvane::diagnostics
