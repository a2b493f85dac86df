/*
 * Checks the results screen by drawing it into a small message buffer and probing single pixels,
 * together with the helpers that pick faces, write figures and read name plates. A ResultsFrame
 * carries what to show, and the kit supplies the text, sprites and symbols of one edition. The
 * retail layout has gauges, names and figures, while the enhanced edition shows faces at positions
 * taken from a table in its image. Most drawing tests render two frames that differ in one input
 * and compare them, so the kit has to stay the same between the two draws.
 */
#include "app/driver/frame/results_screen.h"

#include <gtest/gtest.h>

#include "app/driver/frame/frame_overlays.h"
#include "app/driver/frame/overlay_frame.h"
#include "overlay_kit.h"

namespace zorvane::app {
namespace {

using overlay_test::at;
using overlay_test::blank;
using overlay_test::OverlayKit;

// Each call draws into a new 224 x 192 message, so two results can be compared without marks from
// an earlier draw.
render::Framebuffer draw_results(const OverlayKit& kit, const ResultsFrame& frame) {
  render::Framebuffer message(224, 192, 1);
  draw_results_screen(kit.text, kit.sprites, results_texts(kit.symbols), frame, message);
  return message;
}

// Shields are given in wingman order, and a shield of 0 means an absent wingman. The edition flag
// and the name plates keep their defaults here; tests of the enhanced edition set both afterwards.
ResultsFrame retail_results(std::array<uint8_t, 3> shields, bool bonus = false) {
  ResultsFrame frame;
  frame.results = {.active = true,
                   .percent = 57,
                   .score = 123,
                   .wingman_status = shields,
                   .bonus_credit = bonus};
  return frame;
}

// The rightmost lit column of rows [top, top + 12) right of `from`; -1 when none.
int32_t last_lit_column(const render::Framebuffer& fb, int32_t from, int32_t top) {
  // Starting at -1 lets any real column win the max, so an empty area stays distinct from one lit
  // at column 0.
  int32_t last = -1;
  for (int32_t y = top; y < top + 12; ++y) {
    for (int32_t x = from; x < static_cast<int32_t>(fb.width); ++x) {
      if (at(fb, x, y) != 0) last = std::max(last, x);
    }
  }
  return last;
}

// With shield left, these rows give 7 + 2 x wingman: 7, 9 and 11. At shield 0 the wingman no
// longer matters and the game frame's lowest bit chooses, 4 on odd frames and 17 on even ones.
TEST(ResultsScreen, FacesOfPresentAndAbsentWingmen) {
  const struct {
    size_t wingman;
    uint8_t shield;
    uint8_t game_frame;
    uint8_t face;
  } cases[] = {{0, 1, 0, 7},  {1, 40, 1, 9}, {2, 255, 0, 11}, {0, 0, 1, 4},
               {0, 0, 0, 17}, {2, 0, 3, 4},  {1, 0, 2, 17}};
  for (const auto& c : cases) {
    // The bytes are widened to int in the failure message because a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(results_face(c.wingman, c.shield, c.game_frame), c.face)
        << c.wingman << " " << int{c.shield} << " " << int{c.game_frame};
  }
}

TEST(ResultsScreen, FiguresAreWrittenOut) {
  EXPECT_EQ(results_percent_text(0), "0%");
  EXPECT_EQ(results_percent_text(100), "100%");
  EXPECT_EQ(results_score_text(0), "0");
  // The stored score counts hundreds, so 123 is written as 12300, while 0 stays a single digit.
  EXPECT_EQ(results_score_text(123), "12300");
  EXPECT_EQ(results_score_text(65535), "6553500");  // past 16 bits once multiplied
  // The argument is the text's width and the result its left column: a width of 30 gives 208 - 30
  // = 178.
  EXPECT_EQ(results_right_aligned(0), 208);
  EXPECT_EQ(results_right_aligned(30), 178);
}

TEST(ResultsScreen, AWingmanShieldAboveFortyFillsExactlyFortyPixels) {
  const OverlayKit& kit = overlay_test::retail_kit();
  const render::Framebuffer message = draw_results(kit, retail_results({200, 40, 12}));
  const struct {
    int32_t gauge_x;
    int32_t filled;
  } gauges[] = {{11, 40}, {91, 40}, {171, 12}};
  // A gauge has its left edge at gauge_x, 40 inner columns from gauge_x + 2 to gauge_x + 41, and
  // its right edge at gauge_x + 43.
  for (const auto& g : gauges) {
    for (int32_t y = 140; y <= 147; ++y) {
      EXPECT_EQ(at(message, g.gauge_x, y), kGaugeFrameColour);
      EXPECT_EQ(at(message, g.gauge_x + 43, y), kGaugeFrameColour);
      for (int32_t i = 0; i < 40; ++i) {
        // For the gauge at 171 with shield 12, columns 173 to 184 are filled and 185 to 212 are
        // empty. A shield of 200 must stop at the fortieth column and leave the right edge intact.
        const uint8_t want = i < g.filled ? kGaugeFillColour : kGaugeEmptyColour;
        EXPECT_EQ(at(message, g.gauge_x + 2 + i, y), want) << g.gauge_x << " " << i << " " << y;
      }
    }
    EXPECT_EQ(at(message, g.gauge_x + 20, 138), kGaugeFrameColour);
    EXPECT_EQ(at(message, g.gauge_x + 20, 149), kGaugeFrameColour);
  }
}

TEST(ResultsScreen, AnAbsentWingmanHasNoGaugeAndIsMarkedDown) {
  const OverlayKit& kit = overlay_test::retail_kit();
  const render::Framebuffer present = draw_results(kit, retail_results({10, 10, 10}));
  const render::Framebuffer absent = draw_results(kit, retail_results({10, 0, 10}));
  // The gauge's left edge, below the name and above "DOWN".
  EXPECT_EQ(at(present, 91, 142), kGaugeFrameColour);
  EXPECT_EQ(at(absent, 91, 142), 0);
  // "DOWN" starts at column 91 below the name, left of where a present name starts (96).
  const auto lit_left_of_names = [](const render::Framebuffer& fb) {
    for (int32_t y = 151; y < 163; ++y) {
      for (int32_t x = 91; x < 96; ++x) {
        if (at(fb, x, y) != 0) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(lit_left_of_names(absent));
  EXPECT_FALSE(lit_left_of_names(present));
  // The others are unchanged.
  for (int32_t y = 96; y < 192; ++y) {
    // ASSERT ends the test at the first differing pixel; EXPECT could print thousands of failures
    // for one shifted picture.
    for (int32_t x = 0; x < 80; ++x)
      ASSERT_EQ(at(present, x, y), at(absent, x, y)) << x << " " << y;
  }
}

// The two frames differ in length but end in the same character: "5%" and "100%", then "100" and
// "6553500". That is why the last lit column can be compared exactly; figures ending in different
// glyphs could stop at different columns.
TEST(ResultsScreen, FiguresEndAtColumn208WhateverTheirLength) {
  const OverlayKit& kit = overlay_test::retail_kit();
  ResultsFrame short_figures = retail_results({1, 1, 1});
  short_figures.results.percent = 5;
  short_figures.results.score = 1;
  ResultsFrame long_figures = retail_results({1, 1, 1});
  long_figures.results.percent = 100;
  long_figures.results.score = 65535;
  const render::Framebuffer a = draw_results(kit, short_figures);
  const render::Framebuffer b = draw_results(kit, long_figures);
  // The percentage is looked for from row 24 and the score from row 40, twelve rows each.
  for (const int32_t y : {24, 40}) {
    // Right of the completion bar (which ends at column 163).
    const int32_t end = last_lit_column(a, 164, y);
    EXPECT_GT(end, 190) << y;
    EXPECT_LT(end, 208) << y;
    EXPECT_EQ(last_lit_column(b, 164, y), end) << y;
  }
}

TEST(ResultsScreen, TheBonusScreenHasNoCompletionBarOrPercentage) {
  const OverlayKit& kit = overlay_test::retail_kit();
  // Only the bonus flag differs between the two draws, so a missing bar or percentage can come
  // from nothing else.
  const render::Framebuffer plain = draw_results(kit, retail_results({1, 1, 1}));
  const render::Framebuffer bonus = draw_results(kit, retail_results({1, 1, 1}, true));
  EXPECT_EQ(at(plain, 60, 24), 126);  // the bar's corner
  EXPECT_EQ(at(bonus, 60, 24), 0);
  EXPECT_NE(last_lit_column(plain, 164, 24), -1);
  EXPECT_EQ(last_lit_column(bonus, 164, 24), -1);
  EXPECT_NE(last_lit_column(bonus, 164, 40), -1);  // the score stays
}

TEST(ResultsScreen, NothingWhileTheResultsAreNotShown) {
  ResultsFrame frame = retail_results({1, 0, 1});
  frame.results.active = false;
  EXPECT_TRUE(blank(draw_results(overlay_test::retail_kit(), frame)));
  frame.ov_edition = true;
  // The plates are filled in so that the blank picture is due to the inactive results; an enhanced
  // frame without plates is blank anyway.
  frame.name_plates = NamePlatePositions{3, 96, 12, 96, 21, 96};
  EXPECT_TRUE(blank(draw_results(overlay_test::ov_kit(), frame)));
}

TEST(ResultsScreen, TheEnhancedEditionShowsTheFacesAtTheirNamePlates) {
  const OverlayKit& kit = overlay_test::ov_kit();
  ResultsFrame frame = retail_results({5, 0, 5});
  frame.ov_edition = true;
  // The six numbers are three x, y pairs with x in units of 8 pixels and y in pixels: 2, 12 and 20
  // become columns 16, 96 and 160. The positions are far enough apart that no portraits overlap,
  // which the count of lit pixels relies on.
  frame.name_plates = NamePlatePositions{2, 10, 12, 60, 20, 100};
  const render::Framebuffer message = draw_results(kit, frame);
  // Portraits are opaque 32 x 40 boxes; nothing else is drawn.
  size_t lit = 0;
  for (const uint8_t p : message.pixels) lit += p != 0 ? 1 : 0;
  EXPECT_EQ(lit, 3u * 32 * 40);
  // Two opposite corners must be lit and the pixels just outside them dark, which pins each box to
  // its exact columns.
  for (const auto& [x, y] : {std::pair{16, 10}, std::pair{96, 60}, std::pair{160, 100}}) {
    EXPECT_NE(at(message, x, y), 0) << x;
    EXPECT_NE(at(message, x + 31, y + 39), 0) << x;
    EXPECT_EQ(at(message, x - 1, y), 0) << x;
    EXPECT_EQ(at(message, x + 32, y + 39), 0) << x;
  }

  // A cartridge without the table shows nothing rather than guess.
  frame.name_plates.reset();
  EXPECT_TRUE(blank(draw_results(kit, frame)));
}

TEST(ResultsScreen, NamePlatesAreReadOnlyFromTheImage) {
  const OverlayKit& kit = overlay_test::ov_kit();
  const uint32_t table = kit.symbols.namegfxpos;
  // Address 0 stands for a missing table and reads as nullopt below, so the test cannot go on with
  // it.
  ASSERT_NE(table, 0u);
  EXPECT_EQ(read_name_plates(kit.edition.rom, table), (NamePlatePositions{3, 96, 12, 96, 21, 96}));
  EXPECT_EQ(read_name_plates(kit.edition.rom, 0), std::nullopt);
  EXPECT_EQ(read_name_plates(kit.edition.rom, 0x7E1000), std::nullopt);  // RAM
  EXPECT_EQ(read_name_plates(kit.edition.rom, 0x00FFFC), std::nullopt);  // runs into $10000
  EXPECT_EQ(read_name_plates(kit.edition.rom, 0x6FFFFF), std::nullopt);  // past the image
}

}  // namespace
}  // namespace zorvane::app
