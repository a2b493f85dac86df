#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace zorvane::testing {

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
  environment_["ASAN_OPTIONS"] = "detect_leaks=0";
  environment_["ZORVANE_TEST_FRAMES"] = "1";
  environment_["ZORVANE_TEST_HIDDEN"] = "1";
  environment_["ZORVANE_TEST_UNPACED"] = "1";
}

std::filesystem::path ProgramRun::data_directory() const {
  return scratch_ / "home" / ".local" / "share" / "ZorvaneEnhanced" / "ZorvaneEnhanced";
}

ProgramResult ProgramRun::run(const std::vector<std::string>& arguments) const {
  const std::filesystem::path errors_file = scratch_ / "stderr.txt";
  std::vector<std::string> argument_texts = {ZORVANE_PC_PATH};
  argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argument_texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment_texts;
  for (const auto& [name, value] : environment_) environment_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& text : environment_texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ProgramResult result;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  std::ifstream in(errors_file);
  std::ostringstream text;
  text << in.rdbuf();
  result.errors = text.str();
  return result;
}

std::map<std::string, uintmax_t> folder_listing(const std::filesystem::path& folder) {
  std::map<std::string, uintmax_t> listing;
  if (!std::filesystem::exists(folder)) return listing;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    listing[std::filesystem::relative(entry.path(), folder).string()] =
        entry.is_regular_file() ? entry.file_size() : 0;
  }
  return listing;
}

}  // namespace zorvane::testing
