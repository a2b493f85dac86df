#version 450
#extension GL_GOOGLE_include_directive : require
// Continuous clipping: one visible polygon, line or point of a continuous model draw per thread,
// cut at the eye plane in camera space and to the raster in IEEE double precision, emulated on
// pairs of 32-bit words, and written as floats. CPU references (their double forms):
// render/software/model_points.cpp:near_intersection and project_point,
// render/software/model_faces.cpp:near_clip and signed_area,
// render/software/screen_clip.cpp:clip_screen_polygon and clip_screen_line.
//
// The software device inlines every call and unrolls every loop whose trip count it knows, and
// its compile time grows with the code that makes: each double operation is therefore written
// once where it can be, in a loop whose bound (clip_bound) it cannot fold.
layout(local_size_x = 32) in;

#include "emulated_double.glsl"

// Two vec4 per point: camera {x, y, z, w > 0 usable} and screen {x, y, depth, 1 in front}.
layout(set = 0, binding = 0, std430) readonly buffer Points {
  vec4 points[];
};
// {point index, u, v, -}
layout(set = 0, binding = 1, std430) readonly buffer Corners {
  uvec4 corners[];
};
// {first corner, corner count, visibility flag, flag bits}
layout(set = 0, binding = 2, std430) readonly buffer Polygons {
  uvec4 polygons[];
};
layout(set = 0, binding = 3, std430) readonly buffer Visibility {
  uint visibility_flags[];
};
// One per polygon: {vanish x, vanish y, focal length, mode}. The mode changes nothing here: a
// continuous draw always projects without truncating.
layout(set = 0, binding = 4, std430) readonly buffer Projections {
  vec4 projections[];
};
// Two uvec4 per point, the continuous projection's residual records: code 1 (camera low parts,
// screen high and low parts), 2 (camera low parts; the screen is projected again) and 3 (the
// exact camera doubles: low words, then high words).
layout(set = 0, binding = 5, std430) readonly buffer Residuals {
  uvec4 residuals[];
};
// 129 records per polygon: header {count, status, kind, 0} as integers, then {x, y, u, v}
// vertices as floats.
layout(set = 1, binding = 0, std430) writeonly buffer Clipped {
  uvec4 clipped[];
};
layout(set = 2, binding = 0, std140) uniform Settings {
  uint polygon_count;
  uint point_count;
  uint corner_count;
  uint visibility_count;
  int width;
  int height;
  uint projection_count;
  uint residual_count;
  vec2 stored_scale;  // physical raster pixels per logical pixel
  uint padding0;
  uint padding1;
};

const uint kClipMaxCorners = 32u;
const uint kClipMaxVertices = 128u;
const uint kFlagNearClip = 1u;
const uint kFlagLine = 2u;
const uint kFlagPoint = 4u;
const uint kFlagWinding = 8u;
const uint kStatusInvalid = 1u;
const uint kStatusTooMany = 2u;
const uint kStatusNoProjection = 3u;
const uvec2 kD64One = uvec2(0u, 0x3FF00000u);

// The corners of the polygon: camera x, y (xy, zw) and z in doubles, the screen x, y of the
// projection, whether it must be projected again, and the corner's texture coordinates.
uvec4 corner_camera_xy[kClipMaxCorners];
uvec2 corner_camera_z[kClipMaxCorners];
uvec4 corner_screen[kClipMaxCorners];
bool corner_projects[kClipMaxCorners];
// Two working lists of vertices: xy = {x, y} and uv = {u, v} in doubles.
uvec4 list_xy[2u * kClipMaxVertices];
uvec4 list_uv[2u * kClipMaxVertices];

// `count`, in a form the compiler cannot fold. The term comes from the dispatch size (never 2^31
// groups), not from a uniform: the software device inlines uniforms that bound loops and compiles
// the shader again at each dispatch.
uint clip_bound(uint count) {
  return count + (gl_NumWorkGroups.y >> 31);
}

