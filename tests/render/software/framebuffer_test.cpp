/*
 * Tests the indexed framebuffer: how logical pixels become blocks of stored pixels, and how the
 * planes beside the image (layer tags, dither pairs, write coverage) follow each write. set and
 * the row writes take logical coordinates, while set_stored and the plane vectors use stored ones,
 * larger by the scale factor. With a recorder attached, writes become raster commands and the
 * image stays untouched, so a test looks at the planes, the command list or both. The last test
 * covers the conversion of 15-bit colours to RGBA.
 */
#include "render/software/framebuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/software/raster_commands.h"
#include "render/software/rgba8.h"

namespace zorvane::render {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

constexpr uint8_t kOverlay = static_cast<uint8_t>(PixelLayer::Overlay);

// Takes stored coordinates: f.width already includes the scale, so the block of logical (x, y)
// begins at (x * scale, y * scale).
uint8_t pixel(const Framebuffer& f, uint32_t x, uint32_t y) {
  return f.pixels[y * f.width + x];
}

// Scale 0 would leave an image without pixels, so it is raised to 1 and 10 x 4 yields 40 of them.
TEST(Framebuffer, ConstructionTakesScaleZeroAsOne) {
  const Framebuffer f(10, 4, 0);
  EXPECT_EQ(f.scale, 1U);
  EXPECT_EQ(f.width, 10U);
  EXPECT_EQ(f.height, 4U);
  EXPECT_EQ(f.pixels.size(), 40U);
  EXPECT_EQ(f.current_tag, kNoTag);
  EXPECT_FALSE(f.tags_enabled);
  EXPECT_FALSE(f.coverage_enabled);
  EXPECT_TRUE(f.dither_pairs.empty());
  EXPECT_EQ(f.recorder, nullptr);
}

TEST(Framebuffer, WritesOutsideTheLogicalImageChangeAndRecordNothing) {
  Framebuffer f(4, 3, 2);
  RasterCommands recorder(f.width, f.height);
  // One position just past each of the four edges, tried both drawing and recording, since the
  // bounds check has to hold on both paths.
  for (const auto& [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}}) {
    f.set(x, y, 9);
    f.recorder = &recorder;
    f.set(x, y, 9);
    f.recorder = nullptr;
  }
  // set_stored counts stored pixels, so the first column and row outside are 4 * 2 = 8 and 3 * 2 =
  // 6.
  f.set_stored(8, 0, 9, PixelLayer::Model);
  f.set_stored(0, 6, 9, PixelLayer::Model);
  EXPECT_THAT(f.pixels, Each(0));
  EXPECT_TRUE(recorder.commands.empty());
}

// A current tag of 3 replaces the layer that either write would use by itself. Without a current
// tag, set stores the overlay tag and set_stored stores 0 for the Model layer passed to it.
TEST(Framebuffer, StoredTagFollowsTheCurrentTag) {
  struct Case {
    const char* name;
    uint8_t current = kNoTag;
    uint8_t set_tag = 0;
    uint8_t stored_tag = 0;
  } cases[] = {
      {.name = "no current tag", .current = kNoTag, .set_tag = kOverlay, .stored_tag = 0},
      {.name = "0x80 counts as none", .current = 0x80, .set_tag = kOverlay, .stored_tag = 0},
      {.name = "current tag 3", .current = 3, .set_tag = 3, .stored_tag = 3},
  };
  for (const Case& c : cases) {
    Framebuffer f(4, 1, 1);
    f.enable_layer_tags(true);
    f.current_tag = c.current;
    f.set(0, 0, 5);
    f.set_stored(1, 0, 5, PixelLayer::Model);
    EXPECT_EQ(f.layer_tags[0], c.set_tag) << c.name;
    EXPECT_EQ(f.layer_tags[1], c.stored_tag) << c.name;
  }
}

