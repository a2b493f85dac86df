/*
 * Checks the on-screen touch controls in two halves: the geometry computed from a window, a safe
 * area and per-group adjustments, and the text file that stores those adjustments. The geometry
 * tests call TouchOverlayLayout::make and compare centres and rectangles with multiples of one
 * unit length worked out by hand. The file tests go through save_touch_layout and
 * load_touch_layout in a temporary folder. TouchLayoutConfig links the halves: it holds a
 * placement per TouchGroup and the legacy flag, which changes how make sizes the unit and which
 * header version is written.
 */
#include "app/shell/touch_layout.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/file_io_faults.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using zorvane::testing::FileIoFaults;
using zorvane::testing::read_text;
using zorvane::testing::ScopedFileIo;
using zorvane::testing::TempFolder;
using zorvane::testing::write_text;

constexpr TouchRect kWholeWindow = {0, 0, 1280, 720};

TEST(TouchOverlayLayout, UnitAndMarginFollowTheArea) {
  const TouchOverlayLayout layout = TouchOverlayLayout::make(1280, 720, kWholeWindow, {});
  // The smaller product wins: 0.052 * 1280 = 66.56 and 0.092 * 720 = 66.24, so the height decides
  // in this window.
  EXPECT_FLOAT_EQ(layout.unit, 66.24f);  // min(0.052 * 1280, 0.092 * 720)
  // The margin is 0.28 units unless that falls under 6 pixels. In the 100 by 100 window at the
  // end, 0.052 * 100 gives a unit of 5.2 and a margin of 1.456, so 6 is used instead.
  const float m = 0.28f * 66.24f;        // 18.5472
  EXPECT_FLOAT_EQ(layout.dpad_size, 66.24f);
  EXPECT_FLOAT_EQ(layout.face_size, 66.24f);
  // Centre of the four face buttons, held 3.2 units inside the margin: 2.2 units out to a button
  // centre and 1 unit beyond it. Here that is 1280 - 18.5472 - 211.968 = 1049.4848, which puts
  // button A at x = 1195.2128.
  const float face_x = 1280 - m - 3.2f * 66.24f;
  const float face_y = 720 - m - 3.2f * 66.24f;
  EXPECT_FLOAT_EQ(layout.button_a.x, face_x + 2.2f * 66.24f);
  EXPECT_FLOAT_EQ(layout.button_a.y, face_y);
  EXPECT_FLOAT_EQ(layout.button_b.y, face_y + 2.2f * 66.24f);
  EXPECT_FLOAT_EQ(layout.button_x.y, face_y - 2.2f * 66.24f);
  EXPECT_FLOAT_EQ(layout.button_y.x, face_x - 2.2f * 66.24f);
  // The pad keeps 3 units clear on its left, so its centre is at 18.5472 + 198.72 = 217.2672. It
  // shares its height with the face buttons, although their reach is 3.2 units.
  EXPECT_FLOAT_EQ(layout.dpad_centre.x, m + 3 * 66.24f);
  EXPECT_FLOAT_EQ(layout.dpad_centre.y, face_y);
  EXPECT_FLOAT_EQ(layout.l_rect.left, m);
  EXPECT_FLOAT_EQ(layout.l_rect.top, m);
  EXPECT_FLOAT_EQ(layout.l_rect.right, m + 2.7f * 66.24f);
  EXPECT_FLOAT_EQ(layout.l_rect.bottom, m + 1.4f * 66.24f);
  EXPECT_FLOAT_EQ(layout.r_rect.right, 1280 - m);
  // Select and start are placed from the middle of the area, x = 640, not from a side margin:
  // select begins 2.8 units left of it and start 0.4 units right of it.
  EXPECT_FLOAT_EQ(layout.select_rect.left, 640 - 2.8f * 66.24f);
  EXPECT_FLOAT_EQ(layout.select_rect.bottom, 720 - m);
  EXPECT_FLOAT_EQ(layout.start_rect.left, 640 + 0.4f * 66.24f);
  EXPECT_FLOAT_EQ(layout.start_rect.top, 720 - m - 1.1f * 66.24f);

  TouchLayoutConfig legacy;
  legacy.legacy = true;
  EXPECT_FLOAT_EQ(TouchOverlayLayout::make(1280, 720, kWholeWindow, legacy).unit, 35.0f);
  // The ordinary rule would give min(16.64, 18.4) = 16.64 for this window, so 20 shows that the
  // legacy flag leads to a different unit here too.
  EXPECT_FLOAT_EQ(TouchOverlayLayout::make(320, 200, {0, 0, 320, 200}, legacy).unit, 20.0f);
  // The margin never drops below 6 pixels.
  EXPECT_FLOAT_EQ(TouchOverlayLayout::make(100, 100, {0, 0, 100, 100}, {}).l_rect.left, 6.0f);
}

