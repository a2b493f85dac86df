#include "app/shell/rejected_file_keeper.h"

#include <system_error>
#include <utility>

#include "app/shell/startup_trace.h"
#include "diagnostics/trace.h"

namespace zorvane::app {

namespace fs = std::filesystem;

RejectedFileKeeper::RejectedFileKeeper(fs::path path, StartupTrace* log, std::string unsaved)
    : path_(std::move(path)), log_(log), unsaved_(std::move(unsaved)) {}

fs::path RejectedFileKeeper::rejected_path() const {
  fs::path rejected = path_;
  rejected += ".rejected";
  return rejected;
}

bool RejectedFileKeeper::load(const FileStep& read) {
  if (read(path_)) {
    refused_ = false;
    return true;
  }
  std::error_code error;
  refused_ = !path_.empty() && fs::is_regular_file(path_, error);
  return false;
}

bool RejectedFileKeeper::save(const FileStep& write) {
  if (refused_ && !keep_refused_file()) return false;
  return write(path_);
}

bool RejectedFileKeeper::keep_refused_file() {
  const std::string name = path_.filename().string();
  std::error_code error;
  // Gone or replaced since the load: nothing of the user's is left to keep.
  if (!fs::is_regular_file(fs::symlink_status(path_, error))) {
    refused_ = false;
    return true;
  }
  // A copy, not a rename: should the write that follows fail, the file is still where it was.
  fs::copy_file(path_, rejected_path(), fs::copy_options::overwrite_existing, error);
  if (error) {
    if (!keep_failure_said_) {
      say(name + " was rejected and could not be kept as " + name + ".rejected; " + unsaved_ +
          ": " + error.message());
    }
    keep_failure_said_ = true;
    return false;
  }
  refused_ = false;
  say(name + " was rejected; kept as " + name + ".rejected");
  return true;
}

void RejectedFileKeeper::say(const std::string& text) const {
  diagnostics::warning(text);
  if (log_ != nullptr) log_->mark(text);
}

}  // namespace zorvane::app
