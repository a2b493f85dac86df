// SMAA 1x on the CPU, written from the technique's published description with the same tables
// and the tag rule of the GPU pass (tags 1, 2 and 4 protected): the reference the GPU pass is
// compared against (the software road has no SMAA). Textures are sampled as the software device
// samples them: bilinear, clamped to the edge, with 8-bit weights and 8-bit results, at texel
// centres (x + 0.5) / size; the intermediate edges and weights are kept in 8 bits per channel, as
// in the GPU's textures.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::render::test {

struct SmaaInput {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> rgba;  // width x height x 4
  std::span<const uint8_t> tags;  // one layer tag per pixel
  uint32_t quality = 1;           // 1 low, 2 medium, 3 high
};

// The edge detection alone: per pixel (left edge, top edge), each 0 or 1.
std::vector<uint8_t> smaa_reference_edges(const SmaaInput& input);

// All three stages: the anti-aliased RGBA picture.
std::vector<uint8_t> smaa_reference(const SmaaInput& input);

}  // namespace zorvane::render::test
