#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "assets/crc32.h"

namespace zorvane::testing {

// The message of the `Exception` that `call` throws, or "<no exception>".
template <typename Exception = std::runtime_error, typename Call>
std::string failure_message(Call&& call) {
  try {
    call();
  } catch (const Exception& error) {
    return error.what();
  }
  return "<no exception>";
}

// One to three random edits of the kind damaged files show: a byte overwritten, a bit
// flipped, a byte dropped or inserted, or the tail cut off.
inline void damage(std::vector<uint8_t>& bytes, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 3);
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    const size_t at = random() % bytes.size();
    const auto where = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    switch (random() % 5) {
      case 0:
        bytes[at] = static_cast<uint8_t>(random());
        break;
      case 1:
        bytes[at] ^= static_cast<uint8_t>(1U << (random() % 8));
        break;
      case 2:
        bytes.erase(where);
        break;
      case 3:
        bytes.insert(where, static_cast<uint8_t>(random()));
        break;
      default:
        bytes.resize(at);
        break;
    }
  }
}

// Rewrites the last four bytes as the little-endian CRC-32 of all before them, so that damage
// gets past a trailing checksum to the parser behind it.
inline void repair_crc_footer(std::vector<uint8_t>& bytes) {
  if (bytes.size() < 4) return;
  const uint32_t crc = assets::crc32(std::span<const uint8_t>(bytes).first(bytes.size() - 4));
  for (int i = 0; i < 4; ++i) {
    bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
}

}  // namespace zorvane::testing
