/*
 * Flattens a shape's tree, whose records refer to each other by address, into arrays linked by
 * index, and measures what one walk over them can cost. The tree path copies the face batches,
 * numbers the leaves and split nodes, fills the nodes from their records, and then runs a trial
 * walk that sets the bounds or throws. A flat request, or a shape without a root, takes a shorter
 * path with one leaf over the plain face list. PreparedBspSource keeps the result together with
 * the normals of the packed faces.
 */
#include "render/gpu/packing/packed_bsp.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace zorvane::render {

namespace {

struct FaceRange {
  uint32_t first = 0;
  uint32_t count = 0;
};

PackedBspNode leaf_node(FaceRange range) {
  PackedBspNode node;
  node.links = {kPackedNone, kPackedNone, kPackedNone, range.first};
  node.batch = {range.count, 1, 0, 0};
  return node;
}

FaceRange append_faces(PackedBsp& bsp, const std::vector<assets::Face>& faces) {
  // Exactly 65536 faces still pass. The new count is tested alone first, so the sum is only formed
  // from two bounded values.
  if (faces.size() > kPackedBspFaceLimit || bsp.faces.size() + faces.size() > kPackedBspFaceLimit) {
    throw std::runtime_error("GPU BSP model exceeds 65536 faces");
  }
  const FaceRange range{static_cast<uint32_t>(bsp.faces.size()),
                        static_cast<uint32_t>(faces.size())};
  bsp.faces.insert(bsp.faces.end(), faces.begin(), faces.end());
  // Faces and indices grow by the same amount here, so range.first is the right start in both
  // arrays.
  for (uint32_t k = 0; k < range.count; ++k) bsp.face_indices.push_back(range.first + k);
  return range;
}

// Depth first over both children of every split node, counting each call; cycles are cut at
// the current path, shared subtrees are counted once per path that reaches them.
class BoundWalk {
 public:
  explicit BoundWalk(PackedBsp& bsp) : bsp_(bsp), on_path_(bsp.nodes.size(), 0) {}

  uint32_t run() {
    visit(bsp_.root, 1);
    return visits_;
  }

 private:
  void visit(uint32_t index, uint32_t depth) {
    // Counted before the early returns, so an absent child or a cut cycle costs a visit too. A
    // split root over two leaves makes 3 visits.
    if (++visits_ > kPackedBspVisitLimit) {
      throw std::runtime_error("GPU BSP traversal exceeds work bound");
    }
    // kPackedNone must be caught before it indexes on_path_. Standing ahead of the depth test,
    // this also lets a node at depth 64 have absent children without a throw.
    if (index == kPackedNone || on_path_[index] != 0) return;
    if (depth > kPackedBspDepthLimit) {
      throw std::runtime_error("GPU BSP traversal exceeds depth 64");
    }
    const PackedBspNode& node = bsp_.nodes[index];
    bsp_.max_depth = std::max(bsp_.max_depth, depth);
    bsp_.output_faces += node.batch[0];
    if (bsp_.output_faces > kPackedBspFaceLimit) {
      throw std::runtime_error("GPU BSP traversal exceeds 65536 output faces");
    }
    if (node.batch[1] != 0) return;
    on_path_[index] = 1;
    visit(node.links[1], depth + 1);
    visit(node.links[2], depth + 1);
    // Clearing the mark on the way out lets another branch enter a shared subtree again, so only
    // links back to an ancestor are cut.
    on_path_[index] = 0;
  }

