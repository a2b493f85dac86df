// The driver's handle on "pregame.cfg". A file the reader rejects is not lost to the next save:
// before the first save over it, it is kept beside it as "pregame.cfg.rejected" (replacing an
// older one) and the start-up log says so, so that a hand edit gone wrong can be mended.
#pragma once

#include <filesystem>

#include "app/shell/atomic_file.h"
#include "app/shell/pregame_settings.h"
#include "app/shell/rejected_file_keeper.h"

namespace zorvane::app {

class StartupTrace;

class PregameSettingsStore {
 public:
  // `log` may be null; it must outlive the store otherwise.
  PregameSettingsStore(std::filesystem::path path, StartupTrace* log,
                       const AtomicFileIo& io = sdl_atomic_file_io());

  // load_pregame_settings, remembering whether a file was there and refused.
  bool load(PregameSettings& settings);
  // save_pregame_settings, first keeping a refused file aside; when it cannot be kept nothing is
  // written and the result is false.
  bool save(const PregameSettings& settings);

  const std::filesystem::path& path() const { return file_.path(); }
  std::filesystem::path rejected_path() const { return file_.rejected_path(); }

 private:
  RejectedFileKeeper file_;
  AtomicFileIo io_;
};

}  // namespace zorvane::app
