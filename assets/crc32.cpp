#include "assets/crc32.h"

#include <zlib.h>

namespace zorvane::assets {

uint32_t crc32(std::span<const uint8_t> bytes) {
  // zlib's table-sliced CRC-32 is the same checksum, about fifteen times faster than a byte loop.
  return static_cast<uint32_t>(::crc32_z(0, bytes.data(), bytes.size()));
}

uint32_t crc32_combine(uint32_t first, uint32_t second, size_t second_length) {
  return static_cast<uint32_t>(::crc32_combine(first, second, static_cast<z_off_t>(second_length)));
}

}  // namespace zorvane::assets
