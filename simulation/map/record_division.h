// Record pointers to slot indices without a division per conversion: the list walks and the
// handle fields convert many pointers around every ROM call, and a division stalls each one.
#pragma once

#include <cstdint>

namespace zorvane::simulation::record_division {

// With m = 2^40 / d + 1 = (2^40 + e) / d, 0 < e <= d, a 16-bit offset times m over 2^40 is the
// quotient plus an error below offset * e / 2^40 < 2^-8, too little to reach the next one.
constexpr uint64_t reciprocal_of(uint32_t divisor) {
  return (uint64_t{1} << 40) / divisor + 1;
}

// offset / d for an offset below 2^16, given reciprocal_of(d).
constexpr uint32_t divide(uint32_t offset, uint64_t reciprocal) {
  return static_cast<uint32_t>((offset * reciprocal) >> 40);
}

constexpr bool divides_exactly(uint32_t divisor) {
  for (uint32_t offset = 0; offset <= 0xFFFF; ++offset) {
    if (divide(offset, reciprocal_of(divisor)) != offset / divisor) return false;
  }
  return true;
}
// Both record sizes.
static_assert(divides_exactly(56) && divides_exactly(57));

}  // namespace zorvane::simulation::record_division
