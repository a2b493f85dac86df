#include "app/shell/token_reader.h"

#include <charconv>
#include <limits>

namespace zorvane::app {

std::optional<int32_t> parse_int32(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty() || token.front() == '+') return std::nullopt;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

std::optional<std::string> TokenReader::text() {
  std::string token;
  if (!(in_ >> token)) return std::nullopt;
  return token;
}

std::optional<int32_t> TokenReader::int32() {
  const std::optional<std::string> token = text();
  if (!token) return std::nullopt;
  return parse_int32(*token);
}

std::optional<float> TokenReader::real() {
  const std::optional<std::string> token = text();
  if (!token) return std::nullopt;
  std::string_view view = *token;
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (view.empty() || error != std::errc() || end != view.data() + view.size()) return std::nullopt;
  // Read again as a float: rounding the decimal once, straight to float, is what makes the
  // shortest text a writer gives for a float read back as that float (the largest float's
  // text, read as a double, lies just above it).
  float exact = 0.0f;
  const auto [exact_end, exact_error] =
      std::from_chars(view.data(), view.data() + view.size(), exact);
  if (exact_error == std::errc() && exact_end == end) return exact;
  // Beyond the float range the value counts as infinite, which the callers refuse.
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace zorvane::app
