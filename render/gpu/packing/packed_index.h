// The one "no index" value of every packed link and index word the GPU reads.
#pragma once

#include <cstdint>

namespace zorvane::render {

inline constexpr uint32_t kPackedNone = 0xFFFFFFFFu;

}  // namespace zorvane::render
