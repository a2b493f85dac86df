#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// The frame compositor's two phases (render/gpu/scene/gpu_composite.h).
//
// Edge pass: once per frame with widescreen margins, one work group finds the palette index that
// fills each margin (the commonest index along the content band's two edges, or the background's
// index at the band's left edge when margins are repaired).
// Pixel pass: one thread per output pixel decides which word the pixel shows from the CPU layer,
// the background, the margins, the GPU scene, the late overlay and the topmost CPU flag, and
// writes the composed word, surface sample, depth, motion and colour.
//
// COMPOSITE_EDGE_PHASE and COMPOSITE_PIXEL_PHASE pick the phases a blob carries; with both, the
// uniform block's `phase` chooses.
//
// CPU reference: tests/render/gpu/scene/composite_reference.cpp:compose_reference.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "exact_quotient.glsl"

layout(set = 0, binding = 0) uniform texture2D nativeMsaa;
layout(set = 0, binding = 1) uniform texture2D lateMsaa;
layout(set = 0, binding = 2) uniform texture2D backgroundMsaa;
layout(set = 0, binding = 3, std430) readonly buffer CpuPixels { uint cpuPixels[]; };
layout(set = 0, binding = 4, std430) readonly buffer NativePixels { uint nativePixels[]; };
layout(set = 0, binding = 5, std430) readonly buffer NativeSurfaces { vec4 nativeSurfaces[]; };
layout(set = 0, binding = 6, std430) readonly buffer Palette { uint palette[]; };
layout(set = 0, binding = 7, std430) readonly buffer LatePixels { uint latePixels[]; };
layout(set = 0, binding = 8, std430) readonly buffer BackgroundPixels { uint backgroundPixels[]; };
layout(set = 0, binding = 9, std430) readonly buffer NativeDepth { float nativeDepth[]; };
layout(set = 0, binding = 10, std430) readonly buffer NativeMotion { vec4 nativeMotion[]; };
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D rgba;
layout(set = 1, binding = 1, std430) buffer Pixels { uint pixels[]; };
layout(set = 1, binding = 2, std430) buffer Surfaces { vec4 surfaces[]; };
layout(set = 1, binding = 3, std430) buffer EdgeColours { uint edgeColours[]; };
layout(set = 1, binding = 4, std430) buffer GeometryDepth { float geometryDepth[]; };
layout(set = 1, binding = 5, std430) buffer Motion { vec4 motion[]; };

// Mirrored by render/gpu/scene/composite_settings.h.
layout(set = 2, binding = 0, std140) uniform Settings {
  uint width;  // CPU layer, physical pixels
  uint height;
  uint sourceWidth;  // scene
  uint sourceHeight;
  uint scale;  // CPU layer
  uint sourceScale;  // scene over the logical frame
  uint mosaic;  // block size, 1 = off
  uint hasSurfaces;
  int offsetX;  // scene layer placement, logical pixels
  int offsetY;
  int clipLeft;
  int clipTop;
  int clipRight;
  int clipBottom;
  int originX;  // mosaic origin
  int originY;
  uint hasLate;
  uint hasBackground;
  uint phase;
  uint marginOrigin;
  uint marginWidth;
  uint repairMargins;
  uint hasDepth;
  uint hasMotion;
  uint worldOnly;
  uint pad0;  // jitter x, float bits
  uint pad1;  // jitter y, float bits
  uint matchRightMargin;
  uint sourceReferenceWidth;
  uint sourceReferenceHeight;
  uint outputWidth;
  uint outputHeight;
  uint lateWidth;
  uint lateHeight;
  uint backgroundWidth;
  uint backgroundHeight;
  uint uniformCpuEnabled;
  uint uniformCpuValue;
  uint stripeCpuEnabled;
  uint stripeCpuValue;
  uint stripeLeft0;
  uint stripeRight0;
  uint stripeLeft1;
  uint stripeRight1;
  uint hasNativeMsaa;
  uint hasLateMsaa;
  uint hasBackgroundMsaa;
  uint msaaPadding;
};

