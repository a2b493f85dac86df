#include "app/update/update_service.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/update/release_fetch.h"
#include "app/update/update_repository.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using zorvane::testing::TempFolder;

// Shared by a non-zero exit, oversized output, a passed deadline and a cancelled check; the tests
// tell these apart by how they set up the client, not by the text.
constexpr const char* kConnectionFailed = "Update check failed - check connection or try later";
const std::string kWeb(kReleaseRepositoryWebAddress);

// The smallest description the parser accepts. The page address follows the tag, and an empty
// asset list is enough because these tests compare versions and install nothing.
std::string release_json(const std::string& tag) {
  return "{\"draft\": false, \"prerelease\": false, \"tag_name\": \"" + tag +
         "\", \"html_url\": \"" + kWeb + "/releases/tag/" + tag + "\", \"assets\": []}";
}

// The stream closes on return, so the contents are complete before anything runs them. That
// matters for the script, since Linux refuses to execute a file still open for writing.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Gives one entry per argument, as the script prints each on its own line. A file that does not
// exist gives an empty list.
std::vector<std::string> read_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Stands in for the HTTP client: a shell script in a temporary folder that records its
// arguments, prints "reply.json" and exits with the status it is given, or just sleeps.
class StandInClient {
 public:
  // The body goes into its own file and is printed with cat, so its quotes need no shell escaping.
  // Calling this again replaces reply and script under the same paths, and a service built earlier
  // uses the new ones at its next check.
  void reply(const std::string& body, int exit_status = 0) {
    write_file(folder_.path() / "reply.json", body);
    script("printf '%s\\n' \"$@\" > '" + arguments_file().string() + "'\n" + "cat '" +
           (folder_.path() / "reply.json").string() + "'\nexit " + std::to_string(exit_status) +
           "\n");
  }
  // Never answers; killing the script kills the sleep, so nothing is left behind.
  void hang() { script("exec sleep 10\n"); }

  // Gives the path of the script, which need not exist yet; a test may call reply() or hang()
  // before or after building the service.
  UpdateClient client(std::chrono::milliseconds deadline = 35000ms) const {
    return {.program = folder_.path() / "client.sh", .deadline = deadline};
  }
  fs::path work_directory() const { return folder_.path(); }
  fs::path arguments_file() const { return folder_.path() / "arguments.txt"; }

