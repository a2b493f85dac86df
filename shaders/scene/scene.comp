#version 450
// The scene's merge pass (render/gpu/scene/scene_merge.h): a new raster ("front") laid over the
// scene drawn so far ("back"), one thread per output element, choosing front or back and carrying
// surfaces, depth and motion along. The front is either element-aligned with the output or an
// indexed layer mapped through its placement (offset, clip, mosaic, layer and target scales).
//
// The host keeps every sum of the placement inside 32 bits (scene_merge_settings.cpp), so the
// integers below never wrap.
//
// CPU reference: render/post/layer_composite.cpp:composite_transparent_layer (the layer
// mapping); tests/render/gpu/scene/scene_merge_kit.cpp:merge_reference (the element rule).
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 0, std430) readonly buffer FrontPixels { uint frontPixels[]; };
layout(set = 0, binding = 1, std430) readonly buffer FrontSurfaces { vec4 frontSurfaces[]; };
layout(set = 0, binding = 2, std430) readonly buffer BackPixels { uint backPixels[]; };
layout(set = 0, binding = 3, std430) readonly buffer BackSurfaces { vec4 backSurfaces[]; };
layout(set = 0, binding = 4, std430) readonly buffer FrontDepth { float frontDepth[]; };
layout(set = 0, binding = 5, std430) readonly buffer BackDepth { float backDepth[]; };
layout(set = 0, binding = 6, std430) readonly buffer FrontMotion { vec4 frontMotion[]; };
layout(set = 0, binding = 7, std430) readonly buffer BackMotion { vec4 backMotion[]; };
layout(set = 1, binding = 0, std430) buffer Pixels { uint pixels[]; };
layout(set = 1, binding = 1, std430) buffer Surfaces { vec4 surfaces[]; };
layout(set = 1, binding = 2, std430) buffer GeometryDepth { float geometryDepth[]; };
layout(set = 1, binding = 3, std430) buffer Motion { vec4 motion[]; };

// Mirrored by render/gpu/scene/scene_merge_settings.h.
layout(set = 2, binding = 0, std140) uniform Settings {
  uint count;  // output elements
  uint hasFrontSurfaces;
  uint hasBack;
  uint hasBackSurfaces;
  uint wantDepth;
  uint hasFrontDepth;
  uint hasBackDepth;
  uint padding;  // bit 0: mark HUD-tagged front pixels; bit 1: front pixels clear the surface
  uint wantMotion;
  uint hasFrontMotion;
  uint hasBackMotion;
  uint motionPadding;  // 1: the front is an indexed layer to be mapped
  uint outputWidth;
  uint outputHeight;
  uint sourceWidth;  // front
  uint sourceHeight;
  uint sourceScale;       // layer scale
  uint destinationScale;  // target scale
  uint referenceWidth;    // the frame the layer was placed on
  uint referenceHeight;
  int offsetX;  // logical pixels of the target
  int offsetY;
  int clipLeft;  // left and top inclusive, right and bottom exclusive
  int clipTop;
  int clipRight;
  int clipBottom;
  int mosaicX;  // mosaic origin
  int mosaicY;
  uint mosaicStep;  // block size, 1 = off
  uint wantSurfaces;
  uint inlineMotion;  // motion reconstructed from the front's depth
  uint dispatchRowStride;
  uint inlineWidth;
  uint inlineHeight;
  uint inlineReset;
  uint inlineReserved;
  vec4 inlineCurrentProjection;  // focal x, focal y, centre x, centre y
  vec4 inlinePreviousProjection;
  vec4 inlinePreviousRow0;  // current view space to the previous view
  vec4 inlinePreviousRow1;
  vec4 inlinePreviousRow2;
  float inlineJitterX;
  float inlineJitterY;
  float inlinePreviousNear;
  float inlinePadding;
};

const uint kDrawn = 0x04000000u;
const uint kTagOneDrawn = 0x10000000u;
const uint kSurfaceCleared = 0x20000000u;
const uint kDitherPair = 0x80000000u;
const uint kSurfacePresent = 0x01000000u;
const uint kSurfacePart = 0x01FF0000u;
const uint kColourPart = 0xBC00FFFFu;
const uint kLayerWordPart = 0x8000FFFFu;  // index, tag or second colour, pair bit
const vec4 kEmptySurface = vec4(0.0, 0.0, 1.0, 0.0);

uint wordTag(uint word) {
  return (word & kDitherPair) != 0u ? 0u : (word >> 8) & 0xFFu;
}

// a / m rounded towards minus infinity, for m > 0.
int floorQuotient(int a, int m) {
  return a >= 0 ? a / m : -((m - 1 - a) / m);
}

// The frame coordinate an output coordinate stands for: value x reference / output. The host
// keeps the product inside 32 bits when the two sizes differ.
uint referenceCoordinate(uint value, uint reference, uint outputSize) {
  return reference == outputSize ? value : value * reference / outputSize;
}

