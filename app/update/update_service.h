// Checks in the background whether a newer release has been published, and keeps a status that
// the options menu shows and the driver polls once per frame.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app/update/update_release.h"

namespace zorvane::app {

enum class UpdatePhase : int32_t {
  kNotChecked = 0,
  kChecking = 1,
  kNoNewerRelease = 2,
  kNewerAvailable = 3,
  kDownloading = 4,
  kReadyToRestart = 5,  // never entered: this platform does not install releases itself
  kFailed = 6,
};

struct UpdateStatus {
  UpdatePhase phase = UpdatePhase::kNotChecked;
  UpdateRelease release;
  std::string message;
  uint32_t progress = 0;
};

// The HTTP client program the check runs, and how long it may take in all.
struct UpdateClient {
  std::filesystem::path program = "/usr/bin/curl";
  std::chrono::milliseconds deadline{35000};
};

class UpdateService {
 public:
  explicit UpdateService(std::filesystem::path work_directory, UpdateClient client = {});
  ~UpdateService();
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  static std::string installed_version();
  static bool check_supported() { return true; }
  static bool determine_install_support() { return false; }
  bool install_supported() const { return install_support_.load(); }

  UpdateStatus status() const;
  void set_status(UpdatePhase phase, std::string message);

  // Ends a running check at its next read of the client's output.
  void cancel() { cancel_requested_.store(true); }
  // Starts a check unless a check or a download is running.
  void check();
  // Starts a download when install support allows one (never on this platform).
  void download();
  bool restart_to_install() { return false; }
  // Opens the known release's page, else the latest-release page, in the user's browser.
  bool open_release_page();
  void cleanup_work();

 private:
  void start_job();
  // The worker: every failure ends in the failed phase with a message.
  void run_check();
  // Throws with the status message of whatever stopped the check.
  UpdateRelease check_latest_release();
  void run_download(UpdateRelease release);
  void fail(std::string message);

  std::filesystem::path work_directory_;
  std::filesystem::path download_directory_;  // guarded by mutex_: cleanup_work may race a job
  UpdateClient client_;
  mutable std::mutex mutex_;
  UpdatePhase phase_ = UpdatePhase::kNotChecked;
  UpdateRelease release_;
  std::string message_ = "NOT CHECKED";
  uint32_t progress_ = 0;
  std::thread worker_;
  std::atomic<bool> cancel_requested_{false};
  std::atomic<bool> install_support_{false};
};

// The page open_release_page opens for a release (the latest-release page when none is known).
std::string release_page_address(const UpdateRelease& release);

}  // namespace zorvane::app
