/*
 * Builds the title strings; the frozen form goes through status_title, so both share one bracket
 * format.
 */
#include "app/window/window_title.h"

namespace zorvane::app {

std::string status_title(std::string_view message) {
  std::string title(kWindowTitle);
  title += " [";
  title += message;
  title += "]";
  return title;
}

// Index 4 of 10 reads "5/10"; an index past count is not clamped.
std::string frame_debug_title(bool frozen, uint64_t index, uint64_t count) {
  if (!frozen) return std::string(kWindowTitle);
  const uint64_t shown = count == 0 ? 0 : index + 1;
  return status_title("FROZEN " + std::to_string(shown) + "/" + std::to_string(count));
}

}  // namespace zorvane::app