// CPU layer words.
const uint kCpuCoverage = 0x80000000u;
const uint kCpuOverBackground = 0x40000000u;
const uint kCpuTopmost = 0x20000000u;
// Raster words.
const uint kDitherPair = 0x80000000u;
const uint kSurfaceCleared = 0x20000000u;
const uint kTagOneDrawn = 0x10000000u;
const uint kDrawn = 0x04000000u;
const uint kSurfacePart = 0x01FF0000u;
// Composed words.
const uint kSceneCoverage = 0x02000000u;
const uint kCarriedMarks = 0x18000000u;
// What a shown scene or late word keeps (colour, pair and marks); a background word drops its
// pair bit.
const uint kShownSceneWord = 0x9800FFFFu;
const uint kShownBackgroundWord = 0x1800FFFFu;
const uint kEdgeTag = 0x100u;  // margin values carry tag 1

uint wordIndex(uint word) {
  return word & 0xFFu;
}

uint wordTag(uint word) {
  return (word & kDitherPair) != 0u ? 0u : (word >> 8) & 0xFFu;
}

bool isHud(uint word) {
  return worldOnly != 0u && wordTag(word) == 1u && (word & kTagOneDrawn) == 0u;
}

bool shows(uint word) {
  return (wordIndex(word) != 0u || (sourceScale > 1u && (word & kDitherPair) != 0u)) &&
         !isHud(word);
}

// value x numerator / denominator (every product the pass forms stays below 2^30).
uint rescale(uint value, uint numerator, uint denominator) {
  return exact_quotient(value * numerator, denominator);
}

uvec2 rescale2(uvec2 value, uvec2 numerator, uvec2 denominator) {
  return uvec2(rescale(value.x, numerator.x, denominator.x),
               rescale(value.y, numerator.y, denominator.y));
}


// One axis of the CPU sample: floor((point size 256 - shift size) / (grid 256)), kept inside
// the layer, without the product that would leave 32 bits.
uint cpuAxis(uint point, uint size, uint grid, int shift) {
  uint scaled = point * size;
  uint whole = exact_quotient(scaled, grid);
  int rest = int(scaled - whole * grid) * 256 - shift * int(size);
  return uint(clamp(int(whole) + floor_quotient(rest, int(grid) * 256), 0, int(size) - 1));
}

// The CPU layer's word for a point of a grid laid over it, moved by the frame's jitter.
uint cpuSample(uvec2 point, uvec2 grid) {
  if (uniformCpuEnabled != 0u) return uniformCpuValue;
  precise vec2 jitter =
      vec2(uintBitsToFloat(pad0), uintBitsToFloat(pad1)) * vec2(grid) / vec2(width, height);
  if (jitter.x != 0.0 || jitter.y != 0.0) jitter -= vec2(0.5);
  ivec2 shift = ivec2(roundEven(256.0 * jitter));
  uint column = cpuAxis(point.x, width, grid.x, shift.x);
  uint row = cpuAxis(point.y, height, grid.y, shift.y);
  if (stripeCpuEnabled != 0u) {
    bool striped = (column >= stripeLeft0 && column < stripeRight0) ||
                   (column >= stripeLeft1 && column < stripeRight1);
    return striped ? stripeCpuValue : uniformCpuValue;
  }
  return cpuPixels[row * width + column];
}

// The scene's size in blocks.
ivec2 sceneBlocks() {
  return ivec2(exact_quotient(sourceReferenceWidth, sourceScale),
               exact_quotient(sourceReferenceHeight, sourceScale));
}

bool insideScene(ivec2 block, ivec2 blocks) {
  return block.x >= 0 && block.y >= 0 && block.x < blocks.x && block.y < blocks.y;
}

// The scene pixel of scene block `block` (its sub-sample `sub`) for a grid point.
uvec2 sceneCoordinate(ivec2 block, uvec2 sub, uvec2 gridPoint, uvec2 grid) {
  uvec2 reference = uvec2(sourceReferenceWidth, sourceReferenceHeight);
  uvec2 source = uvec2(sourceWidth, sourceHeight);
  if (mosaic > 1u || reference == source) {
    return rescale2(uvec2(block) * sourceScale + sub, source, reference);
  }
  precise vec2 position = ((vec2(gridPoint) + 0.5) * vec2(width, height) / vec2(grid) /
                               float(scale) - vec2(offsetX, offsetY)) *
                          float(sourceScale) * vec2(source) / vec2(reference);
  return uvec2(clamp(floor(position), vec2(0.0), vec2(source - 1u)));
}