// The front word an output element shows through the layer's placement, 0 where none.
uint layerWord(uint i) {
  uvec2 frame = uvec2(referenceCoordinate(i % outputWidth, referenceWidth, outputWidth),
                      referenceCoordinate(i / outputWidth, referenceHeight, outputHeight));
  ivec2 logical = ivec2(frame / destinationScale);
  ivec2 blocks = ivec2(sourceWidth / sourceScale, sourceHeight / sourceScale);
  ivec2 offset = ivec2(offsetX, offsetY);
  bool inside = logical.x >= max(offsetX, clipLeft) && logical.y >= max(offsetY, clipTop) &&
                logical.x < min(offsetX + blocks.x, clipRight) &&
                logical.y < min(offsetY + blocks.y, clipBottom);
  if (!inside) return 0u;
  int step = int(mosaicStep);
  ivec2 origin = ivec2(mosaicX, mosaicY);
  ivec2 block = ivec2(floorQuotient(logical.x - origin.x, step),
                      floorQuotient(logical.y - origin.y, step)) * step + origin - offset;
  if (block.x < 0 || block.y < 0 || block.x >= blocks.x || block.y >= blocks.y) return 0u;
  // The layer sub-pixel under the centre of the target sub-pixel.
  uvec2 sub = ((frame % destinationScale) * 2u + 1u) * sourceScale / (2u * destinationScale);
  uvec2 texel = uvec2(block) * sourceScale + sub;
  uint word = frontPixels[texel.y * sourceWidth + texel.x];
  bool opaque = (word & 0xFFu) != 0u ||
                (sourceScale > 1u && destinationScale > 1u && (word & kDitherPair) != 0u);
  return opaque ? (word & kLayerWordPart) | kDrawn : 0u;
}

bool finite(float value) {
  return !isnan(value) && !isinf(value);
}

// ((r.x c.x + r.y c.y) + r.z c.z) + r.w c.w, in the order of the per-pixel motion pass.
float rowDot(vec4 row, vec4 c) {
  precise float sum = row.x * c.x + row.y * c.y;
  sum = sum + row.z * c.z;
  sum = sum + row.w * c.w;
  return sum;
}

// The per-pixel motion pass's rule (shaders/geometry/motion.comp) on the front's depth.
vec4 inlineFrontMotion(uint i) {
  float depth = frontDepth[i];
  if (inlineReset != 0u || !finite(depth) || !(depth > 0.0)) return vec4(0.0);
  precise vec2 pixel = vec2(float(i % inlineWidth) + 0.5, float(i / inlineWidth) + 0.5) -
                       vec2(inlineJitterX, inlineJitterY);
  precise vec2 plane =
      (pixel - inlineCurrentProjection.zw) / inlineCurrentProjection.xy * depth;
  vec4 camera = vec4(plane, depth, 1.0);
  precise vec3 previous = vec3(rowDot(inlinePreviousRow0, camera),
                               rowDot(inlinePreviousRow1, camera),
                               rowDot(inlinePreviousRow2, camera));
  if (!finite(previous.x) || !finite(previous.y) || !finite(previous.z) ||
      !(previous.z > inlinePreviousNear)) {
    return vec4(0.0);
  }
  precise vec2 moved = previous.xy / previous.z * inlinePreviousProjection.xy +
                       inlinePreviousProjection.zw - pixel;
  if (!finite(moved.x) || !finite(moved.y)) return vec4(0.0);
  return vec4(moved, depth, 1.0);
}

void main() {
  uint i = gl_GlobalInvocationID.x + gl_GlobalInvocationID.y * dispatchRowStride;
  if (i >= count) return;

  uint front = motionPadding != 0u ? layerWord(i) : frontPixels[i];
  if ((padding & 1u) != 0u && wordTag(front) == 1u) front |= kTagOneDrawn;
  uint back = hasBack != 0u ? backPixels[i] : 0u;
  bool drawn = (front & kDrawn) != 0u;
  uint chosen = drawn ? front : back;

  vec4 surface = kEmptySurface;
  uint flags = 0u;
  if (hasFrontSurfaces != 0u && (front & kSurfacePresent) != 0u) {
    surface = frontSurfaces[i];
    flags = front & kSurfacePart;
  } else if (hasBackSurfaces != 0u && (back & kSurfacePresent) != 0u) {
    surface = backSurfaces[i];
    flags = back & kSurfacePart;
  }
  bool clear = (padding & 2u) != 0u && drawn;
  if (clear) chosen |= kSurfaceCleared;

  pixels[i] = (chosen & kColourPart) | (clear ? 0u : flags);
  if (wantSurfaces != 0u) surfaces[i] = clear ? kEmptySurface : surface;
  if (wantDepth != 0u) {
    float frontValue = hasFrontDepth != 0u ? frontDepth[i] : 0.0;
    float backValue = hasBackDepth != 0u ? backDepth[i] : 0.0;
    geometryDepth[i] = drawn ? frontValue : backValue;
  }
  if (wantMotion != 0u) {
    vec4 value = vec4(0.0);
    if (!drawn) {
      if (hasBackMotion != 0u) value = backMotion[i];
    } else if (inlineMotion != 0u) {
      value = inlineFrontMotion(i);
    } else if (hasFrontMotion != 0u) {
      value = frontMotion[i];
    }
    motion[i] = value;
  }
}
