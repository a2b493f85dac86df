// The limits every GPU pass keeps: the Vulkan minimums, which Mesa's software device offers
// exactly, so what runs in the tests runs on every device. Sizes are checked in 64 bits before
// anything is recorded.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvane::render {

// One storage-buffer binding.
inline constexpr uint64_t kMaxStorageBindingBytes = 128ull << 20;
// Work groups of one dispatch in each dimension.
inline constexpr uint32_t kMaxDispatchGroups = 65535;
inline constexpr uint32_t kMaxSharedMemoryBytes = 32u << 10;
inline constexpr uint32_t kMaxGroupInvocations = 1024;
inline constexpr uint32_t kMaxTextureSide = 16384;
inline constexpr uint32_t kMaxUniformPushBytes = 4096;

// `count` elements of `element_bytes` each, checked against one storage binding: the byte size,
// or std::invalid_argument "<what> needs N bytes, more than one storage binding holds
// (134217728)" (also when the product overflows); "<what> has no bytes to bind" for none.
uint32_t storage_binding_bytes(uint64_t count, uint64_t element_bytes, std::string_view what);

// Work groups of `group_size` items each that cover `items`, rounded up.
uint64_t work_groups(uint64_t items, uint32_t group_size);

// A dispatch of `groups` work groups laid out in rows of at most kMaxDispatchGroups: `x` groups
// per row, `y` rows (a single row below the limit). The rows hold at least `groups`; the shader
// numbers its group gl_WorkGroupID.y * gl_NumWorkGroups.x + gl_WorkGroupID.x and leaves out
// numbers from `groups` on (its item count comes in its uniform block).
struct DispatchLayout {
  uint32_t x = 0;
  uint32_t y = 0;
};
// Throws std::invalid_argument "dispatch of N work groups exceeds the device limit" when even
// kMaxDispatchGroups rows cannot hold them; zero groups give a 0 by 0 layout (nothing to do).
DispatchLayout dispatch_layout(uint64_t groups);

}  // namespace zorvane::render
