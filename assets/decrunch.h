#pragma once

#include <cstdint>
#include <vector>

#include "assets/rom_image.h"

namespace zorvane::assets {

struct DecrunchResult {
  std::vector<uint8_t> bytes;
  // Console address of the lowest image byte the backward read consumed: where the stream
  // stored just below this one ends.
  uint32_t stop_address = 0;
};

// Unpacks the crunched graphics stream that ends just below `end_address` (exclusive). The
// stream is read backwards and the output is filled from its last byte towards its first.
DecrunchResult decrunch_reverse(const RomImage& rom, uint32_t end_address);

}  // namespace zorvane::assets
