/*
 * Checks the spotlight on a zoomed planet: planet_spotlight turns the planet's record into a box,
 * level and mask on the wide canvas, and planet_marker_mask builds such a mask from a picture unit
 * state.
 */
#include "app/driver/frame/planet_spotlight.h"

#include <gtest/gtest.h>

#include "render/scene/recording_background_renderer.h"
#include "tests/support/ppu_kit.h"

namespace zorvane::app {
namespace {

TEST(PlanetSpotlight, TheRecordMovesOntoTheWideCanvas) {
  simulation::PlanetPresentationState planet;
  planet.zoomed = true;
  planet.fade_level = 12;
  planet.planet_box = {41, 21, 70, 50};
  planet.mask_valid = true;
  planet.planet_mask[3] = 0x5;
  const Spotlight spot = planet_spotlight(planet, 32);
  EXPECT_TRUE(spot.active);
  EXPECT_EQ(spot.level, 12);
  // Only the horizontal edges move by the margin of 32: 41 becomes 73 and 70 becomes 102, while
  // the rows stay.
  EXPECT_EQ(spot.x0, 73);
  EXPECT_EQ(spot.x1, 102);
  EXPECT_EQ(spot.y0, 21);
  EXPECT_EQ(spot.y1, 50);
  EXPECT_TRUE(spot.masked);
  EXPECT_EQ(spot.mask[3], 0x5u);

  planet.zoomed = false;
  EXPECT_FALSE(planet_spotlight(planet, 0).active);
}

TEST(PlanetSpotlight, TheMarkerMaskIsLayerOneInsideTheBox) {
  // One solid 8 x 8 tile of layer 1 at pixels (48-55, 24-31); the box starts at (41, 21), so
  // columns 7-14 of rows 3-10 are the planet.
  simulation::TaviPpuState s;
  s.bg_mode = 1;
  s.main_screen_layers = 0x01;
  s.bg1_map_base = 0x0400;
  s.bg1_char_base = 0x1000;
  testing::fill_distinct_palette(s);
  testing::write_tile(s, 0x1000 * 2 + 32, testing::solid_tile(1), 4);
  testing::write_map_entry(s, {0x0400, 0}, 6, 3, testing::map_entry(1));
  render::RecordingBackgroundRenderer backgrounds;
  const std::array<uint32_t, 32> mask = planet_marker_mask(s, {41, 21, 70, 50}, backgrounds);
  for (uint32_t row = 0; row < 32; ++row) {
    // Bit n of a row is column n counted from the box's left edge, so columns 7 to 14 give 0x7F80.
    // Rows count from the box's top: 24 - 21 = 3.
    const uint32_t expected = row >= 3 && row <= 10 ? 0x7F80u : 0u;
    EXPECT_EQ(mask[row], expected) << "row " << row;
  }
}

}  // namespace
}  // namespace zorvane::app
