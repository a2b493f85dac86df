/*
 * Converts between integers and byte sequences with the lowest byte first, by shifts alone, so the
 * result does not depend on the host's byte order.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::assets {

// Unsigned little-endian fields of the binary formats (patch footers, the bundle, the MSU-1
// pack).
inline uint32_t load_le32(std::span<const uint8_t> bytes, size_t at) {
  // Each byte is widened before its shift, since a byte promoted to int could overflow at 24 bits.
  // Bytes 78 56 34 12 give 0x12345678. The caller must ensure that four bytes exist from `at`.
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

inline uint64_t load_le64(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint64_t>(load_le32(bytes, at)) |
         (static_cast<uint64_t>(load_le32(bytes, at + 4)) << 32);
}

inline void append_le32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

inline void append_le64(std::vector<uint8_t>& out, uint64_t value) {
  append_le32(out, static_cast<uint32_t>(value));
  append_le32(out, static_cast<uint32_t>(value >> 32));
}

}  // namespace zorvane::assets
