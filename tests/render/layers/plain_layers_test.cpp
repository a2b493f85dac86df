// Layers 1 and 3: which modes and screen bits draw, which columns a call covers (margins, mosaic
// clipping, full width, negative origins), the priority passes, transparent black, the text
// outline, and the tile-run path against a pixel-by-pixel reading of the map.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/layers/background_renderer.h"
#include "render/software/raster_commands.h"
#include "render/software/raster_replay.h"
#include "tests/support/ppu_kit.h"

namespace zorvane::render {
namespace {

using simulation::TaviPpuState;
using testing::map_entry;

// Bases are video memory word addresses, so the tile writes below double them to bytes: 0x1000
// becomes byte 0x2000. The 1,024 map words end at 0x07FF, clear of both tile sets.
constexpr uint16_t kMapBase = 0x0400;
constexpr uint16_t kCharBase = 0x1000;
constexpr uint16_t kLayer3CharBase = 0x1800;  // 2bpp tiles

// Layers 1 and 3 on the same map; tile 1 solid, tiles 2..9 patterned (4bpp and 2bpp sets).
TaviPpuState layer_state(bool patterned, bool high = false) {
  TaviPpuState s;
  s.bg_mode = 1;
  s.main_screen_layers = 0x05;
  s.bg1_map_base = s.bg3_map_base = kMapBase;
  s.bg1_char_base = kCharBase;
  s.bg3_char_base = kLayer3CharBase;
  testing::fill_distinct_palette(s);
  // A 4bpp tile takes 32 bytes and a 2bpp tile 16, hence the two strides. Tile 0 is skipped
  // because map entry 0 has to stay transparent for the text outline test.
  for (uint32_t tile = 1; tile < 10; ++tile) {
    testing::write_tile(s, kCharBase * 2 + tile * 32,
                        tile == 1 ? testing::solid_tile(1) : testing::pattern_tile(tile, 16), 4);
    testing::write_tile(s, kLayer3CharBase * 2 + tile * 16,
                        tile == 1 ? testing::solid_tile(1) : testing::pattern_tile(tile, 4), 2);
  }
  // The fixed seed gives the same map on each run, so a failing coordinate can be reproduced.
  uint32_t seed = 7;
  for (uint32_t ty = 0; ty < 32; ++ty) {
    for (uint32_t tx = 0; tx < 32; ++tx) {
      seed = seed * 1103515245U + 12345U;
      // The low bits of a generator with a power-of-two modulus repeat after a few steps, so the
      // lowest eight are dropped.
      const uint32_t r = seed >> 8;
      // Each field takes its own bits of r: 0..2 the tile (2..9), 3..5 the palette, 6..7 the
      // priority, 8 and 9 the flips. Priority is high when both of its bits are zero, about one
      // entry in four, so both priority passes have something to draw.
      const uint16_t entry =
          patterned ? map_entry(2 + r % 8, r >> 3 & 7, (r >> 6 & 3) == 0, r >> 8 & 1, r >> 9 & 1)
                    : map_entry(1, 0, high);
      testing::write_map_entry(s, {kMapBase, 0}, tx, ty, entry);
    }
  }
  return s;
}

// The columns of row `y` that a draw wrote.
std::vector<int32_t> written_columns(const Framebuffer& f, uint32_t y) {
  std::vector<int32_t> columns;
  // Columns are logical. At scale 2 only the top-left pixel of each 2 x 2 block is looked at, so
  // column 10 of row 3 is read at physical column 20 of physical row 6.
  for (uint32_t x = 0; x < f.logical_width(); ++x) {
    if (f.coverage[y * f.scale * f.width + x * f.scale] != 0) columns.push_back(int32_t(x));
  }
  return columns;
}

// The end is exclusive: range(64, 320) is columns 64..319, and equal bounds give an empty list.
std::vector<int32_t> range(int32_t first, int32_t end) {
  std::vector<int32_t> columns;
  for (int32_t x = first; x < end; ++x) columns.push_back(x);
  return columns;
}

// Coverage has to be started before the draw under test, because the assertions ask which pixels
// were written, which a colour of 0 alone cannot tell.
Framebuffer covered_frame(uint32_t width, uint32_t scale = 1) {
  Framebuffer f(width, 224, scale);
  f.begin_write_coverage();
  return f;
}

// Each case changes one setting of a state that otherwise draws, as the "game area" and "layer 3
// game area" cases of DrawnColumns show, so an empty frame is due to that setting.
TEST(PlainLayers, ModesAndScreenBitsThatDrawNothing) {
  struct Case {
    const char* name;
    uint8_t mode = 1;
    uint8_t screen = 0x05;
    int layer = 1;
  };
  const Case cases[] = {
      {.name = "mode 0", .mode = 0},           {.name = "mode 4", .mode = 4},
      {.name = "mode 5", .mode = 5},           {.name = "mode 7", .mode = 7},
      {.name = "layer 1 off", .screen = 0x04}, {.name = "layer 3 off", .screen = 0x01, .layer = 3},
  };
  const BackgroundRenderer renderer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaviPpuState s = layer_state(false);
    s.bg_mode = c.mode;
    s.main_screen_layers = c.screen;
    Framebuffer f = covered_frame(256);
    if (c.layer == 1) {
      // After the pass come the origin, full width and margin, then three flags: transparent
      // black, mosaic clipping and text outline. The flags are easy to swap, since the compiler
      // accepts them in any order.
      renderer.draw_bg1(s, f, TilePriorityPass::kBoth, 0, true, 0, false, false, false);
    } else {
      renderer.draw_bg3(s, f, TilePriorityPass::kBoth, 0, true);
    }
    EXPECT_THAT(f.coverage, ::testing::Each(0));
  }
}

TEST(PlainLayers, DrawnColumns) {
  struct Case {
    const char* name;
    int layer = 1;
    int32_t origin = 64;
    bool full_width = false;
    uint32_t margin = 0;
    uint8_t mosaic = 0;
    bool mosaic_clip = false;
    bool tunnel = false;
    TilePriorityPass pass = TilePriorityPass::kBoth;
    std::vector<int32_t> columns;
  };
  // The game area is 256 columns from the origin, and a margin m keeps origin + m up to origin +
  // 256 - m. A margin of 128 gives 192..192, which is empty. Mosaic 0x31 means blocks of 4 on
  // layer 1; with clipping, both bounds round up to a block: 6 becomes 8 and 250 becomes 252, so
  // columns 72..315 remain. Origin -10 would cover -10..245, and the frame cuts it to 0..245.
  const Case cases[] = {
      {.name = "game area", .columns = range(64, 320)},
      {.name = "margin 8 keeps game columns 8..247", .margin = 8, .columns = range(72, 312)},
      {.name = "margin 100", .margin = 100, .columns = range(164, 220)},
      {.name = "margin 200 counts as 128: nothing", .margin = 200, .columns = {}},
      {.name = "margin in whole mosaic blocks",
       .margin = 6,
       .mosaic = 0x31,
       .mosaic_clip = true,
       .columns = range(72, 316)},
      {.name = "mosaic without clipping keeps the exact margin",
       .margin = 6,
       .mosaic = 0x31,
       .columns = range(70, 314)},
      {.name = "full width ignores the margin",
       .full_width = true,
       .margin = 8,
       .columns = range(0, 384)},
      {.name = "tunnel high pass stays in the game area",
       .full_width = true,
       .tunnel = true,
       .pass = TilePriorityPass::kHighOnly,
       .columns = range(64, 320)},
      {.name = "tunnel low pass covers the width",
       .full_width = true,
       .tunnel = true,
       .pass = TilePriorityPass::kLowOnly,
       .columns = range(0, 384)},
      {.name = "negative origin", .origin = -10, .columns = range(0, 246)},
      {.name = "layer 3 game area", .layer = 3, .columns = range(64, 320)},
      {.name = "layer 3 full width", .layer = 3, .full_width = true, .columns = range(0, 384)},
  };
  const BackgroundRenderer renderer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both priorities: every entry high for the high pass, low otherwise.
    TaviPpuState s = layer_state(false, c.pass == TilePriorityPass::kHighOnly);
    s.mosaic = c.mosaic;
    s.tunnel_background = c.tunnel;
    // With origin 64, a width of 384 leaves 64 columns on either side of the game area, so a
    // full-width draw and a game-area draw give different lists.
    Framebuffer f = covered_frame(384);
    if (c.layer == 1) {
      renderer.draw_bg1(s, f, c.pass, c.origin, c.full_width, c.margin, false, c.mosaic_clip,
                        false);
    } else {
      renderer.draw_bg3(s, f, c.pass, c.origin, c.full_width);
    }
    // One row is enough: the map is solid tile 1 throughout, so every row has the same columns.
    EXPECT_EQ(written_columns(f, 5), c.columns);
  }
}

