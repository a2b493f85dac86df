/*
 * Replays small hand-made command lists into a framebuffer and checks the resulting pixels, layer
 * tags, dither pairs and surface samples against values worked out by hand. Each test records
 * commands, prepares a target with the planes it cares about, calls the replay once per target and
 * then reads the planes back. Planes that need known old contents have to be enabled and filled
 * before the replay. The tests cover clearing, clipping, creation of the pair plane, transparency,
 * drawing order and commands whose side data is missing or damaged.
 */
#include "render/software/raster_replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/render/software/reference_painter.h"

namespace zorvane::render {
namespace {

using ::testing::Each;

uint8_t pixel(const Framebuffer& f, uint32_t x, uint32_t y) {
  return f.pixels[y * f.width + x];
}
// The pair plane is empty until it is enabled or the replay creates it, so callers must be sure it
// exists before reading.
uint16_t pair(const Framebuffer& f, uint32_t x, uint32_t y) {
  return f.dither_pairs[y * f.width + x];
}

// With the last argument false, an empty list leaves the pixels untouched. With true, the planes
// are reset even though there is no command to draw.
TEST(RasterReplay, AnEmptyListOnlyClears) {
  const RasterCommands list(8, 4);
  Framebuffer kept(8, 4, 1);
  kept.pixels.assign(32, 5);
  replay_raster_commands(list, kept, nullptr, false);
  EXPECT_THAT(kept.pixels, Each(5));

  Framebuffer cleared(8, 4, 1);
  cleared.pixels.assign(32, 5);
  cleared.enable_layer_tags(true);
  cleared.layer_tags.assign(32, 3);
  cleared.enable_dither_pairs(true);
  cleared.dither_pairs.assign(32, 0x105);
  cleared.begin_write_coverage();
  SurfaceBuffer surfaces;
  surfaces.resize(8, 4);
  // Dirties one sample so that the reset of both the samples and the dirty rectangle can be seen.
  surfaces.write(2, 1, {1, 2, 3, 4}, 9);
  replay_raster_commands(list, cleared, &surfaces, true);
  EXPECT_THAT(cleared.pixels, Each(0));
  EXPECT_THAT(cleared.layer_tags, Each(0));
  EXPECT_THAT(cleared.dither_pairs, Each(0));
  // Clearing counts as writing, so each pixel is marked as covered although nothing was drawn.
  EXPECT_THAT(cleared.coverage, Each(1));
  EXPECT_THAT(surfaces.samples, Each(SurfaceSample{}));
  // An empty dirty rectangle is stored inside out: its start is at the far edge (8, 4) and its end
  // at 0. Later writes can then shrink the start and grow the end without a special case.
  EXPECT_EQ(surfaces.dirty_x0, 8U);
  EXPECT_EQ(surfaces.dirty_y0, 4U);
  EXPECT_EQ(surfaces.dirty_x1, 0U);
}

// A target may arrive with a recorder still attached. Replay has to remove it before drawing, or
// its own output could end up as new commands in that list.
TEST(RasterReplay, DetachesTheRecorderAndNeverRecords) {
  RasterCommands list(4, 4);
  list.add({.left = 0, .top = 0, .right = 2, .bottom = 2, .even = 3, .odd = 3});
  Framebuffer target(4, 4, 1);
  RasterCommands other(4, 4);
  target.recorder = &other;
  replay_raster_commands(list, target, nullptr, false);
  EXPECT_EQ(target.recorder, nullptr);
  EXPECT_TRUE(other.commands.empty());
  // Shows that the pixels themselves were painted and that the command was not merely swallowed.
  EXPECT_EQ(pixel(target, 1, 1), 3);
}

TEST(RasterReplay, ACommandStartingOutsideCountsTexelsFromItsOwnOrigin) {
  RasterCommands list(8, 2);
  list.texels = {1, 2, 3, 4, 5, 6, 7, 8};
  // One texel per pixel from column left = -3: pixel 0 shows texel 3.
  list.add({.left = -3,
            .top = -1,
            .right = 8,
            .bottom = 1,
            .u_mask = 7,
            .v_mask = 0,
            .du = 0x100,
            .textured = 1});
  Framebuffer target(8, 2, 1);
  replay_raster_commands(list, target, nullptr, false);
  // Texel 3 holds the value 4. Clipping at column 0 must skip three steps of u; restarting there
  // would show texel 0, which holds 1.
  EXPECT_EQ(pixel(target, 0, 0), 4);
  EXPECT_EQ(pixel(target, 4, 0), 8);
  // Column 5 is 8 steps from the origin, and 8 & 7 = 0, so the first texel appears again.
  EXPECT_EQ(pixel(target, 5, 0), 1);  // u wraps at the mask
  // The rectangle covers rows -1 and 0, so row 1 keeps its initial value.
  EXPECT_EQ(pixel(target, 0, 1), 0);
}

// A pair is 0x100 plus the other colour of the dither. Where colour 3 is drawn the pair is 0x107,
// and where 7 is drawn it is 0x103. Fills with another tag, or with two equal colours, store 0.
TEST(RasterReplay, DitheredTagZeroFillsLeavePairsOnlyWithTagZero) {
  struct Case {
    const char* name;
    uint32_t tag = 0;
    uint32_t odd = 7;
    uint16_t even_cell_pair = 0;
    uint16_t odd_cell_pair = 0;
  } cases[] = {
      {.name = "tag 0", .tag = 0, .even_cell_pair = 0x107, .odd_cell_pair = 0x103},
      {.name = "tag 1 clears", .tag = 1},
      {.name = "equal colours", .tag = 0, .odd = 3},
  };
  for (const Case& c : cases) {
    RasterCommands list(8, 8);
    list.add({.left = 0,
              .top = 0,
              .right = 8,
              .bottom = 8,
              .even = 3,
              .odd = c.odd,
              .dither = 1,
              .tag = c.tag,
              .scroll_x = 2});
    // 4 x 4 at scale 2 matches the 8 x 8 list and gives 64 stored pixels. At scale 1 the replay
    // would not create the pair plane by itself.
    Framebuffer target(4, 4, 2);
    // A fill with tag 1 does not bring the plane into being, so it is made here. The old value
    // 0x1FF shows that the pairs are really cleared and were not just zero from the start.
    if (c.tag != 0) {
      target.enable_dither_pairs(true);
      target.dither_pairs.assign(64, 0x1FF);
    }
    replay_raster_commands(list, target, nullptr, false);
    // Guards the reads below against an empty plane. The case with equal colours passes too, so
    // creation depends on the dither flag and the tag, not on whether the colours differ.
    ASSERT_FALSE(target.dither_pairs.empty()) << c.name;
    // With a cell size of 2, pixel (1, 1) lies in cell (0, 0) and takes the even colour, while (2,
    // 0) lies in the next cell and takes the odd one.
    EXPECT_EQ(pixel(target, 1, 1), 3) << c.name;
    EXPECT_EQ(pixel(target, 2, 0), c.odd) << c.name;
    EXPECT_EQ(pair(target, 1, 1), c.even_cell_pair) << c.name;
    EXPECT_EQ(pair(target, 2, 0), c.odd_cell_pair) << c.name;
  }
}

// The decision rests on the command's fields and the scale, not on what gets drawn. The layer case
// has no texels and a mosaic size of 0, so it paints nothing, yet its nonzero colour_base still
// calls for the plane.
TEST(RasterReplay, TheDitherPlaneIsCreatedOnlyAtScaleTwoAndForCommandsThatNeedIt) {
  struct Case {
    const char* name;
    uint32_t scale = 1;
    RasterCommand command;
    bool plane = false;
  } cases[] = {
      {.name = "scale 1",
       .scale = 1,
       .command = {.left = 0, .top = 0, .right = 2, .bottom = 2, .even = 1, .odd = 2, .dither = 1}},
      {.name = "dithered tag 0",
       .scale = 2,
       .command = {.left = 0, .top = 0, .right = 2, .bottom = 2, .even = 1, .odd = 2, .dither = 1},
       .plane = true},
      {.name = "dithered tag 1",
       .scale = 2,
       .command = {.left = 0,
                   .top = 0,
                   .right = 2,
                   .bottom = 2,
                   .even = 1,
                   .odd = 2,
                   .dither = 1,
                   .tag = 1}},
      {.name = "layer with a pair plane",
       .scale = 2,
       .command = {.left = 0, .top = 0, .right = 2, .bottom = 2, .colour_base = 1, .textured = 5},
       .plane = true},
  };
  for (const Case& c : cases) {
    RasterCommands list(4, 4);
    list.add(c.command);
    // Dividing by the scale keeps the stored size at 4 x 4, the size of the list, in each case.
    Framebuffer target(4 / c.scale, 4 / c.scale, c.scale);
    replay_raster_commands(list, target, nullptr, false);
    EXPECT_EQ(!target.dither_pairs.empty(), c.plane) << c.name;
  }
}

// The command's tag is 0 and the target's is 5. The tag plane receives 5, but the pairs are
// written as for tag 0; going by the target's tag would have cleared them.
TEST(RasterReplay, TheTargetsCurrentTagWinsButPairsFollowTheCommandsTag) {
  RasterCommands list(4, 1);
  list.add({.left = 0, .top = 0, .right = 4, .bottom = 1, .even = 3, .odd = 7, .dither = 1});
  Framebuffer target(4, 1, 1);
  target.enable_layer_tags(true);
  // Enabled by hand because the replay does not create this plane at scale 1.
  target.enable_dither_pairs(true);
  target.current_tag = 5;
  replay_raster_commands(list, target, nullptr, false);
  EXPECT_THAT(target.layer_tags, Each(5));
  // No cell size is given and the colours alternate at every column: pixel 0 is 3 with partner 7,
  // and pixel 1 is 7 with partner 3.
  EXPECT_EQ(pair(target, 0, 0), 0x107);
  EXPECT_EQ(pair(target, 1, 0), 0x103);
}

// Index 0 normally leaves the target alone, but a source pair with bit 0x100 set makes it a real
// colour. The tag decides only whether the pair is copied: with tag 1 the pixel is drawn and its
// pair becomes 0.
TEST(RasterReplay, LayerIndexZeroIsDrawnOnlyWithAPair) {
  struct Case {
    const char* name;
    uint16_t source_pair = 0;
    uint32_t tag = 0;
    bool drawn = false;
    uint16_t pair = 0;
  } cases[] = {
      {.name = "pair 0x1A5", .source_pair = 0x1A5, .drawn = true, .pair = 0x1A5},
      {.name = "pair 0x1A5 with tag 1", .source_pair = 0x1A5, .tag = 1, .drawn = true},
      {.name = "no pair bit", .source_pair = 0x0A5},
  };
  for (const Case& c : cases) {
    RasterCommands list(1, 1);
    // Source pixel 0 (index 0) and its pair as a little-endian word right after it.
    list.texels = {0, static_cast<uint8_t>(c.source_pair),
                   static_cast<uint8_t>(c.source_pair >> 8)};
    // For a layer, u_mask and v_mask are the image's width and height, here 1 x 1. The pair plane
    // starts at byte 1, and colour_base holds that offset plus one, hence 2.
    list.add({.left = 0,
              .top = 0,
              .right = 1,
              .bottom = 1,
              .tag = c.tag,
              .u_mask = 1,
              .v_mask = 1,
              .colour_base = 2,
              .du = 1,
              .dv = 1,
              .textured = 5,
              .scroll_x = 1});
    Framebuffer target(1, 1, 1);
    target.pixels[0] = 9;
    target.enable_dither_pairs(true);
    replay_raster_commands(list, target, nullptr, false);
    EXPECT_EQ(target.pixels[0], c.drawn ? 0 : 9) << c.name;
    EXPECT_EQ(target.dither_pairs[0], c.pair) << c.name;
  }
}

// For most kinds listed, a texel of 0 is transparent and the old 9 remains. The portrait adds it
// to colour_base and paints 40 + 0. Layers follow their own rule, tested above.
TEST(RasterReplay, OnlyThePortraitDrawsValueZero) {
  for (const uint32_t kind : {1U, 2U, 3U, 4U, 8U}) {
    RasterCommands list(2, 1);
    // Large enough for a whole video memory, so a sprite cannot pass merely because its data is
    // missing.
    list.texels.assign(0x10000, 0);
    list.add({.left = 0,
              .top = 0,
              .right = 2,
              .bottom = 1,
              .colour_base = 40,
              .du = 1,
              .dv = 1,
              .textured = kind});
    Framebuffer target(2, 1, 1);
    target.pixels = {9, 9};
    replay_raster_commands(list, target, nullptr, false);
    EXPECT_EQ(target.pixels[0], kind == 8 ? 40 : 9) << "kind " << kind;
  }
}

// A sprite fills only its own square of the command's rectangle, however much video memory
// lies beyond it: the 8 x 8 sprite at (2, 1) draws columns 2-9 and rows 1-8 and nothing else.
TEST(RasterReplay, TheSpriteKindDrawsNothingPastTheSprite) {
  RasterCommands list(16, 12);
  list.texels.assign(0x10000, 0xFF);  // every plane set: colour 15 everywhere
  list.add({.left = 0,
            .top = 0,
            .right = 16,
            .bottom = 12,
            .colour_base = 16,
            .u = 2,
            .v = 1,
            .du = 1,
            .dv = 8,
            .textured = 4});
  Framebuffer target(16, 12, 1);
  replay_raster_commands(list, target, nullptr, false);
  for (uint32_t y = 0; y < 12; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const bool inside = x >= 2 && x < 10 && y >= 1 && y < 9;
      // The value inside is colour_base 16 plus colour 15. Outside, the target keeps its initial
      // 0.
      EXPECT_EQ(pixel(target, x, y), inside ? 31 : 0) << x << "," << y;
    }
  }
}

// Commands that would read outside their side data or divide by zero draw nothing where the
// data or the step is missing, and the replay never reads out of bounds (ASan checks that).
TEST(RasterReplay, DamagedCommandsSkipInsteadOfReadingOutside) {
  // Missing data is handled differently by kind. An affine row loses only the pixels whose texels
  // are missing, while a layer is dropped as a whole: an 8 x 2 image needs 16 bytes of the 10, and
  // not even its complete first row appears. The case with products beyond 63 bits starts at
  // INT32_MIN, so column 0 is 2^31 away, and 2^31 times a size of 2^32 is 2^63, one more than
  // int64_t can hold.
  struct Case {
    const char* name;
    RasterCommand command;
    int drawn = 0;  // pixels drawn of the 8 x 2 rectangle
  } cases[] = {
      {.name = "affine texel past the end",
       .command = {.texture_offset = 4, .u_mask = 7, .v_mask = 0, .du = 0x100, .textured = 1},
       .drawn = 8},
      {.name = "affine offset past the end",
       .command = {.texture_offset = 0xFFFFFFF0,
                   .u_mask = 0xFFFFFFFF,
                   .v_mask = 0xFFFFFFFF,
                   .u = 0x7FFFFFFF,
                   .du = 0x7FFFFFFF,
                   .dv = -0x7FFFFFFF,
                   .textured = 1}},
      {.name = "scaled with zero size", .command = {.u_mask = 3, .v_mask = 3, .textured = 2}},
      {.name = "scaled with zero scale",
       .command = {.u_mask = 3, .v_mask = 3, .du = 4, .textured = 2}},
      {.name = "scaled past the end",
       .command = {.u_mask = 7, .v_mask = 15, .du = 8, .dv = 1, .textured = 2},
       .drawn = 8},
      {.name = "scaled with products beyond 63 bits",
       .command = {.texture_offset = 0xFFFFFFFF,
                   .u_mask = 0xFFFFFFFF,
                   .v_mask = 0xFFFFFFFF,
                   .u = INT32_MIN,
                   .v = INT32_MIN,
                   .du = 1,
                   .dv = 1,
                   .textured = 2}},
      {.name = "scaled left of its data",
       .command = {.u_mask = 7, .v_mask = 0, .u = 9, .v = 0, .du = 8, .dv = 1, .textured = 2}},
      {.name = "stepped with zero scale",
       .command = {.u_mask = 7, .v_mask = 7, .du = 0x100, .textured = 3}},
      {.name = "stepped past the end",
       .command =
           {.texture_offset = 6, .u_mask = 7, .v_mask = 7, .du = 0x100, .dv = 1, .textured = 3},
       .drawn = 2},
      {.name = "sprite without a whole video memory", .command = {.du = 1, .dv = 8, .textured = 4}},
      {.name = "sprite with zero scale", .command = {.dv = 8, .textured = 4}},
      {.name = "layer with zero mosaic",
       .command = {.u_mask = 8, .v_mask = 1, .du = 1, .dv = 1, .textured = 5}},
      {.name = "layer image past the end",
       .command = {.u_mask = 8, .v_mask = 2, .du = 1, .dv = 1, .textured = 5, .scroll_x = 1}},
      {.name = "layer pair plane past the end",
       .command = {.u_mask = 8,
                   .v_mask = 1,
                   .colour_base = 2,
                   .du = 1,
                   .dv = 1,
                   .textured = 5,
                   .scroll_x = 1}},
      {.name = "layer tag plane past the end",
       .command = {.dither = 1,
                   .u_mask = 8,
                   .v_mask = 1,
                   .du = 1,
                   .dv = 1,
                   .textured = 5,
                   .scroll_x = 1,
                   .scroll_y = 4}},
      {.name = "glyph16 short", .command = {.du = 1, .dv = 2, .textured = 6}},
      {.name = "glyph16 with one row", .command = {.du = 1, .dv = 1, .textured = 6}},
      {.name = "glyph8 drawn 9", .command = {.du = 1, .dv = 9, .textured = 7}},
      {.name = "portrait short", .command = {.du = 1, .textured = 8}},
      {.name = "portrait with zero scale", .command = {.textured = 8}},
      {.name = "unknown kind", .command = {.du = 1, .dv = 1, .textured = 9}},
  };
  for (const Case& c : cases) {
    RasterCommands list(8, 2);
    // Eight opaque texels are followed by two transparent ones. The affine case from offset 4
    // therefore draws texels 4 to 7, finds zeros at 8 and 9 and nothing beyond: 4 pixels in each
    // of 2 rows, 8 in all. The stepped case from offset 6 draws 2 pixels in row 0, and its row 1
    // would start at byte 14, past the end.
    list.texels = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    RasterCommand command = c.command;
    // The table leaves the rectangle out. Setting it here makes add keep the command and gives
    // each case the same 16 pixels.
    command.left = 0, command.top = 0, command.right = 8, command.bottom = 2;
    list.add(command);
    Framebuffer target(8, 2, 1);
    target.pixels.assign(16, 0xEE);
    replay_raster_commands(list, target, nullptr, false);
    int drawn = 0;
    // Counts pixels that differ from the background. The texel values are 0 and 1 and these cases
    // add no base that reaches 0xEE, so a drawn pixel cannot be mistaken for an untouched one.
    for (const uint8_t p : target.pixels) drawn += p != 0xEE;
    EXPECT_EQ(drawn, c.drawn) << c.name;
  }
}

// Pixels are cut to the 4 x 2 target, but samples follow the 6 x 4 surface buffer. Column 5 of row
// 3 lies outside the target and must still get its sample.
TEST(RasterReplay, ATargetSmallerThanTheListClipsPixelsButNotSurfaces) {
  RasterCommands list(6, 4);
  list.add({.left = 0,
            .top = 0,
            .right = 6,
            .bottom = 4,
            .even = 2,
            .odd = 2,
            .surface = {0.5F, 0.25F, 1.0F, 300.0F},
            .has_surface = kWritesSurface});
  Framebuffer target(4, 2, 1);
  SurfaceBuffer surfaces;
  // Sized like the list and not like the target, so that it has room for the whole rectangle.
  surfaces.resize(6, 4);
  replay_raster_commands(list, target, &surfaces, false);
  EXPECT_THAT(target.pixels, Each(2));
  // After the four surface values come the command's colour, 2, and the written mark, 1.
  const SurfaceSample expected{{0.5F, 0.25F, 1.0F, 300.0F}, 2, 1};
  EXPECT_EQ(surfaces.samples[3 * 6 + 5], expected);
  EXPECT_EQ(surfaces.dirty_x0, 0U);
  EXPECT_EQ(surfaces.dirty_y0, 0U);
  // The end of the dirty rectangle is exclusive: 6 and 4 mean that columns 0 to 5 and rows 0 to 3
  // were touched.
  EXPECT_EQ(surfaces.dirty_x1, 6U);
  EXPECT_EQ(surfaces.dirty_y1, 4U);
}

TEST(RasterReplay, OnlyBitZeroOfHasSurfaceWritesSamples) {
  // The bits above bit 0 carry a geometry-plane number for the GPU depth path only.
  for (const uint32_t has_surface : {0U, 2U, 6U, 1U, 3U}) {
    RasterCommands list(2, 1);
    list.add({.left = 0,
              .top = 0,
              .right = 1,
              .bottom = 1,
              .even = 4,
              .odd = 4,
              .has_surface = has_surface});
    Framebuffer target(2, 1, 1);
    SurfaceBuffer surfaces;
    surfaces.resize(2, 1);
    replay_raster_commands(list, target, &surfaces, false);
    // The values 2 and 6 have higher bits set but bit 0 clear and must write nothing, while 3
    // behaves like 1. Testing the whole field for nonzero would fail on 2 and 6.
    EXPECT_EQ(surfaces.samples[0].written, has_surface & 1) << has_surface;
  }
}

TEST(RasterReplay, LaterCommandsOverwriteEarlierOnes) {
  RasterCommands list(4, 1);
  list.add({.left = 0, .top = 0, .right = 3, .bottom = 1, .even = 1, .odd = 1});
  list.add({.left = 2, .top = 0, .right = 4, .bottom = 1, .even = 2, .odd = 2});
  Framebuffer target(4, 1, 1);
  replay_raster_commands(list, target, nullptr, false);
  // Column 2 belongs to both rectangles and shows the later colour, 2. Columns 0 and 1 lie outside
  // the second one and keep 1.
  EXPECT_EQ(target.pixels, (std::vector<uint8_t>{1, 1, 2, 2}));
}

}  // namespace
}  // namespace zorvane::render