  PackedBsp& bsp_;
  std::vector<uint8_t> on_path_;
  uint32_t visits_ = 0;
};

void pack_tree(const assets::Shape& shape, PackedBsp& bsp) {
  std::unordered_map<uint32_t, FaceRange> lists;
  for (const assets::FaceBatch& batch : shape.face_batches) {
    // The first batch with an address wins, and the faces of a repeat are not copied.
    if (lists.contains(batch.address)) continue;
    lists.emplace(batch.address, append_faces(bsp, batch.faces));
  }
  const auto list = [&](uint32_t address) {
    const auto found = lists.find(address);
    return found == lists.end() ? FaceRange{} : found->second;
  };

  std::unordered_map<uint32_t, uint32_t> indices;
  const auto number = [&](uint32_t address) {
    // Address 0 stands for no node. An address listed as both leaf and split node gets a single
    // index, the one from the leaf pass.
    if (address == 0 || indices.contains(address)) return;
    if (bsp.nodes.size() == kPackedBspNodeLimit) {
      throw std::runtime_error("GPU BSP model exceeds 65536 nodes");
    }
    indices.emplace(address, static_cast<uint32_t>(bsp.nodes.size()));
    bsp.nodes.emplace_back();
  };
  for (const assets::BspLeaf& leaf : shape.bsp_leaves) number(leaf.address);
  for (const assets::BspNode& node : shape.bsp_nodes) number(node.address);
  const auto index_of = [&](uint32_t address) {
    const auto found = indices.find(address);
    return found == indices.end() ? kPackedNone : found->second;
  };

  // A node that is both a leaf and a split node stays the leaf it was filled as first.
  std::vector<uint8_t> filled(bsp.nodes.size(), 0);
  for (const assets::BspLeaf& leaf : shape.bsp_leaves) {
    const uint32_t index = index_of(leaf.address);
    if (index == kPackedNone || filled[index] != 0) continue;
    filled[index] = 1;
    bsp.nodes[index] = leaf_node(list(leaf.faces));
  }
  const size_t records = shape.visibility.size();
  for (const assets::BspNode& split : shape.bsp_nodes) {
    const uint32_t index = index_of(split.address);
    if (index == kPackedNone || filled[index] != 0) continue;
    filled[index] = 1;
    const FaceRange range = list(split.faces);
    PackedBspNode& node = bsp.nodes[index];
    // A visibility number past the records becomes kPackedNone, as does a child address that has
    // no record.
    node.links = {split.parameter < records ? split.parameter : kPackedNone, index_of(split.front),
                  index_of(split.back), range.first};
    node.batch = {range.count, 0, 0, 0};
  }

  // A root address without a record gives kPackedNone, and the trial walk then ends after one
  // visit with no faces.
  bsp.root = index_of(shape.bsp_root);
  const uint32_t visits = BoundWalk(bsp).run();
  // With 3 visits the bound is 4 * 3 + 1 = 13. The visit limit holds it to 1048577, far from
  // overflowing 32 bits.
  bsp.step_bound = 4 * visits + 1;
}

}  // namespace

PackedBsp pack_bsp(const assets::Shape& shape, bool flat) {
  PackedBsp bsp;
  if (flat || shape.bsp_root == 0) {
    const FaceRange range = append_faces(bsp, shape.faces);
    // No trial walk runs for a single leaf, so its bounds are written by hand below.
    bsp.nodes.push_back(leaf_node(range));
    bsp.root = 0;
    bsp.output_faces = range.count;
    bsp.step_bound = 1;
    bsp.max_depth = 1;
    return bsp;
  }
  pack_tree(shape, bsp);
  return bsp;
}

PreparedBspSource::PreparedBspSource(const assets::Shape& shape, bool flat)
    : shape_(&shape), flat_(flat), bsp_(pack_bsp(shape, flat)) {
  face_normals_.reserve(bsp_.faces.size());
  for (const assets::Face& face : bsp_.faces) {
    face_normals_.push_back({face.normal_x, face.normal_y, face.normal_z, 0});
  }
}

size_t PreparedBspSource::storage_bytes() const {
  size_t bytes = bsp_.nodes.capacity() * sizeof(PackedBspNode) +
                 bsp_.faces.capacity() * sizeof(assets::Face) +
                 bsp_.face_indices.capacity() * sizeof(uint32_t) +
                 face_normals_.capacity() * sizeof(PackedFaceNormal);
  // The vertex lists live outside the face array, so sizeof(assets::Face) above does not cover
  // them.
  for (const assets::Face& face : bsp_.faces) bytes += face.vertices.capacity();
  return bytes;
}

}  // namespace zorvane::render