uint record(uint polygon, uint slot) {
  return polygon * (kClipMaxVertices + 1u) + slot;
}

void write_header(uint polygon, uint count, uint status, uint kind) {
  clipped[record(polygon, 0u)] = uvec4(count, status, kind, 0u);
}

bool finite_words(uvec2 value) {
  return d64_exponent_field(value) != 0x7FF;
}

bool finite_floats(vec4 value, uint used) {
  for (uint i = 0u; i < used; ++i) {
    if (isnan(value[i]) || isinf(value[i])) return false;
  }
  return true;
}

uvec2 sum_of(float high, float low) {
  return d64_add(d64_from_float(high), d64_from_float(low));
}

// Component k of a vertex: x, y, u, v.
uvec2 vertex_part(uvec4 xy, uvec4 uv, uint k) {
  const uvec4 pair = k < 2u ? xy : uv;
  return (k & 1u) == 0u ? pair.xy : pair.zw;
}

// from + t (to - from), per component, as the software clips compute their crossings.
void blend(uvec4 from_xy, uvec4 from_uv, uvec4 to_xy, uvec4 to_uv, uvec2 t, out uvec4 xy,
           out uvec4 uv) {
  uvec2 parts[4];
  for (uint k = 0u; k < clip_bound(4u); ++k) {
    const uvec2 from = vertex_part(from_xy, from_uv, k);
    parts[k] = d64_add(from, d64_mul(t, d64_sub(vertex_part(to_xy, to_uv, k), from)));
  }
  xy = uvec4(parts[0], parts[1]);
  uv = uvec4(parts[2], parts[3]);
}

// numerator / denominator, 0 when the denominator is 0.
uvec2 fraction(uvec2 numerator, uvec2 denominator) {
  return d64_is_zero(denominator) ? D64_ZERO : d64_div(numerator, denominator);
}

const uint kCornerUsable = 0u;
const uint kCornerInvalid = 1u;   // no such point, or a non-finite one
const uint kCornerUnusable = 2u;  // a point the projection could not make

// Reads a corner's point into slot i.
uint gather_corner(uint i, uint index) {
  if (index >= point_count) return kCornerInvalid;
  const vec4 camera = points[2u * index];
  const vec4 screen = points[2u * index + 1u];
  if (!finite_floats(camera, 4u) || !finite_floats(screen, 2u)) return kCornerInvalid;
  if (!(camera.w > 0.0)) return kCornerUnusable;
  uvec2 c[3];
  for (uint axis = 0u; axis < 3u; ++axis) c[axis] = d64_from_float(camera[axis]);
  uvec4 s = uvec4(d64_from_float(screen.x), d64_from_float(screen.y));
  bool projects = false;
  if (index < residual_count) {
    const uvec4 low = residuals[2u * index];
    const uvec4 high = residuals[2u * index + 1u];
    const float code = uintBitsToFloat(low.w);
    if (code == 3.0) {
      for (uint axis = 0u; axis < 3u; ++axis) c[axis] = uvec2(low[axis], high[axis]);
      projects = true;
    } else {
      const vec4 camera_low = uintBitsToFloat(low);
      const vec4 screen_parts = uintBitsToFloat(high);
      if (!finite_floats(camera_low, 3u) || !finite_floats(screen_parts, 4u)) {
        return kCornerInvalid;
      }
      for (uint axis = 0u; axis < clip_bound(3u); ++axis) {
        c[axis] = sum_of(camera[axis], camera_low[axis]);
      }
      projects = code == 2.0;
      if (!projects) {
        s = uvec4(sum_of(screen_parts.x, screen_parts.z), sum_of(screen_parts.y, screen_parts.w));
      }
    }
    for (uint axis = 0u; axis < 3u; ++axis) {
      if (!finite_words(c[axis])) return kCornerInvalid;
    }
  }
  corner_camera_xy[i] = uvec4(c[0], c[1]);
  corner_camera_z[i] = c[2];
  corner_screen[i] = s;
  corner_projects[i] = projects;
  return kCornerUsable;
}

