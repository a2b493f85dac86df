#include "render/shadows/scene.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zorvane::render::shadows {

namespace {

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

// The hierarchy is built over a permutation of the triangles, each with its box and the key of
// the current split, so the median selections move 16-byte items instead of whole triangles;
// the triangles are put in the final order once at the end.
class HierarchyBuilder {
 public:
  HierarchyBuilder(const std::vector<Triangle>& triangles, std::vector<Scene::Node>& nodes)
      : triangles_(triangles), nodes_(nodes) {
    items_.reserve(triangles.size());
    boxes_.reserve(triangles.size());
    for (uint64_t i = 0; i < triangles.size(); ++i) {
      Scene::Node box;
      enclose(box, triangles[i].a);
      enclose(box, triangles[i].b);
      enclose(box, triangles[i].c);
      boxes_.push_back({box.low, box.high});
      items_.push_back({0, i});
    }
  }

  // Appends the node over items [first, last) and, below it, its children; returns its index.
  uint64_t node(uint64_t first, uint64_t last) {
    const uint64_t index = nodes_.size();
    Scene::Node node;
    for (uint64_t i = first; i < last; ++i) {
      const Box& box = boxes_[items_[i].triangle];
      enclose(node, box.low);
      enclose(node, box.high);
    }
    if (last - first <= 4) {
      node.begin = first;
      node.count = last - first;
      nodes_.push_back(node);
      return index;
    }
    node.axis = split_axis(node);
    nodes_.push_back(node);
    for (uint64_t i = first; i < last; ++i) {
      items_[i].key = centroid_key(triangles_[items_[i].triangle], node.axis);
    }
    const uint64_t middle = first + (last - first) / 2;
    const auto at = [&](uint64_t i) { return items_.begin() + static_cast<ptrdiff_t>(i); };
    std::nth_element(at(first), at(middle), at(last),
                     [](const Item& l, const Item& r) { return l.key < r.key; });
    // The node list grows below: address this node by index, not by reference.
    const uint64_t left = this->node(first, middle);
    const uint64_t right = this->node(middle, last);
    nodes_[index].left = left;
    nodes_[index].right = right;
    return index;
  }

  // The triangles in the order of the leaves.
  std::vector<Triangle> reordered() const {
    std::vector<Triangle> out;
    out.reserve(items_.size());
    for (const Item& item : items_) out.push_back(triangles_[item.triangle]);
    return out;
  }

 private:
  struct Item {
    double key;
    uint64_t triangle;
  };
  struct Box {
    Vec3 low;
    Vec3 high;
  };

  const std::vector<Triangle>& triangles_;
  std::vector<Scene::Node>& nodes_;
  std::vector<Item> items_;
  std::vector<Box> boxes_;
};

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
  if (!triangles.empty()) {
    HierarchyBuilder builder(triangles, nodes);
    builder.node(0, triangles.size());
    triangles = builder.reordered();
  }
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
