// The coverage record of the MSAA passes (96 bytes, mirrored by MsaaTriangle in
// render/gpu/geometry/gpu_msaa.h) and its primitive codes.
struct MsaaTriangle {
  vec2 a;
  vec2 b;
  vec2 c;
  uint color0;
  uint color1;  // kMsaaNoColour when not dithered
  vec2 uvA;     // the quad's fourth corner for code 1
  vec2 uvB;
  vec2 uvC;
  uint textureOffset;  // code 6: the face's first sample plane in the masks
  uint uMask;          // code 6: the mask row stride
  uint vMask;          // code 6: the mask height
  uint colorBase;
  uint scrollX;
  uint scrollY;
  uint textured;  // 0 untextured, 1 textured, 2 sprite
  // The records of the face's block (read from its first record), the primitive code and, for
  // code 6, the wave flag | the sample count << 8. Three words: a uvec3 would be 16-aligned.
  uint records;
  uint code;
  uint codeFlags;
};

const uint kMsaaNoColour = 0xFFFFFFFFu;

const uint kMsaaCodeTriangle = 0u;
const uint kMsaaCodeQuad = 1u;      // an outline edge: (a, b, c) or (a, c, uvA)
const uint kMsaaCodeInterior = 2u;  // both horizontal neighbours inside the face
const uint kMsaaCodeWave = 3u;      // moved down by the column's wave offset
const uint kMsaaCodeRowEnds = 4u;   // on some rows only the row ends
const uint kMsaaCodeLeftBand = 5u;  // a one-pixel band along the left boundary, a row lower
const uint kMsaaCodeMask = 6u;      // the span stage's sample masks
