/*
 * Checks clipping of lines and polygons to the screen, then the line drawing that works on such
 * points. The clip tests run tables of cases on a 32 by 16 framebuffer in two modes: exact, with
 * integer arithmetic, and continuous, with fractional crossings. The drawing tests look at the
 * pixels, at the dither pairs, or at the commands left in a recorder, which takes the place of the
 * pixels when one is attached.
 */
#include "render/software/screen_clip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/software/raster_commands.h"
#include "tests/support/raster_vertex_kit.h"

namespace zorvane::render {
namespace {

using ::testing::Each;

// in_front starts as false, so the continuous cases can show that clipping sets it.
ScreenPoint at(double x, double y, double depth = 0) {
  return {x, y, depth, false};
}

using zorvane::testing::corner;

// Exact mode removes a line lying on x = 32 or y = 16, yet a cut end may land on that bound. The
// diagonal from (-10, 0) to (10, 20) enters at (0, 10) and leaves at y = 16, where x is 6.
// Continuous mode also keeps lines lying on the bounds, and moves depth along with the cut: from
// (-10, -10, 0) to (50, 50, 60), the entry is a sixth of the way, at depth 10, and the exit is at
// depth 26.
TEST(ScreenClip, LineExamples) {
  struct Case {
    const char* name;
    ScreenPoint a, b;
    bool exact = true;
    bool kept = true;
    ScreenPoint expected_a{}, expected_b{};
  } cases[] = {
      {.name = "exact: cut at the left edge",
       .a = at(-10, 5),
       .b = at(10, 5),
       .expected_a = at(0, 5),
       .expected_b = at(10, 5)},
      {.name = "exact: a diagonal cut twice, the far end lands on the bound",
       .a = at(-10, 0),
       .b = at(10, 20),
       .expected_a = at(0, 10),
       .expected_b = at(6, 16)},
      {.name = "exact: the crossing keeps integer arithmetic",
       .a = at(5, -3),
       .b = at(12, 4),
       .expected_a = at(8, 0),
       .expected_b = at(12, 4)},
      {.name = "exact: a line on x = W is removed", .a = at(32, 2), .b = at(32, 10), .kept = false},
      {.name = "exact: both ends left of the screen",
       .a = at(-5, 1),
       .b = at(-1, 9),
       .kept = false},
      // Each bound exactly, and one step inside it.
      {.name = "exact: a line on x = W - 1 is kept whole",
       .a = at(31, 2),
       .b = at(31, 10),
       .expected_a = at(31, 2),
       .expected_b = at(31, 10)},
      {.name = "exact: a line on y = H is removed", .a = at(1, 16), .b = at(9, 16), .kept = false},
      {.name = "exact: a line on y = H - 1 is kept whole",
       .a = at(1, 15),
       .b = at(9, 15),
       .expected_a = at(1, 15),
       .expected_b = at(9, 15)},
      {.name = "exact: a line on x = -1 is removed",
       .a = at(-1, 2),
       .b = at(-1, 10),
       .kept = false},
      {.name = "exact: one pixel outside to the left edge shrinks to its end",
       .a = at(-1, 5),
       .b = at(0, 5),
       .expected_a = at(0, 5),
       .expected_b = at(0, 5)},
      {.name = "continuous: a line on y = H survives",
       .a = at(1, 16),
       .b = at(9, 16),
       .exact = false,
       .expected_a = at(1, 16),
       .expected_b = at(9, 16)},
      {.name = "continuous: a line on x = W survives",
       .a = at(32, 2),
       .b = at(32, 10),
       .exact = false,
       .expected_a = at(32, 2),
       .expected_b = at(32, 10)},
      {.name = "continuous: Liang-Barsky on both axes",
       .a = at(-10, -10, 0),
       .b = at(50, 50, 60),
       .exact = false,
       .expected_a = at(0, 0, 10),
       .expected_b = at(16, 16, 26)},
      {.name = "continuous: outside and moving away",
       .a = at(-10, 5),
       .b = at(-2, 5),
       .exact = false,
       .kept = false},
      {.name = "continuous: horizontal line below the screen",
       .a = at(1, 17),
       .b = at(9, 17),
       .exact = false,
       .kept = false},
  };
  const Framebuffer target(32, 16, 1);
  for (const Case& c : cases) {
    // The clip moves its two points in place, so it works on copies of the case's ends.
    ScreenPoint a = c.a, b = c.b;
    ASSERT_EQ(clip_screen_line(a, b, target, c.exact), c.kept) << c.name;
    // What a removed line leaves in its points is not part of the contract tested here.
    if (!c.kept) continue;
    EXPECT_DOUBLE_EQ(a.x, c.expected_a.x) << c.name;
    EXPECT_DOUBLE_EQ(a.y, c.expected_a.y) << c.name;
    EXPECT_DOUBLE_EQ(b.x, c.expected_b.x) << c.name;
    EXPECT_DOUBLE_EQ(b.y, c.expected_b.y) << c.name;
    // Depth and in_front are checked for continuous lines alone.
    if (!c.exact) {
      EXPECT_NEAR(a.depth, c.expected_a.depth, 1e-9) << c.name;
      EXPECT_NEAR(b.depth, c.expected_b.depth, 1e-9) << c.name;
      EXPECT_TRUE(a.in_front && b.in_front) << c.name;
    }
  }
}

// A scale of 3 must not widen the bounds: x = 90 would fit in 32 * 3 = 96, but is cut to 32.
TEST(ScreenClip, ClipsToTheLogicalSize) {
  const Framebuffer scaled(32, 16, 3);
  ScreenPoint a = at(0, 5), b = at(90, 5);
  ASSERT_TRUE(clip_screen_line(a, b, scaled, true));
  EXPECT_EQ(b.x, 32);
}

std::vector<std::array<double, 4>> corners_of(const std::vector<RasterVertex>& polygon) {
  std::vector<std::array<double, 4>> out;
  for (const RasterVertex& p : polygon) out.push_back({p.x, p.y, p.u, p.v});
  return out;
}

// The expected corners fix the order as well as the positions. The closing edge, from last corner
// to first, is handled first, so a polygon that starts outside begins with that edge's crossing.
// Exact crossings are measured from the inside corner with the offset truncated: from (30, 6)
// towards (35, 3), x = 32 gives y = 6 - 1 = 5, since 3 * 2 / 5 is 1. The continuous case gives
// 4.8.
TEST(ScreenClip, PolygonExamples) {
  using Corners = std::vector<std::array<double, 4>>;
  struct Case {
    const char* name;
    std::vector<RasterVertex> polygon;
    bool exact = true;
    Corners expected;
  } cases[] = {
      {.name = "exact: an edge on x = 0 makes no crossings",
       .polygon = {corner(0, 0), corner(0, 10), corner(10, 10), corner(10, 0)},
       .expected = {{0, 0, 0, 0}, {0, 10, 0, 0}, {10, 10, 0, 0}, {10, 0, 0, 0}}},
      {.name = "continuous: an edge on x = 0 makes no crossings",
       .polygon = {corner(0, 0), corner(0, 10), corner(10, 10), corner(10, 0)},
       .exact = false,
       .expected = {{0, 0, 0, 0}, {0, 10, 0, 0}, {10, 10, 0, 0}, {10, 0, 0, 0}}},
      {.name = "exact: everything left of x = 0 is gone after the first pass",
       .polygon = {corner(-9, 0), corner(-1, 3), corner(-4, 12)},
       .expected = {}},
      {.name = "exact: crossings interpolate u and v in integers",
       .polygon = {corner(-4, 0, 0, 0), corner(4, 0, 8, 0), corner(4, 8, 8, 8)},
       .expected = {{0, 4, 4, 4}, {0, 0, 4, 0}, {4, 0, 8, 0}, {4, 8, 8, 8}}},
      {.name = "continuous: the same triangle",
       .polygon = {corner(-4, 0, 0, 0), corner(4, 0, 8, 0), corner(4, 8, 8, 8)},
       .exact = false,
       .expected = {{0, 4, 4, 4}, {0, 0, 4, 0}, {4, 0, 8, 0}, {4, 8, 8, 8}}},
      {.name = "exact: integer crossing truncates",
       .polygon = {corner(30, 0, 0, 0), corner(35, 3, 9, 1), corner(30, 6, 0, 2)},
       .expected = {{30, 0, 0, 0}, {32, 1, 3, 0}, {32, 5, 3, 2}, {30, 6, 0, 2}}},
      {.name = "continuous: fractional crossing",
       .polygon = {corner(30, 0, 0, 0), corner(35, 3, 9, 1), corner(30, 6, 0, 2)},
       .exact = false,
       .expected = {{30, 0, 0, 0}, {32, 1.2, 3.6, 0.4}, {32, 4.8, 3.6, 1.6}, {30, 6, 0, 2}}},
      {.name = "exact: cut at the bottom",
       .polygon = {corner(2, 10), corner(2, 20), corner(6, 20)},
       .expected = {{4, 16, 0, 0}, {2, 10, 0, 0}, {2, 16, 0, 0}}},
  };
  const Framebuffer target(32, 16, 1);
  for (const Case& c : cases) {
    const std::vector<RasterVertex> clipped = clip_screen_polygon(c.polygon, target, c.exact);
    const Corners actual = corners_of(clipped);
    // Stops on a wrong corner count, because the loop below indexes both lists together.
    ASSERT_EQ(actual.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < actual.size(); ++i) {
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(actual[i][k], c.expected[i][k], 1e-9) << c.name;
    }
  }
}

uint8_t pixel(const Framebuffer& f, int x, int y) {
  return f.pixels[y * f.width + x];
}

// Scale 3 times width 2 gives a 6 by 6 pen. An even size has no middle pixel, so it reaches two
// pixels before the centre and three after it: 8 to 13 around 10.
TEST(DrawLine, PenSquareOfScaleTimesWidth) {
  Framebuffer f(32, 32, 1);
  draw_line(f, at(10, 10), at(10, 10), {1, 1, false}, 112, 3, 2);
  int drawn = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool inside = x >= 8 && x <= 13 && y >= 8 && y <= 13;
      EXPECT_EQ(pixel(f, x, y), inside ? 113 : 0) << x << "," << y;
      drawn += pixel(f, x, y) != 0;
    }
  }
  EXPECT_EQ(drawn, 36);
}