// value mod divisor, never negative. The mosaic origin is any 32-bit value: the integer divider,
// on non-negative operands only.
int nonNegativeRemainder(int value, int divisor) {
  int below = value >= 0 ? value / divisor : -((divisor - 1 - value) / divisor);
  return value - below * divisor;
}

// The scene block a logical pixel shows through the console's mosaic.
ivec2 mosaicSnap(ivec2 logical, ivec2 block) {
  if (mosaic <= 1u) return block;
  int size = int(mosaic);
  ivec2 snapped = ivec2(logical.x - nonNegativeRemainder(logical.x - originX, size),
                        logical.y - nonNegativeRemainder(logical.y - originY, size));
  return snapped - ivec2(offsetX, offsetY);
}

bool outsideBand(int column) {
  return marginOrigin != 0u &&
         (column < int(marginOrigin) || column >= int(marginOrigin + marginWidth));
}

uint sceneWordAt(uvec2 at) {
  return nativePixels[at.y * sourceWidth + at.x];
}

// Steps one to six of the pixel pass, which the edge pass shares: the value a grid point shows
// from the CPU layer, the background, a repaired margin and the scene, and what the colour of an
// MSAA frame needs of them.
struct PointValue {
  uint cpu;
  uint base;
  uint value;
  ivec2 logical;
  ivec2 block;
  bool inside;
  uvec2 scene;  // the scene pixel of the block (0, 0 outside)
  bool inClip;
  bool backgroundRead;
  uint background;
  uvec2 backgroundAt;
  bool repaired;
  bool sceneRead;  // the mosaic block lies inside the scene and was read
  uint sceneWord;
  uvec2 sceneAt;
};

PointValue pointValue(uvec2 gridPoint, uvec2 grid) {
  PointValue point;
  point.cpu = cpuSample(gridPoint, grid);
  uvec2 physical = rescale2(gridPoint, uvec2(width, height), grid);
  point.logical = ivec2(exact_quotient(physical.x, scale), exact_quotient(physical.y, scale));
  point.block = point.logical - ivec2(offsetX, offsetY);
  // Below scale x source scale x 2, which may pass 2^30: the integer divider.
  uvec2 sub = min(uvec2(sourceScale - 1u),
                  ((physical - uvec2(point.logical) * scale) * 2u + 1u) * sourceScale / (2u * scale));
  ivec2 blocks = sceneBlocks();
  point.inside = insideScene(point.block, blocks);
  point.scene = point.inside ? sceneCoordinate(point.block, sub, gridPoint, grid) : uvec2(0u);
  bool covered = (point.cpu & kCpuCoverage) != 0u;
  bool overBackground = (point.cpu & kCpuOverBackground) != 0u;

  point.base = point.cpu & 0xFFFFu;
  if (worldOnly != 0u && ((point.base >> 8) & 0xFFu) == 1u) point.base = 0u;
  point.value = point.base;

  point.backgroundRead = hasBackground != 0u && !covered && !overBackground;
  point.background = 0u;
  point.backgroundAt = uvec2(0u);
  if (point.backgroundRead) {
    point.backgroundAt = rescale2(gridPoint, uvec2(backgroundWidth, backgroundHeight), grid);
    point.background =
        backgroundPixels[point.backgroundAt.y * backgroundWidth + point.backgroundAt.x];
    if ((point.background & kDrawn) != 0u) point.value = point.background & kShownBackgroundWord;
  }

  point.repaired = false;
  if (repairMargins != 0u && !covered && !overBackground && outsideBand(point.logical.x)) {
    uvec2 at = rescale2(uvec2(point.logical) * scale, uvec2(backgroundWidth, backgroundHeight),
                        uvec2(width, height));
    if (wordIndex(backgroundPixels[at.y * backgroundWidth + at.x]) == 0u) {
      point.value = edgeColours[0] | kEdgeTag;
      point.repaired = true;
    }
  }

  point.inClip = point.logical.x >= clipLeft && point.logical.x < clipRight &&
                 point.logical.y >= clipTop && point.logical.y < clipBottom;
  point.sceneRead = false;
  point.sceneWord = 0u;
  point.sceneAt = uvec2(0u);
  if (point.inside && point.inClip && !covered) {
    ivec2 snapped = mosaicSnap(point.logical, point.block);
    if (insideScene(snapped, blocks)) {
      point.sceneAt = mosaic > 1u ? sceneCoordinate(snapped, sub, gridPoint, grid) : point.scene;
      point.sceneWord = sceneWordAt(point.sceneAt);
      point.sceneRead = true;
      if (shows(point.sceneWord)) point.value = point.sceneWord & kShownSceneWord;
    }
  }
  return point;
}