struct AreaCase {
  const char* name;
  float width;
  float height;
  // The safe area handed to make, as left, top, right and bottom edges.
  TouchRect safe;
  // The area make is expected to work in after judging the safe area.
  TouchRect used;
};

// A safe area counts from 55 % of the window in both directions, which is 704 by 396 pixels here;
// 700 wide or 390 high falls short and the whole window is used. Edges outside the window are
// pulled in, not refused. A NaN edge discards the whole safe area, and a window without a positive
// size yields a 1 by 1 area, so later divisions and limits still have an extent to work with.
TEST(TouchOverlayLayout, UsesTheSafeAreaOnlyWhenItIsBelievable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const AreaCase cases[] = {
      {"zero size", 1280, 720, {0, 0, 0, 0}, kWholeWindow},
      {"narrower than 55 %", 1280, 720, {0, 0, 700, 720}, kWholeWindow},
      {"lower than 55 %", 1280, 720, {0, 0, 1280, 390}, kWholeWindow},
      {"notch inset", 1280, 720, {44, 0, 1236, 700}, {44, 0, 1236, 700}},
      {"edges clamped into the window", 1280, 720, {-50, -10, 2000, 900}, kWholeWindow},
      {"not a number", 1280, 720, {nan, 0, 1280, 720}, kWholeWindow},
      {"no window size", 0, -5, {0, 0, 0, 0}, {0, 0, 1, 1}},
  };
  for (const AreaCase& row : cases) {
    SCOPED_TRACE(row.name);
    const TouchOverlayLayout layout = TouchOverlayLayout::make(row.width, row.height, row.safe, {});
    // The edges are streamed because a failed EXPECT_TRUE would otherwise report just "false".
    EXPECT_TRUE(layout.area == row.used) << layout.area.left << " " << layout.area.top << " "
                                         << layout.area.right << " " << layout.area.bottom;
  }
}

// Offsets of 1 or -1 push groups against the edges. The limit is the edge of the area itself, not
// the margin that the unadjusted design keeps, and it depends on the scaled size of the group.
TEST(TouchOverlayLayout, GroupsStayInsideTheArea) {
  TouchLayoutConfig config;
  config[TouchGroup::dpad] = {.x = 1.0f, .y = 0.0f, .scale = 1.0f};
  config[TouchGroup::face_buttons] = {.x = -1.0f, .y = -1.0f, .scale = 0.5f};
  config[TouchGroup::l_button] = {.x = -1.0f, .y = -1.0f, .scale = 2.0f};
  config[TouchGroup::start_button] = {.x = 1.0f, .y = 1.0f, .scale = 1.0f};
  const TouchOverlayLayout layout = TouchOverlayLayout::make(1280, 720, kWholeWindow, config);
  const float k = layout.dpad_size;
  // The pad needs 3 units on each side of its centre, so the furthest right it can go is 1280 -
  // 198.72 = 1081.28.
  EXPECT_FLOAT_EQ(layout.dpad_centre.x, 1280 - 3 * k);
  const float f = layout.face_size;
  EXPECT_FLOAT_EQ(f, 0.5f * 66.24f);
  // A and Y lie 2.2 units to either side of the group centre, so their mean is that centre. At
  // scale 0.5 the unit is 33.12 and the centre stops 105.984 from the left edge; B and X give the
  // same for the top.
  EXPECT_FLOAT_EQ((layout.button_a.x + layout.button_y.x) / 2, 3.2f * f);
  EXPECT_FLOAT_EQ((layout.button_b.y + layout.button_x.y) / 2, 3.2f * f);
  EXPECT_FLOAT_EQ(layout.l_rect.left, 0.0f);
  EXPECT_FLOAT_EQ(layout.l_rect.top, 0.0f);
  // Scaling doubles the width to 5.4 units, 357.696 pixels, and the limit is applied afterwards:
  // the left edge rests at 0 and the extra width goes to the right.
  EXPECT_FLOAT_EQ(layout.l_rect.right, 2 * 2.7f * 66.24f);
  EXPECT_FLOAT_EQ(layout.start_rect.right, 1280.0f);
  EXPECT_FLOAT_EQ(layout.start_rect.bottom, 720.0f);
}

