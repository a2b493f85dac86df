#include "app/update/release_fetch.h"

#include <array>
#include <chrono>
#include <memory>
#include <thread>

#include <SDL3/SDL.h>

#include "app/update/update_repository.h"

namespace zorvane::app {

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kReadChunk = 4096;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

struct ProcessDeleter {
  void operator()(SDL_Process* process) const { SDL_DestroyProcess(process); }
};
using Process = std::unique_ptr<SDL_Process, ProcessDeleter>;

class Reader {
 public:
  Reader(SDL_Process* process, const std::atomic<bool>& cancel, Clock::time_point deadline)
      : process_(process), cancel_(cancel), deadline_(deadline) {}

  // False when the read was cut short (the child has then been killed).
  bool read_all(std::string& output) {
    SDL_IOStream* stream = SDL_GetProcessOutput(process_);
    if (stream == nullptr) return false;
    std::array<char, kReadChunk> chunk;
    while (true) {
      if (must_stop()) return kill();
      const size_t count = SDL_ReadIO(stream, chunk.data(), chunk.size());
      if (count == 0) {
        if (SDL_GetIOStatus(stream) != SDL_IO_STATUS_NOT_READY) return true;
        std::this_thread::sleep_for(kPollInterval);
        continue;
      }
      if (output.size() + count > kReleaseDescriptionMaxBytes || cancel_.load()) return kill();
      output.append(chunk.data(), count);
    }
  }

  // The exit status once the child has ended. The wait honours the deadline and a cancel too:
  // a child that closes its output but keeps running must not hold up the service's owner.
  bool wait(int& exit_code) {
    while (!SDL_WaitProcess(process_, false, &exit_code)) {
      if (must_stop()) {
        kill();
        SDL_WaitProcess(process_, true, &exit_code);
        return false;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    return true;
  }

 private:
  bool must_stop() const { return cancel_.load() || Clock::now() >= deadline_; }
  bool kill() {
    SDL_KillProcess(process_, /*force=*/true);
    return false;
  }

  SDL_Process* process_;
  const std::atomic<bool>& cancel_;
  Clock::time_point deadline_;
};

}  // namespace

std::vector<std::string> release_fetch_arguments(const UpdateClient& client) {
  return {
      client.program.string(),
      "--silent",
      "--show-error",
      "--fail",
      "--proto",
      "=https",
      "--connect-timeout",
      "10",
      "--max-time",
      "30",
      "--max-filesize",
      std::to_string(kReleaseDescriptionMaxBytes),
      "--user-agent",
      "ZorvaneEnhanced-Updater/1",
      "--header",
      "Accept: " + std::string(kReleaseJsonMediaType),
      std::string(kLatestReleaseApiAddress),
  };
}

FetchOutcome fetch_release_description(const UpdateClient& client, const std::atomic<bool>& cancel,
                                       std::string& output) {
  const std::vector<std::string> arguments = release_fetch_arguments(client);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  // Started directly, never through a shell: nothing in the list can be read as a command.
  const Process process(SDL_CreateProcess(argv.data(), /*pipe_stdio=*/true));
  if (process == nullptr) return FetchOutcome::kNoClient;

  Reader reader(process.get(), cancel, Clock::now() + client.deadline);
  const bool complete = reader.read_all(output);
  int exit_code = -1;
  const bool ended = reader.wait(exit_code);
  if (!complete || !ended || exit_code != 0 || cancel.load()) return FetchOutcome::kFailed;
  return FetchOutcome::kFetched;
}

}  // namespace zorvane::app
