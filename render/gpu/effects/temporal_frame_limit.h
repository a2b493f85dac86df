// The largest frame the temporal road (TAA with its HUD restoration and aligned surfaces, FSR1
// with its HUD restoration) takes, published once so that whoever chooses TAA or FSR1 for a frame
// checks it first instead of recording passes that fail on every frame. Each side is at most
// 8192 pixels, and the frame at most 8,388,608 pixels: the composed frame's per-pixel float4
// buffers (motion, surface records: 16 bytes a pixel) must fit one storage binding. The HUD
// restoration alone takes up to 16,777,216 pixels (4 bytes a pixel).
#pragma once

#include <cstdint>

#include "render/gpu/device/gpu_limits.h"

namespace zorvane::render {

inline constexpr uint32_t kTemporalFrameMaxSide = 8192;
inline constexpr uint64_t kTemporalFrameMaxPixels = kMaxStorageBindingBytes / 16;
static_assert(kTemporalFrameMaxPixels == 8'388'608);

// The pixels the HUD restoration takes: one 4-byte pixel word each within one storage binding.
inline constexpr uint64_t kTemporalHudMaxPixels = 16'777'216;

// True when each side is 1..8192.
constexpr bool temporal_sides_fit(uint64_t width, uint64_t height) {
  return width >= 1 && width <= kTemporalFrameMaxSide && height >= 1 &&
         height <= kTemporalFrameMaxSide;
}

// True when each side is 1..8192 and the frame holds at most `max_pixels` pixels (the product
// taken in 64 bits).
constexpr bool temporal_size_within(uint64_t width, uint64_t height, uint64_t max_pixels) {
  return temporal_sides_fit(width, height) && width * height <= max_pixels;
}

// True when a width x height frame is one the temporal road takes.
constexpr bool temporal_frame_fits(uint64_t width, uint64_t height) {
  return temporal_size_within(width, height, kTemporalFrameMaxPixels);
}

}  // namespace zorvane::render
