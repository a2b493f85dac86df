#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvane::assets {

// The common IEEE CRC-32 (reflected polynomial 0xEDB88320, initial value and final inversion
// 0xFFFFFFFF), as used by zip and PNG. An empty span gives 0.
uint32_t crc32(std::span<const uint8_t> bytes);

// The CRC-32 of two spans one after the other, from the CRC-32 of each and the length of the
// second: lets a reader check a whole file from the checksums of its parts without a second pass.
uint32_t crc32_combine(uint32_t first, uint32_t second, size_t second_length);

}  // namespace zorvane::assets