#ifdef COMPOSITE_EDGE_PHASE
shared uint edgeCounts[512];  // left histogram, then right

void edgePass() {
  uint thread = gl_LocalInvocationIndex;
  if (repairMargins != 0u) {
    if (thread < 2u) {
      uint column = rescale(marginOrigin * scale, backgroundWidth, width);
      edgeColours[thread] = wordIndex(backgroundPixels[column]);
    }
    return;
  }
  for (uint i = thread; i < 512u; i += 64u) edgeCounts[i] = 0u;
  memoryBarrierShared();
  barrier();
  uvec2 grid = uvec2(width, height);
  for (uint row = thread; row < height / scale; row += 64u) {
    uvec2 left = uvec2(marginOrigin * scale, row * scale);
    uvec2 right = uvec2((marginOrigin + marginWidth - 1u) * scale, row * scale);
    atomicAdd(edgeCounts[wordIndex(pointValue(left, grid).value)], 1u);
    atomicAdd(edgeCounts[256u + wordIndex(pointValue(right, grid).value)], 1u);
  }
  memoryBarrierShared();
  barrier();
  if (thread < 2u) {
    // Ties keep the lower index.
    uint first = thread * 256u;
    uint best = 0u;
    for (uint i = 1u; i < 256u; ++i) {
      if (edgeCounts[first + i] > edgeCounts[first + best]) best = i;
    }
    edgeColours[thread] = best;
  }
}
#endif

#ifdef COMPOSITE_PIXEL_PHASE
vec4 paletteColour(uint index) {
  uint entry = palette[index];
  return vec4(entry & 0xFFu, (entry >> 8) & 0xFFu, (entry >> 16) & 0xFFu, entry >> 24) / 255.0;
}

// A word's colour: its palette entry, a dither pair averaged with its second entry above scale 1.
vec4 wordColour(uint word) {
  uint entry = palette[wordIndex(word)];
  uvec3 colour = uvec3(entry & 0xFFu, (entry >> 8) & 0xFFu, (entry >> 16) & 0xFFu);
  if (sourceScale > 1u && (word & kDitherPair) != 0u) {
    uint second = palette[(word >> 8) & 0xFFu];
    colour = (colour + uvec3(second & 0xFFu, (second >> 8) & 0xFFu, (second >> 16) & 0xFFu) + 1u) / 2u;
  }
  return vec4(vec3(colour), float(entry >> 24)) / 255.0;
}

vec4 blendOver(vec4 texel, vec4 below) {
  return texel + below * (1.0 - texel.a);
}

vec2 motionScale() {
  float ratio = float(scale) / float(sourceScale);
  if (sourceReferenceWidth == sourceWidth && sourceReferenceHeight == sourceHeight &&
      outputWidth == width && outputHeight == height) {
    return vec2(ratio);
  }
  precise vec2 factor =
      vec2(sourceReferenceWidth, sourceReferenceHeight) / vec2(sourceWidth, sourceHeight) * ratio *
      (vec2(outputWidth, outputHeight) / vec2(width, height));
  return factor;
}

