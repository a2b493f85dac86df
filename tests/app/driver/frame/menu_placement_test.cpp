/*
 * Checks the tables and rules that place menu and background layers on a wide canvas. Packed words
 * become regions through unique_region; menu_screen_regions returns a list of them for a screen
 * number, and background_regions picks a list from a set of flags. The screen lists then serve as
 * the expected values for the background rules. The landscape origin and the placement trace line
 * are checked on their own.
 */
#include "app/driver/frame/menu_placement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvane::app {
namespace {

using render::BackgroundUniqueRegion;

// The colour word is read bytewise from the low end: 0x585F51 gives minimum 0x51, maximum 0x5F and
// fill 0x58. The last word mixes flags with a signed shift, so 0x40000100 is outside_only with a
// shift of 256.
TEST(MenuPlacement, PackedWordsBecomeTheRegionFields) {
  const BackgroundUniqueRegion r = unique_region(1, 2, 3, 4, 0x585F51, 0x40000100);
  EXPECT_EQ(r.colour_min, 0x51);
  EXPECT_EQ(r.colour_max, 0x5F);
  EXPECT_EQ(r.fill, 0x58);
  EXPECT_TRUE(r.outside_only());
  EXPECT_EQ(r.shift(), 256);
  EXPECT_EQ(unique_region(0, 0, 0, 0, 0, 0xFFFFFF00).shift(), -256);
}

TEST(MenuPlacement, RegionCountsOfEachMenuScreen) {
  const std::pair<uint8_t, size_t> counts[] = {{9, 6},  {18, 16}, {19, 1}, {20, 2},
                                               {25, 1}, {27, 1},  {28, 1}, {31, 1},
                                               {32, 1}, {0, 0},   {37, 0}, {255, 0}};
  for (const auto& [screen, count] : counts) {
    EXPECT_EQ(menu_screen_regions(screen, true).size(), count) << int{screen};
  }
}

// Screen 18 has 16 regions; the switch makes the first 13 act always and leaves the last three
// conditional.
TEST(MenuPlacement, ScreenEighteenActsEverywhereOnlyWithTheEnhancedScenery) {
  const auto off = menu_screen_regions(18, false);
  for (const BackgroundUniqueRegion& r : off) EXPECT_EQ(r.offset, 0);
  const auto on = menu_screen_regions(18, true);
  for (size_t i = 0; i < on.size(); ++i) {
    EXPECT_EQ(on[i].always(), i < 13) << i;
    EXPECT_EQ(on[i].fill, 0x0E);
  }
  EXPECT_EQ(on[3], unique_region(304, 40, 384, 120, 0xEFF00, 0x20000000));
}

// A later rule replaces the list and does not add to it: bg_1_4 alone gives two regions, but with
// intro set the result is exactly screen 31's list.
TEST(MenuPlacement, LaterBackgroundRulesOverrideEarlierOnes) {
  const auto retail = background_regions({.bg_1_4 = true}, false);
  ASSERT_EQ(retail.size(), 2u);
  EXPECT_TRUE(retail[0].outside_only());
  EXPECT_EQ(background_regions({.bg_1_14 = true}, false).size(), 0u);
  EXPECT_EQ(background_regions({.bg_1_14 = true}, true), menu_screen_regions(20, false));
  EXPECT_EQ(background_regions({.bg_1_4 = true, .intro = true}, false),
            menu_screen_regions(31, false));
  EXPECT_TRUE(background_regions({}, true).empty());
}

// Screen 18 fills the list to the brim, so a single push_back is already one too many.
TEST(MenuPlacement, ARegionListPastItsCapacityIsRefusedUnchanged) {
  RegionList list = menu_screen_regions(18, true);
  ASSERT_EQ(list.size(), RegionList::kCapacity);
  EXPECT_THROW(list.push_back({}), std::out_of_range);
  EXPECT_EQ(list.size(), RegionList::kCapacity);
}

TEST(MenuPlacement, LandscapeOriginByScreen) {
  const std::pair<uint8_t, int32_t> origins[] = {{0, 320},  {5, 320},  {11, 312},
                                                 {36, 312}, {20, 288}, {9, 248},
                                                 {33, 248}, {7, 240},  {34, 240}};
  for (const auto& [screen, origin] : origins) {
    EXPECT_EQ(menu_landscape_origin(screen), origin) << int{screen};
  }
  for (const uint8_t screen : {2, 6, 17, 18, 19, 21, 23, 25, 27, 31, 35, 37, 100, 255}) {
    EXPECT_FALSE(menu_landscape_origin(screen).has_value()) << int{screen};
  }
}

TEST(MenuPlacement, PlacementLine) {
  EXPECT_EQ(menu_placement_line({.screen = 0,
                                 .bg_mode = 1,
                                 .alpha = 0.5,
                                 .previous_x = 65535,
                                 .current_x = 1,
                                 .ppu_x = 1,
                                 .ppu_y = -3,
                                 .interpolated_x = 0,
                                 .interpolated_y = -3,
                                 .displayed_x = 0,
                                 .displayed_y = -2,
                                 .origin = 320}),
            "ov-menu-placement: choice=0 mode=1 alpha=0.5 previousX=65535 currentX=1 ppu=(1,-3) "
            "interpolated=(0,-3) displayed=(0,-2) origin=320");
  // A screen without a landscape origin is printed as -1.
  EXPECT_THAT(menu_placement_line({.screen = 2}), ::testing::EndsWith(" origin=-1"));
}

}  // namespace
}  // namespace zorvane::app
