/*
 * Packs numbered FLAC files into one file: a fixed-size header with a table of offsets, sizes and
 * checksums, then the tracks' bytes unchanged. write_msu_pack has find_msu_tracks put the files in
 * track order, fills the table in a first pass through read_track, and copies the files in a
 * second. build_msu_pack lays out tracks already in memory the same way, but does not test that
 * they decode. Both serialise the table with msu_pack_header, and their offset arithmetic must
 * stay in step.
 */
#include "tools/msu_pack/msu_pack_writer.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "assets/crc32.h"
#include "assets/import/companion_file.h"
#include "assets/little_endian.h"
#include "audio/msu/flac_track.h"

namespace zorvane::tools {
namespace fs = std::filesystem;
namespace format = audio::msu_pack;

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The digits that end a file's stem, as a number; none when it has none.
std::optional<unsigned long> trailing_number(const fs::path& file) {
  const std::string stem = file.stem().string();
  // Scans back from the end of the stem: "Zorvane-MSU1-7" stops at the last hyphen and gives 7, so
  // the 1 in "MSU1" plays no part.
  size_t first = stem.size();
  while (first > 0 && std::isdigit(static_cast<unsigned char>(stem[first - 1])) != 0) --first;
  const size_t digits = stem.size() - first;
  // The limit of four digits keeps std::stoul from overflowing; "0007" is still 7, but "00007"
  // counts as no number.
  if (digits == 0 || digits > 4) return std::nullopt;
  return std::stoul(stem.substr(first));
}

// A track's bytes, checked to be a stream the player can decode.
std::vector<uint8_t> read_track(const fs::path& file, size_t track) {
  std::vector<uint8_t> bytes = assets::read_binary_file(file);
  // The decoded result is only a test and is dropped; the pack gets the original FLAC bytes.
  if (!audio::decode_flac_track(bytes)) {
    throw std::runtime_error("track " + std::to_string(track) + " is not a FLAC stream the " +
                             "player can decode: " + file.string());
  }
  return bytes;
}

}  // namespace

std::vector<uint8_t> msu_pack_header(std::span<const MsuPackEntry, format::kTrackCount> entries) {
  std::vector<uint8_t> header(format::kMagic.begin(), format::kMagic.end());
  assets::append_le32(header, format::kVersion);
  assets::append_le32(header, format::kTrackCount);
  // The order and widths here are the file format: 8 + 8 + 4 + 4 = 24 bytes a row, so 52 rows take
  // 1248 of the header's 1264 bytes and leave 16 for magic, version and count.
  for (const MsuPackEntry& entry : entries) {
    assets::append_le64(header, entry.offset);
    assets::append_le64(header, entry.size);
    assets::append_le32(header, entry.crc);
    assets::append_le32(header, entry.reserved);
  }
  return header;
}

std::vector<uint8_t> build_msu_pack(
    std::span<const std::vector<uint8_t>, format::kTrackCount> tracks) {
  std::array<MsuPackEntry, format::kTrackCount> entries{};
  // Offsets count from the start of the pack, not from the end of the header: after a first track
  // of 1000 bytes, the second starts at 1264 + 1000 = 2264.
  uint64_t offset = format::kHeaderSize;
  for (size_t i = 0; i < tracks.size(); ++i) {
    entries[i] = {.offset = offset, .size = tracks[i].size(), .crc = assets::crc32(tracks[i])};
    offset += tracks[i].size();
  }
  std::vector<uint8_t> pack = msu_pack_header(entries);
  for (const std::vector<uint8_t>& track : tracks)
    pack.insert(pack.end(), track.begin(), track.end());
  return pack;
}

std::array<fs::path, format::kTrackCount> find_msu_tracks(const fs::path& folder) {
  std::array<fs::path, format::kTrackCount> tracks;
  std::vector<fs::path> files;
  // Subfolders are not searched, and a folder that cannot be opened throws here.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && lower(entry.path().extension().string()) == ".flac") {
      files.push_back(entry.path());
    }
  }
  // Sorted, so that the complaints come out in the same order on every system.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::optional<unsigned long> number = trailing_number(file);
    if (!number || *number < 1 || *number > format::kTrackCount) {
      throw std::runtime_error("no track number 1-52 at the end of the name: " + file.string());
    }
    fs::path& slot = tracks[*number - 1];
    // An empty path marks a track not found yet, so "7.flac" and "07.flac" collide here instead of
    // one replacing the other.
    if (!slot.empty()) {
      throw std::runtime_error("track " + std::to_string(*number) +
                               " is given twice: " + slot.string() + " and " + file.string());
    }
    slot = file;
  }
  // Gathers every gap before throwing, so one run names them all, as in "3 17".
  std::string missing;
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].empty()) missing += (missing.empty() ? "" : " ") + std::to_string(i + 1);
  }
  if (!missing.empty()) {
    throw std::runtime_error("the pack needs all 52 tracks; missing in " + folder.string() + ": " +
                             missing);
  }
  return tracks;
}

void write_msu_pack(const fs::path& folder, const fs::path& output) {
  const std::array<fs::path, format::kTrackCount> files = find_msu_tracks(folder);

  // The table first: each track is read once to size and check it, and again while it is
  // copied, so that only one track is held in memory at a time.
  std::array<MsuPackEntry, format::kTrackCount> entries{};
  uint64_t offset = format::kHeaderSize;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<uint8_t> bytes = read_track(files[i], i + 1);
    entries[i] = {.offset = offset, .size = bytes.size(), .crc = assets::crc32(bytes)};
    offset += bytes.size();
  }

  fs::path temporary = output;
  temporary += ".tmp";
  try {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const std::vector<uint8_t> header = msu_pack_header(entries);
    out.write(reinterpret_cast<const char*>(header.data()),
              static_cast<std::streamsize>(header.size()));
    for (size_t i = 0; i < files.size(); ++i) {
      const std::vector<uint8_t> bytes = assets::read_binary_file(files[i]);
      // The table is already written from the first pass, so a file that differs now would leave
      // its row, and the offsets after it, wrong.
      if (bytes.size() != entries[i].size || assets::crc32(bytes) != entries[i].crc) {
        throw std::runtime_error("track changed while the pack was written: " + files[i].string());
      }
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    // Closing flushes the last buffered bytes, so the test must follow it to catch a late write
    // error, and the rename must wait for both.
    out.close();
    if (!out) throw std::runtime_error("unable to write " + temporary.string());
    fs::rename(temporary, output);
  } catch (...) {
    // The stream went out of scope with the try block, so the file is closed by now. The
    // error_code overload does not throw, which lets the first exception reach the caller.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
}

}  // namespace zorvane::tools
