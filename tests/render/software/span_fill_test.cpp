/*
 * Checks the polygon filler in its plain, dithered, wire, wobble, cel, wabble and textured forms.
 * Polygons go in as corner lists, and the tests read the result from the framebuffer, often as
 * text rows made by picture. With a recorder attached, the same calls leave one command per row,
 * which replay_raster_commands can turn into pixels. Corner order matters: at console scale, the
 * left side runs down from the first corner and the right side comes back up.
 */
#include "render/software/span_fill.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "render/software/raster_replay.h"
#include "tests/support/raster_vertex_kit.h"

namespace zorvane::render {
namespace {

constexpr uint8_t kBase = 112;
// Passed to the fills as the surface under the polygon; its attributes should reach the surface
// buffer or the recorded command unchanged.
const SurfaceSample kSample{{0, 0, -1, 500}, 0, 0};

using zorvane::testing::corner;

// One text row per framebuffer row: '.' for 0, '#' for anything else.
std::vector<std::string> picture(const Framebuffer& f, uint32_t rows) {
  std::vector<std::string> out;
  for (uint32_t y = 0; y < rows; ++y) {
    std::string row;
    for (uint32_t x = 0; x < f.width; ++x) row += f.pixels[y * f.width + x] == 0 ? '.' : '#';
    out.push_back(row);
  }
  return out;
}

// The default colour index 1 becomes 112 + 1 = 113, so a filled pixel cannot be mistaken for an
// empty one. No surface buffer is passed.
void fill(Framebuffer& f, const std::vector<RasterVertex>& polygon, RenderPose pose = {},
          FaceColour colour = {1, 1, false}, bool hi_res = false) {
  fill_source_polygon(f, polygon, colour, kBase, pose, hi_res, nullptr, kSample);
}

// Both ends of a row are drawn: x = 2 to x = 10 makes nine pixels.
TEST(SpanFill, AFlatTopSpansTheWholeEdgeOnItsFirstRow) {
  Framebuffer f(14, 10, 1);
  fill(f, {corner(2, 2), corner(6, 8), corner(10, 2)});
  EXPECT_EQ(picture(f, 4)[2], "..#########...");
  EXPECT_EQ(picture(f, 9)[8], "..............");  // the bottom row is exclusive
}

TEST(SpanFill, NarrowFramebuffersReadTheHighByteUnsigned) {
  // x = 224 is 0xE000 in 16 bits: negative, but its column is 224.
  for (const uint32_t width : {224U, 256U}) {
    Framebuffer f(width, 4, 1);
    fill(f, {corner(0, 0), corner(0, 4), corner(224, 4), corner(224, 0)});
    for (uint32_t y = 0; y < 4; ++y) {
      // At width 224 this is the last column, although the polygon's edge is at 224. Taking 0xE000
      // as negative would put the right end left of the start and lose the row.
      EXPECT_NE(f.pixels[y * width + 223], 0) << width << " row " << y;
      EXPECT_NE(f.pixels[y * width], 0) << width << " row " << y;
    }
  }
}

// Corners are rounded to whole pixels, halves away from zero, and then held to the framebuffer:
// corners just outside it, far outside it or not numbers at all land on its edges.
TEST(SpanFill, CornersRoundThenStayOnTheFramebuffer) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double x, y;    // the raw top-left corner
    double ex, ey;  // where it lands
  } cases[] = {
      {-0.6, -0.6, 0, 0}, {-0.4, -1.5, 0, 0}, {-1e300, 1.5, 0, 2}, {nan, nan, 0, 0},
      {2.5, 2.49, 3, 2},  {13.6, 2.5, 14, 3}, {14.4, 9.6, 14, 10}, {1e300, 3.4, 14, 3},
  };
  for (const auto& c : cases) {
    // Rounded corners cannot be read back, so the raw polygon is compared with one whose corner is
    // already where it should land. The far bounds are the width and height themselves: (14.4,
    // 9.6) lands on (14, 10).
    Framebuffer raw(14, 10, 1), rounded(14, 10, 1);
    fill(raw, {corner(c.x, c.y), corner(1, 9), corner(12, 9), corner(12, 1)});
    fill(rounded, {corner(c.ex, c.ey), corner(1, 9), corner(12, 9), corner(12, 1)});
    EXPECT_EQ(picture(raw, 10), picture(rounded, 10)) << c.x << ", " << c.y;
  }
}

// In this order the left edge lies to the right of the right edge. Console scale draws nothing,
// while the last argument, hi_res, gives the same first row as the usual order.
TEST(SpanFill, CrossedEdgesDrawOnlyAtHighRenderScales) {
  const std::vector<RasterVertex> clockwise = {corner(2, 2), corner(10, 2), corner(6, 8)};
  Framebuffer console(14, 10, 1);
  fill(console, clockwise);
  EXPECT_EQ(console.pixels, std::vector<uint8_t>(140, 0));
  Framebuffer hi_res(14, 10, 1);
  fill(hi_res, clockwise, {}, {1, 1, false}, true);
  EXPECT_EQ(picture(hi_res, 3)[2], "..#########...");
}

