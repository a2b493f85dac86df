// The CPU motion blur: each pixel is splatted along its motion at several shutter times, nearer
// surfaces hiding farther ones, and the exposures averaged in linear light. It is the reference
// the GPU motion blur is compared against, so it favours exactness (double arithmetic) over
// speed; it gives the same bytes on any number of row workers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/motion/motion_blur_guide.h"
#include "render/post/motion_blur_settings.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// Longest blur radius, pixels; motion is shortened to twice the radius.
inline constexpr float kMaxMotionBlurRadius = 128;
inline constexpr uint32_t kMaxMotionBlurSamples = 65;

// Writes the blurred RGBA frame into `output`. False, and `output` untouched, for a zero size,
// a source that is not width x height x 4 bytes, an underlay of another size, a guide count
// other than width x height, or settings out of range. A cut, an interval outside (0, 0.25], a
// shutter, radius or sample count too small to blur, or a frame without motion give a copy of
// the source. Only colour bytes of moving, blurrable, non-transparent pixels change. `workers`
// may be null.
bool reconstruct_motion_blur(uint32_t width, uint32_t height, std::span<const uint8_t> source,
                             std::span<const uint8_t> underlay,
                             std::span<const MotionBlurGuide> guides,
                             const MotionBlurSettings& settings, std::vector<uint8_t>& output,
                             RowWorkers* workers = nullptr);

}  // namespace zorvane::render