// The pen is 6 pixels wide but the cells are 3, counted from the framebuffer's corner and not from
// the pen's.
TEST(DrawLine, DitherCellsAreTheRenderScale) {
  Framebuffer f(32, 32, 1);
  draw_line(f, at(10, 10), at(10, 10), {1, 2, true}, 112, 3, 2);
  EXPECT_EQ(pixel(f, 9, 9), 113);    // cells (3, 3): even
  EXPECT_EQ(pixel(f, 11, 9), 113);   // cells (3, 3)
  EXPECT_EQ(pixel(f, 12, 9), 114);   // cells (4, 3): odd
  EXPECT_EQ(pixel(f, 12, 12), 113);  // cells (4, 4)
}

// A pair is 0x100 plus the colour the pixel does not show. Tag 3 and kNoTag must leave the entry
// at 0.
TEST(DrawLine, DitherPairsOnlyAtTagZero) {
  for (const uint8_t tag : {uint8_t{0}, uint8_t{3}, kNoTag}) {
    Framebuffer f(8, 4, 1);
    f.enable_dither_pairs(true);
    f.current_tag = tag;
    draw_line(f, at(0, 1), at(7, 1), {1, 2, true}, 112, 1, 1);
    EXPECT_EQ(f.dither_pairs[1 * 8 + 1], tag == 0 ? 0x100 | 114 : 0) << +tag;  // holds 113
    EXPECT_EQ(f.dither_pairs[1 * 8 + 2], tag == 0 ? 0x100 | 113 : 0) << +tag;  // holds 114
  }
}

