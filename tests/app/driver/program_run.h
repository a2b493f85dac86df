// Runs the built program as a user would, in a scratch home so that the user's own data
// directory is never touched, and collects its exit status and standard error.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::testing {

struct ProgramResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string errors;    // standard error
};

class ProgramRun {
 public:
  // A scratch HOME and XDG_DATA_HOME under `scratch`; a test run (ZORVANE_TEST_FRAMES) unless
  // the caller removes it, so no message box ever waits for a click.
  explicit ProgramRun(const std::filesystem::path& scratch);

  ProgramRun& set(const std::string& name, const std::string& value) {
    environment_[name] = value;
    return *this;
  }
  ProgramRun& unset(const std::string& name) {
    environment_.erase(name);
    return *this;
  }

  ProgramResult run(const std::vector<std::string>& arguments) const;
  // The same, handing each line of standard error (without its newline) to `on_line` as soon
  // as the program writes it, so a caller can time the program's progress from outside.
  ProgramResult run(const std::vector<std::string>& arguments,
                    const std::function<void(std::string_view line)>& on_line) const;
  // The same, asking the program to quit (SIGTERM, which SDL turns into a quit event) once
  // `stop` returns true for a line; for runs that would not end by themselves.
  ProgramResult run_until(const std::vector<std::string>& arguments,
                          const std::function<bool(std::string_view line)>& stop) const;

  // The data directory the program uses with this home.
  std::filesystem::path data_directory() const;

 private:
  std::filesystem::path scratch_;
  std::map<std::string, std::string> environment_;
};

// Every file below `folder` with its size, to show that a failed start left it as it was.
std::map<std::string, uintmax_t> folder_listing(const std::filesystem::path& folder);

// How many times `what` stands in `text` (overlapping ones counted).
size_t occurrences(const std::string& text, const std::string& what);

}  // namespace zorvane::testing
