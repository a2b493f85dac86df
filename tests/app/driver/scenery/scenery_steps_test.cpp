// The frame's scenery request on synthetic picture-unit states: which picture each menu screen
// and background shows, with which horizon and projection, and the landscape's ground settings.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/driver/scenery/scenery_request.h"
#include "assets/symbol_map.h"
#include "simulation/console/tavi_ppu_state.h"
#include "tests/support/backdrop_stand_ins.h"

namespace zorvane::app {
namespace {

// A row holds both a frame's inputs and its expected results. The defaults describe the OV edition
// outside its menu with only the enhanced sky on. An unset horizon or mode goes unchecked, whereas
// an unset picture is itself an expectation: no library picture. Rows use designated initialisers,
// so their fields must follow the order of declaration.
struct Row {
  const char* name;
  const char* background = "";
  bool ov = true;
  uint32_t menu_screen = 255;  // 255: outside the OV menu
  uint8_t bg_mode = 2;
  std::array<uint8_t, 6> environment{0, 0, 0, 1, 0, 0};
  double y = 40;
  std::optional<uint32_t> picture{};
  bool atlas = false;  // a planet cut from its master picture rather than a library picture
  std::optional<float> horizon{};
  std::optional<float> mode{};
  std::optional<uint32_t> ground{};
  bool chequered_floor = false;  // the floor's line-by-line vertical scroll is in use
  bool tunnel = false;
};

// One request and one picture-unit state serve all rows of a test, so run() rewrites each unit
// field that the rows vary; otherwise a row would inherit the setting of the row before it. The
// effects start fresh on each call.
class SceneryStepsTest : public ::testing::Test {
 protected:
  SceneryStepsTest()
      : scenery_(testing::backdrop_symbols(), pictures_.provider()),
        ppu_(std::make_unique<simulation::TaviPpuState>()) {}

  render::EnvironmentEffects run(const Row& row) {
    ppu_->bg_mode = row.bg_mode;
    ppu_->bg2_line_vofs_enabled = row.chequered_floor;
    ppu_->tunnel_background = row.tunnel;
    render::BackdropFrame frame;
    frame.background = testing::backdrop_background(row.background);
    frame.ov = row.ov;
    // The value 255 still reaches menu_choice, so ov_menu is what tells fill that no menu is
    // shown.
    frame.ov_menu = row.menu_screen != 255;
    frame.menu_choice = row.menu_screen;
    frame.ppu = ppu_.get();
    frame.options = backdrop_options(row.environment);
    frame.horizontal = 100;
    frame.vertical = row.y;
    render::EnvironmentEffects effects;
    scenery_.fill(frame, {}, effects);
    return effects;
  }

