/*
 * Builds small solid pictures and fake picture-unit states, feeds them to the atlas classes and
 * checks chosen texels of the result. The cache checks share one pattern: the seal of a first call
 * is copied, the same inputs must give that seal again, and a changed input that matters must give
 * another one. Pictures are sealed before they go in, so a test that edits pixels has to seal
 * again. Bad inputs are checked by exception type and exact message.
 */
#include "render/backdrops/backdrop_atlases.h"
#include "render/backdrops/backdrop_palette.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Red sits in the lowest byte and alpha is fixed at 255, so (10, 20, 30) gives 0xFF1E140A. Nothing
// is masked: a component above 255 would spill into its neighbour.
uint32_t atlas_word(uint32_t r, uint32_t g, uint32_t b) {
  return r | g << 8 | b << 16 | 0xFF000000U;
}
// Five bits per component with red lowest, the layout of a CGRAM entry; components must stay
// within 0-31.
uint16_t atlas_bgr(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(r | g << 5 | b << 10);
}

// The size_t cast makes the pixel count a size_t product. Sealing comes last, once the pixels are
// in place.
BackdropImage solid(uint32_t width, uint32_t height, uint32_t colour) {
  BackdropImage image{width, height, std::vector<uint32_t>(size_t{width} * height, colour), 0};
  image.seal_for_upload();
  return image;
}

TEST(BackdropAtlases, MoonAtlasCachesBySealAndRegion) {
  const BackdropImage base = solid(8, 4, atlas_word(10, 20, 30));
  const BackdropImage moon = solid(4, 4, atlas_word(170, 170, 170));
  MoonLandscapeAtlas atlas;
  const SourceRegion region{31, 29, 1216, 1209};
  const BackdropImage& first = atlas.image(base, moon, region);
  const uint64_t seal = first.seal;
  EXPECT_NE(seal, 0U);
  // The 4 rows of the base lie above 4 rows for the moon, which is stretched from 4 to 8 columns.
  // Index 4 * 8 + 5 below is therefore in the first moon row.
  ASSERT_EQ(first.width, 8U);
  ASSERT_EQ(first.height, 8U);
  EXPECT_EQ(first.pixels[0], atlas_word(10, 20, 30));
  // Luminance 170 is full brightness after the 255 / 170 lift.
  EXPECT_EQ(first.pixels[4 * 8 + 5], atlas_word(255, 255, 255));
  EXPECT_EQ(atlas.image(base, moon, region).seal, seal);
  // Both pictures are unchanged here, so the new seal can come only from the region.
  const uint64_t changed = atlas.image(base, moon, {53, 55, 1199, 1191}).seal;
  EXPECT_NE(changed, seal);
  EXPECT_NE(changed, 0U);
}

TEST(BackdropAtlases, OrbitalBands) {
  BackdropImage base = solid(4, 4, atlas_word(1, 2, 3));
  // Pixels 8-15 are the lower two rows. Giving them another colour shows where each half of the
  // base ends up; the seal made by solid() predates this edit, hence the second sealing.
  for (size_t i = 8; i < 16; ++i) base.pixels[i] = atlas_word(9, 9, 9);
  base.seal_for_upload();
  const BackdropImage surface = solid(2, 2, atlas_word(100, 50, 25));
  OrbitalBackdropAtlas atlas;
  const BackdropImage& two = atlas.image(base, surface, true);
  // Three bands of two rows: upper half of the base, surface, lower half of the base. Rows 0, 2
  // and 4 are sampled, one from each band.
  ASSERT_EQ(two.height, 6U);
  EXPECT_EQ(two.pixels[0], atlas_word(1, 2, 3));
  EXPECT_EQ(two.pixels[2 * 4 + 1], atlas_word(100, 50, 25));
  EXPECT_EQ(two.pixels[4 * 4 + 3], atlas_word(9, 9, 9));
  const uint64_t seal = two.seal;
  EXPECT_EQ(atlas.image(base, surface, true).seal, seal);

  // Three rows cannot be split into equal halves, so this base is refused with true but accepted
  // with false further down, where the bands are three full rows each.
  BackdropImage odd = solid(4, 3, atlas_word(1, 2, 3));
  EXPECT_THAT([&] { atlas.image(odd, surface, true); },
              ThrowsMessage<std::invalid_argument>(StrEq("Invalid orbital backdrop masters")));
  EXPECT_THAT([&] { atlas.image(base, BackdropImage{}, false); },
              ThrowsMessage<std::invalid_argument>(StrEq("Invalid orbital backdrop masters")));
  const BackdropImage& one = atlas.image(odd, surface, false);
  ASSERT_EQ(one.height, 9U);
  EXPECT_EQ(one.pixels[3 * 4], atlas_word(100, 50, 25));
  EXPECT_EQ(one.pixels[8 * 4 + 2], atlas_word(0, 0, 0));  // the third band is black
}

