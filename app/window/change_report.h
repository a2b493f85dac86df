// A diagnostic that is printed without any switch while a condition lasts ("fsr1: " with the
// upscaler's status, "motion-blur-live: unavailable input combination"): written once when the
// condition begins or its text changes, not on every frame it lasts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvane::app {

class ChangeReport {
 public:
  // The condition holds this frame: writes `line` unless it is the line written last while the
  // condition lasted.
  void report(std::string_view line);
  // The condition ended; its next occurrence is written again.
  void clear();

 private:
  std::optional<std::string> last_;
};

}  // namespace zorvane::app
