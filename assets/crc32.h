#pragma once

#include <cstdint>
#include <span>

namespace zorvane::assets {

// The common IEEE CRC-32 (reflected polynomial 0xEDB88320, initial value and final inversion
// 0xFFFFFFFF), as used by zip and PNG. An empty span gives 0.
uint32_t crc32(std::span<const uint8_t> bytes);

}  // namespace zorvane::assets
