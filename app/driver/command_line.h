// The program's command line: two flags matched exactly, anything else starting "--" refused,
// and up to three positional arguments (MAP, or ROM SYMBOLS [MAP]).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::app {

inline constexpr const char* kUsageText =
    "usage: zorvane_pc [--fullscreen] [MAP]\n"
    "   or: zorvane_pc [--fullscreen] ROM SYMBOLS [MAP]\n";

struct CommandLine {
  bool fullscreen = false;
  bool leia_sr = false;
  std::vector<std::string> positional;  // in order; "-" and "" are positional too
};

// Reads arguments 1 to argc-1. An argument of two or more characters beginning "--" that is
// neither flag throws std::runtime_error "unknown command-line option: " + the argument.
CommandLine parse_command_line(int argc, const char* const* argv);

// What the positional arguments ask for.
struct PositionalRequest {
  std::optional<std::string> start_map;
  std::optional<std::filesystem::path> rom;
  std::optional<std::filesystem::path> symbols;
};

// None: nothing; one: MAP; two: ROM SYMBOLS; three: ROM SYMBOLS MAP. More writes the usage text
// to standard error and throws std::runtime_error "invalid command-line arguments". The process
// asks this before it loads the runtime assets, so a usage error never starts the import.
PositionalRequest interpret_positional(const std::vector<std::string>& positional);

}  // namespace zorvane::app
