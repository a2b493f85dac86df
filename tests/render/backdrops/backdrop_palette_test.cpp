/*
 * Draws small tile maps into a picture unit and checks what the palette code reads from them:
 * which entries are sky or ground, which rows form a ground ramp, and where a tilted horizon lies.
 * The classes found by environment_palette_regions are passed on to source_ground_ramp, which also
 * works without them. Later tests use plain palettes and scroll tables to check gradients,
 * materials and the response to a changed palette. Expected numbers follow from CGRAM numbering,
 * where colour c of palette p is entry 16 p + c.
 */
#include "render/backdrops/backdrop_palette.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorvane::render {
namespace {

using simulation::TaviPpuState;

constexpr uint16_t kMapBase = 0x1000;  // word addresses
constexpr uint16_t kCharBase = 0x2000;

// Red is in the low five bits and blue in the top ones; each component must be at most 31.
uint16_t bgr(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(r | g << 5 | b << 10);
}

// A mode-1 picture unit with a 32 x 32 BG2 map of 8 x 8 tiles; character c is solid colour
// index c (1-15).
struct Picture {
  std::unique_ptr<TaviPpuState> ppu = std::make_unique<TaviPpuState>();

  Picture() {
    ppu->bg_mode = 1;
    ppu->bg2_map_base = kMapBase;
    ppu->bg2_char_base = kCharBase;
    for (uint32_t c = 1; c < 16; ++c) {
      // A 4-bit character takes 32 bytes: planes 0 and 1 alternate in the first 16, planes 2 and 3
      // in the rest. Each bit of c fills or clears a whole plane, so for c = 5 planes 0 and 2 are
      // 0xFF and each pixel has index 5.
      const uint32_t base = kCharBase * 2 + c * 32;
      for (uint32_t row = 0; row < 8; ++row) {
        ppu->vram[base + 2 * row] = (c & 1) ? 0xFF : 0;
        ppu->vram[base + 2 * row + 1] = (c & 2) ? 0xFF : 0;
        ppu->vram[base + 16 + 2 * row] = (c & 4) ? 0xFF : 0;
        ppu->vram[base + 17 + 2 * row] = (c & 8) ? 0xFF : 0;
      }
    }
  }

  // Tile (tx, ty) shows palette p's colour c.
  void tile(uint32_t tx, uint32_t ty, uint32_t p, uint32_t c) {
    const uint32_t at = (kMapBase + ty * 32 + tx) * 2;
    // The character number equals its colour index, so c serves as both. Palette 2 with colour 2
    // gives 0x0802, stored low byte first, and shows entry 34.
    const uint16_t word = static_cast<uint16_t>(c | p << 10);
    ppu->vram[at] = static_cast<uint8_t>(word);
    ppu->vram[at + 1] = static_cast<uint8_t>(word >> 8);
  }

