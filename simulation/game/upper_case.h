// Symbol and map names are compared in upper case, as the symbol map stores them.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace zorvane::simulation {

inline std::string upper_case(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace zorvane::simulation
