// The tree packer: the flat and tree layouts, the numbering of nodes and face lists, and every
// bound of the GPU walk at and one past its limit.
#include "render/gpu/packing/packed_bsp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "tests/render/gpu/packing/packing_shapes.h"

namespace zorvane::render {
namespace {

using testing::chain_tree;
using testing::diamond_tree;
using ::testing::ElementsAre;
using testing::face_list;
using testing::list_address;
using testing::node_address;

std::string bsp_error(const assets::Shape& shape) {
  return testing::refusal([&] { pack_bsp(shape, false); });
}

MATCHER_P2(NodeIs, links, batch, "") {
  return arg.links == links && arg.batch == batch;
}

TEST(PackedBsp, FlatLayoutIsOneLeafOverThePlainFaceList) {
  const PackedBsp empty = pack_bsp(assets::Shape{}, false);
  EXPECT_THAT(empty.nodes,
              ElementsAre(NodeIs(std::array<uint32_t, 4>{kPackedNone, kPackedNone, kPackedNone, 0},
                                 std::array<uint32_t, 4>{0, 1, 0, 0})));
  EXPECT_EQ(empty.root, 0u);
  EXPECT_EQ(empty.output_faces, 0u);
  EXPECT_EQ(empty.step_bound, 1u);
  EXPECT_EQ(empty.max_depth, 1u);

  // A tree asked for flat (an exploding pose) packs its plain face list too.
  assets::Shape tree = diamond_tree(2, 3);
  tree.faces = tree.face_batches[0].faces;
  tree.faces.push_back(tree.faces.front());
  const PackedBsp flat = pack_bsp(tree, true);
  ASSERT_EQ(flat.nodes.size(), 1u);
  EXPECT_EQ(flat.nodes[0].batch[0], 4u);
  EXPECT_EQ(flat.faces, tree.faces);
  EXPECT_THAT(flat.face_indices, ElementsAre(0, 1, 2, 3));
  EXPECT_EQ(flat.output_faces, 4u);
}

TEST(PackedBsp, TreeLayoutNumbersLeavesFirstAndPacksEachListOnce) {
  assets::Shape shape;
  shape.visibility.resize(3);
  shape.face_batches = {face_list(0, 2), face_list(1, 1), face_list(0, 5)};  // the third repeats
  // Root: visibility 2, list 1, children leaf A and split B. B: visibility 3 (= the record count:
  // none), list 0, children leaf A and an address naming no node. C is both leaf and split.
  shape.bsp_nodes = {{node_address(0), 2, list_address(1), node_address(1), node_address(2)},
                     {node_address(2), 3, list_address(0), node_address(1), 0x7777},
                     {node_address(3), 1, list_address(1), node_address(1), node_address(1)}};
  shape.bsp_leaves = {{node_address(1), list_address(0)},
                      {node_address(3), list_address(9)},  // a list that was never packed
                      {node_address(1), list_address(1)}};
  shape.bsp_root = node_address(0);

  const PackedBsp bsp = pack_bsp(shape, false);
  EXPECT_EQ(bsp.faces.size(), 3u);
  EXPECT_THAT(bsp.face_indices, ElementsAre(0, 1, 2));
  // Indices: leaf A 0, leaf C 1, root 2, B 3.
  EXPECT_THAT(
      bsp.nodes,
      ElementsAre(NodeIs(std::array<uint32_t, 4>{kPackedNone, kPackedNone, kPackedNone, 0},
                         std::array<uint32_t, 4>{2, 1, 0, 0}),
                  NodeIs(std::array<uint32_t, 4>{kPackedNone, kPackedNone, kPackedNone, 0},
                         std::array<uint32_t, 4>{0, 1, 0, 0}),
                  NodeIs(std::array<uint32_t, 4>{2, 0, 3, 2}, std::array<uint32_t, 4>{1, 0, 0, 0}),
                  NodeIs(std::array<uint32_t, 4>{kPackedNone, 0, kPackedNone, 0},
                         std::array<uint32_t, 4>{2, 0, 0, 0})));
  EXPECT_EQ(bsp.root, 2u);
  // Root (1 face), leaf A (2), B (2), leaf A again (2), and B's empty link: 5 calls.
  EXPECT_EQ(bsp.output_faces, 7u);
  EXPECT_EQ(bsp.max_depth, 3u);
  EXPECT_EQ(bsp.step_bound, 4u * 5 + 1);
}

TEST(PackedBsp, CyclesAreCutAndARootNamingNoNodeWalksNothing) {
  assets::Shape cycle = chain_tree(2);
  cycle.bsp_nodes[1].back = node_address(0);  // back up to the root
  // Root, its child, the leaf, the root again (on the path: cut), the root's empty link.
  const PackedBsp cut = pack_bsp(cycle, false);
  EXPECT_EQ(cut.max_depth, 3u);
  EXPECT_EQ(cut.step_bound, 4u * 5 + 1);

  assets::Shape rootless = chain_tree(2);
  rootless.bsp_root = 0x4444;
  const PackedBsp nothing = pack_bsp(rootless, false);
  EXPECT_EQ(nothing.root, kPackedNone);
  EXPECT_EQ(nothing.output_faces, 0u);
  EXPECT_EQ(nothing.step_bound, 5u);
  EXPECT_EQ(nothing.max_depth, 0u);
}

TEST(PackedBsp, EachBoundHoldsAtItsLimitAndFailsOnePast) {
  const auto leaves = [](uint32_t count) {
    assets::Shape shape;
    for (uint32_t n = 0; n < count; ++n) shape.bsp_leaves.push_back({node_address(n), 0});
    shape.bsp_root = node_address(0);
    return shape;
  };
  const auto one_list = [](size_t faces) { return diamond_tree(0, faces); };
  const auto two_lists = [](size_t faces) {
    assets::Shape shape = diamond_tree(1, 1);
    shape.face_batches.push_back(face_list(1, faces - 1));
    return shape;
  };
  const auto one_face_more = [](uint32_t levels) {
    assets::Shape shape = diamond_tree(levels, 1);
    shape.face_batches.push_back(face_list(1, 1));
    shape.bsp_nodes[0].faces = list_address(1);
    return shape;
  };
  struct Row {
    const char* name;
    std::function<assets::Shape()> shape;
    std::string expected;
  };
  const Row rows[] = {
      {"65,536 nodes", [&] { return leaves(65536); }, "<no exception>"},
      {"65,537 nodes", [&] { return leaves(65537); }, "GPU BSP model exceeds 65536 nodes"},
      {"65,536 faces in one list", [&] { return one_list(65536); }, "<no exception>"},
      {"65,537 faces in one list", [&] { return one_list(65537); },
       "GPU BSP model exceeds 65536 faces"},
      {"65,537 faces over two lists", [&] { return two_lists(65537); },
       "GPU BSP model exceeds 65536 faces"},
      {"depth 64", [] { return chain_tree(63); }, "<no exception>"},
      {"depth 65", [] { return chain_tree(64); }, "GPU BSP traversal exceeds depth 64"},
      // 2^18 - 1 calls is the most below the bound a walk can make (a walk's calls are odd).
      {"262,143 visits", [] { return diamond_tree(17, 0); }, "<no exception>"},
      {"524,287 visits", [] { return diamond_tree(18, 0); },
       "GPU BSP traversal exceeds work bound"},
      {"65,536 output faces", [] { return diamond_tree(16, 1); }, "<no exception>"},
      {"65,537 output faces", [&] { return one_face_more(16); },
       "GPU BSP traversal exceeds 65536 output faces"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(bsp_error(row.shape()), row.expected) << row.name;
  }
  EXPECT_EQ(pack_bsp(chain_tree(63), false).max_depth, 64u);
  EXPECT_EQ(pack_bsp(diamond_tree(17, 0), false).step_bound, 4u * 262143 + 1);
  EXPECT_EQ(pack_bsp(diamond_tree(16, 1), false).output_faces, 65536u);
}

TEST(PackedBsp, VisibilityIndexIsTheRecordOnlyBelowTheRecordCount) {
  assets::Shape shape = chain_tree(1);
  shape.visibility.resize(4);
  for (const uint8_t byte : {0, 3, 4, 255}) {
    shape.bsp_nodes[0].parameter = byte;
    const PackedBsp bsp = pack_bsp(shape, false);
    EXPECT_EQ(bsp.nodes[bsp.root].links[0], byte < 4 ? byte : kPackedNone) << int(byte);
  }
}

TEST(PreparedBspSource, KeepsOneNormalPerPackedFaceAndCountsItsStorage) {
  assets::Shape shape = diamond_tree(1, 3);
  for (int i = 0; i < 3; ++i) {
    shape.face_batches[0].faces[i].normal_x = i;
    shape.face_batches[0].faces[i].normal_y = -10 * i;
    shape.face_batches[0].faces[i].normal_z = 127;
  }
  const PreparedBspSource source(shape, false);
  EXPECT_EQ(source.shape(), &shape);
  EXPECT_FALSE(source.flat());
  ASSERT_EQ(source.face_normals().size(), 3u);
  EXPECT_EQ(source.face_normals()[2].x, 2);
  EXPECT_EQ(source.face_normals()[2].y, -20);
  EXPECT_EQ(source.face_normals()[2].z, 127);
  EXPECT_EQ(source.face_normals()[2].w, 0);
  size_t vertex_bytes = 0;
  for (const assets::Face& face : source.bsp().faces) vertex_bytes += face.vertices.capacity();
  EXPECT_GE(source.storage_bytes(), 3 * (sizeof(assets::Face) + 16 + 4 + 3) + 32);
  EXPECT_GE(vertex_bytes, 9u);

  EXPECT_THROW(PreparedBspSource(chain_tree(64), false), std::runtime_error);
}

}  // namespace
}  // namespace zorvane::render
