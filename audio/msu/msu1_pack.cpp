/*
 * Serves the tracks of a music pack file by number. Construction resolves the path, reads the
 * header and checks the whole table; one bad entry rejects the entire pack. Later requests rely on
 * those checked offsets and sizes, but reopen the file and verify the bytes again, since it may
 * have changed meanwhile.
 */
#include "audio/msu/msu1_pack.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include "assets/crc32.h"
#include "assets/import/companion_file.h"
#include "assets/little_endian.h"
#include "audio/msu/msu1_pack_format.h"

namespace zorvane::audio {

using assets::load_le32;
using assets::load_le64;

Msu1Pack::Msu1Pack(const std::filesystem::path& path)
    : path_(assets::resolve_companion_case(path)) {
  // valid_ is set only by the last step of read_table, so an early return can leave some entries
  // filled; those are cleared afterwards.
  read_table();
  if (!valid_) entries_ = {};
}

void Msu1Pack::read_table() {
  std::ifstream file(path_, std::ios::binary | std::ios::ate);
  if (!file) return;
  // The file was opened at its end, so this is its size. A failed query gives -1, which the size
  // test also rejects.
  const std::streamoff end = file.tellg();
  if (end < static_cast<std::streamoff>(msu_pack::kHeaderSize)) return;
  const auto file_size = static_cast<uint64_t>(end);

  std::array<uint8_t, msu_pack::kHeaderSize> header{};
  file.seekg(0);
  file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
  if (file.gcount() != static_cast<std::streamsize>(header.size())) return;
  if (!std::equal(msu_pack::kMagic.begin(), msu_pack::kMagic.end(), header.begin()) ||
      load_le32(header, msu_pack::kVersionOffset) != msu_pack::kVersion ||
      load_le32(header, msu_pack::kCountOffset) != msu_pack::kTrackCount) {
    return;
  }

  // Tracks lie in table order without overlapping, the first not before the header and the
  // last ending exactly at the end of the file; gaps between tracks are allowed.
  uint64_t lower_bound = msu_pack::kHeaderSize;
  // Each entry raises the bound for the next: a first track at 1264 with 1000 bytes means the
  // second may not start before 2264.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const size_t at = msu_pack::kTableOffset + i * msu_pack::kEntrySize;
    Entry& entry = entries_[i];
    entry.offset = load_le64(header, at);
    entry.size = load_le64(header, at + msu_pack::kEntrySizeOffset);
    entry.crc = load_le32(header, at + msu_pack::kEntryCrcOffset);
    // The offset is compared with the file size before the subtraction, which therefore cannot
    // wrap below zero. It also keeps offset plus size within the file, so the new bound cannot
    // overflow.
    if (entry.size == 0 || load_le32(header, at + msu_pack::kEntryReservedOffset) != 0 ||
        entry.offset < lower_bound || entry.offset > file_size ||
        entry.size > file_size - entry.offset) {
      return;
    }
    lower_bound = entry.offset + entry.size;
  }
  valid_ = lower_bound == file_size;
}

std::vector<uint8_t> Msu1Pack::load_track(uint16_t track) const {
  if (!valid_ || track < 1 || track > entries_.size()) return {};
  const Entry& entry = entries_[track - 1];
  // Stream positions and lengths are signed; a larger value would not survive the casts below.
  if (entry.size > static_cast<uint64_t>(std::numeric_limits<std::streamsize>::max()) ||
      entry.offset > static_cast<uint64_t>(std::numeric_limits<std::streamoff>::max())) {
    return {};
  }
  // Opened anew for every track: the pack holds no file open between calls.
  std::ifstream file(path_, std::ios::binary);
  if (!file) return {};
  file.seekg(static_cast<std::streamoff>(entry.offset));
  if (!file) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(entry.size));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short read means the file no longer holds the whole track, and a partial one is never
  // returned.
  if (file.gcount() != static_cast<std::streamsize>(bytes.size())) return {};
  if (assets::crc32(bytes) != entry.crc) return {};
  return bytes;
}

}  // namespace zorvane::audio
