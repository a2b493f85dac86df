/*
 * Checks how the shape decoder reads faces, both from a plain stream of records and from a BSP
 * tree whose nodes and leaves point to face lists. Plain streams are written as raw bytes and
 * compared with faces built by polygon() and point_face(). Trees are assembled with bsp_node() and
 * bsp_leaf(), which need the address they will be stored at because their pointers are relative.
 * The tree tests cover walking order, sharing and depth as well as the faces, and the malformed
 * cases pin the error messages.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "assets/shape_decoder.h"
#include "tests/assets/shape_fixtures.h"

namespace zorvane::assets {
namespace {

using testing::face_record;
using testing::relative_offset;

// The point fields keep their defaults, so comparing with a decoded face also checks that a
// polygon is not marked as a point.
Face polygon(int16_t id, uint8_t colour, int32_t nx, int32_t ny, int32_t nz,
             std::vector<uint8_t> vertices) {
  Face face;
  face.id = id;
  face.colour = colour;
  face.normal_x = nx;
  face.normal_y = ny;
  face.normal_z = nz;
  face.vertices = std::move(vertices);
  return face;
}

// The id is the signed reading of the point id, but -1 for the opcode without one, so both are
// passed: 0xF0 goes with -16.
Face point_face(int16_t id, uint8_t point_id, uint8_t vertex, uint8_t colour, uint8_t extra) {
  Face face;
  face.id = id;
  face.colour = colour;
  face.vertices = {vertex};
  face.is_point = 1;
  face.point_id = point_id;
  face.point_extra = extra;
  return face;
}

Shape decode_faces(const std::vector<uint8_t>& faces) {
  return decode_shape(shape_kit(one_point(), faces));
}

TEST(ShapeFacesTest, FaceGroupRecord) {
  // After 0x14 comes one record: 3 vertices, id 0, colour 5, normal (0, 0, 127), vertices 0, 1, 2.
  // A plain stream has no tree, so the root address stays 0.
  const Shape shape = decode_faces({0x14, 3, 0, 5, 0, 0, 127, 0, 1, 2, 0xFF});
  EXPECT_EQ(shape.faces, (std::vector<Face>{polygon(0, 5, 0, 0, 127, {0, 1, 2})}));
  EXPECT_EQ(shape.bsp_root, 0u);
  EXPECT_TRUE(shape.face_batches.empty());
}

// Id and normals are signed bytes, so 0x85 is -123 and 0x80 is -128. 0x50 and 0x54 introduce point
// faces, the latter with an id byte; 0xFE leaves the group, after which 0x14 must come again
// before more polygons. The streams end in 0x00, 0x48 or 0xFF.
TEST(ShapeFacesTest, RecordsOfTheFaceStream) {
  const struct {
    const char* label;
    std::vector<uint8_t> stream;
    std::vector<Face> faces;
  } cases[] = {
      {"negative id and normals",
       {0x14, 4, 0x85, 1, 0x80, 0xFF, 1, 9, 8, 7, 6, 0x00},
       {polygon(-123, 1, -128, -1, 1, {9, 8, 7, 6})}},
      {"two vertices: id is always -1",
       {0x14, 2, 0x33, 4, 1, 2, 3, 5, 6, 0x48},
       {polygon(-1, 4, 1, 2, 3, {5, 6})}},
      {"twelve vertices",
       {0x14, 12, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFF},
       {polygon(1, 2, 3, 4, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})}},
      {"point face", {0x50, 4, 9, 2, 0xFF}, {point_face(-1, 0, 4, 9, 2)}},
      {"point face with an id", {0x54, 0xF0, 4, 9, 2, 0xFF}, {point_face(-16, 0xF0, 4, 9, 2)}},
      {"0x40 is skipped",
       {0x14, 0x40, 2, 0, 1, 0, 0, 0, 0, 1, 0x40, 0xFF},
       {polygon(-1, 1, 0, 0, 0, {0, 1})}},
      {"leaving and re-entering the group",
       {0x14, 2, 0, 1, 0, 0, 0, 0, 1, 0xFE, 0x50, 3, 2, 1, 0x14, 2, 0, 7, 0, 0, 0, 1, 0, 0xFF},
       {polygon(-1, 1, 0, 0, 0, {0, 1}), point_face(-1, 0, 3, 2, 1),
        polygon(-1, 7, 0, 0, 0, {1, 0})}},
      {"empty stream", {0x00}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_faces(c.stream).faces, c.faces) << c.label;
}

TEST(ShapeFacesTest, VisibilityRecordsAreCarried) {
  // 0x30 takes a count and then three bytes per record, kept unsigned as they are. A count of 0 is
  // allowed and adds nothing.
  const Shape shape = decode_faces({0x30, 2, 1, 2, 3, 0xFD, 0xFE, 0xFF, 0x30, 0, 0x00});
  ASSERT_EQ(shape.visibility.size(), 2u);
  EXPECT_EQ(shape.visibility[0].bytes, (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(shape.visibility[1].bytes, (std::array<uint8_t, 3>{0xFD, 0xFE, 0xFF}));
  EXPECT_TRUE(shape.faces.empty());
}

// A vertex count is only understood inside a group and from 2 to 12; elsewhere the same byte is
// taken as an opcode. Messages print it in decimal, so 0x99 appears as 153. BSP bytes in a plain
// stream get their own message.
TEST(ShapeFacesTest, MalformedFaceStreams) {
  const struct {
    const char* label;
    std::vector<uint8_t> stream;
    const char* message;
  } cases[] = {
      {"record without a face group",
       {0x30, 0, 3, 0, 5, 0, 0, 127, 0, 1, 2, 0xFF},
       "unsupported face opcode 3"},
      {"record after leaving the group",
       {0x14, 0xFE, 2, 0, 0, 0, 0, 0, 0, 0, 0xFF},
       "unsupported face opcode 2"},
      {"count 13 in a group", {0x14, 13}, "unsupported face opcode 13"},
      {"count 1 in a group", {0x14, 1}, "unsupported face opcode 1"},
      {"unknown opcode", {0x14, 0x99}, "unsupported face opcode 153"},
      {"BSP node in the plain stream", {0x14, 0x28}, "BSP face streams are not decoded yet"},
      {"BSP leaf in the plain stream", {0x30, 0, 0x44}, "BSP face streams are not decoded yet"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_error(shape_kit(one_point(), c.stream)), c.message) << c.label;
  }
}

// BSP trees: the face stream is 0x3C followed by the tree; face lists live at $01:8800 onwards.
constexpr uint32_t kRoot = kFaces + 1;
// The lists are 0x80 bytes apart, ample for the 11 bytes of list A and the 20 of list B.
constexpr uint32_t kListA = 0x018800;
constexpr uint32_t kListB = 0x018880;

// A node takes five bytes, and its front child follows directly at address + 5. The list pointer
// counts from its own position, address + 2. The last byte gives the back child as address + 4 +
// back, with 0 for none.
std::vector<uint8_t> bsp_node(uint32_t address, uint8_t parameter, uint32_t faces, uint8_t back) {
  const uint16_t offset = relative_offset(address + 2, faces);
  return {0x28, parameter, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8), back};
}

// The pointer starts one byte into a leaf, so it counts from address + 1, not + 2 as in a node.
std::vector<uint8_t> bsp_leaf(uint32_t address, uint32_t faces) {
  const uint16_t offset = relative_offset(address + 1, faces);
  return {0x44, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8)};
}

testing::CartridgeKit bsp_kit() {
  auto kit = shape_kit(one_point(), {0x3C});
  kit.bytes(kListA, {0x14}).bytes(kListA + 1, face_record(1, 2, {0, 0, 64}, {0, 1, 2}));
  // The three-vertex record fills bytes 1 to 9, so the end mark goes to byte 10.
  kit.byte(kListA + 10, 0xFF);
  kit.bytes(kListB, {0x14}).bytes(kListB + 1, face_record(3, 4, {64, 0, 0}, {2, 1}));
  // The first record has two vertices and takes 8 bytes, putting the second at 9 and the end at
  // 19. This list closes with 0xFE, which ends a list as 0xFF does.
  kit.bytes(kListB + 9, face_record(5, 6, {0, 64, 0}, {0, 1, 2, 3})).byte(kListB + 19, 0xFE);
  return kit;
}

TEST(ShapeFacesTest, BspTreeWalksFrontThenBack) {
  auto kit = bsp_kit();
  // Root node: front child (the next byte) is a leaf on list B, back child (root + 4 + 8) is
  // an empty leaf.
  kit.bytes(kRoot, bsp_node(kRoot, 0x77, kListA, 8));
  kit.bytes(kRoot + 5, bsp_leaf(kRoot + 5, kListB));
  // 0x40 is a leaf without faces; it is still recorded, with a list address of 0.
  kit.byte(kRoot + 12, 0x40);
  const Shape shape = decode_shape(kit);
  EXPECT_EQ(shape.bsp_root, kRoot);
  EXPECT_EQ(shape.bsp_nodes, (std::vector<BspNode>{{kRoot, 0x77, kListA, kRoot + 5, kRoot + 12}}));
  EXPECT_EQ(shape.bsp_leaves, (std::vector<BspLeaf>{{kRoot + 5, kListB}, {kRoot + 12, 0}}));
  const std::vector<Face> list_a = {polygon(1, 2, 0, 0, 64, {0, 1, 2})};
  // The first record was written with id 3, but a two-vertex face gets id -1.
  const std::vector<Face> list_b = {polygon(-1, 4, 64, 0, 0, {2, 1}),
                                    polygon(5, 6, 0, 64, 0, {0, 1, 2, 3})};
  ASSERT_EQ(shape.face_batches.size(), 2u);
  EXPECT_EQ(shape.face_batches[0], (FaceBatch{kListA, list_a}));
  EXPECT_EQ(shape.face_batches[1], (FaceBatch{kListB, list_b}));
  EXPECT_EQ(shape.faces, (std::vector<Face>{list_a[0], list_b[0], list_b[1]}));
}

TEST(ShapeFacesTest, NodeWithoutSecondChildWalksOnlyTheFirst) {
  auto kit = bsp_kit();
  kit.bytes(kRoot, bsp_node(kRoot, 0, kListA, 0));
  // 0x48 also makes an empty leaf. A walker that took the 0 distance as a child would land on root
  // + 4, the distance byte itself.
  kit.byte(kRoot + 5, 0x48);
  kit.bytes(kRoot + 6, bsp_leaf(kRoot + 6, kListB));  // never reached
  const Shape shape = decode_shape(kit);
  ASSERT_EQ(shape.bsp_nodes.size(), 1u);
  EXPECT_EQ(shape.bsp_nodes[0].back, 0u);
  EXPECT_EQ(shape.bsp_leaves, (std::vector<BspLeaf>{{kRoot + 5, 0}}));
  EXPECT_EQ(shape.face_batches.size(), 1u);
}

TEST(ShapeFacesTest, SharedFaceListsAndSubtreesAreReadOnce) {
  auto kit = bsp_kit();
  // root -> front n1, back leaf L; n1 -> front empty leaf, back the same leaf L.
  // Both nodes use list A, and L uses it too.
  const uint32_t n1 = kRoot + 5, empty = n1 + 5, leaf = kRoot + 20;
  kit.bytes(kRoot, bsp_node(kRoot, 1, kListA, 16));
  // The distance is leaf - (n1 + 4) = 20 - 9 = 11, while the root reaches the same leaf with 16.
  kit.bytes(n1, bsp_node(n1, 2, kListA, leaf - (n1 + 4)));
  kit.byte(empty, 0x00);
  kit.bytes(leaf, bsp_leaf(leaf, kListA));
  const Shape shape = decode_shape(kit);
  EXPECT_EQ(shape.bsp_nodes.size(), 2u);
  // The leaf has two parents but appears once, and list A, named three times, yields one batch and
  // one face.
  EXPECT_EQ(shape.bsp_leaves, (std::vector<BspLeaf>{{empty, 0}, {leaf, kListA}}));
  ASSERT_EQ(shape.face_batches.size(), 1u);
  EXPECT_EQ(shape.faces.size(), 1u);
}

TEST(ShapeFacesTest, LongNodeChainIsWalkedWithoutRecursion) {
  // Nodes back to back through the rest of the bank: each one's front child is the next.
  testing::ShapeHeaderBytes header = standard_header();
  // Points, faces and the tree all go into bank 2, leaving nearly 32 KiB for nodes.
  header.bank = 0x02;
  header.points = 0x8000;
  header.faces = 0x8020;
  testing::CartridgeKit kit;
  kit.bytes(kHeader, testing::shape_header(header)).bytes(0x028000, one_point());
  kit.bytes(0x028008, {0x14, 2, 0, 0, 0, 0, 0, 0, 0, 0xFF});  // list: one two-vertex face
  kit.byte(0x028020, 0x3C);
  uint32_t node = 0x028021;
  int count = 0;
  // The first node is at $02:8021 and each takes 5 bytes, which makes 6546 of them, each one level
  // deeper than the last. One recursive call per level could exhaust the stack. They all name the
  // same list, hence the single batch.
  for (; node + 5 <= 0x02FFFF; node += 5, ++count) kit.bytes(node, bsp_node(node, 0, 0x028008, 0));
  // The last front child falls off the bank into $02:0000 and up, which read as 0: an empty
  // leaf.
  const Shape shape = decode_shape(kit);
  EXPECT_EQ(static_cast<int>(shape.bsp_nodes.size()), count);
  EXPECT_GT(count, 6000);
  EXPECT_EQ(shape.bsp_leaves.size(), 1u);
  EXPECT_EQ(shape.face_batches.size(), 1u);
}

// A root node on list A whose front child starts with `next`.
std::vector<uint8_t> node_then(uint8_t next) {
  // A back distance of 0 leaves the front child at kRoot + 5, where the given byte lands, as the
  // only way on.
  std::vector<uint8_t> bytes = bsp_node(kRoot, 0, kListA, 0);
  bytes.push_back(next);
  return bytes;
}

// Byte 0x14 is valid at the start of a face list but not as a tree opcode, and 0x00 ends a plain
// stream but not a list. The last case has a sound list, so its error can only come from the
// child.
TEST(ShapeFacesTest, MalformedTrees) {
  const struct {
    const char* label;
    std::vector<uint8_t> root;
    std::vector<uint8_t> list;
    const char* message;
  } cases[] = {
      {"unknown control opcode", {0x99}, {}, "invalid BSP control opcode 153"},
      {"a face group opcode", {0x14}, {}, "invalid BSP control opcode 20"},
      {"list not starting with 0x14",
       bsp_leaf(kRoot, kListA),
       {0x30},
       "BSP face pointer does not reference a Faces command"},
      {"list record of 13 vertices",
       bsp_leaf(kRoot, kListA),
       {0x14, 13},
       "invalid face record in BSP face list"},
      {"list ending with 0x00",
       bsp_leaf(kRoot, kListA),
       {0x14, 0x00},
       "invalid face record in BSP face list"},
      {"front child unknown", node_then(7), {0x14, 0xFF}, "invalid BSP control opcode 7"},
  };
  for (const auto& c : cases) {
    auto kit = shape_kit(one_point(), {0x3C});
    // The bytes are overlaid on a kit whose stream holds just 0x3C, the mark that a tree follows
    // at kRoot.
    kit.bytes(kRoot, c.root).bytes(kListA, c.list);
    EXPECT_EQ(decode_error(kit), c.message) << c.label;
  }
}

}  // namespace
}  // namespace zorvane::assets