  // Declared before scenery_ because members are initialised in declaration order and the
  // constructor calls pictures_.provider() to build the request. Moved below it, pictures_ would
  // be used before its lifetime begins.
  testing::BackdropPictures pictures_;
  SceneryRequest scenery_;
  std::unique_ptr<simulation::TaviPpuState> ppu_;
};

TEST_F(SceneryStepsTest, BackdropHorizonAndMode) {
  // Picture and horizon are separate choices: picture 19 has horizon 360 on menu screen 6 but 344
  // on BG_6_3, while picture 7 has 112 both on screen 2 and on BG_5_3. For the landscape on screen
  // 11 the base is 312 + 128 = 440, and y = 40 brings it to the 400 expected.
  const Row rows[] = {
      // The OV menu's screens; y = 40.
      {.name = "menu 2", .menu_screen = 2, .bg_mode = 1, .picture = 7, .horizon = 112, .mode = 1},
      {.name = "menu 6", .menu_screen = 6, .bg_mode = 1, .picture = 19, .horizon = 360, .mode = 2},
      {.name = "menu 17",
       .menu_screen = 17,
       .bg_mode = 1,
       .picture = 20,
       .horizon = 312,
       .mode = 2},
      {.name = "menu 29",
       .menu_screen = 29,
       .bg_mode = 1,
       .picture = 21,
       .horizon = 272,
       .mode = 2},
      {.name = "menu 30", .menu_screen = 30, .bg_mode = 1, .picture = 16, .horizon = 84, .mode = 1},
      {.name = "menu 35 orbit", .menu_screen = 35, .bg_mode = 1, .atlas = true, .horizon = 344},
      {.name = "menu 21 orbit", .menu_screen = 21, .bg_mode = 1, .atlas = true, .horizon = 344},
      {.name = "menu 25 orbit", .menu_screen = 25, .bg_mode = 1, .atlas = true, .horizon = 380},
      // The menu's landscapes lie below their origin line: screen 11's horizon is its origin
      // 312 + 128.
      {.name = "menu 11 landscape",
       .menu_screen = 11,
       .bg_mode = 1,
       .picture = 18,
       .horizon = 400,
       .mode = 0},
      {.name = "menu 0 landscape", .menu_screen = 0, .bg_mode = 1, .picture = 1, .horizon = 392},
      {.name = "menu 36 landscape", .menu_screen = 36, .bg_mode = 1, .picture = 22, .horizon = 400},
      {.name = "menu 2, sky off",
       .menu_screen = 2,
       .bg_mode = 1,
       .environment = {0, 0, 0, 0, 0, 0},
       .picture = std::nullopt},
      // Backgrounds of the OV edition.
      {.name = "vortex", .background = "BG_3_7C", .picture = 29, .horizon = 112, .mode = 2},
      {.name = "BG_2_4", .background = "BG_2_4", .picture = 21, .horizon = 272, .mode = 2},
      {.name = "BG_6_3", .background = "BG_6_3", .picture = 19, .horizon = 344, .mode = 2},
      {.name = "BG_1_2", .background = "BG_1_2", .picture = 20, .horizon = 312, .mode = 2},
      {.name = "BG_5_3", .background = "BG_5_3", .picture = 7, .horizon = 112, .mode = 1},
      {.name = "orbit inside", .background = "BG_5_1I", .atlas = true, .horizon = 380},
      {.name = "orbit outside", .background = "BG_5_1E", .atlas = true, .horizon = 360},
      // "BG_1_2" is the one space backdrop of both editions.
      {.name = "retail BG_1_2",
       .background = "BG_1_2",
       .ov = false,
       .picture = 20,
       .horizon = 312,
       .mode = 2},
      // The retail edition shows no other space backdrop outside the menu.
      {.name = "retail BG_6_3", .background = "BG_6_3", .ov = false, .picture = std::nullopt},
      {.name = "retail vortex", .background = "BG_3_7C", .ov = false, .picture = std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const render::EnvironmentEffects e = run(row);
    EXPECT_EQ(scenery_.picture_index(e), row.picture);
    // An atlas planet and a missing backdrop both have no library index, so only the pointer tells
    // them apart.
    EXPECT_EQ(e.backdrop != nullptr, row.picture.has_value() || row.atlas);
    if (row.horizon) {
      EXPECT_FLOAT_EQ(e.horizon_offset, *row.horizon);
    }
    if (row.mode) {
      EXPECT_FLOAT_EQ(e.descriptor[3], *row.mode);
    }
    EXPECT_EQ(e.gain, 1.0F);
  }
}

// The kind is the material byte plus one, and 0 means no ground: material 2 gives 3, and material
// 0 gives 1 in retail training. On BG_5_5 and BG_3_5 material 0 gives 9 instead. The ground switch
// alone is not enough, since BG_6_7C and the OV edition's training background give 0 with it on.
TEST_F(SceneryStepsTest, LandscapeGroundSettings) {
  const Row rows[] = {
      {.name = "ENVIRONMENT_1 = 0 on BG_5_5",
       .background = "BG_5_5",
       .ov = false,
       .environment = {1, 0, 0, 0, 0, 0},
       .ground = 9},
      {.name = "BG_3_5 too",
       .background = "BG_3_5",
       .environment = {1, 0, 0, 0, 0, 0},
       .ground = 9},
      {.name = "another material stays",
       .background = "BG_5_5",
       .ov = false,
       .environment = {1, 2, 0, 0, 0, 0},
       .ground = 3},
      {.name = "BG_6_7C draws no ground",
       .background = "BG_6_7C",
       .environment = {1, 0, 0, 0, 0, 0},
       .ground = 0},
      {.name = "training is a landscape in retail",
       .background = "BG_TRAINING",
       .ov = false,
       .environment = {1, 0, 0, 0, 0, 0},
       .ground = 1},
      {.name = "but not in the OV edition",
       .background = "BG_TRAINING",
       .environment = {1, 0, 0, 0, 0, 0},
       .ground = 0},
      // The landscape gives way only where the floor scrolls line by line.
      {.name = "chequered floor",
       .background = "BG_5_5",
       .ov = false,
       .environment = {1, 0, 0, 0, 0, 0},
       .ground = 0,
       .chequered_floor = true},
      {.name = "tunnel layout without the floor",
       .background = "BG_5_5",
       .ov = false,
       .environment = {1, 0, 0, 0, 0, 0},
       .ground = 9,
       .tunnel = true},
      {.name = "ground off",
       .background = "BG_5_5",
       .ov = false,
       .environment = {0, 0, 0, 1, 0, 0},
       .ground = 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row has to set its ground, since an unset optional never equals a number.
    EXPECT_EQ(run(row).kind, row.ground);
  }
}

}  // namespace
}  // namespace zorvane::app

namespace zorvane::app {
namespace {

// The body's stable screen position on the sheared sky layer: the offset moved by whole
// 512-pixel periods toward the anchor, then the shear undone (or the offset itself when the
// shear cannot be undone).
TEST(CelestialRegistration, StablePositionOfTheAnchor) {
  // In each scroll the first two numbers are the shear and the last two the offset. Alpha matters
  // only where the two ticks differ.
  struct Case {
    const char* name;
    render::CelestialScroll previous{};
    render::CelestialScroll current{};
    float alpha = 0;
    std::array<float, 2> anchor;
    std::array<float, 2> stable;
  };
  // The wrapping offset goes from 500 to 10 the short way, 22 pixels forward, so halfway it is
  // 511, and one period back gives -1. In the last two rows the zero offset moves to (0, 512).
  // With shear 0.5 the result (-112, 624) satisfies -112 + 0.5 * (624 - 400) = 0 and 624 + 0.5 *
  // (-112 - 112) = 512. With shear 1 the determinant 1 - 1 * 1 is zero, so the moved offset is
  // returned as it is.
  const Case cases[] = {
      {.name = "still layer at 0",
       .previous = {},
       .current = {},
       .anchor = {104, 288},
       .stable = {0, 0}},
      {.name = "offset layer",
       .previous = {0, 0, 100, 50},
       .current = {0, 0, 100, 50},
       .anchor = {104, 288},
       .stable = {100, 50}},
      {.name = "offset wraps between ticks, then a period toward the anchor",
       .previous = {0, 0, 500, 0},
       .current = {0, 0, 10, 0},
       .alpha = 0.5F,
       .anchor = {104, 288},
       .stable = {-1, 0}},
      {.name = "sheared layer",
       .previous = {0.5F, 0.5F, 0, 0},
       .current = {0.5F, 0.5F, 0, 0},
       .anchor = {112, 400},
       .stable = {-112, 624}},
      {.name = "shear that cannot be undone",
       .previous = {1, 1, 0, 0},
       .current = {1, 1, 0, 0},
       .anchor = {112, 400},
       .stable = {0, 512}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const render::BodyRegistration at =
        render::register_body(c.previous, c.current, c.alpha, c.anchor[0], c.anchor[1]);
    // The registration is the distance from the stable position to the anchor, so subtracting it
    // recovers the position: for the offset layer it is 104 - 100 = 4 across and 288 - 50 = 238
    // down.
    EXPECT_FLOAT_EQ(c.anchor[0] - at.x, c.stable[0]);
    EXPECT_FLOAT_EQ(c.anchor[1] - at.y, c.stable[1]);
  }
}

}  // namespace
}  // namespace zorvane::app
