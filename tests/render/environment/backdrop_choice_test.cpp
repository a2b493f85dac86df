#include "render/environment/backdrop_choice.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/trace.h"
#include "tests/support/backdrop_stand_ins.h"

namespace zorvane::render {
namespace {

using testing::backdrop_background;

struct Scenario {
  const char* name;
  const char* background = "";
  bool ov = true;
  bool menu = false;
  uint32_t choice = 255;
  bool game_over = false;
  uint8_t bg_mode = 2;
  bool large_tiles = false;
  bool sky = true;
  bool ground = false;
  double vertical = 40;
  // Expected: the library picture (or none), the projection code, kind, style and horizon.
  std::optional<uint32_t> picture{};
  float code = 0;
  uint32_t kind = 0;
  uint32_t style = 0;
  std::optional<float> horizon{};
  bool atlas = false;  // the picture is an atlas, not a library image
  std::array<int16_t, 9> camera{0, 0, 0, 0, 16384, 0, 0, 0, 0};
  std::optional<float> slope{};
  std::optional<float> scroll{};
};

class BackdropChoiceTest : public ::testing::Test {
 protected:
  BackdropChoiceTest()
      : library_(pictures_.provider()),
        choice_(library_, pictures_.provider()),
        symbols_(testing::backdrop_symbols()),
        ppu_(std::make_unique<simulation::TaviPpuState>()) {}

  EnvironmentEffects run(const Scenario& s) {
    ppu_->bg_mode = s.bg_mode;
    ppu_->bg2_large_tiles = s.large_tiles;
    BackdropFrame frame;
    frame.background = backdrop_background(s.background);
    frame.ov = s.ov;
    frame.ov_menu = s.menu;
    frame.menu_choice = s.choice;
    frame.game_over = s.game_over;
    frame.ppu = ppu_.get();
    frame.options.enhanced_sky = s.sky;
    frame.options.enhanced_ground = s.ground;
    frame.horizontal = 100;
    frame.vertical = s.vertical;
    frame.time = 2;
    frame.camera = s.camera;
    EnvironmentEffects effects;
    choice_.choose(frame, symbols_, effects);
    return effects;
  }

