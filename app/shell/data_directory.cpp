/*
 * Works out where the user's files live and copies older ones there. The path functions join a
 * file name to desktop_data_directory, which depends on state that set_portable_data_directory
 * fills in. That call therefore belongs before migrate_legacy_user_data and before any path is
 * kept: a path taken earlier points into the program's folder and does not follow the change.
 */
#include "app/shell/data_directory.h"

#include <optional>
#include <stdexcept>
#include <string>

#include <SDL3/SDL.h>

#include "assets/import/data_directory.h"

namespace zorvane::app {

namespace fs = std::filesystem;

namespace {

// Set once at start-up by the driver (twice in scripted test runs), read on the main thread.
fs::path portable_directory;
// Empty until set_portable_data_directory runs; migrate_legacy_data skips an empty source, so the
// program folder is then not searched.
fs::path legacy_bundle_directory;

constexpr const char* kLegacyDocumentsFolderName = "Zorvane Enhanced";

fs::path desktop_data_directory() {
  if (!portable_directory.empty()) return portable_directory;
  const char* base = SDL_GetBasePath();
  if (base == nullptr || *base == '\0') {
    throw std::runtime_error("Cannot locate portable data directory");
  }
  return fs::path(base);
}

fs::path documents_settings_path(const char* name) {
  return desktop_data_directory() / name;
}

// The folder is chosen by which lookup succeeds, not by whether the file exists in it: a known
// documents folder without the file does not lead on to the home folder. With no folder known the
// result is empty, and so is its parent path, which the migration skips.
fs::path legacy_documents_path(const char* name) {
  if (const std::optional<fs::path> documents = assets::documents_folder()) {
    return *documents / kLegacyDocumentsFolderName / name;
  }
  if (const std::optional<fs::path> home = assets::home_folder()) {
    return *home / "Documents" / kLegacyDocumentsFolderName / name;
  }
  if (const std::optional<fs::path> preference = assets::preference_directory()) {
    return *preference / name;
  }
  return {};
}

fs::path legacy_bindings_path() {
  const std::optional<fs::path> preference = assets::preference_directory();
  return preference ? *preference / kInputBindingsFileName : fs::path();
}

}  // namespace

void set_portable_data_directory(const fs::path& legacy_directory) {
  if (!legacy_directory.has_root_directory()) {
    throw std::invalid_argument("Portable data directory must be absolute");
  }
  // Stored before the preference lookup, so when that lookup fails this value has already changed
  // while portable_directory keeps its old one.
  legacy_bundle_directory = legacy_directory.lexically_normal();
  std::optional<fs::path> preference = assets::preference_directory();
  if (!preference) {
    throw std::runtime_error(std::string("Cannot locate writable application data: ") +
                             SDL_GetError());
  }
  portable_directory = std::move(*preference);
}

fs::path pregame_settings_path() {
  return documents_settings_path(kPregameSettingsFileName);
}
fs::path zorvane_ov_save_ram_path() {
  return documents_settings_path(kZorvaneOvSaveRamFileName);
}
fs::path hud_layout_settings_path() {
  return documents_settings_path(kHudLayoutFileName);
}
fs::path touch_layout_settings_path() {
  return documents_settings_path(kTouchLayoutFileName);
}
fs::path input_bindings_path() {
  return desktop_data_directory() / kInputBindingsFileName;
}
fs::path single_instance_lock_path() {
  return desktop_data_directory() / "runtime.lock";
}

// Each file is decided on its own, so a partly filled target gets just what it lacks. The sources
// are left in place, which means a file deleted from the target is copied again by the next
// migration.
void migrate_legacy_data(const fs::path& target, const fs::path& legacy,
                         const fs::path& legacy_bindings) {
  if (target.empty()) return;
  for (const char* name : {kPregameSettingsFileName, kHudLayoutFileName, kTouchLayoutFileName,
                           kZorvaneOvSaveRamFileName, kInputBindingsFileName}) {
    // Anything already at the target stays, a directory too. A link counts as there even when
    // it dangles: the copy would otherwise create a file wherever it points, or fail the start.
    const fs::file_type existing = fs::symlink_status(target / name).type();
    if (existing != fs::file_type::not_found && existing != fs::file_type::none) continue;
    const fs::path& source_directory =
        std::string_view(name) == kInputBindingsFileName ? legacy_bindings : legacy;
    if (source_directory.empty()) continue;
    const fs::path source = source_directory / name;
    // Unlike the check on the target, this follows links: a link to a regular file is copied as
    // that file's content, and a dangling one is skipped.
    if (!fs::is_regular_file(fs::status(source))) continue;
    // Created only once there is something to copy, so a run without legacy files makes no
    // directory.
    fs::create_directories(target);
    // skip_existing covers a file that appears after the check above; without it the copy would
    // throw.
    fs::copy_file(source, target / name, fs::copy_options::skip_existing);
  }
}

void migrate_legacy_user_data() {
  const fs::path data_directory = desktop_data_directory();
  if (data_directory.empty()) return;
  // The file name passed here does not matter, since parent_path drops it again and leaves the
  // folder.
  migrate_legacy_data(data_directory, legacy_documents_path(kPregameSettingsFileName).parent_path(),
                      legacy_bindings_path().parent_path());
  // Second, so that a file found in the documents folder is the one kept.
  migrate_legacy_data(data_directory, legacy_bundle_directory, legacy_bundle_directory);
}

}  // namespace zorvane::app
