// Seeded mutation run over a shape that uses every record kind: whatever the damage, the decoder
// returns a shape or throws a standard exception, within its command bounds.
#include <gtest/gtest.h>

#include <exception>
#include <random>
#include <utility>
#include <vector>

#include "assets/shape_decoder.h"
#include "tests/assets/shape_fixtures.h"

namespace zorvane::assets {
namespace {

using testing::face_record;
using testing::point_command;
using testing::relative_offset;

// Points: a two-frame table; frame 0 has all four point commands, frame 1 jumps into frame 0's
// tail. Faces: visibility, point faces, a face group, then a BSP tree over two face lists.
// Colours: plain, animated (a frame naming a texture) and textured entries.
testing::CartridgeKit rich_shape() {
  testing::ShapeHeaderBytes header = standard_header();
  header.scale_shift = 3;
  header.lod = {0x8000, 0x8000, 0x8000};
  auto kit = shape_kit({0x1C, 2}, {}, header);
  kit.word(kPoints + 2, relative_offset(kPoints + 2, 0x018200));
  kit.word(kPoints + 4, relative_offset(kPoints + 4, 0x018240));
  uint32_t at = 0x018200;
  for (const auto& command :
       {point_command(0x04, {{1, 2, 3}, {-4, 5, -6}}), point_command(0x38, {{7, 8, 9}}),
        point_command(0x08, {{1000, -2000, 3000}}), point_command(0x34, {{-500, 600, 700}})}) {
    kit.bytes(at, command);
    at += static_cast<uint32_t>(command.size());
  }
  kit.byte(at, 0x00);
  kit.bytes(0x018240, point_command(0x04, {{0, 0, 0}, {1, 1, 1}})).byte(0x018248, 0x20);
  kit.word(0x018249, relative_offset(0x018249, 0x018208));

  std::vector<uint8_t> faces = {0x30, 1, 9, 8, 7, 0x50, 1, 2, 3, 0x54, 0x81, 2, 1, 4, 0x40, 0x14};
  for (const auto& record :
       {face_record(1, 0, {0, 0, 127}, {0, 1, 2}), face_record(2, 1, {0, 127, 0}, {3, 4, 5, 6}),
        face_record(3, 2, {127, 0, 0}, {7, 8})}) {
    faces.insert(faces.end(), record.begin(), record.end());
  }
  faces.insert(faces.end(), {0xFE, 0x3C});
  kit.bytes(kFaces, faces);
  const uint32_t root = kFaces + static_cast<uint32_t>(faces.size());
  // root: node on list A, front = leaf on list B, back = node on list B with an empty leaf.
  kit.bytes(root, {0x28, 5, 0, 0, 8}).word(root + 2, relative_offset(root + 2, 0x018800));
  kit.bytes(root + 5, {0x44, 0, 0}).word(root + 6, relative_offset(root + 6, 0x018820));
  kit.bytes(root + 12, {0x28, 6, 0, 0, 0}).word(root + 14, relative_offset(root + 14, 0x018820));
  kit.byte(root + 17, 0x48);
  kit.byte(0x018800, 0x14)
      .bytes(0x018801, face_record(4, 3, {1, 2, 3}, {0, 1, 2}))
      .byte(0x01880A, 0xFF);
  kit.byte(0x018820, 0x14)
      .bytes(0x018821, face_record(5, 4, {3, 2, 1}, {2, 1}))
      .byte(0x018829, 0xFE);

  kit.words(kColourTable, {0x0011, 0x9000, 0x4105, 0x6105, 0x0022});
  kit.byte(0x039000, 2).words(0x039001, {0x4203, 0x0033});
  kit.symbol("TEXTUREADDRTAB", 0x028000).symbol("TEXTUREXYTAB", 0x02801E);
  for (uint32_t t = 0; t < 10; ++t) {
    kit.word(0x028000 + 3 * t, static_cast<uint16_t>(0x8000 + 0x10 * t)).byte(0x028002 + 3 * t, 3);
  }
  for (uint32_t set = 0; set < 9; ++set) {
    kit.word(0x02801E + 2 * set, static_cast<uint16_t>(0x8100 + 16 * set));
    kit.bytes(0x028100 + 16 * set, {7, 3, 1, 2, 3, 4, 5, 6, 7, 8});
  }
  // Pixels of textures 3 and 5 (8 x 4 each), clear of the colour table at $03:8213.
  for (const uint32_t t : {3u, 5u}) {
    for (uint32_t i = 0; i < 32; ++i) {
      kit.byte(0x038000 + 0x10 * t + 256 * (i / 8) + i % 8, static_cast<uint8_t>(i * 37 + t));
    }
  }
  return kit;
}

TEST(ShapeFuzzTest, SeedShapeDecodesEveryRecordKind) {
  const Shape shape = decode_shape(rich_shape(), 5);
  EXPECT_EQ(shape.frames.size(), 2u);
  EXPECT_EQ(shape.blocks.size(), 4u);
  EXPECT_EQ(shape.visibility.size(), 1u);
  EXPECT_EQ(shape.faces.size(), 7u);
  EXPECT_EQ(shape.face_batches.size(), 2u);
  EXPECT_EQ(shape.bsp_nodes.size(), 2u);
  EXPECT_EQ(shape.bsp_leaves.size(), 2u);
  EXPECT_EQ(shape.colours.size(), 5u);
  EXPECT_EQ(shape.colour_materials[1].frames.size(), 2u);
  EXPECT_EQ(shape.textures.size(), 3u);
}

TEST(ShapeFuzzTest, MutatedShapesDecodeOrFailCleanly) {
  const testing::CartridgeKit seed = rich_shape();
  // The bytes a mutation may touch: header and streams, BSP lists, texture tables, colours and
  // the start of the texture pixels.
  const std::pair<uint32_t, uint32_t> regions[] = {
      {0x018000, 0x018260}, {0x018400, 0x018440}, {0x018800, 0x018830},
      {0x028000, 0x028190}, {0x039000, 0x039006}, {0x038213, 0x03821D},
  };
  const uint8_t interesting[] = {0x00, 0x02, 0x0C, 0x14, 0x1C, 0x20, 0x28, 0x30, 0x34,
                                 0x38, 0x3C, 0x44, 0x48, 0x50, 0x54, 0x7F, 0x80, 0xFF};
  std::mt19937 random(20261216);
  const SymbolMap symbols = seed.symbols();
  std::vector<uint8_t> image = seed.image();
  int decoded = 0;
  constexpr int kIterations = 2000;
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    const int mutations = 1 + static_cast<int>(random() % 4);
    for (int m = 0; m < mutations; ++m) {
      const auto& [begin, end] = regions[random() % std::size(regions)];
      const uint32_t address = begin + static_cast<uint32_t>(random() % (end - begin));
      const uint8_t value = random() % 2 == 0 ? interesting[random() % std::size(interesting)]
                                              : static_cast<uint8_t>(random());
      image[seed.offset_of(address)] = value;
    }
    const RomImage rom(image);
    image = seed.image();
    try {
      const ShapeDecoder decoder(rom, symbols);
      const Shape shape = decoder.decode(kHeader, "FUZZ", 0, static_cast<uint16_t>(random() % 8));
      decoder.decode_lod(shape.header, shape.header.lod[random() % 3]);
      ++decoded;
    } catch (const std::exception&) {
      // A clean rejection is fine.
    }
  }
  // The run must exercise both roads.
  EXPECT_GT(decoded, kIterations / 10);
  EXPECT_LT(decoded, kIterations);
}

}  // namespace
}  // namespace zorvane::assets