TEST(BackdropAtlases, RadialRingsNeedEightyEntries) {
  RadialBackdrop radial;
  std::vector<uint16_t> palette(79, 0);
  EXPECT_THAT([&] { radial.image(palette); },
              ThrowsMessage<std::runtime_error>(StrEq("Radial backdrop palette is incomplete")));
  palette.resize(80, 0);
  for (uint32_t k = 0; k < 16; ++k) {
    // Entry 49 gets red 2 and entry 65 blue 2; five-bit 2 expands to 16, the value expected at
    // both ring centres.
    palette[48 + k] = atlas_bgr(2 * k, 0, 0);
    palette[64 + k] = atlas_bgr(0, 0, 2 * k);
  }
  const BackdropImage& rings = radial.image(palette);
  ASSERT_EQ(rings.width, 1024U);
  ASSERT_EQ(rings.height, 512U);
  const uint64_t seal = rings.seal;
  EXPECT_EQ(radial.image(palette).seal, seal);
  // Row 248, column 0 is the centre of the first ring set: radius 0 clamps to entry 1.
  const uint32_t centre = rings.pixels[size_t{248} * 1024];
  EXPECT_EQ(centre, atlas_word(16, 0, 0));
  // The next ring set, 256 units (496 columns) on, takes the blue ramp.
  const uint32_t next = rings.pixels[size_t{248} * 1024 + 496];
  EXPECT_EQ(next, atlas_word(0, 0, 16));
  palette[50] = atlas_bgr(31, 31, 31);
  EXPECT_NE(radial.image(palette).seal, seal);
}

// A picture unit whose BG2 map words all select palette `palette`.
std::unique_ptr<simulation::TaviPpuState> picture_unit(uint16_t palette) {
  auto ppu = std::make_unique<simulation::TaviPpuState>();
  ppu->bg2_map_base = 0x1000;
  ppu->bg2_char_base = 0x2000;
  for (uint32_t w = 0; w < 4096; ++w) {
    // VRAM is addressed in bytes and the map base in words, hence the doubling. The palette number
    // occupies bits 10-12 of a map word, so palette 3 makes the high byte 0x0C and selects CGRAM
    // entries 48-63.
    const uint32_t at = (0x1000 + w) * 2;
    ppu->vram[at] = 0;
    ppu->vram[at + 1] = static_cast<uint8_t>(palette << 2);
  }
  return ppu;
}

TEST(BackdropAtlases, FacesFollowTheirTilesPalette) {
  auto ppu = picture_unit(3);
  // Each entry of the ramp differs from the others, so a wrong index shows up as a wrong colour.
  for (uint32_t k = 0; k < 16; ++k) ppu->cgram[48 + k] = atlas_bgr(k, 31 - k, 0);
  const BackdropImage white_face = solid(4, 4, atlas_word(255, 255, 255));
  FacePlanetAtlas atlas;
  const BackdropImage& faces = atlas.image(white_face, *ppu);
  ASSERT_EQ(faces.width, 2048U);
  // Disc 0 at atlas (112, 16): bright red takes ramp entry 1, CGRAM entry 49.
  const std::array<float, 3> expected = expand_bgr555(ppu->cgram[49]);
  // The atlas has 4 texels per unit: row 4 * 16 + 5 and column 4 * 112 + 7 lie just inside the
  // disc's corner. The casts drop the fractions of the expanded colour.
  EXPECT_EQ(faces.pixels[size_t{4 * 16 + 5} * 2048 + 4 * 112 + 7],
            atlas_word(static_cast<uint32_t>(expected[0]), static_cast<uint32_t>(expected[1]),
                       static_cast<uint32_t>(expected[2])));
  EXPECT_EQ(faces.pixels[0], atlas_word(0, 0, 0));
  const uint64_t seal = faces.seal;
  EXPECT_EQ(atlas.image(white_face, *ppu).seal, seal);
  ppu->cgram[62] = atlas_bgr(31, 0, 31);  // entry 14 of palette 3 belongs to the ramp
  EXPECT_NE(atlas.image(white_face, *ppu).seal, seal);
  const uint64_t before_63 = atlas.image(white_face, *ppu).seal;
  ppu->cgram[63] = atlas_bgr(1, 2, 3);  // entry 15 does not
  EXPECT_EQ(atlas.image(white_face, *ppu).seal, before_63);
}

TEST(BackdropAtlases, CloudLimbMaskFromTheTiles) {
  auto ppu = picture_unit(0);
  // Tile words of the limb point at character 1 (solid index 1) on the first two map rows and
  // at character 0 (blank) on the others.
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t column = 0; column < 10; ++column) {
      const uint32_t at = (0x1000 + 1300 + 32 * row + column) * 2;
      ppu->vram[at] = row < 2 ? 1 : 0;
      ppu->vram[at + 1] = 0;
    }
  }
  // Character 1 starts 32 bytes after character 0. The even bytes of its first 16 hold plane 0 of
  // the eight rows, so setting only those gives index 1 in all 64 pixels.
  for (uint32_t b = 0; b < 16; b += 2) ppu->vram[0x2000 * 2 + 32 + b] = 0xFF;  // plane 0 set
  const BackdropImage grey = solid(4, 4, atlas_word(128, 128, 128));
  CloudLimbAtlas atlas;
  const BackdropImage& limb = atlas.image(grey, grey, *ppu);
  // Region B: full cloud on the top half, nothing on the bottom rows.
  EXPECT_EQ(limb.pixels[size_t{1280 + 10} * 2048 + 700], atlas_word(255, 255, 255));
  EXPECT_EQ(limb.pixels[size_t{1280 + 120} * 2048 + 700], atlas_word(0, 0, 0));
  // Region A: the first picture, opaque.
  EXPECT_EQ(limb.pixels[size_t{1100} * 2048 + 400], atlas_word(128, 128, 128));
  const uint64_t seal = limb.seal;
  EXPECT_EQ(atlas.image(grey, grey, *ppu).seal, seal);
  // This byte is plane 1 of the character's first row; four of its pixels go from index 1 to 3.
  // The pictures stay the same, so the seal has to cover the tile data too.
  ppu->vram[0x2000 * 2 + 32 + 1] = 0x0F;  // a changed tile byte
  EXPECT_NE(atlas.image(grey, grey, *ppu).seal, seal);
}

}  // namespace
}  // namespace zorvane::render
