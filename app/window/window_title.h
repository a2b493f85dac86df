// The texts of the window's title bar: the product title, a temporary status after it, and the
// frame-debug browser's position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane::app {

inline constexpr std::string_view kWindowTitle = "Zorvane Enhanced - native PC runtime";

// The title with " [" + message + "]" after it.
std::string status_title(std::string_view message);

// Frozen: " [FROZEN " + (index + 1, or 0 when count is 0) + "/" + count + "]" after the title;
// otherwise the plain title.
std::string frame_debug_title(bool frozen, uint64_t index, uint64_t count);

}  // namespace zorvane::app
