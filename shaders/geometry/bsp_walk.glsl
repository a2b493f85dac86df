// The painter-order walk of one packed BSP tree, shared by the passes that order faces. The
// including shader declares the buffers `nodes` (uvec4 pairs: links, batch), `face_list`,
// `ordered` and `visibility_flags`, and the counts node_count, visibility_count, face_count and
// output_count. CPU reference: render/software/face_order.cpp:BspWalk.
//
// A node seen from its visible side paints its second child (links.z), its own faces, then its
// first child (links.y); seen from behind, its first child then its second and none of its own
// faces. The packer stores the tree's front child first, so this is the software walk's order.

const uint kBspNone = 0xFFFFFFFFu;
const uint kBspDepth = 64u;

const uint kBspComplete = 0u;
const uint kBspOutOfRange = 1u;
const uint kBspTooDeep = 2u;
const uint kBspSlotsFull = 3u;
const uint kBspOutOfSteps = 4u;

// first + count > limit, without wrapping.
bool bsp_range_outside(uint first, uint count, uint limit) {
  return first > limit || count > limit - first;
}

bool bsp_node_visible(uvec4 links) {
  return links.x < visibility_count && visibility_flags[links.x] != 0u;
}

// Walks `tree` (root, first slot, slot count, step budget); returns (faces written, status).
uvec2 bsp_walk(uvec4 tree) {
  if (bsp_range_outside(tree.y, tree.z, output_count)) return uvec2(0u, kBspOutOfRange);
  uint stack_node[kBspDepth];
  uint stack_phase[kBspDepth];
  uint depth = 0u;
  uint written = 0u;
  uint steps = 0u;
  uint pending = tree.x;
  while (pending != kBspNone || depth > 0u) {
    if (steps >= tree.w) return uvec2(0u, kBspOutOfSteps);
    ++steps;
    if (pending != kBspNone) {
      bool dropped = pending >= node_count;
      for (uint i = 0u; i < depth && !dropped; ++i) dropped = stack_node[i] == pending;
      if (!dropped) {
        if (depth == kBspDepth) return uvec2(0u, kBspTooDeep);
        stack_node[depth] = pending;
        stack_phase[depth] = 0u;
        ++depth;
      }
      pending = kBspNone;
      if (depth == 0u) continue;
    }
    const uint top = depth - 1u;
    const uint index = stack_node[top];
    const uvec4 links = nodes[2u * index];
    const uvec4 batch = nodes[2u * index + 1u];
    const bool leaf = batch.y != 0u;
    const bool visible = bsp_node_visible(links);
    const uint phase = stack_phase[top];
    if (phase == 0u && !leaf) {
      stack_phase[top] = 1u;
      pending = visible ? links.z : links.y;
    } else if (phase < 2u) {
      stack_phase[top] = 2u;
      if (leaf || visible) {
        if (bsp_range_outside(links.w, batch.x, face_count)) return uvec2(0u, kBspOutOfRange);
        if (batch.x > tree.z - written) return uvec2(0u, kBspSlotsFull);
        for (uint k = 0u; k < batch.x; ++k) ordered[tree.y + written + k] = face_list[links.w + k];
        written += batch.x;
      }
      if (leaf) {
        depth = top;
      } else {
        pending = visible ? links.y : links.z;
      }
    } else {
      depth = top;
    }
  }
  return uvec2(written, kBspComplete);
}
