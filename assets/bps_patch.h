#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::assets {

// Applies a patch in the published BPS format to `source` and returns the target. Every
// failure throws std::runtime_error; a patch made for another image says so in its message.
std::vector<uint8_t> apply_bps_patch(std::span<const uint8_t> source,
                                     std::span<const uint8_t> patch);

// A target image with the CRC-32 the patch's footer gave it (and the output was checked against).
struct PatchedImage {
  std::vector<uint8_t> bytes;
  uint32_t crc = 0;
};

// The same for a caller that already holds the source's CRC-32 and passes the target's on, so
// that the import hashes each image once. `source_crc` must be crc32(source).
PatchedImage apply_bps_patch(std::span<const uint8_t> source, uint32_t source_crc,
                             std::span<const uint8_t> patch);

}  // namespace zorvane::assets
