/*
 * Turns the argument vector into flags and an ordered list of words, then gives those words a
 * meaning by their number alone. The two steps are separate, so unknown options are refused before
 * positions are counted.
 */
#include "app/driver/command_line.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace zorvane::app {

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    // A null entry is read as an empty string and so becomes a positional argument.
    const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
    if (argument == "--fullscreen") {
      line.fullscreen = true;
    } else if (argument == "--leia-sr") {
      line.leia_sr = true;
    } else if (argument.size() >= 2 && argument.starts_with("--")) {
      // A bare "--" has two characters and is refused here.
      throw std::runtime_error("unknown command-line option: " + std::string(argument));
    } else {
      line.positional.emplace_back(argument);
    }
  }
  return line;
}

PositionalRequest interpret_positional(const std::vector<std::string>& positional) {
  PositionalRequest request;
  switch (positional.size()) {
    case 0:
      break;
    case 1:
      request.start_map = positional[0];
      break;
    case 3:
      request.start_map = positional[2];
      // Three arguments are a map after the two-argument form, so the ROM and symbols come from
      // the case below.
      [[fallthrough]];
    case 2:
      request.rom = positional[0];
      request.symbols = positional[1];
      break;
    default:
      std::fputs(kUsageText, stderr);
      throw std::runtime_error("invalid command-line arguments");
  }
  return request;
}

}  // namespace zorvane::app