TEST(PlainLayers, PriorityPassesFilterByEntryBit13) {
  const BackgroundRenderer renderer;
  const TaviPpuState high = layer_state(false, true);
  for (const auto& [pass, drawn] : {std::pair{TilePriorityPass::kLowOnly, false},
                                    {TilePriorityPass::kHighOnly, true},
                                    {TilePriorityPass::kBoth, true}}) {
    // The frame is as wide as the game area and the origin is 0, so a pass that draws covers each
    // pixel even without full width.
    Framebuffer f = covered_frame(256);
    renderer.draw_bg1(high, f, pass, 0, false, 0, false, false, false);
    EXPECT_THAT(f.coverage, ::testing::Each(drawn ? 1 : 0)) << static_cast<int>(pass);
  }
}

// The layer pixel by pixel as the console shows it: what the tile runs must reproduce.
uint8_t reference_pixel(const TaviPpuState& s, int layer_number, int64_t x, int64_t y,
                        int64_t origin, TilePriorityPass pass, bool transparent_black) {
  const TileLayer layer = layer_number == 1 ? TileLayer::bg1(s) : TileLayer::bg3(s);
  // Bit 0 of the mosaic register switches it on for layer 1 and bit 2 for layer 3; the high nibble
  // plus one is the block size. 0x21 gives layer 1 blocks of 3, and 0x44 gives layer 3 blocks of
  // 5.
  const int64_t block = (s.mosaic & (layer_number == 1 ? 1 : 4)) != 0 ? (s.mosaic >> 4) + 1 : 1;
  const int64_t hofs = layer_number == 1 ? s.bg1_hofs : s.bg3_hofs;
  const int64_t vofs = layer_number == 1 ? s.bg1_vofs : s.bg3_vofs;
  // Blocks are counted from the origin, not from the frame's left edge. Floor division keeps them
  // whole to the left of it: with origin 5 and blocks of 3, x = 4 belongs to the block starting at
  // 2, where truncation would pick 5.
  const int64_t mosaic_x = origin + floor_divide(x - origin, block) * block;
  // The sum can be negative or past the map, so it is wrapped: a scroll of -77 at x = 0 reads
  // column 179 of a 256-pixel map.
  const auto mx = static_cast<uint32_t>(wrap_to(mosaic_x - origin + hofs, layer.map_width()));
  // Vertically the blocks start at screen row 0, before the scroll is added: with blocks of 3, row
  // 5 reads as row 3.
  const auto my = static_cast<uint32_t>(wrap_to(y - y % block + vofs, layer.map_height()));
  const uint16_t entry = layer.entry_at(s.vram, mx, my);
  // A filtered-out tile gives 0, the same as a transparent pixel, so the caller expects no write
  // in either case.
  if (!pass_accepts(pass, entry)) return 0;
  const uint8_t index = layer.index_at(s.vram, mx, my);
  return transparent_black && is_black(s.cgram, index) ? 0 : index;
}

