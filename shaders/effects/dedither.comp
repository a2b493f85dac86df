// The effects chain's dedicated dedither pass (model smoothing 4 at scale 2 or more): a lone
// stair step of a model pixel on a diagonal of its own colour, with one other colour on its four
// sides at distance 1 or the scale, becomes the mean of the two colours. Every other pixel is
// copied unchanged.
//
// CPU reference: render/post/model_smoothing.cpp:smooth_models (the repair step).
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D sourceColour;
// Packed pixel words (tag in bits 8-15) or a plane of tag bytes, four to a word.
layout(std430, set = 0, binding = 1) readonly buffer Ownership {
  uint ownership[];
};
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D outputColour;

layout(std140, set = 2, binding = 0) uniform Settings {
  uint width;
  uint height;
  uint scale;
  uint packedTags;
};

uint dedither_tag(ivec2 p) {
  const uint i = uint(p.y) * width + uint(p.x);
  if (packedTags != 0u) return (ownership[i] >> 8u) & 0xFFu;
  return (ownership[i >> 2u] >> (8u * (i & 3u))) & 0xFFu;
}

uvec3 dedither_colour(ivec2 p) {
  return uvec3(round(clamp(texelFetch(sourceColour, p, 0).rgb, 0.0, 1.0) * 255.0));
}

bool repair_step(ivec2 p, int d, out uvec3 repaired) {
  repaired = uvec3(0u);
  if (p.x < d || p.y < d || p.x + d >= int(width) || p.y + d >= int(height)) return false;
  const ivec2 left = p - ivec2(d, 0), right = p + ivec2(d, 0);
  const ivec2 up = p - ivec2(0, d), down = p + ivec2(0, d);
  const ivec2 up_left = p - ivec2(d, d), down_right = p + ivec2(d, d);
  if (dedither_tag(left) != 0u || dedither_tag(right) != 0u || dedither_tag(up) != 0u ||
      dedither_tag(down) != 0u || dedither_tag(up_left) != 0u || dedither_tag(down_right) != 0u)
    return false;
  const uvec3 c = dedither_colour(p);
  const uvec3 a = dedither_colour(left);
  if (c == a || a != dedither_colour(right) || a != dedither_colour(up) ||
      a != dedither_colour(down) || c != dedither_colour(up_left) ||
      c != dedither_colour(down_right))
    return false;
  repaired = (c + a + 1u) / 2u;
  return true;
}

void main() {
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= int(width) || p.y >= int(height)) return;
  vec4 colour = texelFetch(sourceColour, p, 0);
  if (scale > 1u && dedither_tag(p) == 0u) {
    uvec3 repaired;
    if (repair_step(p, 1, repaired) || repair_step(p, int(scale), repaired))
      colour.rgb = vec3(repaired) / 255.0;
  }
  imageStore(outputColour, p, colour);
}
