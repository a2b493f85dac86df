/*
 * Builds a private environment for the program, spawns it with that environment, and gathers its
 * standard error until the pipe closes. The constructor fills the environment map, which callers
 * may then change, and each run turns the map into a fresh envp, so one object can start several
 * programs in the same scratch home. Both run overloads end in run_until, which reads the pipe,
 * splits it into lines and reaps the child.
 */
#include "program_run.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace zorvane::testing {

// The inherited variables are copied first, so the assignments after the loop replace the caller's
// HOME and SDL drivers; a later set() in turn replaces these defaults.
ProgramRun::ProgramRun(const std::filesystem::path& scratch) : scratch_(scratch) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = text.substr(0, equals);
    // The caller's own switches never leak into the program under test.
    if (name.starts_with("ZORVANE_")) continue;
    environment_[name] = text.substr(equals + 1);
  }
  std::filesystem::create_directories(scratch_ / "home");
  environment_["HOME"] = (scratch_ / "home").string();
  environment_["XDG_DATA_HOME"] = (scratch_ / "home" / ".local" / "share").string();
  environment_["SDL_VIDEO_DRIVER"] = "offscreen";
  environment_["SDL_AUDIO_DRIVER"] = "dummy";
  // SDL unloads the system libraries it opened (D-Bus among them) at SDL_Quit, so their leaks
  // cannot be attributed or suppressed by name in a sanitizer build; the project's own code is
  // checked for leaks by the in-process suites.
  // The suite's own sanitizer options (a GPU suite's smaller quarantine) carry over.
  std::string& sanitizer_options = environment_["ASAN_OPTIONS"];
  // Options are separated by colons and a later one wins, so appending overrides an inherited
  // detect_leaks: "quarantine_size_mb=8" becomes "quarantine_size_mb=8:detect_leaks=0".
  sanitizer_options += sanitizer_options.empty() ? "detect_leaks=0" : ":detect_leaks=0";
  environment_["ZORVANE_TEST_FRAMES"] = "1";
  environment_["ZORVANE_TEST_HIDDEN"] = "1";
  environment_["ZORVANE_TEST_UNPACED"] = "1";
}

std::filesystem::path ProgramRun::data_directory() const {
  return scratch_ / "home" / ".local" / "share" / "ZorvaneEnhanced" / "ZorvaneEnhanced";
}

namespace {

// argv and envp for posix_spawn, pointing into texts that outlive the call.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  // The texts must not be added to or changed afterwards, since that could move the characters.
  // The closing null marks the end of the array for posix_spawn.
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Blocks until the child ends and reaps it. An exit with code 3 gives 3; death by a signal gives
// -1.
int exit_status_of(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

ProgramResult ProgramRun::run(const std::vector<std::string>& arguments) const {
  return run(arguments, [](std::string_view) {});
}

ProgramResult ProgramRun::run(const std::vector<std::string>& arguments,
                              const std::function<void(std::string_view line)>& on_line) const {
  return run_until(arguments, [&on_line](std::string_view line) {
    on_line(line);
    return false;
  });
}

ProgramResult ProgramRun::run_until(const std::vector<std::string>& arguments,
                                    const std::function<bool(std::string_view line)>& stop) const {
  std::vector<std::string> argument_texts = {ZORVANE_PC_PATH};
  argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = pointers_to(argument_texts);
  std::vector<std::string> environment_texts;
  for (const auto& [name, value] : environment_) environment_texts.push_back(name + "=" + value);
  std::vector<char*> envp = pointers_to(environment_texts);

  ProgramResult result;
  int errors[2];
  if (pipe(errors) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these in order: the write end must become standard error before its
  // original descriptor is closed.
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, errors[0]);
  posix_spawn_file_actions_addclose(&actions, errors[1]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, read would never report the end of the pipe.
  close(errors[1]);
  if (spawned != 0) {
    close(errors[0]);
    return result;
  }
  // Lines are handed on as they arrive; the program's end closes the pipe.
  char chunk[4096];
  // Start of the first line not yet handed on, kept across reads: "ab\ncd" followed by "e\n"
  // yields "ab", then "cde". A last piece without a newline stays in errors but reaches no
  // callback.
  size_t line_start = 0;
  bool stopped = false;
  for (;;) {
    const ssize_t got = read(errors[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.errors.append(chunk, static_cast<size_t>(got));
    for (size_t end = result.errors.find('\n', line_start); end != std::string::npos;
         end = result.errors.find('\n', line_start)) {
      // The view is good only during the callback, as the next append may move the text.
      const std::string_view line =
          std::string_view(result.errors).substr(line_start, end - line_start);
      // After the signal, reading goes on without further callbacks, so the program's last output
      // is kept and a full pipe cannot block its exit.
      if (!stopped && stop(line)) {
        stopped = true;
        kill(pid, SIGTERM);
      }
      line_start = end + 1;
    }
  }
  close(errors[0]);
  result.exit_status = exit_status_of(pid);
  return result;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Stepping by one character finds overlaps: "aa" stands twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::map<std::string, uintmax_t> folder_listing(const std::filesystem::path& folder) {
  std::map<std::string, uintmax_t> listing;
  if (!std::filesystem::exists(folder)) return listing;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Keys are paths relative to the folder, and directories are listed with size 0. A missing
    // folder gives an empty map, the same as an empty one.
    listing[std::filesystem::relative(entry.path(), folder).string()] =
        entry.is_regular_file() ? entry.file_size() : 0;
  }
  return listing;
}

}  // namespace zorvane::testing
