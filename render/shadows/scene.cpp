#include "render/shadows/scene.h"

#include <algorithm>
#include <cmath>

namespace zorvane::render::shadows {

namespace {

bool finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void enclose(Scene::Node& node, const Vec3& p) {
  node.low = {std::min(node.low.x, p.x), std::min(node.low.y, p.y), std::min(node.low.z, p.z)};
  node.high = {std::max(node.high.x, p.x), std::max(node.high.y, p.y), std::max(node.high.z, p.z)};
}

// The widest extent picks the axis; ties go to the later axis.
uint32_t split_axis(const Scene::Node& node) {
  const Vec3 extent = node.high - node.low;
  if (extent.x > extent.y) return extent.x > extent.z ? 0 : 2;
  return extent.y > extent.z ? 1 : 2;
}

// Three times the centroid along the axis, summed in this order so every build sorts alike.
double centroid_key(const Triangle& t, uint32_t axis) {
  return (t.a[axis] + t.b[axis]) + t.c[axis];
}

// Rounded to nearest, then one step further out, so the float box still encloses the double one.
float widened(double value, float direction) {
  return std::nextafter(static_cast<float>(value), direction);
}

std::array<float, 4> packed(const Vec3& v, double w) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z),
          static_cast<float>(w)};
}

}  // namespace

void Scene::add(const Triangle& triangle) {
  if (!finite(triangle.a) || !finite(triangle.b) || !finite(triangle.c)) return;
  const Vec3 normal = cross(triangle.b - triangle.a, triangle.c - triangle.a);
  if (!(dot(normal, normal) > 1e-20)) return;
  triangles.push_back(triangle);
  built = false;
  ++generation;
}

void Scene::build() {
  ++generation;
  nodes.clear();
  nodes.reserve(2 * triangles.size());
  if (!triangles.empty()) build_node(0, triangles.size());
  prepared.clear();
  prepared.reserve(triangles.size());
  for (const Triangle& t : triangles) {
    const Vec3 edge1 = t.b - t.a, edge2 = t.c - t.a;
    prepared.push_back({t.a, edge1, edge2, std::sqrt(dot(edge2, edge2) * dot(edge1, edge1))});
  }
  built = true;
}

void Scene::reset_for_frame(bool colours) {
  triangles.clear();
  prepared.clear();
  nodes.clear();
  built = false;
  ++generation;
  capture_colours = colours;
}

uint64_t Scene::build_node(uint64_t first, uint64_t last) {
  const uint64_t index = nodes.size();
  Node node;
  for (uint64_t i = first; i < last; ++i) {
    enclose(node, triangles[i].a);
    enclose(node, triangles[i].b);
    enclose(node, triangles[i].c);
  }
  if (last - first <= 4) {
    node.begin = first;
    node.count = last - first;
    nodes.push_back(node);
    return index;
  }
  node.axis = split_axis(node);
  nodes.push_back(node);
  const uint64_t middle = first + (last - first) / 2;
  const uint32_t axis = node.axis;
  const auto begin = triangles.begin();
  std::nth_element(begin + static_cast<ptrdiff_t>(first), begin + static_cast<ptrdiff_t>(middle),
                   begin + static_cast<ptrdiff_t>(last),
                   [axis](const Triangle& l, const Triangle& r) {
                     return centroid_key(l, axis) < centroid_key(r, axis);
                   });
  // The node list grows below: address this node by index, not by reference.
  const uint64_t left = build_node(first, middle);
  const uint64_t right = build_node(middle, last);
  nodes[index].left = left;
  nodes[index].right = right;
  return index;
}

bool Scene::pack_gpu(std::vector<GpuNode>& nodes_out,
                     std::vector<GpuTriangle>& triangles_out) const {
  constexpr uint64_t kLimit = uint64_t{1} << 32;
  if (!built || nodes.size() >= kLimit || prepared.size() >= kLimit) return false;
  constexpr float kDown = -std::numeric_limits<float>::infinity();
  constexpr float kUp = std::numeric_limits<float>::infinity();
  nodes_out.clear();
  nodes_out.reserve(nodes.size());
  for (const Node& n : nodes) {
    GpuNode g;
    g.low = {widened(n.low.x, kDown), widened(n.low.y, kDown), widened(n.low.z, kDown)};
    g.high = {widened(n.high.x, kUp), widened(n.high.y, kUp), widened(n.high.z, kUp)};
    g.begin = static_cast<uint32_t>(n.begin);
    g.count = static_cast<uint32_t>(n.count);
    g.left = static_cast<uint32_t>(n.left);
    g.right = static_cast<uint32_t>(n.right);
    g.axis = n.axis;
    nodes_out.push_back(g);
  }
  triangles_out.clear();
  triangles_out.reserve(prepared.size());
  for (const PreparedTriangle& p : prepared) {
    triangles_out.push_back(
        {packed(p.origin, p.edge_product), packed(p.edge1, 0), packed(p.edge2, 0)});
  }
  return true;
}

}  // namespace zorvane::render::shadows
