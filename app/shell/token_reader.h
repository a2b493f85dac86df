// Whitespace-separated tokens of the settings files: line breaks carry no meaning.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::app {

class TokenReader {
 public:
  explicit TokenReader(std::istream& in) : in_(in) {}

  // Nothing at the end of the input.
  std::optional<std::string> text();
  // Nothing at the end of the input or when the whole token is not a signed 32-bit decimal.
  std::optional<int32_t> int32();
  // Nothing at the end of the input or when the whole token is not a number; "nan" and "inf"
  // are numbers here, so the caller decides what to do with them.
  std::optional<float> real();

 private:
  std::istream& in_;
};

// A whole token as a signed 32-bit decimal (an optional sign, then digits only).
std::optional<int32_t> parse_int32(std::string_view token);

}  // namespace zorvane::app
