// Layer 2's wide-screen rules one by one: columns a draw may touch, unique regions, tunnel
// margins and their variants, the tunnel ceiling, mode-2 column offsets, floor memory, the sky
// source, single rows, mosaic and terrain scatter; and the title foreground's layer order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "render/layers/background_renderer.h"
#include "render/layers/layer2.h"
#include "tests/render/layers/layer2_kit.h"
#include "tests/render/layers/tunnel_kit.h"

namespace zorvane::render {
namespace {

using simulation::TaviPpuState;
using testing::draw;
using testing::layer2_frame;
using testing::logical_pixel;
using testing::set_column_entries;
using testing::TunnelKit;
using testing::written;

// The layer's colour at a map position, whatever its priority (0 transparent).
uint8_t map_colour(const TaviPpuState& s, int64_t mx, int64_t my) {
  const TileLayer layer = TileLayer::bg2(s);
  return layer.index_at(s.vram, static_cast<uint32_t>(wrap_to(mx, layer.map_width())),
                        static_cast<uint32_t>(wrap_to(my, layer.map_height())));
}

TEST(Layer2Rules, NothingWithoutTheLayerBit) {
  TaviPpuState s = testing::layer2_state();
  s.main_screen_layers = 0x1D;
  Framebuffer f = layer2_frame(256);
  draw(s, {.full_width = true}, f);
  EXPECT_THAT(f.coverage, ::testing::Each(0));
}

TEST(Layer2Rules, ColumnsOutsideTheDrawnRangeStayUnwritten) {
  struct Case {
    const char* name;
    TaviPpuState state = testing::layer2_state();
    Layer2Options options{};
    int64_t first = 0, end = 0;  // the columns that may be written
  };
  const Case cases[] = {
      {.name = "game area only", .options = {.origin_x = 40}, .first = 40, .end = 296},
      {.name = "one copy of a map narrower than the frame",
       .state = testing::layer2_state(0),
       .options =
           {.layer_scroll_x = 16, .origin_x = 64, .full_width = true, .wrap_horizontally = false},
       .first = 48,
       .end = 304},
  };
  for (const Case& c : cases) {
    for (const bool per_pixel : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (per_pixel ? ", per pixel" : ""));
      Framebuffer f = layer2_frame(384);
      draw(c.state, c.options, f, per_pixel);
      for (uint32_t y = 0; y < 224; y += 7) {
        for (uint32_t x = 0; x < 384; ++x) {
          if (x < c.first || x >= c.end) {
            ASSERT_FALSE(written(f, x, y)) << x << "," << y;
          }
        }
      }
      EXPECT_TRUE(written(f, static_cast<uint32_t>(c.first) + 3, 1) ||
                  written(f, static_cast<uint32_t>(c.first) + 4, 1));
    }
  }
}

TEST(Layer2Rules, RegionsFillOrResampleTheirPixels) {
  const TaviPpuState s = testing::layer2_state();
  Framebuffer plain = layer2_frame(256);
  draw(s, {}, plain);
  constexpr auto kAlways = static_cast<int32_t>(BackgroundUniqueRegion::kAlways);
  struct Case {
    const char* name;
    BackgroundUniqueRegion region;
  };
  const Case cases[] = {
      {"fill every colour", {16, 8, 48, 40, 0, 255, 9, kAlways}},
      {"show the map 64 pixels on", {16, 8, 48, 40, 0, 255, 9, kAlways | 64}},
      {"only some colours", {16, 8, 48, 40, 20, 60, 9, kAlways}},
      {"no flags acts only beyond the map", {16, 8, 48, 40, 0, 255, 9, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer f = layer2_frame(256);
    draw(s, {.regions = {&c.region, 1}}, f);
    const int32_t shift = c.region.shift();
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 64; ++x) {
        const uint8_t before = logical_pixel(plain, x, y);
        ASSERT_EQ(written(f, x, y), written(plain, x, y)) << x << "," << y;
        const bool inside = x >= 16 && x < 48 && y >= 8 && y < 40 && written(plain, x, y) &&
                            before >= c.region.colour_min && before <= c.region.colour_max &&
                            c.region.always();
        uint8_t expected = before;
        if (inside && shift == 0) expected = 9;
        if (inside && shift != 0) {
          const uint8_t moved = map_colour(s, x + shift, y);
          expected = moved != 0 ? moved : 9;
        }
        ASSERT_EQ(logical_pixel(f, x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST(Layer2Rules, OutsideOnlyRegionsLeaveTheGameAreaAlone) {
  const TaviPpuState s = testing::layer2_state();
  const BackgroundUniqueRegion region{
      0, 0, 512, 256, 0, 255, 9, static_cast<int32_t>(BackgroundUniqueRegion::kOutsideOnly)};
  const Layer2Options options{.origin_x = 64, .full_width = true};
  Framebuffer plain = layer2_frame(384);
  draw(s, options, plain);
  Framebuffer f = layer2_frame(384);
  Layer2Options with_region = options;
  with_region.regions = {&region, 1};
  draw(s, with_region, f);
  for (uint32_t x = 0; x < 384; ++x) {
    const bool outside = x < 64 || x >= 320;
    const uint8_t expected = outside && written(plain, x, 3) ? 9 : logical_pixel(plain, x, 3);
    ASSERT_EQ(logical_pixel(f, x, 3), expected) << x;
  }
}

// The tunnel kit on a 640-column frame: the game area shows map columns 128..383, the margins
// reach 192 columns on each side, half of them beyond the 512-column map.
const Layer2Options kWideTunnel{
    .layer_scroll_x = 128, .origin_x = 192, .full_width = true, .tunnel_extensions = true};

TEST(Layer2Rules, TunnelMarginsContinueTheWallsFromTheFit) {
  const TunnelKit kit;
  const TunnelMargin fit = fit_tunnel_margin(kit.state);
  ASSERT_EQ(fit.valid_mask(), 0xFU);
  Framebuffer f = layer2_frame(640);
  draw(kit.state, kWideTunnel, f);
  for (const uint32_t y : {0U, 50U, 111U, 112U, 150U, 223U}) {
    SCOPED_TRACE(y);
    const bool lower = y >= 112;  // the kit's rows below 112 show scroll 280
    const int64_t scroll = y < 112 ? 24 : 280;
    for (uint32_t x = 0; x < 640; ++x) {
      const int64_t u = 128 + int64_t{x} - 192;
      const uint8_t expected = u < 0 || u >= 512 ? tunnel_margin_colour(fit, y, lower, u)
                                                 : map_colour(kit.state, u, y + scroll);
      ASSERT_EQ(logical_pixel(f, x, y), expected) << x;
    }
    // Beyond the map the rows below the horizon take the lower variants' colours.
    EXPECT_EQ(logical_pixel(f, 0, y), lower ? 35 : 3);
  }
}

TEST(Layer2Rules, TunnelMarginsWithoutAFitRepeatTheEdgeColumns) {
  const TunnelKit kit;
  Layer2Options options = kWideTunnel;
  options.tunnel_extensions = false;
  Framebuffer f = layer2_frame(640);
  draw(kit.state, options, f);
  for (const uint32_t y : {30U, 200U}) {
    for (uint32_t x = 0; x < 192; ++x) {
      ASSERT_EQ(logical_pixel(f, x, y), logical_pixel(f, 192, y)) << x << "," << y;
      ASSERT_EQ(logical_pixel(f, 639 - x, y), logical_pixel(f, 447, y)) << x << "," << y;
    }
  }
}

TEST(Layer2Rules, TunnelHighPassWritesNothingOutsideTheGameArea) {
  TunnelKit kit;
  // Make every tile high priority so the pass draws the whole game area.
  for (uint32_t ty = 0; ty < 64; ++ty) {
    for (uint32_t tx = 0; tx < 64; ++tx) {
      testing::write_map_entry(kit.state, {TunnelKit::kMapBase, 3}, tx, ty,
                               testing::map_entry(TunnelKit::wall_value(tx, ty), 0, true));
    }
  }
  Layer2Options options = kWideTunnel;
  options.pass = TilePriorityPass::kHighOnly;
  for (const bool per_pixel : {false, true}) {
    Framebuffer f = layer2_frame(640);
    draw(kit.state, options, f, per_pixel);
    for (uint32_t x = 0; x < 640; ++x) {
      const bool game = x >= 192 && x < 448;
      ASSERT_EQ(written(f, x, 100), game) << x << (per_pixel ? " per pixel" : "");
    }
  }
}

TEST(Layer2Rules, TunnelCeilingRowsUseThePageOfLineTen) {
  TunnelKit kit;
  for (uint32_t y = 10; y < 20; ++y) kit.state.bg2_line_vofs[y] = 280;
  for (const bool extensions : {true, false}) {
    Framebuffer f = layer2_frame(256);
    draw(kit.state, {.tunnel_extensions = extensions}, f);
    const int64_t page = extensions ? 280 : 0;
    for (uint32_t y = 0; y < 10; ++y) {
      for (uint32_t x = 0; x < 256; x += 5) {
        ASSERT_EQ(logical_pixel(f, x, y), map_colour(kit.state, x, y + page)) << x << "," << y;
      }
    }
  }
}

TEST(Layer2Rules, ModeTwoColumnsScrollByTheirEntries) {
  TaviPpuState s = testing::layer2_state();
  // Entry j moves tile column j + 1 down by 8 j + 3; entry 5 does not apply to layer 2.
  set_column_entries(s, [](uint32_t j) {
    return static_cast<uint16_t>((j == 5 ? 0x2000 : 0x4000) | (8 * j + 3));
  });
  const Layer2Options options{.layer_scroll_x = 13, .layer_scroll_y = 40, .origin_x = 20};
  Framebuffer f = layer2_frame(320);
  draw(s, options, f);
  for (const uint32_t y : {0U, 77U, 223U}) {
    for (uint32_t x = 20; x < 276; ++x) {
      const int64_t dx = int64_t{x} - 20;
      const int64_t t = (dx + 13 % 8) / 8;
      int64_t offset = 40;
      if (t >= 1 && t - 1 != 5) offset = 8 * (t - 1) + 3;
      // Left of the first tile column the first entry holds.
      if (t <= 0) offset = 3;
      ASSERT_EQ(logical_pixel(f, x, y), map_colour(s, 13 + dx, y + offset)) << x << "," << y;
    }
  }
}

TEST(Layer2Rules, FloorMemoryRepeatsAColumnOnceItsMapRowWrapsBack) {
  TaviPpuState s = testing::layer2_state();
  // Every column 100 rows down: map row 255 is screen row 155, then the map starts again.
  set_column_entries(s, [](uint32_t) { return static_cast<uint16_t>(0x4000 | 100); });
  Layer2Options options{.origin_x = 32, .full_width = true, .floor_memory = true};
  Framebuffer f = layer2_frame(320);
  draw(s, options, f);
  options.floor_memory = false;
  Framebuffer plain = layer2_frame(320);
  draw(s, options, plain);
  uint32_t repeated = 0;
  for (uint32_t x = 0; x < 320; ++x) {
    // The colour last drawn in the column: from row 144 it also fills transparent pixels, and
    // from row 156, where the map starts again, it is all the column shows.
    int last = -1;
    for (uint32_t y = 0; y < 224; ++y) {
      int expected = -1;
      if (y < 156 && written(plain, x, y)) {
        expected = last = logical_pixel(plain, x, y);
      } else if (y >= 144) {
        expected = last;
      }
      ASSERT_EQ(written(f, x, y), expected >= 0) << x << "," << y;
      if (expected >= 0) {
        ASSERT_EQ(logical_pixel(f, x, y), expected) << x << "," << y;
      }
    }
    repeated += last >= 0 && logical_pixel(plain, x, 200) != last ? 1 : 0;
  }
  EXPECT_GT(repeated, 100U);
}

TEST(Layer2Rules, SkyRowsOutsideTheGameAreaStartAtTheSkySource) {
  TaviPpuState s = testing::layer2_state();
  set_column_entries(s, [](uint32_t) { return static_cast<uint16_t>(0x4000 | 0); });
  Framebuffer f = layer2_frame(320);
  draw(s, {.origin_x = 32, .full_width = true, .sky_source_min = 200}, f);
  for (const uint32_t y : {0U, 143U, 144U, 220U}) {
    for (const uint32_t x : {0U, 5U, 31U, 32U, 100U, 288U, 319U}) {
      const bool sky = y < 144 && (x < 32 || x >= 288);
      const int64_t row = sky ? std::max<int64_t>(y, 200) : y;
      ASSERT_EQ(logical_pixel(f, x, y), map_colour(s, int64_t{x} - 32, row)) << x << "," << y;
    }
  }
}

TEST(Layer2Rules, SingleRowsShowTheDarkestColourBeyondTheMap) {
  TaviPpuState s = testing::layer2_state(0);
  s.cgram[201] = 0;
  Framebuffer f = layer2_frame(384);
  draw(s, {.origin_x = 64, .full_width = true, .single_rows = 3}, f);
  for (uint32_t x = 0; x < 384; ++x) {
    const bool margin = x < 64 || x >= 320;
    for (uint32_t y = 0; y < 5; ++y) {
      const uint8_t expected = margin && y < 3 ? 201 : map_colour(s, int64_t{x} - 64, y);
      if (expected != 0) {
        ASSERT_EQ(logical_pixel(f, x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST(Layer2Rules, MosaicRepeatsTheBlockCorner) {
  TaviPpuState s = testing::layer2_state();
  Framebuffer plain = layer2_frame(256);
  draw(s, {.origin_x = 2}, plain);
  s.mosaic = 0x32;  // layer 2, blocks of 4
  Framebuffer f = layer2_frame(256);
  draw(s, {.origin_x = 2}, f);
  for (uint32_t y = 0; y < 224; ++y) {
    for (uint32_t x = 2; x < 256; ++x) {
      const uint32_t bx = 2 + (x - 2) / 4 * 4, by = y - y % 4;
      ASSERT_EQ(logical_pixel(f, x, y), logical_pixel(plain, bx, by)) << x << "," << y;
      ASSERT_EQ(written(f, x, y), written(plain, bx, by)) << x << "," << y;
    }
  }
}

TEST(Layer2Rules, TerrainScatterPicksWholeBlocksForTheMargins) {
  TaviPpuState s = testing::layer2_state(0);
  // Map tile (tx, ty) shows colour 16 x (tx / 4 % 8) + 1 + ty / 4 % 4 + 4 (tx % 4 / 2): each
  // 32-pixel block is one colour telling its block position, its halves told apart.
  for (uint32_t value = 1; value <= 8; ++value) {
    testing::write_tile(s, testing::kLayer2CharBase * 2 + 100 * 32 + value * 32,
                        testing::solid_tile(static_cast<uint8_t>(value)), 4);
  }
  for (uint32_t ty = 0; ty < 32; ++ty) {
    for (uint32_t tx = 0; tx < 32; ++tx) {
      const uint32_t value = 1 + ty / 4 % 4 + 4 * (tx % 4 / 2);
      testing::write_map_entry(s, {testing::kLayer2MapBase, 0}, tx, ty,
                               testing::map_entry(100 + value, tx / 4 % 8));
    }
  }
  Framebuffer f = layer2_frame(512);
  draw(s, {.origin_x = 128, .full_width = true, .terrain_scatter = true}, f);
  std::set<uint8_t> blocks;
  for (uint32_t y = 0; y < 224; ++y) {
    for (uint32_t x = 0; x < 512; ++x) {
      const uint8_t colour = logical_pixel(f, x, y);
      if (x >= 128 && x < 384) {
        ASSERT_EQ(colour, map_colour(s, x - 128, y));
        continue;
      }
      // The pixel keeps its place inside a 32 x 32 block (half of the block by x mod 32) and
      // takes a block of the top 128 map rows.
      const uint32_t half = (x - 128) % 32 / 16;
      ASSERT_EQ((colour % 16 - 1) / 4, half) << x << "," << y;
      blocks.insert(colour);
    }
  }
  // The margins mix blocks from across the map.
  EXPECT_GT(blocks.size(), 20U);
}

TEST(Layer2Rules, TitleForegroundDrawsHighLayerTwoTilesThenLayersOneAndThree) {
  TaviPpuState s = testing::layer2_state();
  s.main_screen_layers = 0x03;
  s.bg1_map_base = 0x3000;
  s.bg1_char_base = 0x1000;
  // Layer 1: tile 1 at the top-left tile only.
  testing::write_map_entry(s, {0x3000, 0}, 0, 0, testing::map_entry(1, 7));
  Framebuffer f = layer2_frame(256);
  BackgroundRenderer().draw_title_foreground(s, 0, 0, f, 0, false, false);
  Framebuffer high = layer2_frame(256);
  draw(s, {.pass = TilePriorityPass::kHighOnly}, high);
  EXPECT_TRUE(testing::same_planes(f, high));
  BackgroundRenderer().draw_title_foreground(s, 0, 0, f, 0, true, false);
  // Layer 1 lands over layer 2 where it is opaque.
  uint32_t layer1_pixels = 0;
  for (uint32_t x = 0; x < 8; ++x) {
    const uint8_t value = TileLayer::bg1(s).index_at(s.vram, x, 0);
    if (value == 0) continue;
    EXPECT_EQ(logical_pixel(f, x, 0), value) << x;
    ++layer1_pixels;
  }
  EXPECT_GT(layer1_pixels, 0U);
}

}  // namespace
}  // namespace zorvane::render