// When a group cannot fit, no centre keeps it inside, and its centre may then travel from edge to
// edge. The pad at scale 20 has a unit of 1324.8 and would need 3974.4 pixels on each side, so x =
// 1 puts its centre on the right edge and y = -1 on the top edge.
TEST(TouchOverlayLayout, GroupLargerThanTheAreaUsesItsFullExtent) {
  TouchLayoutConfig config;
  config[TouchGroup::dpad] = {.x = 1.0f, .y = -1.0f, .scale = 20.0f};
  config[TouchGroup::face_buttons] = {.x = 0.0f, .y = 0.0f, .scale = 1e38f};
  config[TouchGroup::select_button] = {.x = -1.0f, .y = 1.0f, .scale = 1e38f};
  const TouchOverlayLayout layout = TouchOverlayLayout::make(1280, 720, kWholeWindow, config);
  EXPECT_FLOAT_EQ(layout.dpad_centre.x, 1280.0f);
  EXPECT_FLOAT_EQ(layout.dpad_centre.y, 0.0f);
  // 66.24 * 1e38 exceeds the largest float, about 3.4e38, so the size stops at that maximum
  // instead of becoming infinite. An infinite size would spread into positions as infinity or NaN.
  EXPECT_EQ(layout.face_size, std::numeric_limits<float>::max());
  EXPECT_TRUE(std::isfinite(layout.button_a.y));
  // Half the width of a shoulder-style rectangle is capped at 1/64 of the largest float, so adding
  // it to a centre or subtracting it stays finite.
  const float half = std::numeric_limits<float>::max() / 64;
  EXPECT_FLOAT_EQ(layout.select_rect.left, 0.0f - half);
  EXPECT_FLOAT_EQ(layout.select_rect.right, 0.0f + half);
}

// Values the file loader refuses can still arrive in a config built in code. A NaN offset counts
// as 0, and a negative, infinite or NaN scale counts as 1, so the result equals the layout of a
// default config exactly.
TEST(TouchOverlayLayout, UnusableAdjustmentsFallBackToTheDesign) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  TouchLayoutConfig config;
  config[TouchGroup::dpad] = {.x = nan, .y = 0.0f, .scale = -2.0f};
  config[TouchGroup::face_buttons] = {.x = 0.0f, .y = 0.0f, .scale = infinity};
  config[TouchGroup::r_button] = {.x = 0.0f, .y = 0.0f, .scale = nan};
  const TouchOverlayLayout adjusted = TouchOverlayLayout::make(1280, 720, kWholeWindow, config);
  const TouchOverlayLayout design = TouchOverlayLayout::make(1280, 720, kWholeWindow, {});
  EXPECT_TRUE(adjusted.dpad_centre == design.dpad_centre);
  EXPECT_EQ(adjusted.dpad_size, design.dpad_size);
  EXPECT_EQ(adjusted.face_size, design.face_size);
  EXPECT_TRUE(adjusted.r_rect == design.r_rect);
}

// Completes a file whose first_line describes group 0, adding groups 1 to 5 with no offset and
// scale 1. first_line may hold more than one line, which is how rows add a surplus or repeated
// group.
std::string six_groups(const std::string& header, const std::string& first_line) {
  return header + "\n" + first_line + "\n1 0 0 1\n2 0 0 1\n3 0 0 1\n4 0 0 1\n5 0 0 1\n";
}