// Keep transparent_black off in layer 3 cases: draw_bg3 takes no such flag, while the reference
// would still apply it.
TEST(PlainLayers, DrawingMatchesThePixelByPixelReading) {
  struct Case {
    const char* name;
    int layer = 1;
    int32_t origin = 0;
    int16_t hofs = 0, vofs = 0;
    uint8_t mosaic = 0;
    bool large = false;
    TilePriorityPass pass = TilePriorityPass::kBoth;
    bool transparent_black = false;
    uint32_t scale = 1;
  };
  const Case cases[] = {
      {.name = "plain"},
      {.name = "scrolled both ways", .hofs = -77, .vofs = 300},
      {.name = "origin and odd scroll", .origin = 37, .hofs = 5, .vofs = -3},
      {.name = "negative origin", .origin = -19, .hofs = 250},
      {.name = "large tiles", .hofs = 9, .vofs = 13, .large = true},
      {.name = "low pass", .hofs = 3, .pass = TilePriorityPass::kLowOnly},
      {.name = "high pass at scale 2", .pass = TilePriorityPass::kHighOnly, .scale = 2},
      {.name = "transparent black", .hofs = 1, .transparent_black = true},
      {.name = "mosaic 3", .origin = 5, .hofs = 2, .vofs = 1, .mosaic = 0x21},
      {.name = "layer 3", .layer = 3, .origin = 20, .hofs = 33, .vofs = 7},
      {.name = "layer 3 mosaic", .layer = 3, .hofs = 33, .mosaic = 0x44},
  };
  const BackgroundRenderer renderer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaviPpuState s = layer_state(true);
    // Both layers get the same scroll and tile size, so a case selects its layer by number alone.
    s.bg1_hofs = s.bg3_hofs = c.hofs;
    s.bg1_vofs = s.bg3_vofs = c.vofs;
    s.mosaic = c.mosaic;
    s.bg1_large_tiles = s.bg3_large_tiles = c.large;
    // A few black colours for the transparent-black case.
    for (const uint8_t black : {5, 37, 90}) s.cgram[black] = 0x8000;
    Framebuffer f = covered_frame(320, c.scale);
    if (c.layer == 1) {
      renderer.draw_bg1(s, f, c.pass, c.origin, true, 0, c.transparent_black, false, false);
    } else {
      renderer.draw_bg3(s, f, c.pass, c.origin, true);
    }
    for (uint32_t y = 0; y < 224; ++y) {
      for (uint32_t x = 0; x < 320; ++x) {
        const uint8_t expected =
            reference_pixel(s, c.layer, x, y, c.origin, c.pass, c.transparent_black);
        const size_t i = size_t{y} * c.scale * f.width + x * c.scale;
        // A fatal assertion ends the test at the first wrong pixel; otherwise one shifted run
        // could report thousands of the 71,680 pixels.
        ASSERT_EQ(f.pixels[i], expected) << "at " << x << "," << y;
        // The colour check alone would accept a 0 written over a 0. Coverage shows that
        // transparent pixels were left untouched.
        ASSERT_EQ(f.coverage[i], expected != 0 ? 1 : 0) << "at " << x << "," << y;
      }
    }
  }
}