TEST(Framebuffer, SetFillsTheScaledBlockAndZeroesItsDitherPairs) {
  Framebuffer f(4, 3, 3);
  f.enable_dither_pairs(true);
  // Nonzero pairs everywhere, so a pair cleared by the write can be told from one it left alone.
  std::fill(f.dither_pairs.begin(), f.dither_pairs.end(), 0x1AB);
  f.begin_write_coverage();
  f.set(2, 1, 7);
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      // Logical (2, 1) at scale 3 covers columns 2 * 3 = 6 to 8 and rows 1 * 3 = 3 to 5.
      const bool inside = x >= 6 && x <= 8 && y >= 3 && y <= 5;
      const size_t i = y * f.width + x;
      EXPECT_EQ(f.pixels[i], inside ? 7 : 0) << x << "," << y;
      EXPECT_EQ(f.dither_pairs[i], inside ? 0 : 0x1AB) << x << "," << y;
      EXPECT_EQ(f.coverage[i], inside ? 1 : 0) << x << "," << y;
    }
  }
}

TEST(Framebuffer, RecordedSetIsOneSolidCommandAndDrawsNothing) {
  Framebuffer f(4, 3, 3);
  RasterCommands recorder(f.width, f.height);
  f.recorder = &recorder;
  f.set(2, 1, 7);
  f.current_tag = 4;
  f.set_stored(11, 8, 9, PixelLayer::Dust);
  EXPECT_THAT(f.pixels, Each(0));
  ASSERT_EQ(recorder.commands.size(), 2U);
  RasterCommand scaled;
  // right and bottom are exclusive: the 3 x 3 block at (6, 3) ends at 9 and 6, and the single
  // stored pixel below at (11, 8) ends at 12 and 9.
  scaled.left = 6, scaled.top = 3, scaled.right = 9, scaled.bottom = 6;
  scaled.even = 7, scaled.odd = 7, scaled.tag = kOverlay;
  EXPECT_EQ(recorder.commands[0], scaled);
  RasterCommand stored;
  stored.left = 11, stored.top = 8, stored.right = 12, stored.bottom = 9;
  // The current tag 4 wins over the Dust layer passed to set_stored.
  stored.even = 9, stored.odd = 9, stored.tag = 4;
  EXPECT_EQ(recorder.commands[1], stored);
}

TEST(Framebuffer, IndexedRowSkipsZeroAndClips) {
  for (const uint32_t scale : {1U, 2U}) {
    Framebuffer f(4, 2, scale);
    f.enable_layer_tags(true);
    f.begin_write_coverage();
    const std::vector<uint8_t> row = {1, 2, 0, 3, 4, 5};
    // Entry i lands in column i - 1, so columns 0 to 3 line up with 2, 0, 3, 4, and the 0 leaves
    // its column unwritten.
    f.set_indexed_row(-1, 1, row);  // entry 0 falls left of the image, entry 5 right of it
    f.set_indexed_row(0, 2, row);   // below the image
    std::vector<uint8_t> logical_row;
    // One sample for each logical column, taken from the first stored pixel of its block.
    for (uint32_t x = 0; x < 4; ++x) logical_row.push_back(pixel(f, x * scale, scale));
    EXPECT_THAT(logical_row, ElementsAre(2, 0, 3, 4)) << "scale " << scale;
    EXPECT_EQ(f.coverage[scale * f.width + 1 * scale], 0) << "transparent entry";
    EXPECT_EQ(f.layer_tags[scale * f.width], kOverlay);
    EXPECT_EQ(pixel(f, 0, 0), 0);
  }
}