void pixelPass() {
  uvec2 xy = gl_GlobalInvocationID.xy;
  if (xy.x >= outputWidth || xy.y >= outputHeight) return;
  uvec2 grid = uvec2(outputWidth, outputHeight);
  PointValue point = pointValue(xy, grid);
  uint value = point.value;
  bool covered = (point.cpu & kCpuCoverage) != 0u;

  uint scene = sceneWordAt(point.scene);
  uint flags = 0u;
  if (point.inside && !covered && (scene & kSurfaceCleared) != 0u &&
      (scene & 0xFFFFu) == (value & 0xFFFFu)) {
    flags = kSurfaceCleared;
  }
  if (point.inside) {
    uvec2 top = rescale2(uvec2(point.block) * sourceScale, uvec2(sourceWidth, sourceHeight),
                         uvec2(sourceReferenceWidth, sourceReferenceHeight));
    if (wordIndex(sceneWordAt(top)) != 0u) flags |= kSceneCoverage;
  }

  uint at = point.scene.y * sourceWidth + point.scene.x;
  float depth = 0.0;
  vec4 moved = vec4(0.0);
  vec4 surface = vec4(0.0);
  if (point.inside && mosaic == 1u && point.inClip && !covered && shows(scene)) {
    if (hasDepth != 0u) depth = nativeDepth[at];
    if (hasMotion != 0u) {
      moved = nativeMotion[at];
      moved.xy = moved.xy * motionScale();
    }
  }
  if (hasSurfaces != 0u && point.inside && !covered && point.inClip) {
    surface = nativeSurfaces[at];
    flags |= scene & kSurfacePart;
  }

  bool marginFilled = repairMargins == 0u && outsideBand(point.logical.x);
  uint side = matchRightMargin != 0u || point.logical.x >= int(marginOrigin) ? 1u : 0u;
  if (marginFilled) {
    value = edgeColours[side] | kEdgeTag;
    flags &= kSceneCoverage;
    depth = 0.0;
    moved = vec4(0.0);
    surface = vec4(0.0);
  }

  uint late = 0u;
  uvec2 lateAt = uvec2(0u);
  if (hasLate != 0u) {
    lateAt = rescale2(xy, uvec2(lateWidth, lateHeight), grid);
    late = latePixels[lateAt.y * lateWidth + lateAt.x];
    if ((late & kDrawn) != 0u && !isHud(late)) {
      value = late & kShownSceneWord;
      flags &= kSceneCoverage;
      depth = 0.0;
      moved = vec4(0.0);
      surface = vec4(0.0);
    }
  }

  bool topmost = (point.cpu & kCpuTopmost) != 0u;
  if (topmost) {
    value = point.cpu & 0xFFFFu;
    flags &= kSceneCoverage;
    depth = 0.0;
    moved = vec4(0.0);
    surface = vec4(0.0);
  }

  uint o = xy.y * outputWidth + xy.x;
  pixels[o] = ((value & kDitherPair) != 0u ? value & 0xFFu : value & 0xFFFFu) |
              (value & kCarriedMarks) | flags;
  surfaces[o] = surface;
  if (hasDepth != 0u) geometryDepth[o] = depth;
  if (hasMotion != 0u) motion[o] = moved;

  vec4 colour;
  if (hasNativeMsaa == 0u && hasLateMsaa == 0u && hasBackgroundMsaa == 0u) {
    colour = wordColour(value);
  } else {
    // Each layer in painter's order; a multisampled layer blends over what lies below it.
    colour = wordColour(point.base);
    if (point.backgroundRead) {
      if (hasBackgroundMsaa != 0u) {
        colour = blendOver(texelFetch(backgroundMsaa, ivec2(point.backgroundAt), 0), colour);
      } else if ((point.background & kDrawn) != 0u) {
        colour = paletteColour(wordIndex(point.background));
      }
    }
    if (point.repaired) colour = wordColour(edgeColours[0]);
    if (point.sceneRead && !isHud(point.sceneWord)) {
      if (hasNativeMsaa != 0u) {
        colour = blendOver(texelFetch(nativeMsaa, ivec2(point.sceneAt), 0), colour);
      } else if (wordIndex(point.sceneWord) != 0u ||
                 (sourceScale > 1u && (point.sceneWord & kDitherPair) != 0u)) {
        colour = wordColour(point.sceneWord);
      }
    }
    if (marginFilled) colour = wordColour(edgeColours[side]);
    if (hasLate != 0u && !isHud(late)) {
      if (hasLateMsaa != 0u) {
        colour = blendOver(texelFetch(lateMsaa, ivec2(lateAt), 0), colour);
      } else if ((late & kDrawn) != 0u) {
        colour = wordColour(late);
      }
    }
    if (topmost) colour = paletteColour(point.cpu & 0xFFu);
  }
  imageStore(rgba, ivec2(xy), colour);
}
#endif

void main() {
#if defined(COMPOSITE_EDGE_PHASE) && defined(COMPOSITE_PIXEL_PHASE)
  if (phase == 0u) {
    edgePass();
  } else {
    pixelPass();
  }
#elif defined(COMPOSITE_EDGE_PHASE)
  edgePass();
#else
  pixelPass();
#endif
}
