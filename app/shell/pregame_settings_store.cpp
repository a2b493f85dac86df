#include "app/shell/pregame_settings_store.h"

#include <system_error>
#include <utility>

#include "app/shell/startup_trace.h"

namespace zorvane::app {

namespace fs = std::filesystem;

PregameSettingsStore::PregameSettingsStore(fs::path path, StartupTrace* log, const AtomicFileIo& io)
    : path_(std::move(path)), log_(log), io_(io) {}

fs::path PregameSettingsStore::rejected_path() const {
  fs::path rejected = path_;
  rejected += ".rejected";
  return rejected;
}

bool PregameSettingsStore::load(PregameSettings& settings) {
  if (load_pregame_settings(path_, settings)) {
    rejected_ = false;
    return true;
  }
  // Only a file that is there counts as refused; a missing one is the first start.
  std::error_code error;
  rejected_ = !path_.empty() && fs::is_regular_file(path_, error);
  return false;
}

bool PregameSettingsStore::save(const PregameSettings& settings) {
  if (rejected_ && !keep_rejected_file()) return false;
  return save_pregame_settings(path_, settings, io_);
}

bool PregameSettingsStore::keep_rejected_file() {
  const std::string name = path_.filename().string();
  std::error_code error;
  // Gone or replaced since the load: nothing of the user's is left to keep.
  if (!fs::is_regular_file(fs::symlink_status(path_, error))) {
    rejected_ = false;
    return true;
  }
  // A copy, not a rename: should the save that follows fail, the file is still where it was.
  fs::copy_file(path_, rejected_path(), fs::copy_options::overwrite_existing, error);
  if (error) {
    if (log_ != nullptr && !keep_failure_logged_) {
      log_->mark(name + " was rejected and could not be kept as " + name +
                 ".rejected; settings are not saved: " + error.message());
    }
    keep_failure_logged_ = true;
    return false;
  }
  rejected_ = false;
  if (log_ != nullptr) log_->mark(name + " was rejected; kept as " + name + ".rejected");
  return true;
}

}  // namespace zorvane::app