// Index 0 is a colour like the others here, whereas set_indexed_row treats it as transparent. The
// dither pairs under the run are cleared as well.
TEST(Framebuffer, SolidRowWritesIndexZeroToo) {
  for (const uint32_t scale : {1U, 3U}) {
    Framebuffer f(5, 1, scale);
    std::fill(f.pixels.begin(), f.pixels.end(), 9);
    f.enable_dither_pairs(true);
    std::fill(f.dither_pairs.begin(), f.dither_pairs.end(), 0x105);
    f.set_solid_indexed_row(-2, 0, 5, 0);  // logical columns 0..2
    EXPECT_EQ(pixel(f, 0, 0), 0) << scale;
    // The far corner of the visible run: at scale 3 that is column 8, row 2, and column 9 must
    // keep its old value.
    EXPECT_EQ(pixel(f, 3 * scale - 1, scale - 1), 0) << scale;
    EXPECT_EQ(pixel(f, 3 * scale, 0), 9) << scale;
    EXPECT_EQ(f.dither_pairs[0], 0) << scale;
    EXPECT_EQ(f.dither_pairs[3 * scale], 0x105) << scale;
  }
}

// Every plane starts with noise, so that a row write that touches too much or too little shows.
Framebuffer noisy_image(uint32_t scale, bool tags, bool pairs, uint8_t current_tag) {
  Framebuffer f(7, 3, scale);
  f.enable_layer_tags(tags);
  f.enable_dither_pairs(pairs);
  // Coverage has to be started before the loop, which indexes that plane directly. The tag and
  // pair planes are empty while switched off, hence the two guards below.
  f.begin_write_coverage();
  for (size_t i = 0; i < f.pixels.size(); ++i) {
    f.pixels[i] = static_cast<uint8_t>(i * 7 + 3);
    f.coverage[i] = static_cast<uint8_t>(i % 3 == 0);
    if (tags) f.layer_tags[i] = static_cast<uint8_t>(i % 6);
    // Bit 0x100 keeps each pair nonzero even where i & 0xFF is 0, so a cleared pair shows.
    if (pairs) f.dither_pairs[i] = static_cast<uint16_t>(0x100 | (i & 0xFF));
  }
  f.current_tag = current_tag;
  return f;
}

// A plane that is switched off is empty in both images and compares equal, so one check serves all
// combinations of planes.
void expect_same_planes(const Framebuffer& row_written, const Framebuffer& cell_written,
                        const std::string& what) {
  EXPECT_EQ(row_written.pixels, cell_written.pixels) << what;
  EXPECT_EQ(row_written.coverage, cell_written.coverage) << what;
  EXPECT_EQ(row_written.layer_tags, cell_written.layer_tags) << what;
  EXPECT_EQ(row_written.dither_pairs, cell_written.dither_pairs) << what;
}

// The row writes must store exactly what writing the same pixels one cell at a time stores.
TEST(Framebuffer, RowWritesMatchCellByCellWrites) {
  // Both ends are inclusive, so {3, 3, 2} is one pixel and {4, 2, 1} is empty. The others cover a
  // full row, an inner run, clipping on the left and on the right, and rows below and above the 7
  // x 3 image.
  struct Span {
    int32_t x0, x1, y;
  };
  const Span spans[] = {{0, 6, 0}, {2, 4, 1}, {-3, 2, 2}, {5, 11, 1},
                        {3, 3, 2}, {4, 2, 1}, {0, 6, 3},  {1, 5, -1}};
  for (const uint32_t scale : {1U, 2U, 3U, 4U}) {
    for (const bool tags : {false, true}) {
      for (const bool pairs : {false, true}) {
        for (const uint8_t tag : {uint8_t{0}, uint8_t{3}, kNoTag}) {
          for (const Span& span : spans) {
            const std::string what = "scale " + std::to_string(scale) + " tags " +
                                     std::to_string(tags) + " pairs " + std::to_string(pairs) +
                                     " tag " + std::to_string(tag) + " span " +
                                     std::to_string(span.x0) + ".." + std::to_string(span.x1) +
                                     " row " + std::to_string(span.y);
            // A checkerboard of 5 and 9 with dither pairs where asked.
            for (const bool mark : {false, true}) {
              Framebuffer rows = noisy_image(scale, tags, pairs, tag);
              // Copied before either write, so both images start from the same noise.
              Framebuffer cells = rows;
              rows.fill_checker_row(span.x0, span.x1, span.y, 5, 9, mark);
              for (int32_t x = span.x0; x <= span.x1; ++x) {
                // The parity test also works left of the image: column -3 in row 2 sums to -1, and
                // -1 & 1 is 1, so the cell is odd.
                const bool odd = ((x + span.y) & 1) != 0;
                cells.set(x, span.y, odd ? 9 : 5);
                if (mark && cells.contains_logical(x, span.y)) {
                  // Has to follow set, which zeroes the pair of its cell. The pair holds the other
                  // colour of the checkerboard: a cell showing 9 stores 5.
                  cells.set_logical_dither_pair(x, span.y, kDitherPair | (odd ? 5 : 9));
                }
              }
              expect_same_planes(rows, cells, what + " mark " + std::to_string(mark));
            }
            // A masked row: zero entries of the mask leave the image alone.
            Framebuffer rows = noisy_image(scale, tags, pairs, tag);
            Framebuffer cells = rows;
            const std::vector<uint8_t> colours = {0, 4, 0, 8, 6, 1, 0, 2, 9, 3, 7, 5};
            // The mask alone decides, not the colour: entry 0 writes colour 0, and entry 4 skips
            // colour 6. Twelve entries exceed the seven columns, so clipping is tested too: from
            // column -3, entries 3 to 9 land on columns 0 to 6.
            const std::vector<uint8_t> mask = {1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1};
            rows.set_masked_row(span.x0, span.y, colours, mask);
            for (size_t i = 0; i < colours.size(); ++i) {
              if (mask[i] != 0) cells.set(span.x0 + static_cast<int32_t>(i), span.y, colours[i]);
            }
            expect_same_planes(rows, cells, what + " masked");
          }
        }
      }
    }
  }
}

