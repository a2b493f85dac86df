// Writing a file so that readers see either the old contents or the new, never a half-written
// file: the bytes go to a temporary file beside the target, which is renamed over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace zorvane::assets {

// The final rename, replaceable so that tests can make it fail.
using FileRename = void (*)(const std::filesystem::path& from, const std::filesystem::path& to,
                            std::error_code& error);

// Writes `bytes` to "<destination>.tmp" (the folder must exist) and renames it over the
// destination. On any failure the temporary file is removed and an earlier file at the
// destination stays as it was. Throws std::runtime_error naming `what`: "unable to create <what>:
// <destination>" when the temporary file cannot be opened, "unable to write <what>:
// <destination>" when a write or the close fails, "unable to install <what>: <destination>:
// <reason>" when the rename fails.
void replace_file(const std::filesystem::path& destination, std::span<const uint8_t> bytes,
                  std::string_view what);
void replace_file(const std::filesystem::path& destination, std::span<const uint8_t> bytes,
                  std::string_view what, FileRename rename);

}  // namespace zorvane::assets
