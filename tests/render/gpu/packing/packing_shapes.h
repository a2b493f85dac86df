// Hand-built shapes for the packer tests: trees of any form (chains, diamonds, cycles), large
// faces and many points.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "assets/shape.h"
#include "render/software/render_pose.h"
#include "tests/assets/shape_fixtures.h"

namespace zorvane::render::testing {

// The message a packer refuses with (std::runtime_error), or "<no exception>".
template <typename Call>
std::string refusal(Call&& call) {
  return assets::error_of<std::runtime_error>(std::forward<Call>(call));
}

// Node addresses of the built trees: 0x1000 + 0x10 x n; face lists at 0x8000 + 0x10 x n.
inline uint32_t node_address(uint32_t n) {
  return 0x1000 + 0x10 * n;
}

inline uint32_t list_address(uint32_t n) {
  return 0x8000 + 0x10 * n;
}

// A face list of `count` triangles over points 0-2.
inline assets::FaceBatch face_list(uint32_t n, size_t count) {
  assets::FaceBatch batch;
  batch.address = list_address(n);
  assets::Face face;
  face.vertices = {0, 1, 2};
  batch.faces.assign(count, face);
  return batch;
}

// `levels` split nodes, each the only child of the one above (its second link empty), ending in
// a leaf: levels + 1 nesting levels.
inline assets::Shape chain_tree(uint32_t levels) {
  assets::Shape shape;
  shape.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (uint32_t n = 0; n < levels; ++n) {
    shape.bsp_nodes.push_back({node_address(n), 0, 0, node_address(n + 1), 0});
  }
  shape.bsp_leaves.push_back({node_address(levels), 0});
  shape.bsp_root = node_address(0);
  return shape;
}

// `levels` split nodes whose two links both name the next one, ending in a leaf over one list of
// `leaf_faces` faces: the leaf is reached by 2^levels paths, and a walk makes 2^(levels+1) - 1
// calls.
inline assets::Shape diamond_tree(uint32_t levels, size_t leaf_faces) {
  assets::Shape shape;
  shape.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (uint32_t n = 0; n < levels; ++n) {
    shape.bsp_nodes.push_back({node_address(n), 0, 0, node_address(n + 1), node_address(n + 1)});
  }
  shape.face_batches.push_back(face_list(0, leaf_faces));
  shape.bsp_leaves.push_back({node_address(levels), list_address(0)});
  shape.bsp_root = node_address(0);
  return shape;
}

// A pose the native policy packs: the Q15 identity, scale 1, 300 ahead.
inline RenderPose native_pose() {
  RenderPose pose;
  pose.z = 300;
  pose.scale = 1;
  pose.vanish = {128, 112};
  pose.matrix = true;
  pose.rotation = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
  return pose;
}

inline RenderPose continuous_pose() {
  RenderPose pose = native_pose();
  pose.continuous = true;
  return pose;
}

}  // namespace zorvane::render::testing