TEST(Framebuffer, RowWritesWithARecorderRecordOneCommandPerPixel) {
  Framebuffer f(8, 2, 2);
  RasterCommands recorder(f.width, f.height);
  f.recorder = &recorder;
  f.set_solid_indexed_row(6, 1, 5, 3);
  const std::vector<uint8_t> row = {1, 0, 2};
  f.set_indexed_row(0, 0, row);
  // Columns 6 and 7 of the solid row are inside and the other three are clipped; the 0 in the
  // second row records nothing. That makes 2 + 2 = 4, and scale 2 does not multiply the count.
  EXPECT_EQ(recorder.commands.size(), 4U);
  EXPECT_THAT(f.pixels, Each(0));
}

TEST(Framebuffer, PlanesSwitchOnAndOff) {
  Framebuffer f(3, 2, 2);
  f.enable_layer_tags(true);
  // One tag per stored pixel: 6 x 4 = 24.
  EXPECT_EQ(f.layer_tags.size(), 24U);
  f.layer_tags[0] = 5;
  f.enable_layer_tags(true);  // unchanged: keeps the plane
  EXPECT_EQ(f.layer_tags[0], 5);
  f.enable_layer_tags(false);
  EXPECT_TRUE(f.layer_tags.empty());

  f.enable_dither_pairs(true);
  f.dither_pairs[3] = 0x1FF;
  f.enable_dither_pairs(true);
  EXPECT_EQ(f.dither_pairs[3], 0x1FF);
  f.enable_dither_pairs(false);
  EXPECT_TRUE(f.dither_pairs.empty());
}

TEST(Framebuffer, ResizeClearsOnlyOnAChange) {
  Framebuffer f(3, 2, 2);
  f.begin_write_coverage();
  f.enable_layer_tags(true);
  f.set(1, 1, 4);
  // The arguments are logical, so 3 x 2 is the present size and both pixels and coverage stay.
  f.resize(3, 2);
  EXPECT_EQ(pixel(f, 2, 2), 4);
  EXPECT_EQ(f.coverage[2 * f.width + 2], 1);
  f.enable_dither_pairs(true);
  f.resize(4, 1);
  EXPECT_EQ(f.width, 8U);
  EXPECT_EQ(f.height, 2U);
  EXPECT_EQ(f.scale, 2U);
  EXPECT_THAT(f.pixels, Each(0));
  // The planes stay switched on at the new size of 8 x 2, but coverage becomes all ones rather
  // than zeros: each pixel of the cleared image counts as written.
  EXPECT_THAT(f.coverage, Each(1));
  EXPECT_THAT(f.layer_tags, Each(0));
  EXPECT_THAT(f.dither_pairs, Each(0));
  EXPECT_EQ(f.dither_pairs.size(), 16U);
}

