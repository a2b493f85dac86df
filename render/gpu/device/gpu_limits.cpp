/*
 * Turns element and item counts into the sizes that bindings and dispatches take, throwing
 * std::invalid_argument for requests it rejects. The 64-bit result of work_groups can go straight
 * into dispatch_layout.
 */
#include "render/gpu/device/gpu_limits.h"

#include <stdexcept>
#include <string>

namespace zorvane::render {

uint32_t storage_binding_bytes(uint64_t count, uint64_t element_bytes, std::string_view what) {
  // Dividing finds an overflow without performing it, and the zero test keeps the division
  // defined.
  const bool overflow = element_bytes != 0 && count > UINT64_MAX / element_bytes;
  const uint64_t bytes = overflow ? UINT64_MAX : count * element_bytes;
  if (bytes == 0) throw std::invalid_argument(std::string(what) + " has no bytes to bind");
  if (overflow || bytes > kMaxStorageBindingBytes) {
    throw std::invalid_argument(std::string(what) + " needs " +
                                (overflow ? std::string("more than 2^64") : std::to_string(bytes)) +
                                " bytes, more than one storage binding holds (" +
                                std::to_string(kMaxStorageBindingBytes) + ")");
  }
  // Lossless, as bytes is at most 2^27 here.
  return static_cast<uint32_t>(bytes);
}

uint64_t work_groups(uint64_t items, uint32_t group_size) {
  if (group_size == 0) throw std::invalid_argument("work group of no items");
  // Adding group_size - 1 first could wrap for huge counts; this cannot. 130 items in groups of 64
  // give 2 + 1 = 3.
  return items / group_size + (items % group_size != 0 ? 1 : 0);
}

DispatchLayout dispatch_layout(uint64_t groups) {
  if (groups == 0) return {};
  if (groups <= kMaxDispatchGroups) return {static_cast<uint32_t>(groups), 1};
  // For 131071 groups this gives 3 rows; the even split below makes them 43691 wide, 131073 in
  // all, so 2 are spare.
  const uint64_t rows = (groups + kMaxDispatchGroups - 1) / kMaxDispatchGroups;
  if (rows > kMaxDispatchGroups) {
    throw std::invalid_argument("dispatch of " + std::to_string(groups) +
                                " work groups exceeds the device limit");
  }
  // Rows as even as they can be, so the last row wastes fewer than `rows` groups.
  const uint64_t per_row = (groups + rows - 1) / rows;
  return {static_cast<uint32_t>(per_row), static_cast<uint32_t>(rows)};
}

}  // namespace zorvane::render