bool behind(uvec2 z) {
  return d64_less(z, D64_ZERO);
}

// The polygon's eye-plane cut and projection into list 0, in the software draw's order: for a
// polygon each corner in front, then the crossing of each edge that changes side; for a line
// each end, or the crossing from the first end to the second for an end behind. Without a
// corner behind, the projected corners with their texture coordinates. Returns the count.
uint project_outline(uint first, uint count, bool line, bool cut, vec4 params) {
  const uvec2 focal = d64_from_float(params.z);
  const uvec4 vanish = uvec4(d64_from_float(params.x), d64_from_float(params.y));
  uint n = 0u;
  for (uint step = 0u; step < clip_bound(2u * count); ++step) {
    const uint i = step >> 1;
    const bool crossing_step = (step & 1u) != 0u;
    const uint a = line && cut ? 0u : i;
    const uint b = line && cut ? 1u : (i + 1u) % count;
    bool emit;
    bool crossing;
    if (!cut || line) {
      emit = !crossing_step && (!line || i < 2u);
      crossing = cut && behind(corner_camera_z[i]);
    } else {
      const bool a_behind = behind(corner_camera_z[a]);
      emit = crossing_step ? a_behind != behind(corner_camera_z[b]) : !a_behind;
      crossing = crossing_step;
    }
    if (!emit) continue;
    uvec4 camera_xy = corner_camera_xy[i];
    uvec2 camera_z = corner_camera_z[i];
    if (crossing) {
      // near_intersection: t = a.z / (a.z - b.z), then a + t (b - a) in x and y; z = 0.
      const uvec2 az = corner_camera_z[a];
      const uvec2 t = fraction(az, d64_sub(az, corner_camera_z[b]));
      uvec4 unused;
      blend(corner_camera_xy[a], uvec4(0u), corner_camera_xy[b], uvec4(0u), t, camera_xy, unused);
      camera_z = D64_ZERO;
    }
    uvec4 screen = corner_screen[i];
    if (cut || corner_projects[i]) {
      // vanish + focal x / depth, a depth of 0 dividing by 1.
      const uvec2 depth = d64_is_zero(camera_z) ? kD64One : camera_z;
      uvec2 s[2];
      for (uint axis = 0u; axis < clip_bound(2u); ++axis) {
        const uvec2 c = axis == 0u ? camera_xy.xy : camera_xy.zw;
        s[axis] = d64_add(axis == 0u ? vanish.xy : vanish.zw, d64_div(d64_mul(focal, c), depth));
      }
      screen = uvec4(s[0], s[1]);
    }
    const uvec4 corner = corners[first + i];
    const bool textured = !cut;
    list_xy[n] = screen;
    list_uv[n] = textured ? uvec4(d64_from_int(int(corner.y << 16) >> 16),
                                  d64_from_int(int(corner.z << 16) >> 16))
                          : uvec4(0u);
    ++n;
  }
  return n;
}

// Twice the signed area of the projected outline, summed as the software draw sums it.
bool winding_negative(uint n) {
  uvec2 area = D64_ZERO;
  for (uint i = 0u; i < clip_bound(n); ++i) {
    const uvec4 a = list_xy[i];
    const uvec4 b = list_xy[(i + 1u) % n];
    area = d64_add(area, d64_sub(d64_mul(a.xy, b.zw), d64_mul(a.zw, b.xy)));
  }
  return d64_less(area, D64_ZERO);
}

// Screen edges in physical pixels: 0 x >= 0, 1 x < width, 2 y >= 0, 3 y < height.
uvec2 edge_bound(uint edge, uvec4 size) {
  return edge == 1u ? size.xy : (edge == 3u ? size.zw : D64_ZERO);
}