  testing::BackdropPictures pictures_;
  EnhancedBackdropLibrary library_;
  BackdropChoice choice_;
  BackdropSymbols symbols_;
  std::unique_ptr<simulation::TaviPpuState> ppu_;
};

TEST_F(BackdropChoiceTest, Scenarios) {
  const Scenario scenarios[] = {
      {.name = "landscape 8 with the sky on",
       .background = "BG_1_1C",
       .picture = 8,
       .code = 0,
       .style = 1},
      {.name = "no sky: ground fields only",
       .background = "BG_1_1C",
       .sky = false,
       .ground = true,
       .kind = 1,
       .style = 0},
      {.name = "BG_1_2 in OV",
       .background = "BG_1_2",
       .picture = 20,
       .code = 2,
       .style = 1,
       .horizon = 352 - 40},
      {.name = "BG_1_2 in retail",
       .background = "BG_1_2",
       .ov = false,
       .picture = 20,
       .code = 2,
       .style = 1,
       .horizon = 352 - 40},
      {.name = "BG_6_3 in OV",
       .background = "BG_6_3",
       .picture = 19,
       .code = 2,
       .style = 1,
       .horizon = 384 - 40},
      {.name = "BG_6_3 in retail", .background = "BG_6_3", .ov = false},
      {.name = "menu choice 2",
       .menu = true,
       .choice = 2,
       .picture = 7,
       .code = 1,
       .style = 1,
       .horizon = 112},
      {.name = "menu choice 30",
       .menu = true,
       .choice = 30,
       .picture = 16,
       .code = 1,
       .style = 1,
       .horizon = 124 - 40},
      {.name = "BG_3_4B in mode 1", .background = "BG_3_4B", .bg_mode = 1},
      {.name = "BG_3_4B in mode 2", .background = "BG_3_4B", .picture = 23, .code = 4, .style = 1},
      {.name = "retail BG_1_4",
       .background = "BG_1_4",
       .ov = false,
       .picture = 30,
       .code = 4,
       .style = 1},
      {.name = "OV BG_1_4, large tiles",
       .background = "BG_1_4",
       .large_tiles = true,
       .picture = 26,
       .code = 4,
       .style = 1},
      {.name = "OV BG_1_4, small tiles: cloud limb",
       .background = "BG_1_4",
       .code = 9,
       .style = 1,
       .atlas = true},
      {.name = "the orbit: banded moon on the orbital surface",
       .background = "BG_5_1I",
       .code = 10,
       .style = 1,
       .horizon = 420 - 40,
       .atlas = true},
      {.name = "game over: deep space",
       .game_over = true,
       .code = 2,
       .style = 1,
       .horizon = -40,
       .atlas = true},
      {.name = "menu face planet",
       .menu = true,
       .choice = 18,
       .bg_mode = 1,
       .code = 5,
       .style = 1,
       .atlas = true},
      {.name = "menu radial rings",
       .menu = true,
       .choice = 23,
       .bg_mode = 1,
       .code = 2,
       .style = 1,
       .horizon = -40,
       .atlas = true},
      {.name = "BG_2_2: banded moon over the orbital surface of picture 28",
       .background = "BG_2_2",
       .code = 10,
       .style = 1,
       .atlas = true},
      {.name = "retail training landscape",
       .background = "BG_TRAINING",
       .ov = false,
       .picture = 8,
       .style = 1},
      {.name = "OV training: no landscape", .background = "BG_TRAINING"},
      {.name = "the vortex scrolls half a turn further",
       .background = "BG_3_7C",
       .picture = 29,
       .code = 2,
       .style = 1,
       .horizon = 112,
       .scroll = 356},
      {.name = "slope from the camera outside the menu",
       .background = "BG_1_2",
       .picture = 20,
       .code = 2,
       .style = 1,
       .camera = {0, 0, 0, 8192, 16384, 0, 0, 0, 0},
       .slope = -0.5F},
      {.name = "no slope in the menu",
       .menu = true,
       .choice = 2,
       .picture = 7,
       .code = 1,
       .style = 1,
       .camera = {0, 0, 0, 8192, 16384, 0, 0, 0, 0},
       .slope = 0},
      {.name = "the orbit from outside",
       .background = "BG_5_1E",
       .code = 10,
       .style = 1,
       .horizon = 400 - 40,
       .atlas = true},
      {.name = "menu choice 9: city moons",
       .menu = true,
       .choice = 9,
       .bg_mode = 1,
       .code = 8,
       .style = 1,
       .atlas = true},
      {.name = "menu choice 32: cratered moon over picture 13",
       .menu = true,
       .choice = 32,
       .bg_mode = 1,
       .code = 6,
       .style = 1,
       .atlas = true},
      {.name = "BG_5_4: two cratered moons",
       .background = "BG_5_4",
       .code = 6,
       .style = 1,
       .atlas = true},
      {.name = "BG_SPECIAL: the face planet outside the menu",
       .background = "BG_SPECIAL",
       .code = 5,
       .style = 1,
       .atlas = true},
      {.name = "BG_INTRO: body 31", .background = "BG_INTRO", .picture = 25, .code = 4, .style = 1},
      {.name = "BG_3_2: body 27", .background = "BG_3_2", .picture = 24, .code = 4, .style = 1},
  };
  for (const Scenario& s : scenarios) {
    const EnvironmentEffects e = run(s);
    const bool expect_image = s.picture.has_value() || s.atlas;
    EXPECT_EQ(e.backdrop != nullptr, expect_image) << s.name;
    if (s.picture) {
      EXPECT_EQ(library_.index_of(e.backdrop), s.picture) << s.name;
    } else if (s.atlas && e.backdrop != nullptr) {
      EXPECT_FALSE(library_.index_of(e.backdrop)) << s.name;
    }
    if (expect_image) {
      EXPECT_EQ(e.descriptor[3], s.code) << s.name;
    }
    EXPECT_EQ(e.kind, s.kind) << s.name;
    EXPECT_EQ(e.style, s.style) << s.name;
    if (s.horizon) {
      EXPECT_FLOAT_EQ(e.horizon_offset, *s.horizon) << s.name;
    }
    if (s.slope) {
      EXPECT_FLOAT_EQ(e.horizon_slope, *s.slope) << s.name;
    }
    if (s.scroll) {
      EXPECT_FLOAT_EQ(e.scroll, *s.scroll) << s.name;
    }
  }
}

TEST_F(BackdropChoiceTest, PanoramaFitAndDeepSpaceClasses) {
  // Menu choice 34 shows picture 32 with p0 = 1/256: widened by hypot(256, 224) / 256.
  const EnvironmentEffects wide = run({.name = "", .menu = true, .choice = 34, .bg_mode = 1});
  const float s = std::hypot(256.0F, 224.0F) / 256;
  EXPECT_NEAR(wide.descriptor[0], 1.0F / 256 / s, 1e-7);
  EXPECT_NEAR(wide.scroll, 100 * s, 1e-3);
  for (uint32_t j = 7; j <= 31; ++j) EXPECT_EQ(wide.regions[j], 7);
  EXPECT_EQ(wide.regions[32], 0);
  // A 1/512 panorama keeps its descriptor.
  const EnvironmentEffects plain = run({.name = "", .background = "BG_1_1C"});
  EXPECT_FLOAT_EQ(plain.descriptor[0], 1.0F / 512);

  const EnvironmentEffects deep = run({.name = "", .game_over = true});
  EXPECT_EQ(deep.gain, 1);
  EXPECT_EQ(deep.regions[0], 0);
  EXPECT_EQ(deep.regions[74], 0);
  EXPECT_EQ(deep.regions[75], 7);
  EXPECT_EQ(deep.horizon_slope, 0);
}

TEST_F(BackdropChoiceTest, WaterOfTheRiverStage) {
  ppu_->cgram[3] = static_cast<uint16_t>(2 | 8 << 5 | 20 << 10);    // blue water
  ppu_->cgram[4] = static_cast<uint16_t>(20 | 20 << 5 | 26 << 10);  // light grey: not water
  ppu_->cgram[5] = static_cast<uint16_t>(20 | 8 << 5 | 2 << 10);    // red: not water
  const EnvironmentEffects e =
      run({.name = "", .background = "BG_2_3B", .bg_mode = 1, .sky = false, .ground = true});
  EXPECT_EQ(e.kind, 1U);
  EXPECT_FLOAT_EQ(e.horizon_offset, 112);
  EXPECT_EQ(e.regions[3], 5);
  EXPECT_EQ(e.regions[4], 0);
  EXPECT_EQ(e.regions[5], 0);
  EXPECT_EQ(e.backdrop, nullptr);
}

TEST_F(BackdropChoiceTest, ResetAndRedSand) {
  // Kind AUTO on "BG_3_5" becomes red sand; the reset clears the gain and the shapes.
  const EnvironmentEffects e =
      run({.name = "", .background = "BG_3_5", .sky = false, .ground = true});
  EXPECT_EQ(e.kind, 9U);
  EXPECT_EQ(e.gain, 0);
  EXPECT_EQ(e.shapes, BackdropShapes{});
  EXPECT_EQ(e.descriptor, (BackdropDescriptor{1.0F / 512, 1.0F / 160, 1.0F, 0}));
  EXPECT_EQ(choice_.landscape_picture(), std::nullopt);
}

TEST_F(BackdropChoiceTest, TraceInScriptedRuns) {
  setenv("ZORVANE_TEST_FRAMES", "5", 1);
  setenv("ZORVANE_TRACE_RENDER_STATE", "1", 1);
  std::vector<std::string> lines;
  {
    diagnostics::ScopedCapture capture;
    run({.name = "", .background = "BG_1_2"});
    lines = capture.lines();
  }
  unsetenv("ZORVANE_TEST_FRAMES");
  unsetenv("ZORVANE_TRACE_RENDER_STATE");
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].rfind("enhanced-backdrop-selection: background=" +
                               std::to_string(backdrop_background("BG_1_2")) +
                               " artwork=20 mode=2 ground=0 "
                               "sky=1 ovMenu=0 horizon=312 slope=0 panoramaScale=",
                           0),
            0U)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("enhanced-backdrop-palette: frame=0 bg=", 0), 0U) << lines[1];
}

}  // namespace
}  // namespace zorvane::render
