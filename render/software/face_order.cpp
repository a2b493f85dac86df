// The order faces are painted in: the model's BSP tree walked from the root, each node's
// visibility record choosing which side comes first, or the plain face list.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "render/software/model_draw.h"
#include "render/software/rounding.h"

namespace zorvane::render {

namespace {

using simulation::subtract16;

// No tree from the cartridge comes near this many steps; a damaged one whose nodes share
// subtrees could otherwise double its walk with every level.
constexpr uint32_t kWalkStepLimit = 1 << 16;

// The walk as a stack of actions, so that a long chain of nodes cannot exhaust the call stack.
struct WalkStep {
  enum class Action : uint8_t { kVisit, kAppend, kLeave } action;
  uint32_t key;
};

class BspWalk {
 public:
  explicit BspWalk(const ModelDraw& draw) : draw_(draw) {
    const assets::Shape& shape = draw.shape;
    nodes_.reserve(shape.bsp_nodes.size());
    for (const assets::BspNode& node : shape.bsp_nodes) nodes_.emplace(node.address, &node);
    leaves_.reserve(shape.bsp_leaves.size());
    for (const assets::BspLeaf& leaf : shape.bsp_leaves) leaves_.emplace(leaf.address, &leaf);
    batches_.reserve(shape.face_batches.size());
    for (const assets::FaceBatch& batch : shape.face_batches) {
      batches_.emplace(batch.address, &batch);
    }
  }

  std::vector<const assets::Face*> run(uint32_t root) {
    std::vector<WalkStep> stack = {{WalkStep::Action::kVisit, root}};
    uint32_t steps = 0;
    while (!stack.empty() && steps < kWalkStepLimit) {
      const WalkStep step = stack.back();
      stack.pop_back();
      switch (step.action) {
        case WalkStep::Action::kVisit:
          ++steps;
          visit(step.key, stack);
          break;
        case WalkStep::Action::kAppend:
          append(step.key);
          break;
        case WalkStep::Action::kLeave:
          on_walk_.erase(step.key);
          break;
      }
    }
    return std::move(order_);
  }

 private:
  // Pushed in reverse: the last pushed runs first.
  void visit(uint32_t key, std::vector<WalkStep>& stack) {
    // A key already on the current walk would loop forever.
    if (key == 0 || !on_walk_.insert(key).second) return;
    stack.push_back({WalkStep::Action::kLeave, key});
    // A key naming both a leaf and a node is a leaf.
    if (const auto leaf = leaves_.find(key); leaf != leaves_.end()) {
      stack.push_back({WalkStep::Action::kAppend, leaf->second->faces});
      return;
    }
    const auto found = nodes_.find(key);
    if (found == nodes_.end()) return;
    const assets::BspNode& node = *found->second;
    const std::vector<assets::Visibility>& records = draw_.shape.visibility;
    if (node.parameter < records.size() && faces_viewer(draw_, records[node.parameter])) {
      // Back, the node's own faces, front: the viewer's side is painted last.
      stack.push_back({WalkStep::Action::kVisit, node.front});
      stack.push_back({WalkStep::Action::kAppend, node.faces});
      stack.push_back({WalkStep::Action::kVisit, node.back});
    } else {
      // Seen from behind, the node's own faces are not drawn.
      stack.push_back({WalkStep::Action::kVisit, node.back});
      stack.push_back({WalkStep::Action::kVisit, node.front});
    }
  }

  void append(uint32_t batch_key) {
    const auto batch = batches_.find(batch_key);
    if (batch == batches_.end()) return;
    for (const assets::Face& face : batch->second->faces) order_.push_back(&face);
  }

  const ModelDraw& draw_;
  std::unordered_map<uint32_t, const assets::BspNode*> nodes_;
  std::unordered_map<uint32_t, const assets::BspLeaf*> leaves_;
  std::unordered_map<uint32_t, const assets::FaceBatch*> batches_;
  std::unordered_set<uint32_t> on_walk_;
  std::vector<const assets::Face*> order_;
};

// In view space the eye is the origin: the record faces it when the triple product of its
// rotated points is not positive, within a tolerance relative to the points' size.
bool faces_viewer_continuous(const Vec3& a, const Vec3& b, const Vec3& c) {
  double m = 1;
  for (const Vec3* p : {&a, &b, &c}) {
    m = std::max({m, std::abs(p->x), std::abs(p->y), std::abs(p->z)});
  }
  const double triple =
      a.x * (b.y * c.z - b.z * c.y) + a.y * (b.z * c.x - b.x * c.z) + a.z * (b.x * c.y - b.y * c.x);
  return triple <= 1e-12 * m * m * m;
}

}  // namespace

bool faces_viewer(const ModelDraw& draw, const assets::Visibility& record) {
  const size_t count = draw.projected.size();
  const auto [ia, ib, ic] = record.bytes;
  if (ia >= count || ib >= count || ic >= count) return false;
  if (draw.continuous) {
    return faces_viewer_continuous(draw.rotated[ia], draw.rotated[ib], draw.rotated[ic]);
  }
  // The coprocessor's test on 16-bit screen points: the winding's sign, flipped once for every
  // corner behind the eye (the projection mirrors those).
  const ScreenPoint &a = draw.projected[ia], &b = draw.projected[ib], &c = draw.projected[ic];
  const auto x = [](const ScreenPoint& p) { return round_wrap16(p.x); };
  const auto y = [](const ScreenPoint& p) { return round_wrap16(p.y); };
  const int32_t dx1 = subtract16(x(b), x(a)), dy1 = subtract16(y(b), y(a));
  const int32_t dx2 = subtract16(x(c), x(a)), dy2 = subtract16(y(c), y(a));
  bool facing = dx1 * dy2 < dy1 * dx2;
  for (const size_t i : {ia, ib, ic}) facing ^= draw.rotated[i].z < 0;
  return facing;
}

std::vector<const assets::Face*> ordered_faces(const ModelDraw& draw) {
  const assets::Shape& shape = draw.shape;
  if (shape.bsp_root != 0 && draw.pose.explosion == 0) return BspWalk(draw).run(shape.bsp_root);
  std::vector<const assets::Face*> order;
  order.reserve(shape.faces.size());
  for (const assets::Face& face : shape.faces) order.push_back(&face);
  return order;
}

}  // namespace zorvane::render
