#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvane::audio::msu_pack {

// "Zorvane-MSU1.PAK": a 1264-byte header (magic, version, track count, one table entry per
// track), then the tracks' bytes, each a complete FLAC stream. Integers are little-endian.
inline constexpr const char* kFileName = "Zorvane-MSU1.PAK";
inline constexpr std::array<uint8_t, 8> kMagic = {'Z', 'K', 'V', 'M', 'S', 'U', '1', 0};
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kTrackCount = 52;

// Table entry i describes track i + 1: u64 offset from the start of the file, u64 size
// (non-zero), u32 CRC-32 of the track's bytes, u32 reserved (0).
inline constexpr size_t kVersionOffset = 8;
inline constexpr size_t kCountOffset = 12;
inline constexpr size_t kTableOffset = 16;
inline constexpr size_t kEntrySize = 24;
inline constexpr size_t kEntrySizeOffset = 8;
inline constexpr size_t kEntryCrcOffset = 16;
inline constexpr size_t kEntryReservedOffset = 20;
inline constexpr size_t kHeaderSize = kTableOffset + kTrackCount * kEntrySize;
static_assert(kHeaderSize == 1264);

}  // namespace zorvane::audio::msu_pack
