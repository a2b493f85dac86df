// TAA's sub-pixel jitter: where in a canvas pixel each temporal frame samples the scene, and the
// same offset in the pixels of the scene layer and of the composed frame.
#pragma once

#include <array>
#include <cstdint>

namespace zorvane::app {

// The jitter of a temporal frame in canvas pixels, x and y each in (-0.5, 0.5) and a multiple of
// 1/256: the Halton point (base 2, base 3) of n = (frame & 31) + 1, centred, so the pattern
// repeats every 32 frames.
std::array<float, 2> taa_jitter(uint64_t temporal_frame);

// The sizes the scene submission maps a canvas jitter through.
struct RenderJitterSizes {
  uint32_t render_width = 0;  // the size the scene is rendered at (reduced for FSR1)
  uint32_t render_height = 0;
  uint32_t width = 0;  // the scene layer's own size
  uint32_t height = 0;
  uint32_t canvas_width = 0;
  uint32_t canvas_height = 0;
  uint32_t temporal_width = 0;  // 0: no temporal layout, no jitter
  uint32_t temporal_height = 0;
  uint32_t layer_scale = 1;
  uint32_t canvas_scale = 1;  // 0 counts as 1
};

// The jitter in pixels of the rendered scene: jitter x render width x canvas width x r /
// (width x temporal width) with r = layer scale / canvas scale, and likewise for y; 0 on an axis
// without a temporal size (or without a layer size).
std::array<float, 2> render_jitter(std::array<float, 2> jitter, const RenderJitterSizes& sizes);

// The jitter in physical pixels of a frame_width x frame_height frame: frame size x jitter /
// temporal size on each axis, 0 on an axis without a temporal size.
std::array<float, 2> physical_jitter(std::array<float, 2> jitter, uint32_t frame_width,
                                     uint32_t frame_height, uint32_t temporal_width,
                                     uint32_t temporal_height);

}  // namespace zorvane::app