TEST(PlainLayers, TextOutlineMarksDarkTextAndItsRing) {
  TaviPpuState s = layer_state(false);
  // One tile of text on a transparent map: a bright pixel at (2, 2), a dark one at (3, 2).
  for (uint32_t ty = 0; ty < 32; ++ty) {
    for (uint32_t tx = 0; tx < 32; ++tx) testing::write_map_entry(s, {kMapBase, 0}, tx, ty, 0);
  }
  testing::TilePixels text{};
  // Tile pixels are stored row by row, so row 2, column 2 is 2 * 8 + 2.
  text[2 * 8 + 2] = 3;
  text[2 * 8 + 3] = 4;
  // Tile 12 lies past tiles 1..9 of layer_state, so nothing else on the map uses it.
  testing::write_tile(s, kCharBase * 2 + 32 * 12, text, 4);
  testing::write_map_entry(s, {kMapBase, 0}, 0, 0, map_entry(12));
  s.cgram[3] = testing::bgr555(31, 31, 31);
  s.cgram[4] = testing::bgr555(8, 8, 8);  // 24: dark
  Framebuffer f = covered_frame(256);
  BackgroundRenderer().draw_bg1(s, f, TilePriorityPass::kBoth, 0, false, 0, false, false, true);
  auto at = [&](uint32_t x, uint32_t y) { return f.pixels[y * f.width + x]; };
  // Bright text keeps its own index, dark text becomes 254, and the ring around both is 255.
  EXPECT_EQ(at(2, 2), 3);
  EXPECT_EQ(at(3, 2), 254);
  // (1, 2) and (2, 1) touch only the bright pixel, (4, 2) and (3, 3) only the dark one, so the
  // ring must follow text of either brightness.
  for (const auto& [x, y] : {std::pair{1, 2}, {4, 2}, {2, 1}, {3, 3}}) {
    EXPECT_EQ(at(x, y), 255) << x << "," << y;
  }
  // Diagonal neighbours do not count; far pixels stay unwritten.
  EXPECT_EQ(f.coverage[1 * f.width + 1], 0);
  EXPECT_EQ(f.coverage[20 * f.width + 20], 0);
}

TEST(PlainLayers, RecordedDrawingReplaysToTheSamePlanes) {
  const BackgroundRenderer renderer;
  TaviPpuState s = layer_state(true);
  s.bg1_hofs = 13;
  for (const uint8_t mosaic : {0x00, 0x31}) {
    s.mosaic = mosaic;
    Framebuffer direct(300, 224, 2);
    direct.enable_layer_tags(true);
    direct.current_tag = 3;
    // Copied once the tags are set up but before the recorder is attached, so the two frames
    // differ only in recording.
    Framebuffer recorded = direct;
    RasterCommands commands(recorded.width, recorded.height);
    recorded.recorder = &commands;
    for (Framebuffer* f : {&direct, &recorded}) {
      renderer.draw_bg1(s, *f, TilePriorityPass::kBoth, 22, true, 0, false, false, false);
      renderer.draw_bg3(s, *f, TilePriorityPass::kHighOnly, 22, false);
    }
    // The current tag is deliberately not set here: the tag values have to come out of the
    // recorded commands.
    Framebuffer replayed(300, 224, 2);
    replayed.enable_layer_tags(true);
    replay_raster_commands(commands, replayed, nullptr, false);
    EXPECT_EQ(replayed.pixels, direct.pixels);
    EXPECT_EQ(replayed.layer_tags, direct.layer_tags);
    // Without this, two planes that were both left untagged would compare equal and the test would
    // prove nothing.
    EXPECT_THAT(direct.layer_tags, ::testing::Contains(3));
  }
}

}  // namespace
}  // namespace zorvane::render