// The line advances 2 rows over 5 columns, and rows are rounded to the nearest: 0.4 stays on row 0
// and 0.8 goes to row 1. Each step is recorded as a pen square with an exclusive right side, -1 to
// 2 for centre 0, and is not cut at the framebuffer's edge. The colours already include the base:
// 112 + 4 = 116.
TEST(DrawLine, BresenhamStepsAndRecording) {
  Framebuffer f(32, 16, 1);
  RasterCommands recorder(32, 16);
  f.recorder = &recorder;
  draw_line(f, at(0, 0), at(5, 2), {4, 9, true}, 112, 3, 1);
  EXPECT_THAT(f.pixels, Each(0));
  ASSERT_EQ(recorder.commands.size(), 6U);  // dx + 1 steps
  const RasterCommand& first = recorder.commands[0];
  EXPECT_EQ(first.left, -1);
  EXPECT_EQ(first.right, 2);
  EXPECT_EQ(first.even, 116U);
  EXPECT_EQ(first.odd, 121U);
  EXPECT_EQ(first.dither, 1U);
  EXPECT_EQ(first.tag, 1U);
  EXPECT_EQ(first.scroll_x, 3U);
  std::vector<std::pair<int, int>> centres;
  // A pen of 3 starts one pixel before its centre, hence the + 1.
  for (const RasterCommand& c : recorder.commands) centres.emplace_back(c.left + 1, c.top + 1);
  EXPECT_EQ(centres,
            (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));
}

// With 6 rows against 2 columns the line puts one pixel on each row from 0 to 6. The ideal column
// on row 2 is 1.67, drawn as 2; row 7 is past the end and stays at -1.
TEST(DrawLine, SteepLinesStepAlongY) {
  Framebuffer f(8, 8, 1);
  draw_line(f, at(1, 0), at(3, 6), {5, 5, false}, 0, 1, 1);
  std::vector<int> column_of_row;
  for (int y = 0; y < 8; ++y) {
    int column = -1;
    for (int x = 0; x < 8; ++x) {
      if (pixel(f, x, y) == 5) column = x;
    }
    column_of_row.push_back(column);
  }
  EXPECT_EQ(column_of_row, (std::vector<int>{1, 1, 2, 2, 2, 3, 3, -1}));
}

}  // namespace
}  // namespace zorvane::render