struct TouchFileCase {
  const char* name;
  std::string text;
  bool accepted = true;
  // Expected placement of group 0; the default is the unadjusted design, and refused rows leave it
  // unread.
  TouchGroupPlacement dpad = {};
  bool legacy = false;
};

// A file needs a known header and each index from 0 to 5 exactly once, in whatever order. Finite
// offsets are clamped to -1..1, so 2.5 becomes 1 and -7 becomes -1, while a value that is not a
// finite float, or a scale of 0 or less, refuses the whole file. In the cut-short row, reading
// ends at "x" in group 2, so groups 3 to 5 never count.
TEST(TouchLayoutFile, LoadsOrRefusesEachText) {
  const TouchFileCase cases[] = {
      {.name = "version 2",
       .text = six_groups("ZKV_TOUCH_LAYOUT_V2", "0 0.25 -0.5 1.5"),
       .dpad = {0.25f, -0.5f, 1.5f}},
      {.name = "version 1 is legacy",
       .text = six_groups("ZKV_TOUCH_LAYOUT_V1", "0 0 0 1"),
       .legacy = true},
      {.name = "offsets clamped",
       .text = six_groups("ZKV_TOUCH_LAYOUT_V2", "0 2.5 -7 1"),
       .dpad = {1.0f, -1.0f, 1.0f}},
      {.name = "groups in any order",
       .text = "ZKV_TOUCH_LAYOUT_V2 5 0 0 1 4 0 0 1 3 0 0 1 2 0 0 1 1 0 0 1 0 0.5 0.5 3",
       .dpad = {0.5f, 0.5f, 3.0f}},
      {.name = "version 3",
       .text = six_groups("ZKV_TOUCH_LAYOUT_V3", "0 0 0 1"),
       .accepted = false},
      {.name = "index 6",
       .text = six_groups("ZKV_TOUCH_LAYOUT_V2", "0 0 0 1\n6 0 0 1"),
       .accepted = false},
      {.name = "negative index",
       .text = six_groups("ZKV_TOUCH_LAYOUT_V2", "-1 0 0 1"),
       .accepted = false},
      {.name = "repeated index",
       .text = six_groups("ZKV_TOUCH_LAYOUT_V2", "0 0 0 1\n1 0 0 1"),
       .accepted = false},
      {.name = "NaN offset",
       .text = six_groups("ZKV_TOUCH_LAYOUT_V2", "0 nan 0 1"),
       .accepted = false},
      {.name = "infinite offset",
       .text = six_groups("ZKV_TOUCH_LAYOUT_V2", "0 0 -inf 1"),
       .accepted = false},
      {.name = "offset beyond float",
       .text = six_groups("ZKV_TOUCH_LAYOUT_V2", "0 1e39 0 1"),
       .accepted = false},
      {.name = "infinite scale",
       .text = six_groups("ZKV_TOUCH_LAYOUT_V2", "0 0 0 inf"),
       .accepted = false},
      {.name = "scale 0", .text = six_groups("ZKV_TOUCH_LAYOUT_V2", "0 0 0 0"), .accepted = false},
      {.name = "negative scale",
       .text = six_groups("ZKV_TOUCH_LAYOUT_V2", "0 0 0 -1"),
       .accepted = false},
      {.name = "a group missing",
       .text = "ZKV_TOUCH_LAYOUT_V2\n0 0 0 1\n1 0 0 1\n",
       .accepted = false},
      {.name = "reading stops at a cut-short group",
       .text = "ZKV_TOUCH_LAYOUT_V2 0 0 0 1 1 0 0 1 2 0 x 1 3 0 0 1 4 0 0 1 5 0 0 1",
       .accepted = false},
      {.name = "empty", .text = "", .accepted = false},
  };
  for (const TouchFileCase& row : cases) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    const fs::path file = folder.path() / "touch-layout.cfg";
    write_text(file, row.text);
    TouchLayoutConfig config;
    // A marker no row contains: a refused load must leave it in place, and an accepted one must
    // replace it with the 1 from the file, so leftovers and half-applied files both show up.
    config[TouchGroup::start_button].scale = 9.0f;
    const TouchLayoutConfig before = config;
    ASSERT_EQ(load_touch_layout(file, config), row.accepted);
    if (!row.accepted) {
      EXPECT_TRUE(config == before);
      continue;
    }
    EXPECT_EQ(config.legacy, row.legacy);
    EXPECT_TRUE(config[TouchGroup::dpad] == row.dpad);
    EXPECT_EQ(config[TouchGroup::start_button].scale, 1.0f);
  }
}

