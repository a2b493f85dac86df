#include "app/menus/update_message.h"

#include <algorithm>

namespace zorvane::app {
namespace {

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::vector<std::string> update_message_lines(std::string_view message, bool progress_shown) {
  const std::string text = ascii_upper(message);
  const size_t max_lines = kUpdateMessageMaxLines - (progress_shown ? 1 : 0);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size() && lines.size() < max_lines) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) break;
    size_t end = std::min(at + kUpdateMessageLineLength, text.size());
    if (end < text.size() && text[end] != ' ') {
      // Break after the last space that fits; a word longer than a line is cut where it must.
      const size_t space = text.rfind(' ', end);
      if (space != std::string::npos && space > at) end = space;
    }
    std::string line = text.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
    at = end;
  }
  while (at < text.size() && text[at] == ' ') ++at;
  if (at < text.size() && !lines.empty()) {
    // What does not fit ends the last line with "..." so the cut is visible.
    std::string& last = lines.back();
    if (last.size() + 3 > kUpdateMessageLineLength) last.resize(kUpdateMessageLineLength - 3);
    last += "...";
  }
  return lines;
}

int32_t update_progress_y(size_t line_count) {
  return std::max<int32_t>(98, 70 + 12 * static_cast<int32_t>(line_count));
}

}  // namespace zorvane::app
