/*
 * Builds each diagnostic line as one string and passes it to write_line, which appends it to the
 * innermost ScopedCapture or prints it to standard error. Captures form a stack linked through
 * previous_ with active_capture on top, so they must be destroyed in reverse order of creation.
 * Where both locks are needed, sink_mutex is taken before the capture's mutex_.
 */
#include "diagnostics/trace.h"

#include <cstdio>

namespace zorvane::diagnostics {
namespace {

// The innermost live capture; guarded by sink_mutex.
std::mutex sink_mutex;
ScopedCapture* active_capture = nullptr;

}  // namespace

std::string quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result += '"';
  result += text;
  result += '"';
  return result;
}

void line(std::string_view topic, std::initializer_list<Field> fields) {
  std::string text(topic);
  text += ':';
  for (const Field& field : fields) {
    text += ' ';
    text += field.key;
    text += '=';
    text += field.value;
  }
  write_line(text);
}

void warning(std::string_view text) {
  std::string message = "warning: ";
  message += text;
  write_line(message);
}

void write_line(std::string_view text) {
  std::lock_guard<std::mutex> lock(sink_mutex);
  if (active_capture != nullptr) {
    // lines() takes mutex_ alone, so sink_mutex would not keep it from copying during the append.
    std::lock_guard<std::mutex> capture_lock(active_capture->mutex_);
    active_capture->lines_.emplace_back(text);
    return;
  }
  // The precision bounds the read, since a string_view need not end in a null.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

ScopedCapture::ScopedCapture() {
  std::lock_guard<std::mutex> lock(sink_mutex);
  previous_ = active_capture;
  active_capture = this;
}

ScopedCapture::~ScopedCapture() {
  std::lock_guard<std::mutex> lock(sink_mutex);
  active_capture = previous_;
}

std::vector<std::string> ScopedCapture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

}  // namespace zorvane::diagnostics
