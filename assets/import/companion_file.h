#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "assets/byte_block.h"
#include "assets/replace_file.h"

namespace zorvane::assets {

// The whole file, read through SDL's I/O streams.
std::vector<uint8_t> read_binary_file(const std::filesystem::path& path);

// The same in a block of its own, which is not zero-filled first and takes huge pages where the
// system has them: for the companion's megabytes, read at every start.
std::unique_ptr<ByteBlock> read_file_block(const std::filesystem::path& path);

// Writes `bytes` to "<destination>.tmp" beside the destination, then renames it over the
// destination. The rename replaces an existing file in one step, so a failure at any point
// leaves the previous file as it was and no temporary file behind.
void write_asset_companion(const std::filesystem::path& destination,
                           std::span<const uint8_t> bytes);

// The same with the final rename supplied by the caller (tests use it to make the rename fail).
using CompanionRename = FileRename;
void write_asset_companion(const std::filesystem::path& destination, std::span<const uint8_t> bytes,
                           CompanionRename rename);

// `path` when it names a regular file; else a regular file in the same folder whose name differs
// only in letter case (the first the folder listing gives); else `path` unchanged.
std::filesystem::path resolve_companion_case(const std::filesystem::path& path);

}  // namespace zorvane::assets