bool edge_inside(uvec4 p, uint edge, uvec4 size) {
  const uvec2 along = edge < 2u ? p.xy : p.zw;
  const uvec2 bound = edge_bound(edge, size);
  return (edge & 1u) == 0u ? d64_less_equal(bound, along) : d64_less(along, bound);
}

// Liang-Barsky against the closed ranges [0, width] and [0, height] (lines): false when
// nothing is left; the ends in list 0 otherwise.
bool clip_line(uvec4 size) {
  const uvec4 a = list_xy[0];
  const uvec4 b = list_xy[1];
  const uvec4 delta = uvec4(d64_sub(b.xy, a.xy), d64_sub(b.zw, a.zw));
  uvec2 t0 = D64_ZERO;
  uvec2 t1 = kD64One;
  for (uint limit = 0u; limit < clip_bound(4u); ++limit) {
    const bool x_axis = limit < 2u;
    const uvec2 d = x_axis ? delta.xy : delta.zw;
    const uvec2 from = x_axis ? a.xy : a.zw;
    const bool low = (limit & 1u) == 0u;
    const uvec2 p = low ? d64_negate(d) : d;
    const uvec2 q = low ? from : d64_sub(edge_bound(limit, size), from);
    if (d64_is_zero(p)) {
      if (!d64_less_equal(D64_ZERO, q)) return false;
      continue;
    }
    const uvec2 r = d64_div(q, p);
    if (d64_less(p, D64_ZERO)) {
      if (d64_less(t0, r)) t0 = r;
    } else if (d64_less(r, t1)) {
      t1 = r;
    }
  }
  if (d64_less(t1, t0)) return false;
  for (uint end = 0u; end < clip_bound(2u); ++end) {
    uvec4 unused;
    blend(a, uvec4(0u), b, uvec4(0u), end == 0u ? t1 : t0, list_xy[1u - end], unused);
    list_uv[1u - end] = uvec4(0u);
  }
  return true;
}

// Sutherland-Hodgman edge by edge between the two halves of the working lists; the result's
// first index in `from`, its count returned, or -1 past 128 vertices.
int clip_polygon(uint n, uvec4 size, out uint from) {
  from = 0u;
  for (uint edge = 0u; edge < clip_bound(4u) && n > 0u; ++edge) {
    const uint to = kClipMaxVertices - from;
    uint kept = 0u;
    uvec4 previous_xy = list_xy[from + n - 1u];
    uvec4 previous_uv = list_uv[from + n - 1u];
    for (uint i = 0u; i < n; ++i) {
      const uvec4 vertex_xy = list_xy[from + i];
      const uvec4 vertex_uv = list_uv[from + i];
      const bool previous_in = edge_inside(previous_xy, edge, size);
      const bool vertex_in = edge_inside(vertex_xy, edge, size);
      const uint needed = kept + (previous_in != vertex_in ? 1u : 0u) + (vertex_in ? 1u : 0u);
      if (needed > kClipMaxVertices) return -1;
      if (previous_in != vertex_in) {
        // From the previous vertex towards this one, whichever is inside.
        const bool x_axis = edge < 2u;
        const uvec2 from_along = x_axis ? previous_xy.xy : previous_xy.zw;
        const uvec2 to_along = x_axis ? vertex_xy.xy : vertex_xy.zw;
        const uvec2 t =
            fraction(d64_sub(edge_bound(edge, size), from_along), d64_sub(to_along, from_along));
        blend(previous_xy, previous_uv, vertex_xy, vertex_uv, t, list_xy[to + kept],
              list_uv[to + kept]);
        ++kept;
      }
      if (vertex_in) {
        list_xy[to + kept] = vertex_xy;
        list_uv[to + kept] = vertex_uv;
        ++kept;
      }
      previous_xy = vertex_xy;
      previous_uv = vertex_uv;
    }
    from = to;
    n = kept;
  }
  return int(n);
}