 private:
  // Starting the file directly as a program takes both the interpreter line and the execute
  // permission, which a newly created file lacks.
  void script(const std::string& body) {
    const fs::path path = folder_.path() / "client.sh";
    write_file(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
  }

  TempFolder folder_;
};

// Polls as the driver does once per frame, until the worker has settled.
UpdateStatus settled(const UpdateService& service) {
  // Ends the wait if the worker hangs; the returned status then still says kChecking and the
  // caller's expectation fails, instead of the whole run blocking.
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  UpdateStatus status = service.status();
  while (status.phase == UpdatePhase::kChecking && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(2ms);
    status = service.status();
  }
  return status;
}

// Depends on check() having set kChecking by the time it returns. Otherwise settled would take the
// previous result for the new one.
UpdateStatus checked(UpdateService& service) {
  service.check();
  return settled(service);
}

TEST(UpdateService, StartsUnchecked) {
  StandInClient stand_in;
  UpdateService service(stand_in.work_directory(), stand_in.client());
  const UpdateStatus status = service.status();
  EXPECT_EQ(status.phase, UpdatePhase::kNotChecked);
  EXPECT_EQ(status.message, "NOT CHECKED");
  EXPECT_EQ(status.progress, 0u);
  EXPECT_EQ(status.release.version, "");
  EXPECT_EQ(UpdateService::installed_version(), "0.0.8.8.3");
  EXPECT_TRUE(UpdateService::check_supported());
  EXPECT_FALSE(service.install_supported());
}

// The expected list comes from the same client settings as the service, so the comparison shows
// that the service passes it on unchanged and in order. The fixed positions below then pin the
// contents of the list itself.
TEST(UpdateService, RunsTheClientWithTheFixedArguments) {
  StandInClient stand_in;
  stand_in.reply(release_json("v0.0.8.8.4"));
  UpdateService service(stand_in.work_directory(), stand_in.client());
  EXPECT_EQ(checked(service).phase, UpdatePhase::kNewerAvailable);

  const std::vector<std::string> expected = release_fetch_arguments(stand_in.client());
  ASSERT_EQ(expected.size(), 17u);
  // Entry 0 is the program, which the script's "$@" leaves out, so 16 of the 17 entries are
  // compared.
  EXPECT_THAT(read_lines(stand_in.arguments_file()),
              ElementsAreArray(expected.begin() + 1, expected.end()));
  EXPECT_EQ(release_fetch_arguments({})[0], "/usr/bin/curl");
  EXPECT_EQ(expected[11], "1048576");
  EXPECT_EQ(expected[14], "--header");
  EXPECT_THAT(expected[15], ::testing::StartsWith("Accept: "));
  EXPECT_THAT(expected[16], ::testing::StartsWith("https://"));
  EXPECT_THAT(expected[16], ::testing::EndsWith("/releases/latest"));
}

struct SettledCase {
  const char* name{};
  std::string reply{};
  int exit_status = 0;
  UpdatePhase phase{};
  std::string message{};
};

TEST(UpdateService, SettlesOnWhatTheClientReturns) {
  // Trailing spaces are valid JSON whitespace, so padding to 1,048,576 bytes keeps the reply
  // readable. One more space is harmless to the grammar as well, which leaves the size as the sole
  // reason for that row to fail.
  const std::string exactly_cap =
      release_json("v0.0.8.8.3") + std::string(1048576 - release_json("v0.0.8.8.3").size(), ' ');
  const SettledCase cases[] = {
      {.name = "newer release",
       .reply = release_json("v0.0.8.8.4"),
       .phase = UpdatePhase::kNewerAvailable,
       .message = "NEW VERSION AVAILABLE"},
      {.name = "same release",
       .reply = release_json("v0.0.8.8.3"),
       .phase = UpdatePhase::kNoNewerRelease,
       .message = "YOU ARE UP TO DATE"},
      {.name = "older release",
       .reply = release_json("v0.0.8.7.9"),
       .phase = UpdatePhase::kNoNewerRelease,
       .message = "LOCAL BUILD IS NEWER"},
      {.name = "output of exactly 1 MiB",
       .reply = exactly_cap,
       .phase = UpdatePhase::kNoNewerRelease,
       .message = "YOU ARE UP TO DATE"},
      {.name = "output of 1 MiB and one byte",
       .reply = exactly_cap + " ",
       .phase = UpdatePhase::kFailed,
       .message = kConnectionFailed},
      {.name = "complete reply, non-zero exit",
       .reply = release_json("v0.0.8.8.4"),
       .exit_status = 22,
       .phase = UpdatePhase::kFailed,
       .message = kConnectionFailed},
      {.name = "draft",
       .reply = "{\"draft\": true}",
       .phase = UpdatePhase::kFailed,
       .message = "Release is not stable"},
      {.name = "no output",
       .reply = "",
       .phase = UpdatePhase::kFailed,
       .message = "Invalid release JSON"},
  };
  // The exit status and the output size are judged before the text is parsed: a complete newer
  // release with exit 22 still counts as a failed connection. Empty output with exit 0 does reach
  // the parser, whose message is shown as it stands, as it is for a draft.
  for (const SettledCase& row : cases) {
    SCOPED_TRACE(row.name);
    StandInClient stand_in;
    stand_in.reply(row.reply, row.exit_status);
    UpdateService service(stand_in.work_directory(), stand_in.client());
    const UpdateStatus status = checked(service);
    EXPECT_EQ(status.phase, row.phase);
    EXPECT_EQ(status.message, row.message);
  }
}

// The message matters more than the phase. If the 150 ms deadline were ignored, the script would
// finish its 10 s sleep with status 0 and no output, and the check would fail with "Invalid
// release JSON" instead.
TEST(UpdateService, KillsAClientPastTheDeadline) {
  StandInClient stand_in;
  stand_in.hang();
  UpdateService service(stand_in.work_directory(), stand_in.client(150ms));
  const UpdateStatus status = checked(service);
  EXPECT_EQ(status.phase, UpdatePhase::kFailed);
  EXPECT_EQ(status.message, kConnectionFailed);
}

TEST(UpdateService, CancelEndsARunningCheckAndANewCheckStartsAfterIt) {
  StandInClient stand_in;
  stand_in.hang();
  UpdateService service(stand_in.work_directory(), stand_in.client());
  service.check();
  EXPECT_EQ(service.status().message, "CHECKING...");
  service.check();  // ignored while the first one runs
  EXPECT_EQ(service.status().phase, UpdatePhase::kChecking);
  service.cancel();
  // The cancelled worker may need a moment to finish, so the result is polled for. The next check
  // must wait for this, because check() is ignored while one is running.
  UpdateStatus status = settled(service);
  EXPECT_EQ(status.phase, UpdatePhase::kFailed);
  EXPECT_EQ(status.message, kConnectionFailed);

  // Swaps the script under the same service, to show that a cancel does not carry over into later
  // checks.
  stand_in.reply(release_json("v0.0.8.8.4"));
  status = checked(service);
  EXPECT_EQ(status.phase, UpdatePhase::kNewerAvailable);
  EXPECT_EQ(status.release.version, "0.0.8.8.4");
}

TEST(UpdateService, DestroyingTheServiceStopsARunningCheck) {
  StandInClient stand_in;
  stand_in.hang();
  // Taken before the service exists, so the measured time covers the destructor, which runs at the
  // end of the inner block. Waiting for the script to end by itself would use up the 10 s allowed.
  const auto started = std::chrono::steady_clock::now();
  {
    UpdateService service(stand_in.work_directory(), stand_in.client());
    service.check();
    // Gives the worker time to start the script, so that the destructor meets a running client.
    std::this_thread::sleep_for(20ms);
  }
  // The default deadline is 35 s; the destructor's cancel must end the check long before.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// The message names the standard program path even though a different path was configured.
TEST(UpdateService, MissingClientProgram) {
  StandInClient stand_in;
  UpdateService service(stand_in.work_directory(),
                        {.program = stand_in.work_directory() / "no-such-client"});
  const UpdateStatus status = checked(service);
  EXPECT_EQ(status.phase, UpdatePhase::kFailed);
  EXPECT_EQ(status.message, "Update check needs /usr/bin/curl");
}

// The client itself is in place here, so the failure comes from the directory. Just the directory
// name is matched, because the rest of the message comes from the filesystem library.
TEST(UpdateService, MissingWorkDirectoryFailsWithTheFilesystemMessage) {
  StandInClient stand_in;
  stand_in.reply(release_json("v0.0.8.8.4"));
  UpdateService service(stand_in.work_directory() / "gone", stand_in.client());
  const UpdateStatus status = checked(service);
  EXPECT_EQ(status.phase, UpdatePhase::kFailed);
  EXPECT_THAT(status.message, HasSubstr("gone"));
  EXPECT_FALSE(fs::exists(stand_in.arguments_file())) << "the client must not run";
}

TEST(UpdateService, AFailedCheckKeepsThePreviousRelease) {
  StandInClient stand_in;
  stand_in.reply(release_json("v0.0.8.8.4"));
  UpdateService service(stand_in.work_directory(), stand_in.client());
  ASSERT_EQ(checked(service).phase, UpdatePhase::kNewerAvailable);

  // The reply is a complete, newer description, but exit status 1 discards it. The release from
  // the first check stays, so the page address still leads to 0.0.8.8.4 while the phase reports
  // the failure.
  stand_in.reply(release_json("v0.0.8.8.5"), 1);
  const UpdateStatus status = checked(service);
  EXPECT_EQ(status.phase, UpdatePhase::kFailed);
  EXPECT_EQ(status.release.version, "0.0.8.8.4");
  EXPECT_EQ(release_page_address(status.release), kWeb + "/releases/tag/v0.0.8.8.4");
}

TEST(UpdateService, DownloadsAreLeftToThePlatformInstaller) {
  StandInClient stand_in;
  stand_in.reply(release_json("v0.0.8.8.4"));
  UpdateService service(stand_in.work_directory(), stand_in.client());
  ASSERT_EQ(checked(service).phase, UpdatePhase::kNewerAvailable);
  // Has no effect in this build of the service: the phase stays as the check left it, and
  // restart_to_install() answers false.
  service.download();
  EXPECT_EQ(service.status().phase, UpdatePhase::kNewerAvailable);
  EXPECT_FALSE(service.install_supported());
  EXPECT_FALSE(service.restart_to_install());
}

// An empty release, as before the first successful check, has no page of its own, so the general
// address is given.
TEST(UpdateService, ReleasePageFallsBackToTheLatestRelease) {
  EXPECT_EQ(release_page_address({}), kWeb + "/releases/latest");
}

}  // namespace
}  // namespace zorvane::app