TEST(SpanFill, DitheredFacesCheckerByPixel) {
  Framebuffer f(8, 8, 1);
  fill(f, {corner(0, 0), corner(0, 8), corner(8, 8), corner(8, 0)}, {}, {3, 9, true});
  EXPECT_EQ(f.pixels[4 * 8 + 3], kBase + 9);  // (3, 4): odd
  EXPECT_EQ(f.pixels[4 * 8 + 4], kBase + 3);  // (4, 4): even
}

// The left side has two edges, starting on rows 0 and 6, and the right side has one from row 0 to
// 9. Row 6 is therefore where just the left edge starts, which separates wire modes 1 and 2. Left
// ends are truncated: on row 1 the edge is at 6 - 5 / 6 = 5.17, drawn at 5. Wobble leaves row 0
// empty because it has no previous row, and cel turns columns 6 to 11 into 7 to 10.
TEST(SpanFill, DrawModes) {
  const std::vector<RasterVertex> quad = {corner(6, 0), corner(1, 6), corner(3, 9), corner(11, 9),
                                          corner(11, 0)};
  struct Case {
    const char* name;
    RenderPose pose;
    std::vector<std::string> expected;
  } cases[] = {
      {.name = "filled",
       .pose = {},
       .expected = {"......######", ".....#######", "....########", "...#########", "..##########",
                    ".###########", ".###########", ".###########", "..##########",
                    "............"}},
      {.name = "wire 1: edges, and whole rows where an edge starts",
       .pose = {.wire_mode = 1},
       .expected = {"......######", ".....#.....#", "....#......#", "...#.......#", "..#........#",
                    ".#.........#", ".###########", ".#.........#", "..#........#",
                    "............"}},
      {.name = "wire 2: edges only after a row where just the left edge started",
       .pose = {.wire_mode = 2},
       .expected = {"......######", ".....#######", "....########", "...#########", "..##########",
                    ".###########", ".###########", ".#.........#", "..#........#",
                    "............"}},
      {.name = "wobble dots: the previous row's left end, one pixel per row",
       .pose = {.wobble_mode = 2},
       .expected = {"............", "......#.....", ".....#......", "....#.......", "...#........",
                    "..#.........", ".#..........", ".#..........", ".#..........",
                    "............"}},
      {.name = "cel: one pixel shorter at each end",
       .pose = {.cel = true},
       .expected = {".......####.", "......#####.", ".....######.", "....#######.", "...########.",
                    "..#########.", "..#########.", "..#########.", "...########.",
                    "............"}},
      {.name = "wire mode switches cel off",
       .pose = {.wire_mode = 3, .cel = true},
       .expected = {"......######", ".....#######", "....########", "...#########", "..##########",
                    ".###########", ".###########", ".###########", "..##########",
                    "............"}},
  };
  for (const Case& c : cases) {
    Framebuffer f(12, 10, 1);
    fill(f, quad, c.pose);
    EXPECT_EQ(picture(f, 10), c.expected) << c.name;
  }
}

// The polygon is one row high, so a pixel's distance from row 5 is its wave offset. For x = 6 that
// is wave[3] = 3, which puts it on row 8.
TEST(SpanFill, WabbleBendsPixelsAlongTheWave) {
  Framebuffer f(16, 16, 1);
  // Phase (frame & 15) - 1 = 0; pixel x sits on row y + wave[x / 2].
  fill(f, {corner(0, 5), corner(0, 6), corner(16, 6), corner(16, 5)}, {.frame = 1, .wabble = true});
  for (const auto& [x, offset] : {std::pair{0, 0}, {2, 1}, {4, 2}, {6, 3}, {10, 3}, {14, 1}}) {
    EXPECT_NE(f.pixels[(5 + offset) * 16 + x], 0) << x;
  }
  // The pixel was moved, not copied: its own row stays empty.
  EXPECT_EQ(f.pixels[5 * 16 + 6], 0);
}

// The dirty rectangle has exclusive far sides. Columns 2 to 6 are drawn, so dirty_x1 is 7, and the
// last row is 3, so dirty_y1 is 4.
TEST(SpanFill, SurfaceSamplesFollowThePixels) {
  Framebuffer f(8, 8, 1);
  SurfaceBuffer surfaces;
  surfaces.resize(8, 8);
  fill_source_polygon(f, {corner(2, 1), corner(2, 4), corner(6, 4), corner(6, 1)}, {3, 9, true},
                      kBase, {}, false, &surfaces, kSample);
  const SurfaceSample& s = surfaces.samples[2 * 8 + 3];
  EXPECT_EQ(s.written, 1);
  EXPECT_EQ(s.index, kBase + 9);  // (3, 2) is an odd cell: the second colour
  EXPECT_EQ(s.attributes, kSample.attributes);
  EXPECT_EQ(surfaces.dirty_x0, 2U);
  EXPECT_EQ(surfaces.dirty_y0, 1U);
  EXPECT_EQ(surfaces.dirty_x1, 7U);
  EXPECT_EQ(surfaces.dirty_y1, 4U);
}

