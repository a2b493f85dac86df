// The frame's ray scene as the CPU packs it (render/shadows/scene.h: Scene::GpuNode and
// Scene::GpuTriangle, 48 bytes each) and its two queries in f32: the nearest hit and whether
// anything lies in an interval. The box and triangle rules are those of the CPU queries
// (render/shadows/scene_queries.cpp), so the CPU answers are the reference of these.
//
// Declares read-only storage buffers 0 (nodes) and 1 (triangles) of set 0.
#ifndef RAY_SCENE_GLSL
#define RAY_SCENE_GLSL

struct SceneNode {
  float low_x;
  float low_y;
  float low_z;
  uint begin;  // leaf: first triangle
  float high_x;
  float high_y;
  float high_z;
  uint count;  // leaf: triangles; 0 for an inner node
  uint left;
  uint right;
  uint axis;
  uint reserved;
};

struct SceneTriangle {
  vec4 origin;  // w: the product of the two edge lengths
  vec4 edge1;
  vec4 edge2;
};

layout(set = 0, binding = 0, std430) readonly buffer SceneNodes {
  SceneNode scene_nodes[];
};
layout(set = 0, binding = 1, std430) readonly buffer SceneTriangles {
  SceneTriangle scene_triangles[];
};

// A median split keeps the tree near log2(n / 4) + 1 deep, far inside the stack.
const uint kRaySceneStack = 64u;

// A direction component below this runs along the slab.
const float kRayParallel = 1e-15;
// The determinant threshold, relative to the product of the edge lengths.
const float kRayDeterminant = 1e-10;
// Barycentric bounds: exact, or widened by 2e-6 for passes that must not see through the
// shared edge of two triangles in f32.
const vec2 kRayExactBounds = vec2(0.0, 1.0);
const vec2 kRayWidenedBounds = vec2(-2e-6, 1.000002);

bool ray_finite(float value) {
  return !isnan(value) && !isinf(value);
}

// The slab test of node `index` over x, y, z narrowing [t0, t1]; touching intervals pass. The
// bounds are read an axis at a time: a ray that misses on x reads no more of the node (on the
// software device every read of a buffer costs one load per invocation).
bool ray_enters_node(uint index, vec3 origin, vec3 direction, float t0, float t1) {
  for (int axis = 0; axis < 3; ++axis) {
    const float low = axis == 0   ? scene_nodes[index].low_x
                      : axis == 1 ? scene_nodes[index].low_y
                                  : scene_nodes[index].low_z;
    const float high = axis == 0   ? scene_nodes[index].high_x
                       : axis == 1 ? scene_nodes[index].high_y
                                   : scene_nodes[index].high_z;
    const float o = origin[axis];
    const float d = direction[axis];
    if (abs(d) < kRayParallel) {
      if (o < low || o > high) return false;
      continue;
    }
    float near = (low - o) / d;
    float far = (high - o) / d;
    if (near > far) {
      const float swap = near;
      near = far;
      far = swap;
    }
    t0 = max(t0, near);
    t1 = min(t1, far);
    if (t0 > t1) return false;
  }
  return true;
}

// Moller-Trumbore with the relative determinant threshold: the hit distance when
// tmin < t <= tmax, else -1 (every interval here starts at 0 or above). The triangle's origin
// is read only for a determinant that passes.
float ray_triangle(uint index, vec3 origin, vec3 direction, float tmin, float tmax,
                   vec2 bounds) {
  const vec3 edge1 = scene_triangles[index].edge1.xyz;
  const vec3 edge2 = scene_triangles[index].edge2.xyz;
  const float product = scene_triangles[index].origin.w;
  const vec3 pvec = cross(direction, edge2);
  const float det = dot(edge1, pvec);
  if (!ray_finite(det) || product == 0.0 || abs(det) <= product * kRayDeterminant) return -1.0;
  const float inverse = 1.0 / det;
  const vec3 s = origin - scene_triangles[index].origin.xyz;
  const float u = dot(s, pvec) * inverse;
  if (u < bounds.x || u > bounds.y) return -1.0;
  const vec3 q = cross(s, edge1);
  const float v = dot(direction, q) * inverse;
  if (v < bounds.x || u + v > bounds.y) return -1.0;
  const float t = dot(edge2, q) * inverse;
  return ray_finite(t) && t > tmin && t <= tmax ? t : -1.0;
}

// The children of an inner node in the order they are pushed: the one nearer along `direction`
// second, so that it is popped first.
uvec2 ray_child_order(uint index, vec3 direction) {
  const uint left = scene_nodes[index].left;
  const uint right = scene_nodes[index].right;
  return direction[min(scene_nodes[index].axis, 2u)] >= 0.0 ? uvec2(right, left)
                                                             : uvec2(left, right);
}

// The traversal of both queries: depth-first, the nearer child first. Without `any_hit`, the
// nearest triangle with tmin < t <= tmax (ties: the one tested last), narrowing the interval
// as it goes; with it, the first triangle found ends the search. Returns the distance found,
// or tmax with `hit` false. The scene must have at least one node.
float ray_traverse(vec3 origin, vec3 direction, float tmin, float tmax, vec2 bounds,
                   bool any_hit, out bool hit) {
  hit = false;
  float far = tmax;
  uint stack[kRaySceneStack];
  uint size = 0u;
  stack[size++] = 0u;
  while (size > 0u) {
    const uint index = stack[--size];
    if (!ray_enters_node(index, origin, direction, tmin, far)) continue;
    const uint count = scene_nodes[index].count;
    if (count == 0u) {
      // A full stack drops the surplus: a tree that deep cannot come from the CPU's build.
      const uvec2 children = ray_child_order(index, direction);
      if (size < kRaySceneStack) stack[size++] = children.x;
      if (size < kRaySceneStack) stack[size++] = children.y;
      continue;
    }
    const uint begin = scene_nodes[index].begin;
    for (uint i = begin; i < begin + count; ++i) {
      const float t = ray_triangle(i, origin, direction, tmin, far, bounds);
      if (t < 0.0) continue;
      hit = true;
      if (any_hit) return t;
      far = t;
    }
  }
  return far;
}

float ray_nearest_hit(vec3 origin, vec3 direction, float tmin, float tmax, vec2 bounds,
                      out bool hit) {
  return ray_traverse(origin, direction, tmin, tmax, bounds, false, hit);
}

bool ray_occluded(vec3 origin, vec3 direction, float tmin, float tmax, vec2 bounds) {
  bool hit;
  ray_traverse(origin, direction, tmin, tmax, bounds, true, hit);
  return hit;
}

#endif
