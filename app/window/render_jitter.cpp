/*
 * Turns a frame number into a sub-pixel sample offset and rescales that offset for two other pixel
 * grids. taa_jitter makes the canvas offset; render_jitter and physical_jitter take such an offset
 * as input and convert x and y independently. The functions share no state, so equal arguments
 * give equal results.
 */
#include "app/window/render_jitter.h"

#include <algorithm>
#include <cmath>

namespace zorvane::app {
namespace {

// The radical inverse of n in `base`: its digits mirrored behind the point.
float jitter_radical_inverse(uint32_t n, uint32_t base) {
  float value = 0.0F;
  float weight = 1.0F / static_cast<float>(base);
  // Takes the digits from the lowest up: n = 6 in base 2 gives 0 x 1/2 + 1 x 1/4 + 1 x 1/8 =
  // 0.375.
  for (; n != 0; n /= base) {
    value += static_cast<float>(n % base) * weight;
    weight /= static_cast<float>(base);
  }
  return value;
}

// Centred and quantised to 1/256 pixel, halves away from zero.
float jitter_quantised(float halton) {
  // For 1/3: -0.1667 x 256 = -42.67 rounds to -43, giving -43/256.
  return std::round((halton - 0.5F) * 256.0F) / 256.0F;
}

}  // namespace

std::array<float, 2> taa_jitter(uint64_t temporal_frame) {
  // Counting from 1 avoids n = 0, whose inverse is 0 in both bases and would land on -0.5, outside
  // the open range.
  const auto n = static_cast<uint32_t>((temporal_frame & 31) + 1);
  return {jitter_quantised(jitter_radical_inverse(n, 2)),
          jitter_quantised(jitter_radical_inverse(n, 3))};
}

std::array<float, 2> render_jitter(std::array<float, 2> jitter, const RenderJitterSizes& sizes) {
  const double r =
      static_cast<double>(sizes.layer_scale) / std::max<uint32_t>(sizes.canvas_scale, 1);
  const auto axis = [r](float j, uint32_t render, uint32_t side, uint32_t canvas,
                        uint32_t temporal) {
    // Both sizes are divisors below.
    if (temporal == 0 || side == 0) return 0.0F;
    return static_cast<float>(static_cast<double>(render) * j * canvas * r /
                              (static_cast<double>(side) * temporal));
  };
  return {
      axis(jitter[0], sizes.render_width, sizes.width, sizes.canvas_width, sizes.temporal_width),
      axis(jitter[1], sizes.render_height, sizes.height, sizes.canvas_height,
           sizes.temporal_height)};
}

std::array<float, 2> physical_jitter(std::array<float, 2> jitter, uint32_t frame_width,
                                     uint32_t frame_height, uint32_t temporal_width,
                                     uint32_t temporal_height) {
  const auto axis = [](float j, uint32_t frame, uint32_t temporal) {
    return temporal == 0 ? 0.0F : static_cast<float>(static_cast<double>(frame) * j / temporal);
  };
  return {axis(jitter[0], frame_width, temporal_width),
          axis(jitter[1], frame_height, temporal_height)};
}

}  // namespace zorvane::app
