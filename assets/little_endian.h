#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::assets {

// Unsigned 32-bit little-endian fields of the binary formats (patch footers, the bundle).
inline uint32_t load_le32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

inline void append_le32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

}  // namespace zorvane::assets
