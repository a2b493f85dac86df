/*
 * Exercises how a shape header is recognised, read and turned into a shape. The tests write header
 * bytes and short streams into a cartridge kit, build a decoder on its ROM image and sometimes its
 * symbols, and compare header fields or exception messages. A header is either full, with its own
 * values, or simple, with defaults in place of most optional fields, and later tests on colour
 * tables and levels of detail build on that split. Symbols must be in the kit before the decoder
 * is built, since they choose the default colour table, the level layout and the null shape.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "assets/rom_image.h"
#include "assets/shape_decoder.h"
#include "tests/assets/shape_fixtures.h"

namespace zorvane::assets {
namespace {

// Scale shift 5 and colour table $9000 pass the full-header test, which 16 and $7FFF fail. None of
// the fields that a simple header replaces holds its default here, so a test can tell a value that
// was read from one that was filled in.
testing::ShapeHeaderBytes full_header() {
  testing::ShapeHeaderBytes header = standard_header();
  header.value_5 = -300;
  header.scale_shift = 5;
  header.value_8 = 0xBEEF;
  header.values_10 = {-1, 2, -3, 4};
  header.colour_table = 0x9000;
  header.value_20 = 0x1234;
  header.lod = {0x8040, 0x8080, 0x80C0};
  return header;
}

TEST(ShapeHeaderTest, FullHeaderKeepsEveryField) {
  const auto kit = shape_kit(one_point(), {0x00}, full_header());
  const RomImage rom = kit.rom();
  const ShapeHeader header = ShapeDecoder(rom).decode_header(kHeader);
  EXPECT_EQ(header.address, kHeader);
  EXPECT_FALSE(header.simple);
  // The single bank byte $01 is joined to both stream words, so $8100 becomes $01:8100 and $8400
  // becomes $01:8400. The colour table and the levels below stay bare 16-bit words.
  EXPECT_EQ(header.points, kPoints);
  EXPECT_EQ(header.faces, kFaces);
  EXPECT_EQ(header.value_5, -300);
  EXPECT_EQ(header.scale_shift, 5);
  EXPECT_EQ(header.value_8, 0xBEEF);
  EXPECT_EQ(header.values_10, (std::array<int16_t, 4>{-1, 2, -3, 4}));
  EXPECT_EQ(header.colour_table, 0x9000);
  EXPECT_EQ(header.value_20, 0x1234);
  EXPECT_EQ(header.lod, (std::array<uint16_t, 3>{0x8040, 0x8080, 0x80C0}));
}

TEST(ShapeHeaderTest, HeadersFailingTheFullTestAreSimple) {
  // Each case spoils one field and leaves the other as full_header() sets it, so either failure
  // alone must make the header simple.
  const struct {
    const char* label;
    uint8_t scale_shift;
    uint16_t colour_table;
  } cases[] = {{"scale shift 16", 16, 0x9000}, {"colour table below $8000", 5, 0x7FFF}};
  for (const auto& c : cases) {
    testing::ShapeHeaderBytes bytes = full_header();
    bytes.scale_shift = c.scale_shift;
    bytes.colour_table = c.colour_table;
    const auto kit = shape_kit(one_point(), {0x00}, bytes);
    const RomImage rom = kit.rom();
    const ShapeHeader header = ShapeDecoder(rom).decode_header(kHeader);
    EXPECT_TRUE(header.simple) << c.label;
    EXPECT_EQ(header.value_5, 0) << c.label;
    EXPECT_EQ(header.scale_shift, 0) << c.label;
    EXPECT_EQ(header.value_8, 0) << c.label;
    EXPECT_EQ(header.values_10, (std::array<int16_t, 4>{})) << c.label;
    EXPECT_EQ(header.colour_table, 0x8213) << c.label;
    // value_20 is still taken from the header, while the three levels fall back to the low word of
    // the header's own address, $8000 for $01:8000.
    EXPECT_EQ(header.value_20, 0x1234) << c.label;
    EXPECT_EQ(header.lod, (std::array<uint16_t, 3>{0x8000, 0x8000, 0x8000})) << c.label;
  }
}

TEST(ShapeHeaderTest, SimpleHeaderTakesTheDecodersDefaultColourTable) {
  testing::ShapeHeaderBytes bytes = full_header();
  bytes.scale_shift = 16;
  auto kit = shape_kit(one_point(), {0x00}, bytes);
  kit.symbol("ID_0_C", 0x7E0000).symbol("ID_0_C", 0x028123);  // RAM first, then ROM
  const RomImage rom = kit.rom();
  const ShapeDecoder decoder(rom, kit.symbols());
  // The definition in bank $7E is passed over, and $02:8123 splits into bank 2 and table $8123.
  // The header's own $9000 is not used because the shift of 16 makes it simple.
  EXPECT_EQ(decoder.colour_bank(), 2);
  EXPECT_EQ(decoder.default_colour_table(), 0x8123);
  EXPECT_EQ(decoder.decode_header(kHeader).colour_table, 0x8123);
}

TEST(ShapeHeaderTest, WithoutTheLevelOfDetailLayoutTheLevelsPointAtTheHeader) {
  auto kit = shape_kit(one_point(), {0x00}, full_header());
  kit.symbol("PLANETSEQ2_L", 0x7E1234);  // presence is enough, wherever it lies
  const RomImage rom = kit.rom();
  const ShapeDecoder decoder(rom, kit.symbols());
  EXPECT_FALSE(decoder.lod_layout());
  // The header holds $8040, $8080 and $80C0 in these words, but with the layout off the decoder
  // gives the low word of the header's address three times instead.
  EXPECT_EQ(decoder.decode_header(kHeader).lod, (std::array<uint16_t, 3>{0x8000, 0x8000, 0x8000}));
}

// The kit writes both first bytes at the standard places whatever the pointers say, so the first
// two cases fail on the address alone. The other four keep good pointers and fail on an opcode.
// One zero pointer beside a valid one is an error here, whereas ZeroStreamPointers shows that two
// zeros are accepted.
TEST(ShapeHeaderTest, RejectedHeaders) {
  const struct {
    const char* label;
    uint16_t points, faces;
    uint8_t first_point, first_face;
    const char* message;
  } cases[] = {
      {"point stream in low memory", 0x1234, 0x8400, 0x04, 0x00,
       "shape stream is outside the cartridge window"},
      {"face stream in low memory", 0x8100, 0x0000, 0x04, 0x00,
       "shape stream is outside the cartridge window"},
      {"point stream starting with an end", 0x8100, 0x8400, 0x00, 0x00,
       "symbol does not reference a supported shape header"},
      {"point stream starting with a jump", 0x8100, 0x8400, 0x20, 0x00,
       "symbol does not reference a supported shape header"},
      {"face stream starting with a face record", 0x8100, 0x8400, 0x04, 0x03,
       "symbol does not reference a supported shape header"},
      {"face stream starting with 0x48", 0x8100, 0x8400, 0x08, 0x48,
       "symbol does not reference a supported shape header"},
  };
  for (const auto& c : cases) {
    testing::ShapeHeaderBytes bytes = standard_header();
    bytes.points = c.points;
    bytes.faces = c.faces;
    testing::CartridgeKit kit = shape_kit({c.first_point}, {c.first_face}, bytes);
    const RomImage rom = kit.rom();
    const ShapeDecoder decoder(rom);
    EXPECT_EQ(error_of<std::runtime_error>([&] { decoder.decode_header(kHeader); }), c.message)
        << c.label;
    // The probe reports the same rejection as false instead of throwing.
    EXPECT_FALSE(decoder.looks_like_shape_header(kHeader)) << c.label;
  }
}

// Runs all 30 pairings of five point opcodes and six face opcodes. The test supplies just the
// first byte of each stream, which is what the check turns on.
TEST(ShapeHeaderTest, AcceptedFirstOpcodes) {
  for (const uint8_t point : {0x04, 0x08, 0x1C, 0x34, 0x38}) {
    for (const uint8_t face : {0x00, 0x14, 0x30, 0x3C, 0x50, 0x54}) {
      const auto kit = shape_kit({point}, {face});
      const RomImage rom = kit.rom();
      EXPECT_TRUE(ShapeDecoder(rom).looks_like_shape_header(kHeader))
          << int{point} << " " << int{face};
    }
  }
}

TEST(ShapeHeaderTest, ZeroStreamPointers) {
  testing::ShapeHeaderBytes bytes = full_header();
  bytes.points = 0;
  bytes.faces = 0;
  // With a bank byte the streams are bank:0000, which reads 0: one empty frame, no faces.
  const Shape banked = decode_shape(shape_kit({}, {}, bytes));
  EXPECT_EQ(banked.header.points, 0x010000u);
  EXPECT_EQ(banked.header.value_5, -300);  // returned as read, unchecked
  ASSERT_EQ(banked.frames.size(), 1u);
  EXPECT_TRUE(banked.frames[0].points.empty());
  EXPECT_TRUE(banked.faces.empty());
  // decode_shape() asks for no colours by default, so this is empty although the header names a
  // table.
  EXPECT_TRUE(banked.colours.empty());
  // With bank 0 as well there is nothing to decode at all.
  bytes.bank = 0;
  const Shape bare = decode_shape(shape_kit({}, {}, bytes));
  EXPECT_EQ(bare.header.address, kHeader);
  // frame_count is 1 although frames is empty, so it must not be used to bound an index into
  // frames.
  EXPECT_EQ(bare.frame_count, 1);
  EXPECT_TRUE(bare.frames.empty());
  EXPECT_TRUE(bare.colours.empty());
}

TEST(ShapeHeaderTest, NullShapeIsEmptyWithoutReadingTheRom) {
  testing::CartridgeKit kit;
  // Garbage at the address: as a header it would fail every check.
  kit.bytes(0x008100, {0x34, 0x12, 0x01, 0x00, 0x00});
  kit.symbol("NULLSHAPE", 0x7E8000).symbol("NULLSHAPE", 0x018000).symbol("NULLSHAPE", 0x008100);
  const RomImage rom = kit.rom();
  const ShapeDecoder decoder(rom, kit.symbols());
  EXPECT_EQ(decoder.null_shape(), 0x008100u);  // the first in $008000-$00FFFF
  // Comparing whole shapes also catches a field filled from the garbage bytes: apart from the name
  // and the address, everything must stay at its default.
  Shape expected;
  expected.name = "NULL";
  expected.header.address = 0x008100;
  EXPECT_EQ(decoder.decode(0x008100, "NULL"), expected);
  EXPECT_FALSE(decoder.looks_like_shape_header(0x008100));
}

// 256 is the largest count that byte indices 0 to 255 can cover. The count check must come before
// the first read: error_of() catches only std::invalid_argument here, so an out_of_range from an
// early read would escape it and fail the test. The second call shows that 256 passes the check
// and gets as far as reading.
TEST(ShapeHeaderTest, ColourCountAbove256FailsBeforeReading) {
  testing::CartridgeKit kit;
  const RomImage rom = kit.rom();
  const ShapeDecoder decoder(rom);
  // $7D8000 lies past the 4-bank image: any read would throw out_of_range instead.
  EXPECT_EQ(error_of<std::invalid_argument>([&] { decoder.decode(0x7D8000, "", 0, 257); }),
            "Shape colour count exceeds byte index range");
  EXPECT_THROW(decoder.decode(0x7D8000, "", 0, 256), std::out_of_range);
}

TEST(ShapeHeaderTest, ColourOverrideReplacesTheHeadersTable) {
  const auto kit = shape_kit(one_point(), {0x00}, full_header());
  const RomImage rom = kit.rom();
  const ShapeDecoder decoder(rom);
  // An override of 0 means none, so the header's $9000 stands.
  EXPECT_EQ(decoder.decode(kHeader, "", 0).header.colour_table, 0x9000);
  EXPECT_EQ(decoder.decode(kHeader, "", 0xA000).header.colour_table, 0xA000);
}

TEST(ShapeHeaderTest, DecodeByNameTakesTheFirstDecodableAddress) {
  auto kit = shape_kit(one_point(), {0x00});
  // This header puts its points at $01:1000, below the cartridge window, so it cannot be decoded.
  // SHIP lists it first and must move on to kHeader, while BAD has no other address to try.
  kit.bytes(0x028000, testing::shape_header({.points = 0x1000, .bank = 1, .faces = 0x8400}));
  kit.symbol("SHIP", 0x028000).symbol("SHIP", kHeader).symbol("BAD", 0x028000);
  const RomImage rom = kit.rom();
  const ShapeDecoder decoder(rom, kit.symbols());
  const Shape ship = decoder.decode_by_name(kit.symbols(), "ship");
  // The lookup ignores case, but the shape keeps the name as the caller spelled it.
  EXPECT_EQ(ship.name, "ship");
  EXPECT_EQ(ship.header.address, kHeader);
  // The message adds the address tried, in hex without leading zeros, and the reason it failed. An
  // unknown name has no address, so that part is absent below.
  EXPECT_EQ(error_of<std::runtime_error>([&] { decoder.decode_by_name(kit.symbols(), "BAD"); }),
            "no decodable shape header found for BAD $28000 "
            "(shape stream is outside the cartridge window)");
  EXPECT_EQ(error_of<std::runtime_error>([&] { decoder.decode_by_name(kit.symbols(), "NONE"); }),
            "no decodable shape header found for NONE");
}

// A threshold belongs to the level it opens: 1000 gives the first level, 1999.99 still does, and
// 2000 gives the second. Below 1000 the result is the low word of the header's address, $A123.
// Negative and NaN distances land there too; NaN compares false with any number, so a plain chain
// of less-than tests would drop it into the last level instead.
TEST(ShapeHeaderTest, SelectLodPointerByDistance) {
  ShapeHeader header;
  header.address = 0x02A123;
  header.lod = {0x8001, 0x8002, 0x8003};
  const struct {
    double distance;
    uint16_t expected;
  } cases[] = {
      {0, 0xA123},
      {999.9, 0xA123},
      {1000, 0x8001},
      {1999.99, 0x8001},
      {2000, 0x8002},
      {2999, 0x8002},
      {3000, 0x8003},
      {1e9, 0x8003},
      {-5, 0xA123},
      {std::numeric_limits<double>::quiet_NaN(), 0xA123},
      {std::numeric_limits<double>::infinity(), 0x8003},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShapeDecoder::select_lod_pointer(header, c.distance), c.expected) << c.distance;
  }
}

// A base shape at $01:8000 with three levels; level 1 is a full header, level 2 simple.
testing::CartridgeKit lod_kit() {
  // The levels sit at $01:8040 and $01:8080, clear of the point stream at $01:8100 that all three
  // headers share.
  testing::ShapeHeaderBytes base = full_header();
  base.lod = {0x8040, 0x8080, 0x8000};
  auto kit = shape_kit(one_point(), {0x00}, base);
  testing::ShapeHeaderBytes level1 = standard_header();
  level1.value_5 = 77;
  level1.scale_shift = 2;
  level1.colour_table = 0x8800;
  level1.lod = {0x8000, 0x8040, 0x8080};  // points back at the base: one level is read, no chain
  kit.bytes(0x018040, testing::shape_header(level1));
  testing::ShapeHeaderBytes level2 = standard_header();
  // A shift of 20 fails the full-header test just as 16 does, which is what makes this level
  // simple.
  level2.scale_shift = 20;
  kit.bytes(0x018080, testing::shape_header(level2));
  return kit;
}

TEST(ShapeHeaderTest, DecodeLodWithTheBasePointerDecodesTheBase) {
  const auto kit = lod_kit();
  const RomImage rom = kit.rom();
  const ShapeDecoder decoder(rom);
  const Shape base = decoder.decode(kHeader, "BASE");
  // decode_lod() gets only the base's header, so the name BASE is not carried over and the
  // expected name is empty. The override and the colour count must act as they do in a direct
  // decode.
  Shape expected = decoder.decode(kHeader, "", 0xA000, 3);
  EXPECT_EQ(decoder.decode_lod(base.header, 0x8000, 0xA000, 3), expected);
}

TEST(ShapeHeaderTest, DecodeLodCarriesTheBaseFields) {
  const auto kit = lod_kit();
  const RomImage rom = kit.rom();
  const ShapeDecoder decoder(rom);
  const ShapeHeader base = decoder.decode_header(kHeader);

  // Level 1 holds shift 2 and colour table $8800, and both lose to the base's 5 and $9000. Its
  // value_5 of 77 survives because a full header has one of its own.
  const Shape full = decoder.decode_lod(base, 0x8040);
  EXPECT_EQ(full.header.address, 0x018040u);
  EXPECT_FALSE(full.header.simple);
  EXPECT_EQ(full.header.value_5, 77);                      // its own
  EXPECT_EQ(full.header.scale_shift, base.scale_shift);    // always the base's
  EXPECT_EQ(full.header.colour_table, base.colour_table);  // the base's table, no override
  EXPECT_EQ(full.header.lod, (std::array<uint16_t, 3>{0x8000, 0x8040, 0x8080}));
  EXPECT_EQ(full.points, (std::vector<Vec3i>{{1, 2, 3}}));

  // A simple header has no values of its own for these fields, so the base's -300, $BEEF and {-1,
  // 2, -3, 4} fill in. The override $A000 wins over the base's $9000.
  const Shape simple = decoder.decode_lod(base, 0x8080, 0xA000);
  EXPECT_TRUE(simple.header.simple);
  EXPECT_EQ(simple.header.value_5, base.value_5);
  EXPECT_EQ(simple.header.value_8, base.value_8);
  EXPECT_EQ(simple.header.values_10, base.values_10);
  EXPECT_EQ(simple.header.scale_shift, base.scale_shift);
  EXPECT_EQ(simple.header.colour_table, 0xA000);
}

}  // namespace
}  // namespace zorvane::assets