TEST(Framebuffer, CopyPixelsFromTakesTagsOnlyFromATaggedSource) {
  Framebuffer source(2, 2, 1);
  source.set(1, 1, 6);
  source.enable_dither_pairs(true);
  source.dither_pairs[3] = 0x10A;

  Framebuffer untagged(2, 2, 1);
  untagged.enable_layer_tags(true);
  // Old tags of 5 must not stay attached to pixels from a source that carries no tags, so the copy
  // resets them to 0.
  untagged.layer_tags.assign(4, 5);
  untagged.begin_write_coverage();
  untagged.copy_pixels_from(source);
  EXPECT_EQ(untagged.pixels, source.pixels);
  // The target never switched its pair plane on, yet it ends up with the source's.
  EXPECT_EQ(untagged.dither_pairs, source.dither_pairs);
  EXPECT_THAT(untagged.layer_tags, Each(0));
  EXPECT_THAT(untagged.coverage, Each(1));

  source.enable_layer_tags(true);
  source.layer_tags[2] = 3;
  Framebuffer tagged(2, 2, 1);
  tagged.enable_layer_tags(true);
  tagged.copy_pixels_from(source);
  EXPECT_EQ(tagged.layer_tags, source.layer_tags);
}

TEST(Framebuffer, CopyPixelsFromRefusesAnotherSize) {
  const Framebuffer larger(3, 2, 1);
  Framebuffer f(2, 2, 1);
  EXPECT_THAT([&] { f.copy_pixels_from(larger); },
              ThrowsMessage<std::invalid_argument>(
                  StrEq("framebuffer copy needs a source of the same size")));
  EXPECT_EQ(f.pixels.size(), 4U);
}

// A copied framebuffer holds the same recorder pointer, so the recorder has to outlive each copy
// that still writes, and a copy meant for real drawing needs its pointer cleared first.
TEST(Framebuffer, CopySharesTheRecorder) {
  Framebuffer f(4, 4, 1);
  RasterCommands recorder(4, 4);
  f.recorder = &recorder;
  Framebuffer copy = f;
  copy.set(1, 1, 2);
  EXPECT_EQ(copy.recorder, &recorder);
  EXPECT_EQ(recorder.commands.size(), 1U);
}

// The tag comes back however the scope ends, by exception too. A starting value of 0x90 returns as
// kNoTag, while 2 returns as 2.
TEST(Framebuffer, ScopedLayerRestoresOnEveryExit) {
  Framebuffer f(1, 1, 1);
  f.current_tag = 0x90;
  try {
    ScopedPixelLayer layer(f, PixelLayer::Textured);
    EXPECT_EQ(f.current_tag, 4);
    throw std::runtime_error("drawer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(f.current_tag, kNoTag);
  f.current_tag = 2;
  { ScopedPixelLayer layer(f, PixelLayer::Dust); }
  EXPECT_EQ(f.current_tag, 2);
}

TEST(Rgba8, Bgr555ExpandsEachChannelToEightBits) {
  EXPECT_EQ(rgba_from_bgr555(0x7FFF), (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(rgba_from_bgr555(0x001F), (Rgba8{255, 0, 0, 255}));
  // Red sits in the low five bits. The results match (c << 3) | (c >> 2): 16 gives 128 + 4 = 132,
  // 1 gives 8, and 8 gives 64 + 2 = 66.
  EXPECT_EQ(rgba_from_bgr555(0x0010 | (0x01 << 5) | (0x08 << 10)), (Rgba8{132, 8, 66, 255}));
}

}  // namespace
}  // namespace zorvane::render
