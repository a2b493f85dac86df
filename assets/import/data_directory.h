#pragma once

#include <filesystem>

namespace zorvane::assets {

// The per-user writable data directory (SDL's preference path for "ZorvaneEnhanced"; SDL creates
// it). The asset companion, the settings files and the start-up log live there. The argument is
// not used: the directory no longer depends on where the program runs from.
std::filesystem::path writable_runtime_directory(const std::filesystem::path& unused);

}  // namespace zorvane::assets
