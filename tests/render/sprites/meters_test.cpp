// The HUD meters as rectangles for the retail and the enhanced HUD, the boss meter, their drawing
// with the Overlay tag, and the completion bar.
#include "render/sprites/meter_rectangles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/sprites/sprite_renderer.h"
#include "tests/render/sprites/sprite_kit.h"

namespace zorvane::render {
namespace {

using simulation::MeterState;
using R = MeterRectangle;

HudLayout moved_layout() {
  // The three meter offsets differ from one another, so an expected rectangle moved by the wrong
  // element's offset would not match.
  HudLayout layout;
  layout[HudElement::kShield] = {3, -2};
  layout[HudElement::kBombsBoost] = {5, 1};
  layout[HudElement::kBossHealth] = {-4, 6};
  layout[HudElement::kLives] = {100, 100};  // not a meter: ignored
  return layout;
}

TEST(MeterRectangles, Table) {
  // The cases hold pointers to this layout, so it has to outlive the loop that reads them.
  static const HudLayout kMoved = moved_layout();
  struct Case {
    const char* name;
    // meters_visible gates everything: the first case leaves it unset and expects an empty list
    // despite its shield, boost and boss values. ov_hud selects the enhanced placement, and
    // boost_meter = false removes the boost there. Setting player_two suppresses both shields,
    // which is how the boss cases get the boss meter on its own.
    MeterState meters;
    uint32_t width = 256;
    // At width 384, anchoring moves the shield by 16 and the right-hand meters by 144, the 128
    // extra columns plus 16. With the layout offsets the retail shield goes to 8 + 16 + 3 = 27 and
    // the boost to 176 + 144 + 5 = 325.
    bool anchor_right = false;
    // Null means no offsets. An offset moves a meter's frame and its fill together.
    const HudLayout* layout = nullptr;
    // Rectangles are x, y, width, height and colour, in drawing order. A frame comes as top,
    // bottom, left and right edges, with the sides fitted between the horizontal edges so that
    // corners aren't covered twice. The fill follows, inset by 2 on the left and top. An empty
    // meter adds no fill rectangle, as the retail case without boost shows.
    std::vector<R> expected;
  };
  // Shield and boost fills stop at 36 inside a 40-wide frame. With two players the frames are 30
  // wide, like shield_capacity, and a shield of 25 is cut to 20, like active_shield_capacity. A
  // boss maximum of 128 or more is halved together with the hit points: 200 gives a frame of 100 +
  // 4 = 104 ending at column 222, and 150 fills 75. A maximum of 50 keeps its scale: the frame is
  // 54 wide, starting at 222 - 54 - 4 + 144 = 308, and 59 hit points, exactly the maximum plus 9,
  // still fill 59.
  const Case cases[] = {
      {.name = "hidden meters draw nothing",
       .meters = {.shield = 20, .boost = 30, .boss_max_hp = 50},
       .expected = {}},
      {.name = "retail shield and boost",
       .meters = {.shield = 20, .boost = 50, .meters_visible = true},
       .expected = {{8, 178, 40, 1, 125},
                    {8, 185, 40, 1, 125},
                    {8, 179, 1, 6, 125},
                    {47, 179, 1, 6, 125},
                    {10, 180, 20, 4, 114},
                    {176, 176, 40, 1, 125},
                    {176, 183, 40, 1, 125},
                    {176, 177, 1, 6, 125},
                    {215, 177, 1, 6, 125},
                    {178, 178, 36, 4, 118}}},
      {.name = "retail, anchored right with a layout; shield up, no boost",
       .meters = {.shield = 60, .shield_up = true, .meters_visible = true},
       .width = 384,
       .anchor_right = true,
       .layout = &kMoved,
       .expected = {{27, 176, 40, 1, 125},
                    {27, 183, 40, 1, 125},
                    {27, 177, 1, 6, 125},
                    {66, 177, 1, 6, 125},
                    {29, 178, 36, 4, 119},
                    {325, 177, 40, 1, 125},
                    {325, 184, 40, 1, 125},
                    {325, 178, 1, 6, 125},
                    {364, 178, 1, 6, 125}}},
      {.name = "enhanced, one player: shield frame sized by the capacity",
       .meters = {.shield = 50,
                  .shield_up = true,
                  .meters_visible = true,
                  .ov_hud = true,
                  .boost_meter = false},
       .expected = {{1, 182, 40, 1, 125},
                    {1, 189, 40, 1, 125},
                    {1, 183, 1, 6, 125},
                    {40, 183, 1, 6, 125},
                    {3, 184, 36, 4, 119}}},
      {.name = "enhanced, two players",
       .meters = {.shield = 5,
                  .boost = 10,
                  .meters_visible = true,
                  .ov_hud = true,
                  .player_two_active = true,
                  .player_two_shield = 25,
                  .player_two_shield_up = true,
                  .shield_capacity = 30,
                  .active_shield_capacity = 20},
       .expected = {{0, 176, 40, 1, 125},
                    {0, 183, 40, 1, 125},
                    {0, 177, 1, 6, 125},
                    {39, 177, 1, 6, 125},
                    {2, 178, 10, 4, 118},
                    {1, 7, 30, 1, 125},
                    {1, 14, 30, 1, 125},
                    {1, 8, 1, 6, 125},
                    {30, 8, 1, 6, 125},
                    {3, 9, 5, 4, 114},
                    {115, 7, 30, 1, 125},
                    {115, 14, 30, 1, 125},
                    {115, 8, 1, 6, 125},
                    {144, 8, 1, 6, 125},
                    {117, 9, 20, 4, 119}}},
      {.name = "enhanced, second player down, anchored right",
       .meters = {.meters_visible = true,
                  .ov_hud = true,
                  .boost_meter = false,
                  .player_two_active = true,
                  .player_one_down = true},
       .width = 384,
       .anchor_right = true,
       .expected = {{259, 7, 40, 1, 123},
                    {259, 14, 40, 1, 123},
                    {259, 8, 1, 6, 123},
                    {298, 8, 1, 6, 123},
                    {261, 9, 36, 4, 112}}},
      {.name = "enhanced, player-two view: no shields",
       .meters = {.shield = 9,
                  .meters_visible = true,
                  .ov_hud = true,
                  .boost_meter = false,
                  .player_two_active = true,
                  .player_two = true,
                  .player_two_shield = 3},
       .expected = {}},
      {.name = "enhanced, no capacity: fills without frames",
       .meters = {.shield = 9,
                  .meters_visible = true,
                  .ov_hud = true,
                  .boost_meter = false,
                  .shield_capacity = 0},
       .expected = {{3, 184, 9, 4, 114}}},
      {.name = "boss maximum 200: width 104, 150 hit points fill 75",
       .meters = {.meters_visible = true,
                  .boss_hp = 150,
                  .boss_max_hp = 200,
                  .ov_hud = true,
                  .boost_meter = false,
                  .player_two = true},
       .expected = {{118, 2, 104, 1, 126},
                    {118, 7, 104, 1, 126},
                    {118, 3, 1, 4, 126},
                    {221, 3, 1, 4, 126},
                    {120, 4, 75, 2, 114}}},
      {.name = "boss hit points beyond the maximum plus 9 fill nothing",
       .meters = {.meters_visible = true,
                  .boss_hp = 215,
                  .boss_max_hp = 200,
                  .ov_hud = true,
                  .boost_meter = false,
                  .player_two = true},
       .expected = {{118, 2, 104, 1, 126},
                    {118, 7, 104, 1, 126},
                    {118, 3, 1, 4, 126},
                    {221, 3, 1, 4, 126}}},
      {.name = "boss below 128 is not halved; two players move it down; right anchor",
       .meters = {.meters_visible = true,
                  .boss_hp = 59,
                  .boss_max_hp = 50,
                  .ov_hud = true,
                  .boost_meter = false,
                  .player_two_active = true,
                  .player_two = true},
       .width = 384,
       .anchor_right = true,
       .layout = &kMoved,
       .expected = {{308, 184, 54, 1, 126},
                    {308, 189, 54, 1, 126},
                    {308, 185, 1, 4, 126},
                    {361, 185, 1, 4, 126},
                    {310, 186, 59, 2, 114}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MeterRectangles got = meter_rectangles(c.meters, c.width, c.anchor_right, c.layout);
    // ElementsAreArray checks order and count as well as values, so an extra, missing or reordered
    // rectangle fails the case.
    EXPECT_THAT(std::vector<R>(got.view().begin(), got.view().end()),
                ::testing::ElementsAreArray(c.expected));
  }
}

TEST(MeterRectangles, DrawnWithTheOverlayTag) {
  Framebuffer f = testing::sprite_frame();
  // A tag other than Overlay shows two things below: the meters write their own tag, and the
  // caller's tag is back in place afterwards.
  f.current_tag = 3;
  const MeterState meters{.shield = 20, .boost = 50, .meters_visible = true};
  SpriteRenderer().draw_meters(meters, f, false, nullptr);
  EXPECT_EQ(f.current_tag, 3);
  EXPECT_EQ(testing::pixel_at(f, 8, 178), 125);
  // The fill starts at (10, 180) and is 20 wide and 4 high, so (29, 183) is its last pixel. Column
  // 30 lies inside the frame but past the fill, and stays unwritten: the meter paints no
  // background.
  EXPECT_EQ(testing::pixel_at(f, 29, 183), 114);
  EXPECT_FALSE(testing::written_at(f, 30, 183));
  EXPECT_EQ(f.layer_tags[178 * f.width + 8], static_cast<uint8_t>(PixelLayer::Overlay));
}

TEST(CompletionBar, FillsAtMostOneHundredColumns) {
  // 0 covers the empty bar, 37 a partial one and 150 a value above 100 that has to be cut.
  for (const uint8_t percent : {0, 37, 150}) {
    SCOPED_TRACE(int{percent});
    Framebuffer f = testing::sprite_frame();
    f.current_tag = 4;
    SpriteRenderer().draw_completion_bar(percent, f);
    const int64_t filled = std::min<int64_t>(percent, 100);
    // The scanned area reaches a few pixels beyond the bar on each side, so drawing outside the
    // frame fails as well.
    for (int64_t y = 20; y < 40; ++y) {
      for (int64_t x = 55; x < 170; ++x) {
        const int64_t row = y - 24;
        // -1 stands for a pixel that must stay unwritten, since any value from 0 up could be a
        // real colour index.
        int expected = -1;
        // The frame is 104 columns by 12 rows, from (60, 24) to (163, 35).
        if (row == 0 || row == 11) {
          if (x >= 60 && x <= 163) expected = 126;
        } else if (row > 0 && row < 11) {
          if (x == 60 || x == 163) expected = 126;
          // The fill begins at column 62, one pixel clear of the frame. 37 percent ends at column
          // 98 and a full bar at 161, leaving column 162 empty. At 0 the upper bound is 61, so no
          // column qualifies.
          if (row >= 2 && row <= 9 && x >= 62 && x <= 61 + filled) expected = 119;
        }
        ASSERT_EQ(testing::written_at(f, x, y), expected >= 0) << x << "," << y;
        if (expected >= 0) {
          ASSERT_EQ(testing::pixel_at(f, x, y), expected) << x << "," << y;
          // Unlike the meters, the bar keeps the tag that the caller set.
          ASSERT_EQ(f.layer_tags[y * f.width + x], 4);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zorvane::render
