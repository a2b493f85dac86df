// Byte-code shapes address their targets relative to the pointer itself.
#pragma once

#include <cstdint>

#include "assets/rom_image.h"

namespace zorvane::assets {

// A signed 16-bit offset stored at `at` counts from the byte after its low byte.
inline uint32_t relative_target(const RomImage& rom, uint32_t at) {
  return at + 1 + static_cast<uint32_t>(int32_t{rom.read_i16(at)});
}

}  // namespace zorvane::assets
