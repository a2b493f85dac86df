// Whether a visibility record faces the viewer, from native screen points in the coprocessor's
// words. The including shader defines WORD_POINT(i) (the ivec4 point i) and WORD_POINT_COUNT.
// CPU reference: render/software/face_order.cpp:faces_viewer (its exact form).
#ifndef WORD_FACING_GLSL
#define WORD_FACING_GLSL

#include "console_words.glsl"

// {a, b, c, kind}: kind 1 always visible, 3 the single point a, else the winding test.
bool word_face_visible(uvec4 face) {
  if (face.w == 1u) return true;
  if (face.w == 3u) return face.x < WORD_POINT_COUNT && WORD_POINT(face.x).w > 0;
  if (face.x >= WORD_POINT_COUNT || face.y >= WORD_POINT_COUNT || face.z >= WORD_POINT_COUNT) {
    return false;
  }
  const ivec4 a = WORD_POINT(face.x);
  const ivec4 b = WORD_POINT(face.y);
  const ivec4 c = WORD_POINT(face.z);
  if (a.w < 0 || b.w < 0 || c.w < 0) return false;
  // The winding's sign, flipped once for every corner behind the eye (the projection mirrors
  // those).
  const int dx1 = wrap16(b.x - a.x);
  const int dy1 = wrap16(b.y - a.y);
  const int dx2 = wrap16(c.x - a.x);
  const int dy2 = wrap16(c.y - a.y);
  bool facing = dx1 * dy2 - dy1 * dx2 < 0;
  facing = facing != (a.z < 0);
  facing = facing != (b.z < 0);
  return facing != (c.z < 0);
}

#endif
