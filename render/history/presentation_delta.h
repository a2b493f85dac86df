// The delta format of the presentation history: the XOR of two equally sized frames, read as
// 32-bit words in memory order, as a list of operations. Each starts with an unsigned LEB128
// header v (op = v & 3, N = v >> 2 words, at least 1):
//   op 0  N words equal in both frames                  no payload
//   op 1  N words (N >= 3) changed by one XOR value     that value, 4 bytes little-endian
//   op 2  N words of differences                        4N bytes: newer byte XOR older byte
//   op 3  never written; a decoder stops at it
// Bytes after the last whole word are not covered. The XOR is its own inverse, so one delta
// turns the older frame into the newer and the newer back into the older.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::render {

// The delta from `older` to `newer`, over the words of `older` (`newer` is read as far).
std::vector<uint8_t> encode_delta(std::span<const uint8_t> older, std::span<const uint8_t> newer);

// Applies `delta` to `frame` in place. A malformed delta (a cut header or payload, a header of
// more than ten bytes, N = 0, N past the frame's end, op 3) is applied up to its first bad
// operation and the rest ignored.
void apply_delta(std::span<uint8_t> frame, std::span<const uint8_t> delta);

}  // namespace zorvane::render
