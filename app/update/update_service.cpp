/*
 * Runs update checks and downloads on one worker thread and publishes their state for other
 * threads to read. Starting a job joins the previous worker, clears its leftovers and sets the
 * phase before the new thread begins; the worker then stores its outcome under the mutex. The
 * cancel flag is passed down to the fetch, which kills its child process once the flag is set. The
 * mutex does not cover the thread object, so check, download and destruction must not overlap.
 */
#include "app/update/update_service.h"

#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <SDL3/SDL.h>

#include "app/update/release_fetch.h"
#include "app/update/update_repository.h"

namespace zorvane::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kConnectionFailed = "Update check failed - check connection or try later";

// Later component first decides; equal versions count as up to date.
const char* settled_message(const UpdateRelease& release) {
  // Missing components count as 0, so an installed 0.0.8.8.3 is newer than a release 0.0.8.8.
  const auto installed = parse_update_version(UpdateService::installed_version());
  const auto released = parse_update_version(release.version);
  if (installed && released && *installed > *released) return "LOCAL BUILD IS NEWER";
  return "YOU ARE UP TO DATE";
}

// SDL keeps per-thread state (its error text) for threads it did not create until told to let
// it go.
void release_thread_state() {
  SDL_CleanupTLS();
}

}  // namespace

UpdateService::UpdateService(fs::path work_directory, UpdateClient client)
    : work_directory_(std::move(work_directory)), client_(std::move(client)) {}

UpdateService::~UpdateService() {
  // Cancel first so that a running check kills its child instead of waiting it out.
  cancel_requested_.store(true);
  // The worker uses this object's members, so it has to end before they are destroyed.
  if (worker_.joinable()) worker_.join();
  cleanup_work();
}

std::string UpdateService::installed_version() {
  return "0.0.8.8.3";
}

UpdateStatus UpdateService::status() const {
  // Copying all four fields under one lock gives the caller a phase, message and release that
  // belong together.
  const std::lock_guard lock(mutex_);
  return UpdateStatus{
      .phase = phase_, .release = release_, .message = message_, .progress = progress_};
}

void UpdateService::set_status(UpdatePhase phase, std::string message) {
  const std::lock_guard lock(mutex_);
  phase_ = phase;
  message_ = std::move(message);
}

void UpdateService::fail(std::string message) {
  set_status(UpdatePhase::kFailed, std::move(message));
}

void UpdateService::cleanup_work() {
  fs::path directory;
  {
    const std::lock_guard lock(mutex_);
    // Taking the path out under the lock makes a second call do nothing, and the slow removal runs
    // without holding up status().
    directory = std::exchange(download_directory_, fs::path());
  }
  if (directory.empty()) return;
  std::error_code ignored;
  fs::remove_all(directory, ignored);
}

void UpdateService::start_job() {
  // A finished thread stays joinable until joined, and assigning a new one over it would call
  // std::terminate.
  if (worker_.joinable()) worker_.join();
  cleanup_work();
  cancel_requested_.store(false);
}

void UpdateService::check() {
  const UpdatePhase phase = status().phase;
  if (phase == UpdatePhase::kChecking || phase == UpdatePhase::kDownloading) return;
  start_job();
  // Set before the thread starts; done afterwards, it could overwrite the result of a quick check.
  set_status(UpdatePhase::kChecking, "CHECKING...");
  worker_ = std::thread([this] {
    run_check();
    release_thread_state();
  });
}

void UpdateService::download() {
  const UpdateStatus snapshot = status();
  const bool busy = snapshot.phase == UpdatePhase::kChecking ||
                    snapshot.phase == UpdatePhase::kDownloading ||
                    snapshot.phase == UpdatePhase::kReadyToRestart;
  if (!install_support_.load() || !snapshot.release.newer ||
      snapshot.release.download_url.empty() || busy) {
    return;
  }
  start_job();
  {
    // One lock for all three fields, so no reader sees the new phase with the old progress.
    const std::lock_guard lock(mutex_);
    progress_ = 0;
    phase_ = UpdatePhase::kDownloading;
    message_ = "DOWNLOADING...";
  }
  // The worker gets its own copy of the release and need not read release_ without the lock.
  worker_ = std::thread([this, release = snapshot.release] {
    run_download(release);
    release_thread_state();
  });
}

void UpdateService::run_check() {
  UpdateRelease release;
  try {
    release = check_latest_release();
  } catch (const std::exception& error) {
    // The exception's text becomes the status message as it stands. release_ keeps the result of
    // the last successful check.
    fail(error.what());
    return;
  } catch (...) {
    fail(kConnectionFailed);
    return;
  }
  const std::lock_guard lock(mutex_);
  phase_ = release.newer ? UpdatePhase::kNewerAvailable : UpdatePhase::kNoNewerRelease;
  // The message is chosen before the move below empties the local release.
  message_ = release.newer ? "NEW VERSION AVAILABLE" : settled_message(release);
  release_ = std::move(release);
}

UpdateRelease UpdateService::check_latest_release() {
  // std::filesystem::canonical throws when the directory does not exist, which fails the check
  // before anything is fetched.
  work_directory_ = fs::canonical(work_directory_);
  install_support_.store(determine_install_support());
  std::string output;
  switch (fetch_release_description(client_, cancel_requested_, output)) {
    case FetchOutcome::kNoClient:
      throw std::runtime_error("Update check needs /usr/bin/curl");
    case FetchOutcome::kFailed:
      throw std::runtime_error(kConnectionFailed);
    case FetchOutcome::kFetched:
      break;
  }
  // The empty target means no package is selected, so download_url stays empty in the result.
  return parse_update_release(output, installed_version(), {});
}

// Releases are installed through the platform's own installer here; the job only reports that.
void UpdateService::run_download(UpdateRelease /*release*/) {
  cleanup_work();
  fail("Use your platform installer");
}

std::string release_page_address(const UpdateRelease& release) {
  // The page address is empty until a check has succeeded; the general latest-release page serves
  // until then.
  if (!release.page_url.empty()) return release.page_url;
  return std::string(kReleaseRepositoryWebAddress) + "/releases/latest";
}

bool UpdateService::open_release_page() {
  return SDL_OpenURL(release_page_address(status().release).c_str());
}

}  // namespace zorvane::app
