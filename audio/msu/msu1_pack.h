#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace zorvane::audio {

// The user's MSU-1 music pack: the table is read and checked once; each track's bytes are read
// from the file when asked for and checked against the table's CRC-32. A missing, unreadable or
// malformed pack is not an error: it has no tracks.
class Msu1Pack {
 public:
  // The file itself, or a regular file beside it whose name differs only in letter case.
  // Never throws for file problems.
  explicit Msu1Pack(const std::filesystem::path& path);

  bool valid() const { return valid_; }
  const std::filesystem::path& path() const { return path_; }

  // The bytes of track 1-52, or nothing when the pack is invalid or the track cannot be read
  // or no longer matches its CRC-32.
  std::vector<uint8_t> load_track(uint16_t track) const;

 private:
  struct Entry {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
  };

  void read_table();

  std::filesystem::path path_;
  std::array<Entry, 52> entries_{};
  bool valid_ = false;
};

}  // namespace zorvane::audio
