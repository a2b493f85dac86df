// Half of a dither pair: a checkerboard pixel drawn at tag 0 remembers the colour it did not
// get, so that the post-processing can blend the two 50/50 at high render scales.
#pragma once

#include <cstdint>

#include "render/software/framebuffer.h"

namespace zorvane::render {

// Whether a checkerboard of first and second drawn now leaves dither pairs: direct draws at
// tag 0 into an image with the plane, of two different colours.
inline bool marks_dither_pairs(const Framebuffer& target, uint8_t first, uint8_t second) {
  return target.recorder == nullptr && !target.dither_pairs.empty() && target.current_tag == 0 &&
         first != second;
}

// After `written` (one of first and second) went to logical pixel (x, y). Nothing while
// recording: a recorder's list carries the pair in its command instead.
inline void mark_dither_pair(Framebuffer& target, int64_t x, int64_t y, uint8_t written,
                             uint8_t first, uint8_t second) {
  if (!marks_dither_pairs(target, first, second) || !target.contains_logical(x, y)) return;
  const uint8_t other = written == first ? second : first;
  target.set_logical_dither_pair(static_cast<int32_t>(x), static_cast<int32_t>(y),
                                 kDitherPair | other);
}

}  // namespace zorvane::render
