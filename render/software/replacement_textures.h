// True-colour images that replace a shape's 4-bit textures on the GPU model path, found by the
// texture's nibble-select bit and ROM address. Where the table comes from is the caller's
// business; the settings only point at it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "assets/shape.h"

namespace zorvane::render {

struct ReplacementTexture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> texels;  // width x height, row by row, R in bits 0-7
};

struct ReplacementTextures {
  std::unordered_map<uint32_t, ReplacementTexture> entries;
};

// (id bit 13) << 24 | the 24-bit ROM address: bit 13 picks the pixel nibble, so one address can
// hold two textures.
inline uint32_t replacement_texture_key(const assets::TextureImage& texture) {
  return (uint32_t{texture.id} >> 13 & 1u) << 24 | (texture.source & 0xFFFFFFu);
}

}  // namespace zorvane::render
