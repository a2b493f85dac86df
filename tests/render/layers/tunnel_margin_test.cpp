// The tunnel fit: when it applies, the mirror tolerance (210 of 1,680 samples), the fitted edges
// of each variant, edges too rare to fit, the margin colour rule, the border colour, and the
// per-renderer cache that refits only when an input changed.
#include "render/layers/tunnel_margin.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "tests/render/layers/tunnel_kit.h"
#include "tests/support/ppu_kit.h"

namespace zorvane::render {
namespace {

using simulation::TaviPpuState;
using testing::map_entry;
using testing::TunnelKit;

const TunnelMargin kNoFit{};

TEST(TunnelMargin, FitsNothingUnlessTheStateShowsAPlainTunnel) {
  struct Case {
    const char* name;
    void (*change)(TaviPpuState&);
  };
  const Case cases[] = {
      {"tunnel flag clear", [](TaviPpuState& s) { s.tunnel_background = false; }},
      {"layer 2 off the main screen", [](TaviPpuState& s) { s.main_screen_layers = 0x01; }},
      {"no line metadata", [](TaviPpuState& s) { s.bg2_line_vofs_enabled = false; }},
      {"mode 2 column offsets",
       [](TaviPpuState& s) { s.bg_mode = 2, s.bg2_vertical_offsets_enabled = true; }},
      {"layer 2 mosaic", [](TaviPpuState& s) { s.mosaic = 0x12; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TunnelKit kit;
    c.change(kit.state);
    // All zero: no valid bit and no centre colours either.
    EXPECT_EQ(fit_tunnel_margin(kit.state), kNoFit);
  }
  // Mode 2 alone, without the column table, still fits.
  TunnelKit mode2;
  mode2.state.bg_mode = 2;
  EXPECT_EQ(fit_tunnel_margin(mode2.state).valid_mask(), 0xFU);
}

TEST(TunnelMargin, FitsBothEdgesOfEveryVariant) {
  const TunnelKit kit;
  const TunnelMargin m = fit_tunnel_margin(kit.state);
  ASSERT_EQ(m.valid_mask(), 0xFU);
  for (uint32_t variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    const uint8_t palette_base = variant >= 2 ? 32 : 0;  // the lower part uses palette 2
    ASSERT_EQ(m.fit_count(variant), 2U);
    // The inner edge widens half as fast as the outer one.
    EXPECT_EQ(m.fit_colour(variant, 0), palette_base + 2);
    EXPECT_NEAR(m.slope(variant, 0), 0.5, 0.1);
    EXPECT_EQ(m.fit_colour(variant, 1), palette_base + 3);
    EXPECT_NEAR(m.slope(variant, 1), 1.0, 0.1);
  }
  // Centre colours: the map's column 256 on each row's map line.
  for (const uint32_t row : {0U, 50U, 111U, 112U, 223U}) {
    EXPECT_EQ(m.centre_colour(false, row), TunnelKit::wall_value(32, (row + 24) / 8)) << row;
    EXPECT_EQ(m.centre_colour(true, row), 32 + TunnelKit::wall_value(32, (row + 280) / 8)) << row;
  }
}

TEST(TunnelMargin, MirrorToleranceIs210DifferingSamples) {
  TunnelKit fits;
  fits.break_mirror(210);
  EXPECT_EQ(fit_tunnel_margin(fits.state).valid_mask(), 0xFU);
  TunnelKit no_fit;
  no_fit.break_mirror(211);
  EXPECT_EQ(fit_tunnel_margin(no_fit.state), kNoFit);
}

TEST(TunnelMargin, AnEdgeInOnlyTwoRowsIsNotFittedButCentresRemain) {
  TunnelKit kit;
  constexpr uint32_t kTwoRows = 40;
  testing::write_tile(kit.state, TunnelKit::kCharBase * 2 + kTwoRows * 32,
                      testing::striped_tile(5, 2, 1), 4);
  for (uint32_t ty = 0; ty < 64; ++ty) {
    for (uint32_t tx = 0; tx < 64; ++tx) {
      // Map line 40 (screen rows 16 and 17 under scroll 24) shows colour 5 in the outer walls.
      const bool edge = ty == 5 && (tx < 25 || tx > 38);
      testing::write_map_entry(kit.state, {TunnelKit::kMapBase, 3}, tx, ty,
                               map_entry(edge ? kTwoRows : 1));
    }
  }
  const TunnelMargin m = fit_tunnel_margin(kit.state);
  EXPECT_EQ(m.valid_mask(), 0U);
  EXPECT_EQ(m.fit_count(0), 0U);
  EXPECT_EQ(m.centre_colour(false, 16), 1);
  EXPECT_EQ(m.centre_colour(true, 200), 1);
}

TEST(TunnelMargin, MarginColourTakesEachFitWhoseEdgeThePixelPassed) {
  TunnelMargin m;
  m.words[0] = 1U << 3;
  m.words[1 + 3] = 2;
  m.words[8 + 8 * 3] = std::bit_cast<uint32_t>(2.0F);
  m.words[9 + 8 * 3] = 40;
  m.words[10 + 8 * 3] = std::bit_cast<uint32_t>(4.0F);
  m.words[11 + 8 * 3] = 41;
  for (uint32_t row = 112; row < 224; ++row) m.words[264 + row] = 99;
  struct Case {
    uint32_t row;
    int64_t column;
    uint8_t expected;
  };
  // Row 150: a = 39; row 200: a = 89. Column -10: w = 265.5; column -100: w = 355.5.
  const Case cases[] = {{150, -10, 41}, {200, -10, 40}, {200, -100, 40}, {200, -101, 41},
                        {200, 611, 40}, {200, 612, 41}, {113, 512, 41}};
  for (const Case& c : cases) {
    EXPECT_EQ(tunnel_margin_colour(m, c.row, true, c.column), c.expected)
        << c.row << ", " << c.column;
  }
  // A fit the pixel has not passed leaves the centre colour.
  m.words[8 + 8 * 3] = std::bit_cast<uint32_t>(10.0F);
  EXPECT_EQ(tunnel_margin_colour(m, 223, true, -10), 99);
}

TEST(TunnelMargin, DarkestIndexIsTheFirstOfTheSmallestLuma) {
  TaviPpuState s;
  s.cgram.fill(testing::bgr555(3, 3, 3));
  EXPECT_EQ(darkest_palette_index(s.cgram), 0);
  s.cgram[9] = s.cgram[12] = testing::bgr555(1, 1, 1);
  EXPECT_EQ(darkest_palette_index(s.cgram), 9);
  s.cgram[200] = 0x8000;  // black: nothing can be darker
  EXPECT_EQ(darkest_palette_index(s.cgram), 200);
}

TEST(TunnelMargin, BorderIndexReadsTheLineWithItsCapturedScroll) {
  TunnelKit kit;
  TaviPpuState& s = kit.state;
  s.cgram[77] = 0;
  // Line 112 shows map line 392 (scroll 280): tile row 49. Tile column 0 there is transparent.
  testing::write_map_entry(s, {TunnelKit::kMapBase, 3}, 0, 49, map_entry(0));
  EXPECT_EQ(tunnel_wall_index(s), 77);
  EXPECT_EQ(tunnel_border_index(s, 500, 0), tunnel_border_index(s, 223, 0));
  s.bg2_horizontal_offsets[112] = 8;
  EXPECT_EQ(tunnel_wall_index(s), 77) << "offsets not captured";
  s.bg2_horizontal_offsets_enabled = true;
  EXPECT_EQ(tunnel_wall_index(s), 32 + TunnelKit::wall_value(1, 49));
  // Without line metadata the layer's own vertical scroll applies.
  s.bg2_line_vofs_enabled = false;
  s.bg2_vofs = 280;
  EXPECT_EQ(tunnel_wall_index(s), 32 + TunnelKit::wall_value(1, 49));
}

TEST(TunnelMargin, CacheRefitsOnlyWhenAnInputChanged) {
  TunnelKit kit;
  TunnelMarginCache cache;
  const TunnelMargin& first = cache.margin(kit.state);
  const TunnelMargin copy = first;
  EXPECT_EQ(&cache.margin(kit.state), &first);
  EXPECT_EQ(cache.fits(), 1U);
  // Registers the fit does not read leave it alone.
  kit.state.bg2_hofs = 99;
  kit.state.bg1_map_base = 0x7000;
  EXPECT_EQ(cache.margin(kit.state), copy);
  EXPECT_EQ(cache.fits(), 1U);
  // One palette word refits, even though the result is the same.
  kit.state.cgram[250] ^= 1;
  EXPECT_EQ(cache.margin(kit.state), copy);
  EXPECT_EQ(cache.fits(), 2U);
  // So do the video memory and the registers in the key.
  kit.state.vram[0x9000] ^= 1;
  cache.margin(kit.state);
  kit.state.bg2_large_tiles = true;
  cache.margin(kit.state);
  EXPECT_EQ(cache.fits(), 4U);
  // A second cache keeps its own entry.
  TunnelMarginCache other;
  other.margin(TunnelKit().state);
  EXPECT_EQ(cache.fits(), 4U);
  EXPECT_EQ(other.fits(), 1U);
}

}  // namespace
}  // namespace zorvane::render
