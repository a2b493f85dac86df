/*
 * Reads and writes the text form of the touch layout: a header naming the version, then one row
 * per button group with its index, x, y and scale. Loading fills a local config and hands it over
 * after every group has been checked, so a refused file leaves the caller's settings alone. The
 * legacy flag carries the version from a load to a later save.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "app/shell/settings_file.h"
#include "app/shell/token_reader.h"
#include "app/shell/touch_layout.h"

namespace zorvane::app {

namespace {

constexpr std::string_view kHeaderVersion1 = "ZKV_TOUCH_LAYOUT_V1";
constexpr std::string_view kHeaderVersion2 = "ZKV_TOUCH_LAYOUT_V2";

bool read_touch_layout(const std::filesystem::path& path, TouchLayoutConfig& out) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  TokenReader tokens(in);
  const std::optional<std::string> header = tokens.text();
  if (!header || (*header != kHeaderVersion1 && *header != kHeaderVersion2)) return false;

  TouchLayoutConfig config;
  config.legacy = *header == kHeaderVersion1;
  // Rows may come in any order, but a repeated index refuses the file instead of letting the last
  // row win.
  std::array<bool, kTouchGroupCount> seen{};
  while (true) {
    const std::optional<int32_t> index = tokens.int32();
    const std::optional<float> x = tokens.real();
    const std::optional<float> y = tokens.real();
    const std::optional<float> scale = tokens.real();
    // End of input shows up as a missing token. A file in index order cut off inside row 4 leaves
    // groups 4 and 5 unseen and is refused after the loop.
    if (!index || !x || !y || !scale) break;
    if (*index < 0 || *index >= static_cast<int32_t>(kTouchGroupCount)) return false;
    bool& group_seen = seen[static_cast<size_t>(*index)];
    // The finite tests come first because std::clamp would pass a NaN through. An offset of 1.5 is
    // pulled in to 1, while a scale of zero refuses the file.
    if (group_seen || !std::isfinite(*x) || !std::isfinite(*y) || !std::isfinite(*scale) ||
        *scale <= 0.0f) {
      return false;
    }
    group_seen = true;
    config.groups[static_cast<size_t>(*index)] = {
        .x = std::clamp(*x, -1.0f, 1.0f), .y = std::clamp(*y, -1.0f, 1.0f), .scale = *scale};
  }
  if (!std::all_of(seen.begin(), seen.end(), [](bool group_seen) { return group_seen; })) {
    return false;
  }
  out = config;
  return true;
}

// The shortest text that reads back as exactly this float (a stream's default six digits
// would round 0.1234567 to 0.123457).
std::string shortest_text(float value) {
  // std::to_chars writes no terminating zero, so the string is built up to the returned end.
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string touch_layout_text(const TouchLayoutConfig& config) {
  std::ostringstream text;
  text << (config.legacy ? kHeaderVersion1 : kHeaderVersion2) << "\n";
  for (size_t index = 0; index < kTouchGroupCount; ++index) {
    const TouchGroupPlacement& group = config.groups[index];
    text << index << " " << shortest_text(group.x) << " " << shortest_text(group.y) << " "
         << shortest_text(group.scale) << "\n";
  }
  return text.str();
}

}  // namespace

bool load_touch_layout(const std::filesystem::path& path, TouchLayoutConfig& config) {
  return false_on_exception([&] { return read_touch_layout(path, config); });
}

bool save_touch_layout(const std::filesystem::path& path, const TouchLayoutConfig& config,
                       const AtomicFileIo& io) {
  return save_settings_text(
      path, [&] { return touch_layout_text(config); }, io);
}

}  // namespace zorvane::app
