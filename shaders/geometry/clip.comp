#version 450
#extension GL_GOOGLE_include_directive : require
// Native clipping: one visible polygon, line or point of a model draw per thread, cut at the eye
// plane in camera space and to the raster in the coprocessor's 16-bit words. CPU references:
// render/software/model_points.cpp:near_intersection and project_point (exact forms),
// render/software/screen_clip.cpp:clip_screen_polygon and clip_screen_line (exact forms).
layout(local_size_x = 32) in;

#include "console_words.glsl"
#include "wide_integers.glsl"

// {screen x, screen y, depth, w}; w < 0: no valid projection.
layout(set = 0, binding = 0, std430) readonly buffer Points {
  ivec4 points[];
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
// Two ivec4 per point: camera coordinate {x, y, z, 0} and the draw's vanishing point.
layout(set = 0, binding = 4, std430) readonly buffer Cameras {
  ivec4 cameras[];
};
// 129 records per polygon: header {count, status, kind, 0}, then {x, y, u, v} vertices.
layout(set = 1, binding = 0, std430) writeonly buffer Clipped {
  ivec4 clipped[];
};
layout(set = 2, binding = 0, std140) uniform Settings {
  uint polygon_count;
  uint point_count;
  uint corner_count;
  uint visibility_count;
  int width;
  int height;
  uint camera_count;
  uint residual_count;
};

const uint kClipMaxCorners = 32u;
const uint kClipMaxVertices = 128u;
const uint kClipLists = 2u * kClipMaxVertices;
const uint kFlagNearClip = 1u;
const uint kFlagLine = 2u;
const uint kFlagPoint = 4u;
const uint kFlagWinding = 8u;

// Two working lists of (x, y, u, v) per thread.
ivec4 lists[kClipLists];

uint record(uint polygon, uint slot) {
  return polygon * (kClipMaxVertices + 1u) + slot;
}

// The coprocessor's halving search for where a -> b (a behind, b in front) meets z = 0.
ivec3 near_crossing(ivec3 behind, ivec3 front) {
  for (int step = 0; step < 32; ++step) {
    ivec3 mid;
    for (int c = 0; c < 3; ++c) {
      const int sum = wrap16(front[c] + behind[c]);
      mid[c] = sum == -1 ? 0 : wrap16(sum >> 1);
    }
    if (mid.z == 0) return mid;
    if (mid.z > 0) {
      if (mid == front) break;
      front = mid;
    } else {
      if (mid == behind) break;
      behind = mid;
    }
  }
  if (front.z == 0) return front;
  if (behind.z == 0) return behind;
  if (front.z == behind.z) return ivec3(front.xy, 0);
  const int d = front.z - behind.z;
  return ivec3((behind.x * front.z - front.x * behind.z) / d,
               (behind.y * front.z - front.y * behind.z) / d, 0);
}

// A camera point projected as the coprocessor projects it, around the vanishing point.
ivec4 reproject(ivec3 p, ivec2 vanish) {
  const bool behind = p.z < 0;
  const uint az = uint(abs(p.z));
  const uint ax = uint(abs(p.x));
  const uint ay = uint(abs(p.y));
  const uint m = max(ax, ay);
  uint rx = 0u;
  uint ry = 0u;
  if (m != 0u) {
    const uint div = az < 2u ? 1u : az;
    if (m * 256u / div < 0x4000u) {
      rx = ax * 256u / div;
      ry = ay * 256u / div;
    } else if (ax < ay) {
      ry = 0x3FFFu;
      rx = ax * 0x3FFFu / ay;
    } else {
      rx = 0x3FFFu;
      ry = ay * 0x3FFFu / ax;
    }
  }
  const int x = (p.x < 0) != behind ? -int(rx) : int(rx);
  const int y = (p.y < 0) != behind ? -int(ry) : int(ry);
  return ivec4(wrap16(x + vanish.x), wrap16(y + vanish.y), 0, 0);
}

// One coordinate of a screen-edge crossing, from the inside value towards the outside one.
int cut16(int inside_axis, int outside_axis, int inside_c, int outside_c, int bound) {
  const int axis_difference = wrap16(outside_axis - inside_axis);
  if (axis_difference == 0) return inside_c;
  const int product = wrap16(bound - inside_axis) * wrap16(outside_c - inside_c);
  return wrap16(inside_c + wrap16(product / axis_difference));
}

// Screen edges: 0 x >= 0, 1 x < width, 2 y >= 0, 3 y < height.
bool edge_inside(ivec4 p, uint edge) {
  const int c = wrap16(edge < 2u ? p.x : p.y);
  const int bound = edge == 1u ? wrap16(width) : (edge == 3u ? wrap16(height) : 0);
  return (edge & 1u) == 0u ? c >= bound : c < bound;
}

ivec4 edge_crossing(ivec4 inside, ivec4 outside, uint edge) {
  const bool x_axis = edge < 2u;
  const int bound = edge == 1u ? wrap16(width) : (edge == 3u ? wrap16(height) : 0);
  const int ia = wrap16(x_axis ? inside.x : inside.y);
  const int oa = wrap16(x_axis ? outside.x : outside.y);
  ivec4 p = inside;
  const int across = cut16(ia, oa, wrap16(x_axis ? inside.y : inside.x),
                           wrap16(x_axis ? outside.y : outside.x), bound);
  if (x_axis) {
    p.x = bound;
    p.y = across;
  } else {
    p.y = bound;
    p.x = across;
  }
  p.z = cut16(ia, oa, wrap16(inside.z), wrap16(outside.z), bound);
  p.w = cut16(ia, oa, wrap16(inside.w), wrap16(outside.w), bound);
  return p;
}

void write_header(uint polygon, uint count, uint status, uint kind) {
  clipped[record(polygon, 0u)] = ivec4(int(count), int(status), int(kind), 0);
}

void clip_polygon(uint polygon) {
  write_header(polygon, 0u, 0u, 0u);
  const uvec4 face = polygons[polygon];
  const uint first = face.x;
  const uint count = face.y;
  if (face.z >= visibility_count || first > corner_count || count > corner_count - first ||
      count > kClipMaxCorners) {
    write_header(polygon, 0u, 1u, 0u);
    return;
  }
  const bool visible = visibility_flags[face.z] != 0u;
  const bool is_point = (face.w & (kFlagNearClip | kFlagPoint)) == (kFlagNearClip | kFlagPoint) &&
                        count == 1u;
  const bool is_line = (face.w & kFlagLine) != 0u && count == 2u;
  if (is_point && visible) {
    const uint index = corners[first].x;
    if (index >= point_count) {
      write_header(polygon, 0u, 1u, 0u);
      return;
    }
    const ivec4 p = points[index];
    if (p.w >= 0 && p.z >= 32) {
      clipped[record(polygon, 1u)] = p;
      write_header(polygon, 1u, 0u, 2u);
    }
    return;
  }
  if (!visible || (count < 3u && !is_line)) return;

  // Gather (x, y, u, v); note whether any corner lies behind the eye.
  bool any_behind = false;
  bool any_front = false;
  for (uint i = 0u; i < count; ++i) {
    const uvec4 corner = corners[first + i];
    if (corner.x >= point_count || points[corner.x].w < 0) {
      write_header(polygon, 0u, 1u, 0u);
      return;
    }
    const ivec4 p = points[corner.x];
    any_behind = any_behind || p.z < 0;
    any_front = any_front || p.z >= 0;
    lists[i] = ivec4(wrap16(p.x), wrap16(p.y), wrap16(int(corner.y)), wrap16(int(corner.z)));
  }
  uint n = count;
  if (any_behind) {
    if ((face.w & kFlagNearClip) == 0u || !any_front) return;
    ivec3 camera[kClipMaxCorners];
    for (uint i = 0u; i < count; ++i) {
      const uint index = corners[first + i].x;
      if (index >= camera_count) {
        write_header(polygon, 0u, 3u, 0u);
        return;
      }
      const ivec4 c = cameras[2u * index];
      if (c.w != 0) {
        write_header(polygon, 0u, 1u, 0u);
        return;
      }
      camera[i] = c.xyz;
    }
    const ivec2 vanish = cameras[2u * corners[first].x + 1u].xy;
    n = 0u;
    if (is_line) {
      for (uint i = 0u; i < 2u; ++i) {
        const ivec3 a = camera[i];
        const ivec3 b = camera[1u - i];
        lists[i] = reproject(a.z < 0 ? near_crossing(a, b) : a, vanish);
      }
      n = 2u;
    } else {
      for (uint i = 0u; i < count; ++i) {
        const ivec3 a = camera[i];
        const ivec3 b = camera[(i + 1u) % count];
        if (a.z >= 0) lists[n++] = reproject(a, vanish);
        if ((a.z < 0) != (b.z < 0)) {
          lists[n++] = reproject(a.z < 0 ? near_crossing(a, b) : near_crossing(b, a), vanish);
        }
      }
    }
  }

  if ((face.w & kFlagWinding) != 0u && !is_line) {
    // Twice the signed area, in 64 bits: 128 products of 16-bit words leave 32.
    uvec2 area = uvec2(0u);
    for (uint i = 0u; i < n; ++i) {
      const ivec4 a = lists[i];
      const ivec4 b = lists[(i + 1u) % n];
      area = u64_sub(u64_add(area, wide_from_int(a.x * b.y)), wide_from_int(b.x * a.y));
    }
    if (!wide_negative(area)) return;
  }

  if (is_line) {
    ivec4 a = lists[0];
    ivec4 b = lists[1];
    for (uint edge = 0u; edge < 4u; ++edge) {
      const bool a_in = edge_inside(a, edge);
      const bool b_in = edge_inside(b, edge);
      if (!a_in && !b_in) return;
      if (!a_in) a = edge_crossing(b, a, edge);
      if (!b_in) b = edge_crossing(a, b, edge);
    }
    clipped[record(polygon, 1u)] = a;
    clipped[record(polygon, 2u)] = b;
    write_header(polygon, 2u, 0u, 1u);
    return;
  }

  // Sutherland-Hodgman, edge by edge, between the two halves of the working lists.
  uint from = 0u;
  for (uint edge = 0u; edge < 4u && n > 0u; ++edge) {
    const uint to = kClipMaxVertices - from;
    uint kept = 0u;
    ivec4 previous = lists[from + n - 1u];
    for (uint i = 0u; i < n; ++i) {
      const ivec4 vertex = lists[from + i];
      const bool previous_in = edge_inside(previous, edge);
      const bool vertex_in = edge_inside(vertex, edge);
      const uint needed = kept + (previous_in != vertex_in ? 1u : 0u) + (vertex_in ? 1u : 0u);
      if (needed > kClipMaxVertices) {
        write_header(polygon, 0u, 2u, 0u);
        return;
      }
      if (previous_in != vertex_in) {
        lists[to + kept++] = previous_in ? edge_crossing(previous, vertex, edge)
                                        : edge_crossing(vertex, previous, edge);
      }
      if (vertex_in) lists[to + kept++] = vertex;
      previous = vertex;
    }
    from = to;
    n = kept;
  }
  for (uint i = 0u; i < n; ++i) clipped[record(polygon, 1u + i)] = lists[from + i];
  write_header(polygon, n, 0u, 0u);
}

void main() {
  const uint polygon = gl_GlobalInvocationID.x;
  if (polygon >= polygon_count) return;
  clip_polygon(polygon);
}
