// The colour-warp forms that keep the colour decision for the GPU: every texture of the shape
// once, and the lighting and shading inputs of the decision.
#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "render/gpu/packing/packed_faces.h"
#include "render/software/face_colour.h"

namespace zorvane::render {

// Textures are found through a table indexed by texture id, where kPackedNone marks an id the
// shape does not have. Each record holds the start of its texels and of its four coordinate pairs
// in the shared arrays.
PackedWarpTextures pack_warp_textures(const assets::Shape& shape) {
  PackedWarpTextures packed;
  packed.lookup.assign(65536, kPackedNone);
  for (const assets::TextureImage& texture : shape.textures) {
    // When an id occurs twice the first texture wins and the later one adds no texels.
    if (packed.lookup[texture.id] != kPackedNone) continue;
    // The masks are the highest coordinates, so masks of 63 and 31 mean 64 x 32 = 2048 texels.
    const size_t size = size_t{texture.mask_x + 1u} * (texture.mask_y + 1u);
    if (texture.pixels.size() < size) {
      throw std::runtime_error("GPU warp texture is shorter than its coordinate masks");
    }
    if (packed.texels.size() + size > kPackedTexelLimit) {
      throw std::runtime_error("GPU warp texture budget exceeded");
    }
    // Index and offsets are taken before the appends below, while the array sizes still equal the
    // position of the new entry.
    packed.lookup[texture.id] = static_cast<uint32_t>(packed.textures.size());
    packed.textures.push_back({static_cast<uint32_t>(packed.texels.size()), texture.mask_x,
                               texture.mask_y, static_cast<uint32_t>(packed.coordinates.size())});
    for (size_t k = 0; k < 4; ++k) {
      packed.coordinates.push_back({texture.coordinates[2 * k], texture.coordinates[2 * k + 1]});
    }
    // Pixels beyond the masked area are left out.
    packed.texels.insert(packed.texels.end(), texture.pixels.begin(),
                         texture.pixels.begin() + static_cast<std::ptrdiff_t>(size));
  }
  // Pads with zeros to whole 32-bit words: 4097 texels become 4100.
  packed.texels.resize((packed.texels.size() + 3) / 4 * 4, 0);
  return packed;
}

PackedWarpShading pack_warp_shading(const assets::Shape& shape, const RenderPose& pose,
                                    const RenderSettings& settings, bool no_texture_lookup) {
  PackedWarpShading shading;
  shading.colour_base = settings.colour_base;
  shading.depth_band = static_cast<uint32_t>(depth_band(pose));
  shading.flags = (pose.flat ? kShadingRamp : 0) |
                  (shape.has_shade_tables ? kShadingShadeTables : 0) |
                  (pose.depth_tables_loaded ? kShadingDepthTables : 0) |
                  (no_texture_lookup ? kShadingNoTextureLookup : 0);
  // Zero without a ramp, so a leftover flat_index does not reach the shading inputs.
  shading.ramp_colour = pose.flat ? pose.flat_index : 0;
  const std::array<int8_t, 3> light = model_light(pose);
  shading.light = {light[0], light[1], light[2]};
  shading.texture_scroll = pose.texture_scroll;
  // The tables are copied even when the shape has none; the kShadingShadeTables flag tells the two
  // cases apart.
  for (size_t n = 0; n < 4; ++n) {
    std::copy(shape.shade_tables[n].begin(), shape.shade_tables[n].end(),
              shading.shade_tables[n].begin());
  }
  return shading;
}

}  // namespace zorvane::render
