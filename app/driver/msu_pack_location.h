// Where the MSU-1 music pack is looked for.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace zorvane::app {

// In order: beside the program, in the folder three levels above it (the one that holds an
// application bundle), in the documents folder's "Zorvane Enhanced" (when it is known), and in
// the data directory; each name matched in any letter case.
std::vector<std::filesystem::path> msu_pack_candidates(
    const std::filesystem::path& executable_directory,
    const std::optional<std::filesystem::path>& documents,
    const std::filesystem::path& data_directory);

// The first candidate that is a regular file; else the first candidate, which opens as an
// invalid pack (the game then plays without MSU-1 music).
std::filesystem::path choose_msu_pack(const std::vector<std::filesystem::path>& candidates);

}  // namespace zorvane::app
