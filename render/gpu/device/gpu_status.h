// The failure rule every GPU pass class follows: each public entry catches every exception,
// keeps its message as the pass's status and answers false (or an empty result); the caller
// falls back to a slower road. Written once here.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace zorvane::render {

class GpuStatus {
 public:
  const std::string& text() const { return text_; }
  void set(std::string text) { text_ = std::move(text); }
  void clear() { text_.clear(); }

  // Runs `body` (returning bool). Any exception becomes the status text and the answer false;
  // nothing escapes.
  template <typename Body>
  bool run(Body&& body) noexcept {
    try {
      return std::forward<Body>(body)();
    } catch (const std::exception& error) {
      set_noexcept(error.what());
    } catch (...) {
      set_noexcept("unknown GPU failure");
    }
    return false;
  }

 private:
  void set_noexcept(const char* text) noexcept {
    try {
      text_ = text;
    } catch (...) {
      text_.clear();  // no memory for the message: an empty status still says "failed"
    }
  }

  std::string text_;
};

}  // namespace zorvane::render
