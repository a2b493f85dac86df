// What the post-pass tests share: comparing two pictures of 4-byte pixels within a tolerance per
// channel, with the count of differing pixels and the first one in the message.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zorvane::render::test {

// Empty when every channel of `actual` is within `tolerance` of `expected`; else "N of M pixels
// differ by more than T; first at (x, y): expected (..), got (..)".
std::string pixel_difference(std::span<const uint8_t> expected, std::span<const uint8_t> actual,
                             uint32_t width, uint32_t tolerance);

}  // namespace zorvane::render::test
