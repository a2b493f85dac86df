#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "audio/msu/msu1_pack_format.h"

namespace zorvane::tools {

// One track's row of the pack's table.
struct MsuPackEntry {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t crc = 0;
  uint32_t reserved = 0;
};

// The 1264-byte header: magic, version 1, 52 tracks and the table as given (track 1 first).
std::vector<uint8_t> msu_pack_header(
    std::span<const MsuPackEntry, audio::msu_pack::kTrackCount> entries);

// A whole pack in memory: the 52 tracks' bytes back to back after the header.
std::vector<uint8_t> build_msu_pack(
    std::span<const std::vector<uint8_t>, audio::msu_pack::kTrackCount> tracks);

// The track files of a folder: every "*.flac" (any letter case) names its track with the digits
// that end its name ("Zorvane-MSU1-7.flac", "07.flac"). Throws unless each of the tracks 1-52 is
// there exactly once.
std::array<std::filesystem::path, audio::msu_pack::kTrackCount> find_msu_tracks(
    const std::filesystem::path& folder);

// Writes the pack of a folder's tracks to `output`, through a temporary file beside it that is
// renamed into place, so a failure leaves no half-written pack. Every track must decode.
void write_msu_pack(const std::filesystem::path& folder, const std::filesystem::path& output);

}  // namespace zorvane::tools