// The legacy flag selects the V1 header on saving and comes back from it on loading. Floats are
// written in a short form that still identifies them: 0.333333343 becomes 0.33333334.
TEST(TouchLayoutFile, WritesSixLinesAndKeepsTheVersion) {
  TempFolder folder;
  const fs::path file = folder.path() / "touch-layout.cfg";
  TouchLayoutConfig config;
  config.legacy = true;
  config[TouchGroup::face_buttons] = {.x = -0.125f, .y = 0.333333343f, .scale = 1.5f};
  ASSERT_TRUE(save_touch_layout(file, config));
  EXPECT_EQ(read_text(file),
            "ZKV_TOUCH_LAYOUT_V1\n0 0 0 1\n1 -0.125 0.33333334 1.5\n2 0 0 1\n3 0 0 1\n4 0 0 1\n"
            "5 0 0 1\n");
  TouchLayoutConfig loaded;
  ASSERT_TRUE(load_touch_layout(file, loaded));
  EXPECT_TRUE(loaded.legacy);
  config.legacy = false;
  ASSERT_TRUE(save_touch_layout(file, config));
  EXPECT_TRUE(read_text(file).starts_with("ZKV_TOUCH_LAYOUT_V2\n"));
}

// Exact comparison is intended, since a layout must not drift through repeated saves. 1.0000001 is
// the next float above 1 and would collapse to 1 with six digits; the scales also include the
// largest float and the smallest normal one. Offsets stay within -1..1 because loading clamps
// them.
TEST(TouchLayoutFile, SavedValuesReadBackExactly) {
  const TouchGroupPlacement cases[] = {
      {.x = 0.1234567f, .y = -0.1234567f, .scale = 1.0000001f},
      {.x = 1.0f, .y = -1.0f, .scale = 3.4028235e38f},
      {.x = -0.99999994f, .y = 1e-7f, .scale = 1.17549435e-38f},
      {.x = 0.33333334f, .y = 0.6666667f, .scale = 0.1f},
  };
  TempFolder folder;
  const fs::path file = folder.path() / "touch-layout.cfg";
  for (const TouchGroupPlacement& placement : cases) {
    SCOPED_TRACE(placement.scale);
    TouchLayoutConfig config;
    config[TouchGroup::dpad] = placement;
    ASSERT_TRUE(save_touch_layout(file, config));
    TouchLayoutConfig loaded;
    ASSERT_TRUE(load_touch_layout(file, loaded));
    EXPECT_EQ(loaded[TouchGroup::dpad].x, placement.x);
    EXPECT_EQ(loaded[TouchGroup::dpad].y, placement.y);
    EXPECT_EQ(loaded[TouchGroup::dpad].scale, placement.scale);
  }
}

// The fault strikes at close, after the contents have been written, so success may not be reported
// before closing. The old text must survive and no helper file may remain beside it. An empty path
// is reported as a failure as well.
TEST(TouchLayoutFile, FailedWriteKeepsThePreviousFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "touch-layout.cfg";
  write_text(file, "previous");
  ScopedFileIo files(FileIoFaults{.close_fails = true});
  EXPECT_FALSE(save_touch_layout(file, TouchLayoutConfig{}, files.io()));
  EXPECT_FALSE(save_touch_layout({}, TouchLayoutConfig{}, files.io()));
  EXPECT_EQ(read_text(file), "previous");
  EXPECT_THAT(zorvane::testing::folder_names(folder.path()),
              ::testing::ElementsAre("touch-layout.cfg"));
}

}  // namespace
}  // namespace zorvane::app
