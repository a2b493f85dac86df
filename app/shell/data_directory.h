// Where the user's files live: one writable per-user data directory (SDL's preference path),
// and the one-time copy of files left by older releases in the documents folder or beside the
// program.
#pragma once

#include <filesystem>

namespace zorvane::app {

inline constexpr const char* kPregameSettingsFileName = "pregame.cfg";
inline constexpr const char* kHudLayoutFileName = "hud-layout.cfg";
inline constexpr const char* kTouchLayoutFileName = "touch-layout.cfg";
inline constexpr const char* kZorvaneOvSaveRamFileName = "zorvane-ov.srm";
inline constexpr const char* kInputBindingsFileName = "input-bindings.cfg";

// Settles the data directory (the preference path) and remembers `legacy_directory`, which must
// be absolute, as the program folder that older releases kept their files in. Throws
// std::invalid_argument for a relative path (nothing changes) and std::runtime_error when SDL has
// no preference path.
void set_portable_data_directory(const std::filesystem::path& legacy_directory);

// Files in the data directory; before set_portable_data_directory, in the program's folder.
std::filesystem::path pregame_settings_path();
std::filesystem::path zorvane_ov_save_ram_path();
std::filesystem::path hud_layout_settings_path();
std::filesystem::path touch_layout_settings_path();
std::filesystem::path input_bindings_path();
std::filesystem::path single_instance_lock_path();

// Copies each user file that `target` lacks from the legacy folders (the bindings file from
// `legacy_bindings`, the others from `legacy`), never replacing anything. Filesystem errors
// propagate.
void migrate_legacy_data(const std::filesystem::path& target, const std::filesystem::path& legacy,
                         const std::filesystem::path& legacy_bindings);
// The documents folder first, then the program folder: the first copy found wins.
void migrate_legacy_user_data();

}  // namespace zorvane::app
