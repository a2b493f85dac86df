#pragma once

#include <filesystem>
#include <optional>

namespace zorvane::assets {

// The per-user writable data directory (SDL's preference path for "ZorvaneEnhanced"; SDL creates
// it). The asset companion, the settings files and the start-up log live there. The argument is
// not used: the directory no longer depends on where the program runs from.
std::filesystem::path writable_runtime_directory(const std::filesystem::path& unused);

// The same preference path, or nothing (SDL's error text says why) when SDL cannot form it.
std::optional<std::filesystem::path> preference_directory();

// The user's documents folder as SDL reports it; nothing when SDL knows none.
std::optional<std::filesystem::path> documents_folder();
// The value of HOME; nothing when it is unset or empty, so that an empty value never turns a
// home-relative path into one relative to the working directory.
std::optional<std::filesystem::path> home_folder();

}  // namespace zorvane::assets