void clip_face(uint polygon) {
  write_header(polygon, 0u, 0u, 0u);
  const uvec4 face = polygons[polygon];
  const uint first = face.x;
  const uint count = face.y;
  if (face.z >= visibility_count || first > corner_count || count > corner_count - first ||
      count > kClipMaxCorners) {
    write_header(polygon, 0u, kStatusInvalid, 0u);
    return;
  }
  const bool visible = visibility_flags[face.z] != 0u;
  const bool is_point =
      (face.w & (kFlagNearClip | kFlagPoint)) == (kFlagNearClip | kFlagPoint) && count == 1u;
  const bool is_line = (face.w & kFlagLine) != 0u && count == 2u;
  if (is_point && visible) {
    const uint index = corners[first].x;
    const uint read = gather_corner(0u, index);
    if (read == kCornerInvalid) write_header(polygon, 0u, kStatusInvalid, 0u);
    if (read == kCornerUsable && d64_less_equal(d64_from_int(32), corner_camera_z[0])) {
      clipped[record(polygon, 1u)] = floatBitsToUint(points[2u * index + 1u]);
      write_header(polygon, 1u, 0u, 2u);
    }
    return;
  }
  if (!visible || (count < 3u && !is_line)) return;

  bool any_behind = false;
  bool any_front = false;
  bool any_projects = false;
  for (uint i = 0u; i < count; ++i) {
    if (gather_corner(i, corners[first + i].x) != kCornerUsable) {
      write_header(polygon, 0u, kStatusInvalid, 0u);
      return;
    }
    const bool corner_behind = behind(corner_camera_z[i]);
    any_behind = any_behind || corner_behind;
    any_front = any_front || !corner_behind;
    any_projects = any_projects || corner_projects[i];
  }
  if (any_behind && ((face.w & kFlagNearClip) == 0u || !any_front)) return;
  vec4 params = vec4(0.0);
  if (any_behind || any_projects) {
    if (polygon >= projection_count) {
      write_header(polygon, 0u, kStatusNoProjection, 0u);
      return;
    }
    params = projections[polygon];
    if (!finite_floats(params, 3u)) {
      write_header(polygon, 0u, kStatusInvalid, 0u);
      return;
    }
  }
  uint n = project_outline(first, count, is_line, any_behind, params);
  if ((face.w & kFlagWinding) != 0u && !is_line && !winding_negative(n)) return;

  // Physical pixels: the coordinates times the stored scale, the raster its size rounded.
  const uvec4 scale = uvec4(d64_from_float(stored_scale.x), d64_from_float(stored_scale.y));
  const vec2 raster = floor(vec2(width, height) * stored_scale + 0.5);
  const uvec4 size = uvec4(d64_from_float(raster.x), d64_from_float(raster.y));
  for (uint i = 0u; i < clip_bound(n); ++i) {
    list_xy[i] = uvec4(d64_mul(list_xy[i].xy, scale.xy), d64_mul(list_xy[i].zw, scale.zw));
  }
  uint from = 0u;
  uint kind = 0u;
  if (is_line) {
    if (!clip_line(size)) return;
    kind = 1u;
  } else {
    const int kept = clip_polygon(n, size, from);
    if (kept < 0) {
      write_header(polygon, 0u, kStatusTooMany, 0u);
      return;
    }
    n = uint(kept);
  }
  // Back in stored (logical) pixels, rounded to float.
  for (uint i = 0u; i < clip_bound(n); ++i) {
    const uvec4 xy = list_xy[from + i];
    const uvec4 uv = list_uv[from + i];
    clipped[record(polygon, 1u + i)] = uvec4(d64_to_float_bits(d64_div(xy.xy, scale.xy)),
                                             d64_to_float_bits(d64_div(xy.zw, scale.zw)),
                                             d64_to_float_bits(uv.xy), d64_to_float_bits(uv.zw));
  }
  write_header(polygon, n, 0u, kind);
}

void main() {
  const uint polygon = gl_GlobalInvocationID.x;
  if (polygon >= polygon_count) return;
  clip_face(polygon);
}
