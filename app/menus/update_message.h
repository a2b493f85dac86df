// The update check's status message as the GAME UPDATES page shows it: upper-cased and wrapped
// at word boundaries into lines of at most 32 characters, so the end of a long error text stays
// readable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app {

inline constexpr size_t kUpdateMessageLineLength = 32;
// Lines between the version rows and the first button row; one fewer while the download's
// progress needs a line of its own.
inline constexpr size_t kUpdateMessageMaxLines = 4;

std::vector<std::string> update_message_lines(std::string_view message, bool progress_shown);
// Where the progress percentage goes below `line_count` message lines.
int32_t update_progress_y(size_t line_count);

}  // namespace zorvane::app
