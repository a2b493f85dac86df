// A user file of the data directory whose reader may refuse it ("pregame.cfg", the layouts, the
// OV edition's save RAM). A refused file is not lost to the next write over it: before that
// write it is copied beside it as "<name>.rejected" (replacing an older copy), and standard error
// and the start-up log say so, so that a hand edit or a damaged copy can still be mended.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace zorvane::app {

class StartupTrace;

class RejectedFileKeeper {
 public:
  using FileStep = std::function<bool(const std::filesystem::path&)>;

  // `log` may be null; it must outlive the keeper otherwise. `unsaved` ends the line said when
  // a refused file cannot be kept ("settings are not saved").
  RejectedFileKeeper(std::filesystem::path path, StartupTrace* log, std::string unsaved);

  // Reads the file with `read`, remembering whether a file was there and refused (a missing
  // file is a first start, not a refusal). Returns what `read` returned.
  bool load(const FileStep& read);
  // Keeps a refused file aside, then writes with `write`. When the refused file cannot be kept
  // nothing is written and the result is false.
  bool save(const FileStep& write);

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path rejected_path() const;
  StartupTrace* log() const { return log_; }

 private:
  bool keep_refused_file();
  void say(const std::string& text) const;

  std::filesystem::path path_;
  StartupTrace* log_;
  std::string unsaved_;
  bool refused_ = false;
  bool keep_failure_said_ = false;
};

}  // namespace zorvane::app
