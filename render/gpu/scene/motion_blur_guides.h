// The motion blur's per-pixel guides, reduced from a composed frame's pixel words, depths and
// motion samples (what GpuComposite::readback_motion_guides downloads). No device is needed.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/motion/motion_blur_guide.h"

namespace zorvane::render {

// Whether a composed pixel belongs to the world the camera moves through: any tag up to 5
// except the HUD's (tag 1), unless the HUD tag came from a world layer's drawn pixel (bit 28).
// This is a guide's `blurrable`.
constexpr bool blurrable_pixel(uint32_t word) {
  const uint32_t tag = (word >> 8) & 0xFF;
  return tag <= 5 && (tag != 1 || (word & (1U << 28)) != 0);
}

// Replaces `out` with one guide per pixel. False, with `out` unchanged, unless the three spans
// have the same non-zero length. With `with_motion` a world pixel takes its motion only where
// the sample is valid (w exactly 1, finite) and its depth (z) agrees with the pixel's depth.
bool motion_blur_guides(std::span<const uint32_t> words, std::span<const float> depth,
                        std::span<const std::array<float, 4>> motion, bool with_motion,
                        std::vector<MotionBlurGuide>& out);

}  // namespace zorvane::render
