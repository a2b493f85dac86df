// What every stage of the effects kernel shares: the bindings, the two uniform blocks (mirrored by
// render/gpu/effects/effects_uniforms.h) and the pixel conventions.

// Read-only storage textures (bound by SDL as sampled images).
layout(set = 0, binding = 0) uniform texture2D inputImage;  // the current frame
layout(set = 0, binding = 1) uniform texture2D bloomInput;
layout(set = 0, binding = 2) uniform texture2D bloomCore;
layout(set = 0, binding = 3) uniform texture2D filterSource;
layout(set = 0, binding = 4) uniform texture2D splitBase;
layout(set = 0, binding = 5) uniform texture2D splitGlow;

// Read-only storage buffers: u32 words, read as bytes where a stage says so.
layout(std430, set = 0, binding = 6) readonly buffer LayerTags {
  uint layerTags[];
};
layout(std430, set = 0, binding = 7) readonly buffer IndexedPixels {
  uint indexedPixels[];
};
layout(std430, set = 0, binding = 8) readonly buffer Surfaces {
  uint surfaces[];
};
layout(std430, set = 0, binding = 9) readonly buffer ShadowMask {
  uint shadowMask[];
};
layout(std430, set = 0, binding = 10) readonly buffer ScalefxPixels {
  vec4 scalefxPixels[];
};
layout(std430, set = 0, binding = 11) readonly buffer SetupPixels {
  uint setupPixels[];
};

// Read-write storage textures.
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D outputImage;
layout(set = 1, binding = 1, rgba32f) uniform writeonly image2D bloomOutput;
layout(set = 1, binding = 2, rgba8) uniform writeonly image2D filterOutput;
layout(set = 1, binding = 3, rgba8) uniform writeonly image2D splitOutput;

layout(std140, set = 2, binding = 0) uniform Settings {
  uint width;
  uint height;
  uint scale;
  uint stage;
  uint hdr;
  uint chromatic;
  uint smoothing;
  uint modelEffect;
  uint worldEffect;
  uint modelIntensity;
  uint worldIntensity;
  uint aa;
  uint lighting;
  uint surfaceWidth;
  uint surfaceHeight;
  uint reserved;
  int surfaceX;
  int surfaceY;
  int minimumX;
  int minimumY;
  int maximumX;
  int maximumY;
  int pad0;
  int pad1;
  uint bloomModel;
  uint bloomWorld;
  uint bloomWidth;
  uint bloomHeight;
  uint filterMode;  // the `filter` field (a reserved word in GLSL)
  uint highlightFilter;
  uint overlayFilter;
  uint pad3;
  uint shadowWidth;
  uint shadowHeight;
  int shadowY;
  uint shadowEnabled;
  uvec4 windowRows[48];
  uvec4 environmentClasses[64];
  uvec4 environmentModes;
  vec4 environmentMotion;
  vec4 environmentPlane;
  vec4 backdropProjection;
  vec4 backdropKeep0;
  vec4 backdropKeep1;
  vec4 backdropPaletteSky;
  vec4 backdropPaletteSurface;
  uvec4 backdropRamp[4];
  vec4 scrollFraction;
  vec4 groundGradientFar;
  vec4 groundGradientNear;
};

layout(std140, set = 2, binding = 1) uniform SceneSettings {
  vec4 sceneCamera;
  vec4 sceneData[144];
  uvec4 depthModes;
  vec4 depthCamera;
};

shared uint exposureHistogram[64];

const uint kTagHud = 1u;

// ---- Positions.

ivec2 effects_pixel() {
  return ivec2(gl_GlobalInvocationID.xy);
}
bool effects_inside(ivec2 p) {
  return p.x < int(width) && p.y < int(height);
}
int logical_width() {
  return int(width / scale);
}
int logical_height() {
  return int(height / scale);
}
// Integer division rounding towards zero, as the CPU passes divide.
int div_trunc(int a, int b) {
  const int q = abs(a) / abs(b);
  return (a < 0) != (b < 0) ? -q : q;
}

// ---- Pixel planes.

uint byte_of(uint word, uint i) {
  return (word >> (8u * (i & 3u))) & 0xFFu;
}
uint packed_word(ivec2 p) {
  return layerTags[uint(p.y) * width + uint(p.x)];
}
uint layer_tag(ivec2 p) {
  const uint i = uint(p.y) * width + uint(p.x);
  if (reserved == 1u) return (layerTags[i] >> 8u) & 0xFFu;
  return byte_of(layerTags[i >> 2u], i);
}
uint palette_index(ivec2 p) {
  const uint i = uint(p.y) * width + uint(p.x);
  if (reserved == 1u) return indexedPixels[i] & 0xFFu;
  return byte_of(indexedPixels[i >> 2u], i);
}
uint setup_byte(uint offset) {
  return byte_of(setupPixels[offset >> 2u], offset);
}
bool world_tag(uint tag) {
  return tag == 2u || tag == 3u || tag == 5u;
}
bool model_tag(uint tag) {
  return tag == 0u || tag == 4u;
}

// ---- Colours: 8-bit values in, value / 255 out.

uvec4 read_colour(ivec2 p) {
  return uvec4(round(clamp(texelFetch(inputImage, p, 0), 0.0, 1.0) * 255.0));
}
uvec4 read_texture_colour(texture2D image, ivec2 p) {
  return uvec4(round(clamp(texelFetch(image, p, 0), 0.0, 1.0) * 255.0));
}
void write_colour(ivec2 p, uvec4 c) {
  imageStore(outputImage, p, vec4(c) / 255.0);
}

// 5-bit colour math: a channel's 5-bit value, changed by `delta`, halved (towards zero) when
// asked, clamped and widened again.
uint to_5bit(uint c) {
  return (c * 31u + 127u) / 255u;
}
uint from_5bit(uint v) {
  return (v << 3u) | (v >> 2u);
}
uint five_bit_math(uint c, int delta, bool half_value) {
  int v = int(to_5bit(c)) + delta;
  if (half_value) v = div_trunc(v, 2);
  return from_5bit(uint(clamp(v, 0, 31)));
}
uvec4 five_bit_darken(uvec4 c, uint amount) {
  const int d = -int(amount);
  return uvec4(five_bit_math(c.r, d, false), five_bit_math(c.g, d, false),
               five_bit_math(c.b, d, false), c.a);
}

// ---- Linear light (sRGB transfer functions).

float srgb_to_linear(float c) {
  return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}
float linear_to_srgb(float c) {
  return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}