// Makes a strip 32 texels wide and one high; the masks are size minus one. Values run from 1 to 15
// and skip 0, so a pixel left at 0 has received no texel.
assets::TextureImage strip_texture() {
  assets::TextureImage t;
  t.mask_x = 31;
  t.mask_y = 0;
  for (int i = 0; i < 32; ++i) t.pixels.push_back(static_cast<uint8_t>(i % 15 + 1));
  return t;
}

// The quad maps one texel to one pixel over 64 columns, twice the strip's width. With scroll 5,
// column 33 reads (33 + 5) & 31 = 6, which is texel value 7.
TEST(SpanFill, TexturesWrapAtTheirMasksAndScroll) {
  const assets::TextureImage texture = strip_texture();
  const std::vector<RasterVertex> quad = {corner(0, 0, 0, 0), corner(0, 2, 0, 0),
                                          corner(64, 2, 64, 0), corner(64, 0, 64, 0)};
  for (const uint32_t scroll : {0U, 5U}) {
    Framebuffer f(80, 2, 1);
    f.enable_layer_tags(true);
    fill_source_textured_polygon(f, quad, texture, {scroll, 0}, kBase, false, nullptr, kSample);
    EXPECT_EQ(f.pixels[0], kBase + texture.pixels[scroll]) << scroll;
    EXPECT_EQ(f.pixels[32], kBase + texture.pixels[scroll]) << "column 32 wraps to 0, " << scroll;
    EXPECT_EQ(f.pixels[80 + 33], kBase + texture.pixels[1 + scroll]) << scroll;
    EXPECT_EQ(f.layer_tags[0], static_cast<uint8_t>(PixelLayer::Textured));
    // The Textured tag applies during the fill and is gone from the framebuffer's state
    // afterwards.
    EXPECT_EQ(f.current_tag, kNoTag);
  }
}

// Row 0 has texels and rows 1 to 3 do not. Drawing directly and recording then replaying must
// agree on which pixels to leave alone.
TEST(SpanFill, ATextureShorterThanItsMasksIsReadOnlyWhereItHasTexels) {
  assets::TextureImage texture = strip_texture();
  texture.mask_y = 7;  // claims eight rows, holds one
  const std::vector<RasterVertex> quad = {corner(0, 0, 0, 0), corner(0, 4, 0, 4),
                                          corner(32, 4, 32, 4), corner(32, 0, 32, 0)};
  Framebuffer direct(40, 4, 1);
  fill_source_textured_polygon(direct, quad, texture, {0, 0}, kBase, false, nullptr, kSample);
  Framebuffer replayed(40, 4, 1);
  RasterCommands recorder(40, 4);
  replayed.recorder = &recorder;
  fill_source_textured_polygon(replayed, quad, texture, {0, 0}, kBase, false, nullptr, kSample);
  replay_raster_commands(recorder, replayed, nullptr, false);
  EXPECT_EQ(direct.pixels, replayed.pixels);
  EXPECT_NE(direct.pixels[0], 0);
  EXPECT_EQ(direct.pixels[3 * 40 + 4], 0);  // texture row 3 does not exist
}

// Rows 1 to 3 give three commands, the bottom corner row being exclusive. Columns 2 to 9 are
// drawn, so the right side is 10, and the colours are stored with the base already added.
TEST(SpanFill, RecordedSpansAreOneCommandPerRow) {
  Framebuffer f(16, 8, 1);
  f.current_tag = 0;
  RasterCommands recorder(16, 8);
  f.recorder = &recorder;
  SurfaceBuffer surfaces;
  surfaces.resize(16, 8);
  fill_source_polygon(f, {corner(2, 1), corner(2, 4), corner(9, 4), corner(9, 1)}, {3, 9, true},
                      kBase, {}, false, &surfaces, kSample);
  ASSERT_EQ(recorder.commands.size(), 3U);
  const RasterCommand& c = recorder.commands[0];
  EXPECT_EQ(c.left, 2);
  EXPECT_EQ(c.right, 10);
  EXPECT_EQ(c.top, 1);
  EXPECT_EQ(c.bottom, 2);
  EXPECT_EQ(c.even, kBase + 3U);
  EXPECT_EQ(c.odd, kBase + 9U);
  EXPECT_EQ(c.dither, 1U);
  EXPECT_EQ(c.tag, 0U);
  EXPECT_EQ(c.has_surface, kWritesSurface);
  EXPECT_EQ(c.surface, kSample.attributes);
  EXPECT_EQ(surfaces.samples[1 * 16 + 2].written, 0);  // recording writes no samples
}

// Covers two corners, three corners on one row, and a textured polygon with two corners. They
// share a framebuffer, so one check at the end covers them.
TEST(SpanFill, TooFewCornersOrNoHeightDrawNothing) {
  Framebuffer f(8, 8, 1);
  fill(f, {corner(0, 0), corner(5, 5)});
  fill(f, {corner(0, 3), corner(5, 3), corner(7, 3)});
  fill_source_textured_polygon(f, {corner(0, 0), corner(5, 5)}, strip_texture(), {0, 0}, kBase,
                               false, nullptr, kSample);
  EXPECT_EQ(f.pixels, std::vector<uint8_t>(64, 0));
}

}  // namespace
}  // namespace zorvane::render
