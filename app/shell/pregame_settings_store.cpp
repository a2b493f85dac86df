/*
 * Joins the option file's load and save functions to the keeper that guards a refused file,
 * handing it each one as a lambda that it calls with the stored path.
 */
#include "app/shell/pregame_settings_store.h"

#include <utility>

namespace zorvane::app {

namespace fs = std::filesystem;

PregameSettingsStore::PregameSettingsStore(fs::path path, StartupTrace* log, const AtomicFileIo& io)
    : file_(std::move(path), log, "settings are not saved"), io_(io) {}

bool PregameSettingsStore::load(PregameSettings& settings) {
  return file_.load([&](const fs::path& path) { return load_pregame_settings(path, settings); });
}

// A refusal is known only from an earlier load through this same object.
bool PregameSettingsStore::save(const PregameSettings& settings) {
  return file_.save(
      [&](const fs::path& path) { return save_pregame_settings(path, settings, io_); });
}

}  // namespace zorvane::app
