// The tile formats every layer shares: map addressing across screens, planar decoding at 2, 4
// and 8 bits, flips and large tiles; and the row decoder the fast paths use against the pixel
// sampler.
#include "render/layers/tile_layer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

#include "tests/support/ppu_kit.h"

namespace zorvane::render {
namespace {

using simulation::TaviPpuState;
using testing::map_entry;
using testing::TilePixels;

// A screen is 32 x 32 entries, or 1,024 words. Size bit 0 adds a second screen to the right and
// bit 1 a row of screens below. The lower screen is therefore the second one in a tall map, but
// the third and fourth are the lower ones when both bits are set: tile (40, 40) is entry (8, 8) of
// the fourth, 3 * 1024 + 8 * 32 + 8 words past the base.
TEST(TileLayer, MapEntriesLieInScreensOfThirtyTwoByThirtyTwo) {
  struct Case {
    const char* name;
    uint8_t map_size = 0;
    uint32_t tile_x = 0, tile_y = 0;
    uint32_t word = 0;  // expected VRAM word address, map base 0x0400
  };
  const Case cases[] = {
      {.name = "first screen", .tile_x = 3, .tile_y = 2, .word = 0x0400 + 2 * 32 + 3},
      {.name = "32-wide map wraps columns into the same screen",
       .tile_x = 31,
       .tile_y = 31,
       .word = 0x0400 + 31 * 32 + 31},
      {.name = "second screen of a wide map",
       .map_size = 1,
       .tile_x = 33,
       .tile_y = 2,
       .word = 0x0400 + 1024 + 2 * 32 + 1},
      {.name = "lower screen of a tall map",
       .map_size = 2,
       .tile_x = 1,
       .tile_y = 33,
       .word = 0x0400 + 1024 + 32 + 1},
      {.name = "fourth screen of a wide, tall map",
       .map_size = 3,
       .tile_x = 40,
       .tile_y = 40,
       .word = 0x0400 + 3 * 1024 + 8 * 32 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaviPpuState state;
    // Entries are stored low byte first at twice the word address. Each case marks one word in a
    // fresh state, so a wrong address does not find 0x1234.
    state.vram[c.word * 2] = 0x34;
    state.vram[c.word * 2 + 1] = 0x12;
    // The fields are tile base, map base, size bits, large tiles and bits per pixel; both bases
    // are word addresses.
    const TileLayer layer{0, 0x0400, c.map_size, false, 4};
    EXPECT_EQ(layer.entry(state.vram, c.tile_x, c.tile_y), 0x1234);
  }
}

// A side is 32 tiles, doubled by its size bit, times the tile edge: size 2 with large tiles is 64
// * 16 = 1,024 pixels high. The extra parentheses keep the macro from splitting the braces at
// their commas.
TEST(TileLayer, MapSizeFollowsTheSizeBitsAndTileEdge) {
  EXPECT_EQ((TileLayer{0, 0, 0, false, 4}.map_width()), 256U);
  EXPECT_EQ((TileLayer{0, 0, 1, false, 4}.map_width()), 512U);
  EXPECT_EQ((TileLayer{0, 0, 1, false, 4}.map_height()), 256U);
  EXPECT_EQ((TileLayer{0, 0, 2, true, 4}.map_height()), 1024U);
  EXPECT_EQ((TileLayer{0, 0, 0, true, 4}.edge()), 16U);
}

TEST(TileLayer, PaletteIndexDependsOnDepth) {
  struct Case {
    uint8_t bits = 0;
    uint8_t value = 0;
    uint8_t expected = 0;  // entry palette 5
  };
  // The palette steps by the number of colours the depth allows, 4 or 16, and is ignored at 8
  // bits. Value 0 stays 0 instead of becoming 5 * 16, so transparent pixels are recognisable in
  // any palette.
  const Case cases[] = {{.bits = 2, .value = 3, .expected = 5 * 4 + 3},
                        {.bits = 4, .value = 9, .expected = 5 * 16 + 9},
                        {.bits = 8, .value = 200, .expected = 200},
                        {.bits = 4, .value = 0, .expected = 0}};
  for (const Case& c : cases) {
    // Converted to int because a uint8_t would be printed as a character.
    SCOPED_TRACE(int{c.bits});
    TaviPpuState state;
    // A tile is 8 * bits bytes, so tile 7 at 4 bits starts at 0x2000 + 7 * 32 = 0x20E0.
    testing::write_tile(state, 0x2000 + 7 * 8 * c.bits, testing::solid_tile(c.value), c.bits);
    const TileLayer layer{0x1000, 0, 0, false, c.bits};
    EXPECT_EQ(layer.index(state.vram, map_entry(7, 5), 3, 4), c.expected);
  }
}

// A large tile n is made of n and n + 1 above n + 16 and n + 17. Flipping both ways sends pixel
// (0, 0) to (15, 15), which is pixel (7, 7) of tile 22. Pixel (1, 0) goes to (14, 15), beside the
// mark in the same tile, and reads the surrounding 1.
TEST(TileLayer, BothFlipsOnALargeTileReadTileSeventeenMirrored) {
  TaviPpuState state;
  TilePixels marked = testing::solid_tile(1);
  marked[7 * 8 + 7] = 9;  // bottom-right pixel of tile 5 + 17
  testing::write_tile(state, 0x2000 + 22 * 32, marked, 4);
  const TileLayer layer{0x1000, 0, 0, true, 4};
  const uint16_t entry = map_entry(5, 0, false, true, true);
  EXPECT_EQ(layer.value(state.vram, entry, 0, 0), 9U);
  EXPECT_EQ(layer.value(state.vram, entry, 1, 0), 1U);
  // Without flips the same pixel sits at the large tile's bottom-right corner.
  EXPECT_EQ(layer.value(state.vram, map_entry(5), 15, 15), 9U);
}

TEST(TileLayer, TileAddressesWrapAtSixtyFourKilobytes) {
  TaviPpuState state;
  // Tile 1023 of a 4bpp layer based at word 0x7E00 starts at byte 0xFC00 + 32,736, past 64 KiB.
  testing::write_tile(state, (0xFC00 + 1023 * 32) & 0xFFFF, testing::solid_tile(6), 4);
  const TileLayer layer{0x7E00, 0, 0, false, 4};
  EXPECT_EQ(layer.value(state.vram, map_entry(1023), 2, 2), 6U);
}

TEST(TileLayer, RowDecoderMatchesThePixelSampler) {
  for (const uint8_t bits : {2, 4, 8}) {
    for (const bool large : {false, true}) {
      SCOPED_TRACE(::testing::Message() << int{bits} << " bpp, large " << large);
      TaviPpuState state;
      // Forty tiles are enough for large tiles too: the highest entry used is 6, whose last
      // quarter is tile 23.
      for (uint32_t tile = 0; tile < 40; ++tile) {
        testing::write_tile(state, 0x2000 + tile * 8 * bits,
                            testing::pattern_tile(tile, 1U << std::min<uint32_t>(bits, 6)), bits);
      }
      const TileLayer layer{0x1000, 0, 0, large, bits};
      // The low two bits select a flip combination, and with it tile 3..6, while flips / 4 selects
      // the palette, so each palette meets all four combinations.
      for (uint32_t flips = 0; flips < 12; ++flips) {
        // Palettes 2, 0 and 7 (the highest base: no carry may reach the next pixel).
        const uint32_t palette = std::array<uint32_t, 3>{2, 0, 7}[flips / 4];
        const uint16_t entry = map_entry(3 + flips % 4, palette, false, flips & 1, flips & 2);
        for (uint32_t fy = 0; fy < layer.edge(); ++fy) {
          // Sized for a large tile; a small one is compared over its first 8 pixels only.
          uint8_t row[16] = {};
          layer.decode_row(state.vram, entry, fy, row);
          for (uint32_t fx = 0; fx < layer.edge(); ++fx) {
            ASSERT_EQ(row[fx], layer.index(state.vram, entry, fx, fy)) << fx << "," << fy;
          }
        }
      }
    }
  }
}

TEST(TileLayer, WholeTileDecoderMatchesThePixelSampler) {
  for (const uint8_t bits : {2, 4, 8}) {
    SCOPED_TRACE(::testing::Message() << int{bits} << " bpp");
    TaviPpuState state;
    for (uint32_t tile = 0; tile < 40; ++tile) {
      testing::write_tile(state, 0x2000 + tile * 8 * bits,
                          testing::pattern_tile(tile, 1U << std::min<uint32_t>(bits, 6)), bits);
    }
    // The last tile of a layer based near the top of video memory runs past 64 KiB.
    testing::write_tile(state, (0xFC00 + 1023 * 8 * bits) & 0xFFFF,
                        testing::pattern_tile(77, 1U << std::min<uint32_t>(bits, 6)), bits);
    // Tile 7 is an ordinary one, 39 the last of the block written above, and 1023 the one that
    // wraps. At each depth its wrapped bytes lie clear of those forty tiles.
    for (const auto& [layer, tile] : {std::pair{TileLayer{0x1000, 0, 0, false, bits}, 7U},
                                      std::pair{TileLayer{0x1000, 0, 0, false, bits}, 39U},
                                      std::pair{TileLayer{0x7E00, 0, 0, false, bits}, 1023U}}) {
      uint8_t values[64] = {};
      // This takes a bare tile number, not a map entry, so neither flips nor a palette enter the
      // values.
      layer.tile_values(state.vram, tile, values);
      for (uint32_t i = 0; i < 64; ++i) {
        ASSERT_EQ(values[i], layer.tile_value(state.vram, tile, i / 8, i % 8)) << tile << ": " << i;
      }
    }
  }
}

}  // namespace
}  // namespace zorvane::render
