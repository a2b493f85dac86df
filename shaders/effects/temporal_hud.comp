// HUD restoration: puts the composed frame's HUD and 2D pixels (tag 1 without bit 28) and, when
// asked, its background artwork (tag 2 without bit 27, or tag 1 with bit 28: a pixel the GPU
// raster drew) back over a reconstructed frame. With artwork edges blended, artwork within two
// pixels of a covered world pixel takes the reconstruction instead.
//
// CPU reference: tests/render/gpu/effects/temporal_inputs_reference.cpp:restore_hud_reference.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "composed_pixel.glsl"
#include "unfolded_uniforms.glsl"

layout(set = 0, binding = 0) uniform texture2D original;
layout(set = 0, binding = 1) uniform texture2D reconstructed;
layout(std430, set = 0, binding = 2) readonly buffer PackedPixels {
  uint packedPixels[];
};
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D result;

struct HudSettings {
  uint width;
  uint height;
  uint preserveArtwork;  // bit 0 preserve artwork, bit 1 blend artwork edges
  uint protectHud;
};
layout(std140, set = 2, binding = 0) uniform Settings {
  HudSettings settingsBlock[1];
};
// The block as main reads it (unfolded_uniforms.glsl).
HudSettings settings;

// A world pixel of the scene (bit 25) that is not carried artwork (bit 27) within two pixels.
bool near_covered_world(ivec2 p) {
  const ivec2 last = ivec2(int(settings.width) - 1, int(settings.height) - 1);
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const ivec2 q = clamp(p + ivec2(dx, dy), ivec2(0), last);
      const uint word = packedPixels[uint(q.y) * settings.width + uint(q.x)];
      if (world_pixel(word) && (word & kSceneCoverageBit) != 0u && (word & kShownFlag27) == 0u)
        return true;
    }
  }
  return false;
}

void main() {
  settings = settingsBlock[unfolded_uniform_row()];
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= int(settings.width) || p.y >= int(settings.height)) return;
  const uint word = packedPixels[uint(p.y) * settings.width + uint(p.x)];
  const uint tag = pixel_tag(word);
  const bool hud = settings.protectHud != 0u && tag == kTagHud && (word & kShownFlag28) == 0u;
  bool art = (settings.preserveArtwork & 1u) != 0u &&
             ((tag == kTagBackground && (word & kShownFlag27) == 0u) ||
              (tag == kTagHud && (word & kShownFlag28) != 0u));
  if (art && tag == kTagBackground && (settings.preserveArtwork & 2u) != 0u &&
      near_covered_world(p))
    art = false;
  imageStore(result, p,
             hud || art ? texelFetch(original, p, 0) : texelFetch(reconstructed, p, 0));
}
