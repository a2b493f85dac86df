// The HUD layout editor's geometry: the pick of the smallest box under the pointer, the drag
// held on the canvas, the button row and the profile a display mode edits.
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "app/driver/hud_editor_geometry.h"

namespace zorvane::app {
namespace {

TEST(HudEditorGeometry, PicksTheSmallestBoxUnderThePointer) {
  struct Case {
    const char* name;
    float x;
    float y;
    bool ov = false;
    render::HudLayout profile = {};
    std::optional<size_t> element;
  };
  // Moved by (70, -10) from its anchor at (20, 179), the shield's box lies wholly within comms.
  // The point (100, 180) is then in both boxes, and the shield's 48 x 25 = 1200 pixels are the
  // smaller area.
  render::HudLayout shield_under_comms;
  shield_under_comms.elements[1] = {.x = 70, .y = -10};  // 90..138 x 169..194, inside comms
  const Case cases[] = {
      {.name = "lives", .x = 20, .y = 20, .element = 0},
      {.name = "lives' right edge is outside", .x = 41, .y = 20, .element = std::nullopt},
      {.name = "the OV edition's lives", .x = 30, .y = 178, .ov = true, .element = 0},
      {.name = "nothing", .x = 128, .y = 100, .element = std::nullopt},
      {.name = "comms", .x = 128, .y = 170, .element = 3},
      {.name = "boss health", .x = 200, .y = 20, .element = 4},
      {.name = "bombs", .x = 200, .y = 190, .element = 2},
      {.name = "shield over comms wins by area",
       .x = 100,
       .y = 180,
       .profile = shield_under_comms,
       .element = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hud_element_at(c.profile, 256, c.ov, c.x, c.y), c.element);
  }
}

// Expected offsets are relative to the element's anchor, not canvas positions: the shield,
// anchored at (20, 179) and dragged to (30.4, 150.6), moves by (10.4, -28.4), stored as (10, -28).
// At an edge the whole box has to stay inside: comms starts at y 164 and is 48 high, so its offset
// stops at 224 - 48 - 164 = 12.
TEST(HudEditorGeometry, DragsStayOnTheCanvas) {
  struct Case {
    const char* name;
    size_t element;
    uint32_t width;
    bool ov;
    float x;
    float y;
    render::HudOffset offset;
  };
  // Grabbed at the box's corner (grab offset 0), so the pointer is where the corner goes.
  const Case cases[] = {
      {"inside", 1, 256, false, 30.4f, 150.6f, {10, -28}},
      {"past the left and top edges", 0, 256, false, -50, -50, {-15, -16}},
      {"past the right edge of a wide canvas", 2, 455, false, 1000, 178, {68 - 48, 0}},
      {"past the bottom", 3, 256, false, 60, 300, {0, 224 - 48 - 164}},
      {"the OV edition's lives move from their own anchor", 0, 256, true, 0, 0, {-26, -174}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The width counts because the bombs' anchor follows the right edge: at 455 it is 455 - 68 =
    // 387, and the 48-wide box can go no further than 407, an offset of 20.
    const render::HudOffset offset = hud_drag_offset(c.element, c.width, c.ov, c.x, c.y, 0, 0);
    EXPECT_EQ(offset, c.offset) << offset.x << ", " << offset.y;
  }
}

TEST(HudEditorGeometry, ButtonRow) {
  struct Case {
    float x;
    float y;
    HudEditorButton button;
  };
  // Neighbouring x values such as 82 and 83 straddle a button's edge. At x 127, within Cancel's
  // span, y 209 is still above the row, while 223, the last canvas row, hits.
  const Case cases[] = {
      {8, 215, HudEditorButton::kReset},   {82, 215, HudEditorButton::kReset},
      {83, 215, HudEditorButton::kNone},   {90, 215, HudEditorButton::kCancel},
      {127, 209, HudEditorButton::kNone},  {165, 223, HudEditorButton::kCancel},
      {166, 223, HudEditorButton::kNone},  {173, 223, HudEditorButton::kApply},
      {247, 215, HudEditorButton::kApply}, {248, 215, HudEditorButton::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hud_editor_button_at(256, c.x, c.y), c.button) << c.x << ", " << c.y;
  }
}

// Each value of the second argument has six profiles, so (3, 1) gives 6 + 3 = 9. A first argument
// of 6 gives 0 and does not run into the second group.
TEST(HudEditorGeometry, ProfileIndex) {
  EXPECT_EQ(hud_profile_index(0, 0), 0u);
  EXPECT_EQ(hud_profile_index(5, 0), 5u);
  EXPECT_EQ(hud_profile_index(6, 0), 0u);
  EXPECT_EQ(hud_profile_index(3, 1), 9u);
}

}  // namespace
}  // namespace zorvane::app
