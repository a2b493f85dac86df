// Diagnostic lines on standard error: "topic: key=value key=value", switched on by a
// ZORVANE_TRACE_ environment switch (diagnostics/environment.h), and "warning: " lines for
// recoverable problems. Tests capture the lines instead of reading standard error.
#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/environment.h"

namespace zorvane::diagnostics {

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
