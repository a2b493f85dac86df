/*
 * Checks what the shape decoder makes of a colour table: its length, its animated entries, the
 * textures its values name, and the shade tables. Each test builds a small cartridge with
 * shape_kit, whose face stream decides which colours are in use, then overlays the table and the
 * data it points to. decode_shape returns the finished Shape, and decode_error returns the message
 * for broken data. Texture tests start from texture_kit(), a valid set-up in which they change a
 * few bytes.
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

// A face stream of two-vertex faces, one per colour.
std::vector<uint8_t> faces_with_colours(std::initializer_list<uint8_t> colours) {
  // 0x14 opens a face group and 0xFF ends the stream. Given no colours the result is a valid
  // stream without faces.
  std::vector<uint8_t> stream = {0x14};
  for (const uint8_t colour : colours) {
    const auto record = face_record(0, colour, {0, 0, 0}, {0, 0});
    stream.insert(stream.end(), record.begin(), record.end());
  }
  stream.push_back(0xFF);
  return stream;
}

// The highest face colour decides how many table words are read, so it has to cover the entries a
// test looks at.
testing::CartridgeKit colour_kit(std::initializer_list<uint8_t> face_colours,
                                 std::initializer_list<uint16_t> table) {
  auto kit = shape_kit(one_point(), faces_with_colours(face_colours));
  kit.words(kColourTable, table);
  return kit;
}

// The count is max(colour_count, highest colour + 1): colours 0 and 7 with count 4 give 8 entries,
// while colour 2 with count 10 gives 10.
TEST(ShapeColoursTest, EntryCountIsTheLargerOfTheCountAndTheColoursUsed) {
  const struct {
    const char* label;
    std::vector<uint8_t> faces;  // empty: no face stream records
    uint16_t colour_count;
    size_t entries;
  } cases[] = {
      {"colours 0 and 7, count 4", {0, 7}, 4, 8},
      {"colour 2, count 10", {2}, 10, 10},
      {"colour 255", {255}, 0, 256},
      {"no faces, count 0", {}, 0, 0},
      {"no faces, count 3", {}, 3, 3},
      {"no faces, count 256", {}, 256, 256},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> stream = {0x14};
    for (const uint8_t colour : c.faces) {
      const auto record = face_record(0, colour, {0, 0, 0}, {0, 0});
      stream.insert(stream.end(), record.begin(), record.end());
    }
    stream.push_back(0xFF);
    auto kit = shape_kit(one_point(), stream);
    // All 256 words are filled so that a table read too far or from the wrong place is noticed.
    // The values 1 to 256 lie below the animation range, so the materials have no frames.
    for (uint32_t i = 0; i < 256; ++i) kit.word(kColourTable + 2 * i, static_cast<uint16_t>(i + 1));
    const Shape shape = decode_shape(kit, c.colour_count);
    ASSERT_EQ(shape.colours.size(), c.entries) << c.label;
    ASSERT_EQ(shape.colour_materials.size(), c.entries) << c.label;
    for (size_t i = 0; i < c.entries; ++i) {
      EXPECT_EQ(shape.colours[i], i + 1) << c.label;
      EXPECT_EQ(shape.colour_materials[i], (ColourMaterial{static_cast<uint16_t>(i + 1), {}}));
    }
  }
}

TEST(ShapeColoursTest, TableComesFromTheColourBankAndTheHeader) {
  testing::ShapeHeaderBytes header = standard_header();
  header.colour_table = 0x9100;
  auto kit = shape_kit(one_point(), faces_with_colours({1}), header);
  // The same offset in bank 3 holds other values, so taking the wrong bank gives 0x3333 rather
  // than 0x1111.
  kit.words(0x029100, {0x1111, 0x2222}).words(0x039100, {0x3333, 0x4444});
  kit.symbol("ID_0_C", 0x028213);  // colour bank 2
  EXPECT_EQ(decode_shape(kit).colours, (std::vector<uint16_t>{0x1111, 0x2222}));
}

// Entry 0x9000 points to $03:9000, where a count byte is followed by that many words. Counts from
// 1 to 128 are accepted; 0 and 129 are the nearest refused ones.
TEST(ShapeColoursTest, AnimatedColourFrameCounts) {
  const struct {
    uint8_t frames;
    const char* message;  // nullptr: accepted
  } cases[] = {{0, "invalid colour animation frame count"},
               {1, nullptr},
               {128, nullptr},
               {129, "invalid colour animation frame count"},
               {255, "invalid colour animation frame count"}};
  for (const auto& c : cases) {
    auto kit = colour_kit({1}, {0x0007, 0x9000});
    kit.byte(0x039000, c.frames);
    // Frame k holds the value k, so the last frame of a full read equals the count minus one.
    for (uint32_t k = 0; k < c.frames; ++k) kit.word(0x039001 + 2 * k, static_cast<uint16_t>(k));
    if (c.message != nullptr) {
      EXPECT_EQ(decode_error(kit), c.message) << int{c.frames};
      continue;
    }
    const Shape shape = decode_shape(kit);
    ASSERT_EQ(shape.colour_materials.size(), 2u);
    EXPECT_TRUE(shape.colour_materials[0].frames.empty());
    EXPECT_EQ(shape.colour_materials[1].value, 0x9000);
    ASSERT_EQ(shape.colour_materials[1].frames.size(), c.frames);
    EXPECT_EQ(shape.colour_materials[1].frames.back(), c.frames - 1);
  }
}

TEST(ShapeColoursTest, AnimationRangeIs8000ToBfff) {
  auto kit = colour_kit({2}, {0x7FFF, 0xC000, 0xBFFF});
  // The word's low byte 0x34 at $03:C000 would be a valid count of 52, so the empty frames of
  // entry 0xC000 show that the range check excludes it, not bad data.
  kit.byte(0x03BFFF, 1).word(0x03C000, 0x1234);  // the entry's bytes: 1 frame of $1234
  const Shape shape = decode_shape(kit);
  EXPECT_TRUE(shape.colour_materials[0].frames.empty());
  EXPECT_TRUE(shape.colour_materials[1].frames.empty());
  EXPECT_EQ(shape.colour_materials[2].frames, (std::vector<uint16_t>{0x1234}));
}

// Textures: ten 3-byte entries at $02:8000 (TEXTUREXYTAB follows at $02:801E), coordinate
// records for sets 0-8 at $02:8100 + 16 x set. Texture 5's pixels are at bank 3 offset 0
// (file offset $18000, console $03:8000), 4 x 2 pixels.
constexpr uint32_t kAddressTable = 0x028000;
constexpr uint32_t kCoordinateTable = 0x02801E;

// Builds ten textures and their coordinate records around the given colour table. A single face
// uses colour 0, so with a colour count of 0 only the first entry is decoded.
testing::CartridgeKit texture_kit(std::initializer_list<uint16_t> colours) {
  auto kit = shape_kit(one_point(), faces_with_colours({0}));
  kit.words(kColourTable, colours);
  kit.symbol("TEXTUREADDRTAB", kAddressTable).symbol("TEXTUREXYTAB", kCoordinateTable);
  for (uint32_t t = 0; t < 10; ++t) {
    // An entry is a 16-bit pointer and a bank byte; texture 5 gets $8050 in bank 3.
    kit.word(kAddressTable + 3 * t, static_cast<uint16_t>(0x8000 + 0x10 * t));
    kit.byte(kAddressTable + 3 * t + 2, 0x03);
  }
  // Set 9 has a proper record too, so when 0x4905 yields no texture, missing data is not the
  // cause.
  for (uint32_t set = 0; set <= 9; ++set) {
    const uint32_t record = 0x028100 + 16 * set;
    kit.word(kCoordinateTable + 2 * set, static_cast<uint16_t>(record));
    // Two masks, then eight coordinate bytes. Masks 3 and 1 mean 4 x 2 pixels, and the first
    // coordinate repeats the set number to show which record was read.
    kit.bytes(record, {3, 1, static_cast<uint8_t>(set), 1, 2, 3, 4, 5, 6, 7});
  }
  // Texture rows lie 256 bytes apart, so row 1 of $8050 starts at $8150.
  kit.bytes(0x038050, {0x12, 0x34, 0x56, 0x78}).bytes(0x038150, {0x9A, 0xBC, 0xDE, 0xF0});
  return kit;
}

TEST(ShapeColoursTest, ColourValuesNamingTextures) {
  const Shape shape =
      decode_shape(texture_kit({0x4105, 0x6105, 0x4905, 0x4105, 0x410A, 0x0105, 0x9000}), 0);
  // Only entry 0 is used by a face; read the whole table through the colour count.
  const Shape all = decode_shape(
      [] {
        auto kit = texture_kit({0x4105, 0x6105, 0x4905, 0x4105, 0x410A, 0x0105, 0x9000});
        // Entry 0x9000 is animated with two frames: 0x4205 is new, while 0x4105 is already known
        // from the table.
        kit.byte(0x039000, 2).words(0x039001, {0x4205, 0x4105});
        return kit;
      }(),
      7);
  ASSERT_EQ(shape.textures.size(), 1u);
  // 0x4105 and 0x6105 count once each, and the frame adds 0x4205. The repeated 0x4105 adds
  // nothing, nor do 0x4905 (set 9), 0x410A (texture 10 of ten) and 0x0105 (not a texture value).
  ASSERT_EQ(all.textures.size(), 3u);

  TextureImage low;
  low.id = 0x4105;
  low.source = 0x038050;
  low.mask_x = 3;
  low.mask_y = 1;
  low.coordinates = {1, 1, 2, 3, 4, 5, 6, 7};
  // Each source byte holds two pixels of different textures. 0x4105 takes the low halves, so 0x12
  // gives 2, and 0x6105 takes the high halves, so it gives 1.
  low.pixels = {0x2, 0x4, 0x6, 0x8, 0xA, 0xC, 0xE, 0x0};
  EXPECT_EQ(all.textures[0], low);
  TextureImage high = low;
  high.id = 0x6105;
  high.pixels = {0x1, 0x3, 0x5, 0x7, 0x9, 0xB, 0xD, 0xF};
  EXPECT_EQ(all.textures[1], high);
  // Named by an animation frame; coordinate set 2.
  EXPECT_EQ(all.textures[2].id, 0x4205);
  EXPECT_EQ(all.textures[2].coordinates[0], 2);
}

// With just one of the two symbols present, a texture colour is kept without an image and is not
// an error.
TEST(ShapeColoursTest, TexturesNeedBothTables) {
  for (const char* present : {"TEXTUREADDRTAB", "TEXTUREXYTAB"}) {
    auto kit = shape_kit(one_point(), faces_with_colours({0}));
    kit.word(kColourTable, 0x4105).symbol(present, 0x028000);
    EXPECT_TRUE(decode_shape(kit).textures.empty()) << present;
  }
}

TEST(ShapeColoursTest, TextureSourceBankKeepsTo22Bits) {
  auto kit = texture_kit({0x4105});
  // 0x83 * 0x8000 is 0x418000, and its low 22 bits are 0x018000. The reported source still keeps
  // the full bank byte.
  kit.byte(kAddressTable + 3 * 5 + 2, 0x83);  // $83 x 32 KiB wraps to bank 3's offset
  const Shape shape = decode_shape(kit);
  ASSERT_EQ(shape.textures.size(), 1u);
  EXPECT_EQ(shape.textures[0].source, 0x838050u);
  EXPECT_EQ(shape.textures[0].pixels, (std::vector<uint8_t>{2, 4, 6, 8, 0xA, 0xC, 0xE, 0}));
}

TEST(ShapeColoursTest, MalformedTextures) {
  const struct {
    const char* label;
    uint32_t address;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"mask x with bit 7", 0x028110, {0x80, 1}, "invalid texture-coordinate mask"},
      {"mask y with bit 7", 0x028110, {3, 0xFF}, "invalid texture-coordinate mask"},
      // Pointer $FF00 in bank 3: row 0 at file offset $1FF00 fits, row 1 at $20000 is past
      // the 128 KiB image.
      {"second row past the image",
       kAddressTable + 15,
       {0x00, 0xFF},
       "texture pixels exceed the ROM image"},
      {"first row past the image",
       kAddressTable + 15,
       {0x00, 0x80, 0x04},
       "texture pixels exceed the ROM image"},
  };
  for (const auto& c : cases) {
    auto kit = texture_kit({0x4105});
    // Overwrites part of the valid set-up. Colour 0x4105 uses the record of set 1 at $02:8110 and
    // the address entry at 5 * 3 = 15; bank 4 in the last case starts at 0x20000, just past the
    // image.
    kit.bytes(c.address, c.bytes);
    EXPECT_EQ(decode_error(kit), c.message) << c.label;
  }
}

TEST(ShapeColoursTest, ShadeTablesAreReadUntilOneIsMissing) {
  auto kit = shape_kit(one_point(), {0x00});
  for (int n = 0; n < 4; ++n) {
    const uint32_t table = 0x028000 + 0x100 * n;
    for (uint32_t k = 0; k < 12; ++k) {
      const uint32_t entry = 0x028800 + 0x100 * n + 0x10 * k;
      // A shade table is 12 pointers to runs of 10 bytes. The runs are 16 bytes apart, so a
      // decoder that read straight on would pick up the gaps.
      kit.word(table + 2 * k, static_cast<uint16_t>(entry));
      for (uint32_t j = 0; j < 10; ++j)
        kit.byte(entry + j, static_cast<uint8_t>(n * 100 + k * 10 + j));
    }
  }
  // The runs join into 120 bytes in pointer order, so index is k * 10 + j. Sums past 255 wrap as
  // in the kit: table 3, index 119 gives 419 - 256 = 163.
  const auto expected_byte = [](int n, int index) { return static_cast<uint8_t>(n * 100 + index); };

  auto full = kit;
  for (int n = 0; n < 4; ++n) full.symbol("SHADESTAB2_" + std::to_string(n), 0x028000 + 0x100 * n);
  const Shape shape = decode_shape(full, 1);
  EXPECT_TRUE(shape.has_shade_tables);
  for (int n = 0; n < 4; ++n) {
    for (int i = 0; i < 120; ++i) ASSERT_EQ(shape.shade_tables[n][i], expected_byte(n, i));
  }

  auto partial = kit;
  partial.symbol("SHADESTAB2_0", 0x028000).symbol("SHADESTAB2_1", 0x028100);
  partial.symbol("SHADESTAB2_3", 0x028300);  // never reached: table 2 is missing
  const RomImage rom = partial.rom();
  const ShapeDecoder decoder(rom, partial.symbols());
  // The flag needs all four tables, yet those read before the gap keep their contents and the rest
  // stay zero.
  EXPECT_FALSE(decoder.has_shade_tables());
  EXPECT_EQ(decoder.shade_tables()[1][119], expected_byte(1, 119));
  EXPECT_EQ(decoder.shade_tables()[2], (std::array<uint8_t, 120>{}));
  EXPECT_EQ(decoder.shade_tables()[3], (std::array<uint8_t, 120>{}));
  // A decoded shape takes over the decoder's tables and flag, even when the set is incomplete.
  const Shape copied = decoder.decode(kHeader, "", 0, 1);
  EXPECT_EQ(copied.shade_tables, decoder.shade_tables());
  EXPECT_FALSE(copied.has_shade_tables);
}

}  // namespace
}  // namespace zorvane::assets