  void row_of_tiles(uint32_t ty, uint32_t p, uint32_t c) {
    for (uint32_t tx = 0; tx < 32; ++tx) tile(tx, ty, p, c);
  }
};

// Sky entry 17 on tile rows 0-5; ground entries 34, 35, 36 on tile rows 16, 17, 18; then
// entry 50 of the next palette.
Picture landscape() {
  Picture picture;
  for (uint32_t ty = 0; ty < 6; ++ty) picture.row_of_tiles(ty, 1, 1);
  picture.row_of_tiles(16, 2, 2);
  picture.row_of_tiles(17, 2, 3);
  picture.row_of_tiles(18, 2, 4);
  for (uint32_t ty = 19; ty < 32; ++ty) picture.row_of_tiles(ty, 3, 2);
  return picture;
}

TEST(BackdropPalette, SkyAndGroundClasses) {
  const Picture picture = landscape();
  const PaletteClasses classes = environment_palette_regions(*picture.ppu, 0);
  // In the class table 2 stands for sky and 1 for ground. Entry 33 is not on the map and keeps 0.
  EXPECT_EQ(classes[17], 2);
  EXPECT_EQ(classes[34], 1);
  EXPECT_EQ(classes[50], 1);
  EXPECT_EQ(classes[33], 0);
  // The same map with 256 as second argument yields an empty table.
  EXPECT_EQ(environment_palette_regions(*picture.ppu, 256), PaletteClasses{});
}

TEST(BackdropPalette, GroundRampFollowsOnePalette) {
  const Picture picture = landscape();
  const PaletteClasses classes = environment_palette_regions(*picture.ppu, 0);
  const SourceGroundRamp ramp = source_ground_ramp(*picture.ppu, 0, &classes);
  // The ramp covers three tile rows of 8 lines, 24 in all. It stops before entry 50, which is
  // ground too but belongs to palette 3 instead of 2.
  EXPECT_EQ(ramp.first, 34U);
  EXPECT_EQ(ramp.last, 36U);
  EXPECT_EQ(ramp.rows, 24U);
  EXPECT_EQ(ramp.entries[35], 1);
  EXPECT_EQ(ramp.entries[50], 0);
  // Without classes the uniform sky starts the ramp, and the ground palette ends it.
  const SourceGroundRamp plain = source_ground_ramp(*picture.ppu, 0, nullptr);
  EXPECT_EQ(plain.first, 17U);
  EXPECT_EQ(plain.last, 17U);
  // Six uniform tile rows of sky make 48 lines.
  EXPECT_EQ(plain.rows, 48U);
}

TEST(BackdropPalette, UniformRowsNeedNinetyFivePercent) {
  // 32 tiles, two samples each: one odd tile leaves 62 of 64 (96.9 %), two leave 60 (93.8 %).
  for (const uint32_t odd : {1U, 2U}) {
    Picture picture;
    picture.row_of_tiles(0, 2, 5);
    // Overwrites tiles from the left with entry 38 in a row of entry 37. At 96.9 % the row still
    // counts and gives its 8 lines; at 93.8 % it gives none.
    for (uint32_t tx = 0; tx < odd; ++tx) picture.tile(tx, 0, 2, 6);
    const SourceGroundRamp ramp = source_ground_ramp(*picture.ppu, 0, nullptr);
    EXPECT_EQ(ramp.rows, odd == 1 ? 8U : 0U) << odd;
  }
}

TEST(BackdropPalette, OtherModesAndTheFloorGiveNothing) {
  Picture mode3 = landscape();
  mode3.ppu->bg_mode = 3;
  EXPECT_EQ(environment_palette_regions(*mode3.ppu, 0), PaletteClasses{});
  EXPECT_EQ(source_ground_ramp(*mode3.ppu, 0, nullptr).rows, 0U);
  EXPECT_FALSE(environment_raster_horizon(*mode3.ppu, 300, 0));
  Picture floor = landscape();
  // The mode is still 1 here, so the per-line vertical offsets alone must empty the result.
  floor.ppu->bg2_line_vofs_enabled = true;
  EXPECT_EQ(environment_palette_regions(*floor.ppu, 0), PaletteClasses{});
}

TEST(BackdropPalette, RasterHorizonFromTheOffsetTable) {
  Picture picture;
  picture.ppu->bg_mode = 2;
  picture.ppu->bg2_vertical_offsets_enabled = true;
  // Writes entry i of the offset table as a little-endian word. Bit 0x4000 marks an entry as valid
  // for BG2; without it the entry is no sample, which is why the first call finds no horizon.
  const auto entry = [&](uint32_t i, uint16_t value) {
    picture.ppu->vram[24384 + 2 * i] = static_cast<uint8_t>(value);
    picture.ppu->vram[24384 + 2 * i + 1] = static_cast<uint8_t>(value >> 8);
  };
  EXPECT_FALSE(environment_raster_horizon(*picture.ppu, 300, 0));  // no BG2 sample
  entry(3, 0x4000 | 100);
  std::optional<RasterHorizon> one = environment_raster_horizon(*picture.ppu, 300, 5);
  ASSERT_TRUE(one);
  // The row is 300 - 100 = 200. One sample cannot show a tilt, so the slope is 0.
  EXPECT_FLOAT_EQ(one->row, 200);
  EXPECT_FLOAT_EQ(one->slope, 0);
  // A tilt of one row per 8 columns, wrapping past the map's 256 rows: 250, 258 -> 2.
  entry(3, 0x4000 | 250);
  entry(4, 0x4000 | 2);
  std::optional<RasterHorizon> tilted = environment_raster_horizon(*picture.ppu, 300, 0);
  ASSERT_TRUE(tilted);
  EXPECT_FLOAT_EQ(tilted->slope, -1);
  // c = 250 + (128 - 32) = 346; D = -46, taken into the window around 112: 210.
  EXPECT_FLOAT_EQ(tilted->row, 210);
}

TEST(BackdropPalette, CelestialScroll) {
  const CelestialScroll still = celestial_scroll({}, {}, 700, -300, true, true);
  EXPECT_FLOAT_EQ(still.skew_per_line, 0);
  EXPECT_FLOAT_EQ(still.tilt_per_column, 0);
  // Scrolls are reduced by 512 to the range around zero: 700 becomes 188, and -300 becomes 212.
  // Only the horizontal centre adds half the screen width of 256.
  EXPECT_FLOAT_EQ(still.centre_x, 188 + 128);
  EXPECT_FLOAT_EQ(still.centre_y, 212);
  std::vector<int16_t> lines;
  for (int16_t i = 0; i < 224; ++i) lines.push_back(static_cast<int16_t>(500 + 2 * i));
  // The middle word lacks bit 0x4000 and is skipped. The other two are 16 pixels apart and differ
  // by 4, a tilt of 0.25. The first stands at x = 8, so the line starts at 10 - 2 = 8 and reaches
  // 40 at the centre.
  const std::vector<uint16_t> columns = {0x4000 | 10, 0, 0x4000 | 14};
  const CelestialScroll moving = celestial_scroll(lines, columns, 0, 0, true, true);
  EXPECT_NEAR(moving.skew_per_line, 2, 1e-4);
  EXPECT_NEAR(moving.centre_x, -12 + 128, 1e-3);  // 500 is -12 after the reduction
  EXPECT_NEAR(moving.tilt_per_column, 0.25, 1e-6);
  EXPECT_NEAR(moving.centre_y, 8 + 128 * 0.25, 1e-4);
  // With both flags off the tables are ignored and the plain scroll counts: 3 + 128 = 131.
  const CelestialScroll unused = celestial_scroll(lines, columns, 3, 4, false, false);
  EXPECT_FLOAT_EQ(unused.centre_x, 131);
}

TEST(BackdropPalette, GradientsAndMaterials) {
  std::vector<uint16_t> palette(256, 0);
  std::array<uint32_t, 256> materials{};
  palette[1] = bgr(10, 20, 10);
  materials[1] = 1;
  palette[2] = bgr(20, 31, 20);
  materials[2] = 1;
  palette[3] = bgr(25, 10, 5);
  materials[3] = 3;
  palette[4] = bgr(31, 20, 5);
  materials[4] = 3;
  palette[5] = bgr(1, 1, 30);
  materials[5] = 5;
  palette[6] = bgr(2, 2, 31);
  materials[6] = 5;
  palette[7] = bgr(3, 3, 29);
  materials[7] = 5;
  // Two of each of materials 1 and 3: the tie goes to 1; water counts only when asked.
  const GroundGradient land = source_ground_gradient(palette, materials, false);
  EXPECT_EQ(land.material, 1);
  // The brighter of the two colours comes first, although it has the higher index.
  EXPECT_EQ(land.first, expand_bgr555(palette[2]));
  EXPECT_EQ(land.second, expand_bgr555(palette[1]));
  EXPECT_EQ(land.weight, 1);
  EXPECT_EQ(source_ground_gradient(palette, materials, true).material, 5);
  std::vector<uint16_t> only_water(palette);
  // The materials stay set; only the colours turn black. Black entries do not count, so with water
  // excluded nothing is left and the weight is 0.
  for (uint32_t j = 1; j <= 4; ++j) only_water[j] = 0;
  EXPECT_EQ(source_ground_gradient(only_water, materials, false).weight, 0);

  SourceGroundRamp ramp;
  ramp.first = 3;
  ramp.last = 4;
  ramp.rows = 2;
  const GroundGradient authored = authored_ground_gradient(palette, materials, ramp, false);
  EXPECT_EQ(authored.material, 3);
  // An authored ramp keeps its own order from first to last, even though entry 4 is the brighter
  // one here.
  EXPECT_EQ(authored.first, expand_bgr555(palette[3]));
  EXPECT_EQ(authored.second, expand_bgr555(palette[4]));
  ramp.rows = 1;  // a single row is no ramp
  // Falls back to the counted gradient, where material 1 wins the tie again.
  EXPECT_EQ(authored_ground_gradient(palette, materials, ramp, false).material, 1);

  EXPECT_EQ(landscape_ground_material("BG_1_1C", true, bgr(31, 31, 31)), 4U);
  EXPECT_EQ(landscape_ground_material("BG_1_1C", true, bgr(10, 20, 10)), 1U);
  EXPECT_EQ(landscape_ground_material("BG_1_1C", true, bgr(5, 5, 25)), 5U);
  EXPECT_EQ(landscape_ground_material("BG_1_1C", true, bgr(25, 10, 5)), 3U);
  // For this name the flag decides: the same green gives 2 without it and 1 with it. For BG_2_3A
  // below the colour decides, with blue 5 giving 2 and blue 15 giving 4.
  EXPECT_EQ(landscape_ground_material("BG_1_6A", false, bgr(10, 20, 10)), 2U);
  EXPECT_EQ(landscape_ground_material("BG_1_6A", true, bgr(10, 20, 10)), 1U);
  EXPECT_EQ(landscape_ground_material("BG_2_3A", true, bgr(10, 20, 5)), 2U);
  EXPECT_EQ(landscape_ground_material("BG_2_3A", true, bgr(10, 20, 15)), 4U);
}

TEST(BackdropPalette, ResponseToAFadedPalette) {
  std::vector<uint16_t> reference(256, 0);
  std::vector<uint16_t> current(256, 0);
  PaletteClasses classes{};
  reference[17] = bgr(10, 5, 4);
  current[17] = bgr(20, 10, 8);  // the sky twice as bright
  classes[17] = 2;
  // Its current value is 0, so counting this entry would spoil the exact sky gain of 2.
  reference[16] = bgr(1, 1, 1);  // colour 0 of a palette never counts
  classes[16] = 2;
  reference[34] = bgr(8, 8, 8);
  current[34] = bgr(8, 8, 8);
  // This entry did not change, so treating it as sky would pull that gain below 2. Leaving it out
  // gives the ground no entry at all, and its response must then be neutral: gain 1, offset 0.
  classes[34] = 3;  // both rows: neither class exactly
  const PaletteResponse r = backdrop_palette_response(reference, current, classes);
  EXPECT_FLOAT_EQ(r.sky_gain, 2);
  EXPECT_FLOAT_EQ(r.sky_offset[0], 0);
  EXPECT_FLOAT_EQ(r.ground_gain, 1);
  EXPECT_FLOAT_EQ(r.ground_offset[2], 0);
}

}  // namespace
}  // namespace zorvane::render
