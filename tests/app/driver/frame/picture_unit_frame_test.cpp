/*
 * Checks how two tick snapshots are blended at a presentation fraction: scroll values, the circle
 * effect with its widening on wide canvases, and whole scroll tables. Scrolls are circular, so the
 * expected values follow the shorter way round, across the wrap where needed. For the tables,
 * capture_scroll_tables reads registers, lines and column words out of a picture unit state, and
 * interpolate_scroll_tables writes blended ones into such a state.
 */
#include "app/driver/frame/picture_unit_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace zorvane::app {
namespace {

using simulation::CircleEffectState;

TEST(PictureUnitFrame, ScrollsMoveTheShorterWayRound) {
  struct Case {
    uint16_t previous, current;
    double alpha;
    int16_t expected;
  };
  // The blend works on the 16-bit circle and only the result is signed: 0x7FFF to 0x8001 is a step
  // of 2, so halfway lies 0x8000, returned as -32768.
  const Case cases[] = {
      {65535, 1, 0.5, 0},                            // wraps forward by 2 x alpha
      {65535, 1, 1.0, 1},                            //
      {1, 65535, 0.5, 0},                            // and back
      {100, 200, 0.25, 125}, {100, 200, -3.0, 100},  // the fraction is clamped
      {100, 200, 7.0, 200},  {0x7FFF, 0x8001, 0.5, static_cast<int16_t>(0x8000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.previous << " -> " << c.current << " at " << c.alpha);
    EXPECT_EQ(interpolate_signed_scroll(c.previous, c.current, c.alpha), c.expected);
  }
}

TEST(PictureUnitFrame, LineScrollsWrapOnThirteenBits) {
  // From 0x1FFE to 0x0002 is 4 steps forward through 0x2000, which is 0 on 13 bits; half of that
  // lands exactly on 0.
  EXPECT_EQ(interpolate_line_scroll(0x1FFE, 0x0002, 0.5), 0x0000);
  EXPECT_EQ(interpolate_line_scroll(0x0002, 0x1FFE, 0.5), 0x0000);
  EXPECT_EQ(interpolate_line_scroll(10, 20, 0.5), 15);
  EXPECT_EQ(interpolate_line_scroll(0x2010, 0x2020, 1.0), 0x0020);  // upper bits dropped
}

TEST(PictureUnitFrame, ANewCircleGrowsFromZeroAtItsCurrentCentre) {
  const CircleEffectState current{
      .active = true, .x = 100, .y = 90, .radius = 40, .red = 200, .green = 100, .blue = 50};
  const CircleEffectState previous{.active = false, .x = 10, .y = 10, .radius = 99};
  // An inactive previous circle contributes nothing: the radius is 40 * 0.25 = 10 and the centre
  // is the current one, not a blend with (10, 10).
  const CircleEffectState frame = interpolate_circle(previous, current, 0.25, 32);
  EXPECT_TRUE(frame.active);
  EXPECT_EQ(frame.radius, 10);
  EXPECT_EQ(frame.x, 132);  // moved right by the game area's left edge
  EXPECT_EQ(frame.y, 90);
  EXPECT_EQ(frame.red, 200);
}

TEST(PictureUnitFrame, AContinuingCircleBlendsCentreRadiusAndColour) {
  const CircleEffectState previous{
      .active = true, .x = -10, .y = 0, .radius = 20, .red = 0, .green = 0, .blue = 0};
  const CircleEffectState current{
      .active = true, .x = 10, .y = 40, .radius = 60, .red = 100, .green = 50, .blue = 255};
  const CircleEffectState frame = interpolate_circle(previous, current, 0.5, 0);
  EXPECT_EQ(frame.radius, 40);
  EXPECT_EQ(frame.x, 0);
  EXPECT_EQ(frame.y, 20);
  EXPECT_EQ(frame.red, 50);
  EXPECT_EQ(frame.green, 25);
  // Halfway from 0 to 255 is 127.5, which rounds up to 128.
  EXPECT_EQ(frame.blue, 128);
}

TEST(PictureUnitFrame, AnEndingCircleKeepsItsStoredValuesAndNoneIsZero) {
  const CircleEffectState previous{.active = true, .x = 5, .radius = 30};
  const CircleEffectState current{.active = false, .x = 7, .radius = 12};
  // The current radius 12 is kept as it is; a blend with the previous 30 would give 21.
  const CircleEffectState ending = interpolate_circle(previous, current, 0.5, 0);
  EXPECT_FALSE(ending.active);
  EXPECT_EQ(ending.radius, 12);
  EXPECT_EQ(ending.x, 7);
  // With both ticks inactive the result is fully cleared, so neither the stored x and radius nor
  // the left edge of 64 shows up in it.
  EXPECT_EQ(interpolate_circle({}, {.x = 3, .radius = 9}, 0.5, 64), CircleEffectState{});
}

TEST(PictureUnitFrame, ScreenFillingCirclesGrowOnWideCanvases) {
  const CircleEffectState circle{.active = true, .x = 200, .y = 112, .radius = 100};
  // The circle is widened only while circle_animation lies from whitefill_circle up to, but not
  // including, laststage_circle. 0x1010 is inside that range.
  const WideCircleInputs inside{.canvas_width = 400,
                                .whitefill_circle = 0x1000,
                                .laststage_circle = 0x1020,
                                .circle_animation = 0x1010};
  // The factor is about 1.34, so a radius of 100 grows to 134.05 and is rounded up to 135, which
  // keeps the edge from falling short.
  const double factor = std::hypot(200.0, 112.0) / 171.0;
  EXPECT_EQ(widen_circle(circle, inside).radius, static_cast<uint16_t>(std::ceil(100 * factor)));

  WideCircleInputs outside = inside;
  outside.circle_animation = 0x1020;  // the end is exclusive
  EXPECT_EQ(widen_circle(circle, outside).radius, 100);

  WideCircleInputs narrow = inside;
  // At this width the radius stays as it was, although the animation is inside the range.
  narrow.canvas_width = 256;
  EXPECT_EQ(widen_circle(circle, narrow).radius, 100);

  WideCircleInputs missing = inside;
  missing.laststage_circle = 0;  // a missing symbol counts as 0: never inside
  EXPECT_EQ(widen_circle(circle, missing).radius, 100);

  // Small reach never shrinks the circle.
  const CircleEffectState corner{.active = true, .x = 0, .y = 0, .radius = 100};
  EXPECT_GE(widen_circle(corner, inside).radius, 100);
  // 65000 times the factor is about 87,000, more than the 16-bit radius holds, so it stops at
  // 65535 instead of wrapping to a small circle.
  const CircleEffectState huge{.active = true, .x = 200, .y = 112, .radius = 65000};
  EXPECT_EQ(widen_circle(huge, inside).radius, 65535);
}

// The offset-per-tile word i of a snapshot.
uint16_t column_word(const simulation::TaviPpuState& ppu, size_t i) {
  // Each word takes two bytes of video memory, low byte first.
  const size_t at = ScrollTables::kColumnAddress + 2 * i;
  return static_cast<uint16_t>(ppu.vram[at] | ppu.vram[at + 1] << 8);
}

TEST(PictureUnitFrame, TheFurtherScrollsMoveToThePresentationInstant) {
  auto ppu = std::make_unique<simulation::TaviPpuState>();
  ScrollTables previous;
  ScrollTables current;
  previous.registers = {65535, 100, 0, 40};
  current.registers = {1, 200, 8, 40};
  previous.lines[5] = 0x1FFE;
  current.lines[5] = 0x0002;
  // Bit 0x4000 marks a word that scrolls. Word 0 has it in both ticks and is blended; word 1 has
  // it only in the current tick, so its old value 100 must not be mixed in.
  previous.columns[0] = 0x4000 | 500;  // scrolls in both ticks: wraps at 512
  current.columns[0] = 0xC000 | 4;
  previous.columns[1] = 100;  // not in the previous tick: the current word as it is
  current.columns[1] = 0x4000 | 200;
  // Every run starts from a cleared state, so nothing written by an earlier run can satisfy a
  // later check.
  const auto run = [&](const ScrollTableFrame& frame) {
    *ppu = {};
    ppu->bg1_hofs = 1;  // the copy holds the current snapshot
    ppu->bg_mode = 2;
    ppu->bg2_vertical_offsets_enabled = true;
    interpolate_scroll_tables(previous, current, frame, *ppu);
  };

  run({.alpha = 0.5});
  EXPECT_EQ(ppu->bg1_hofs, 0);  // forward across the wrap
  EXPECT_EQ(ppu->bg1_vofs, 150);
  EXPECT_EQ(ppu->bg3_hofs, 4);
  EXPECT_EQ(ppu->bg3_vofs, 40);
  EXPECT_EQ(ppu->bg2_horizontal_offsets[5], 0);
  EXPECT_EQ(column_word(*ppu, 0), 0xC000 | 508);  // 500 -> 4 the short way; the current's top bits
  EXPECT_EQ(column_word(*ppu, 1), 0x4000 | 200);
  EXPECT_EQ(column_word(*ppu, 2), 0);

  // In the end sequence the registers stay; the tables still move.
  run({.alpha = 0.5, .end_sequence_scene = true});
  EXPECT_EQ(ppu->bg1_hofs, 1);
  // 0 is what the cleared state held: neither the blended 150 nor the current 200 has been
  // written.
  EXPECT_EQ(ppu->bg1_vofs, 0);
  EXPECT_EQ(ppu->bg2_horizontal_offsets[5], 0);
  EXPECT_EQ(column_word(*ppu, 0), 0xC000 | 508);

  // The enhanced menu's scrolling words step one line further, wrapping on 13 bits.
  current.columns[2] = 0x4000 | 0x1FFF;
  run({.alpha = 1.0, .enhanced_menu = true});
  EXPECT_EQ(column_word(*ppu, 0), 0xC000 | 5);
  EXPECT_EQ(column_word(*ppu, 1), 0x4000 | 201);
  // 0x1FFF + 1 leaves 0 in the low 13 bits; the 0x4000 mark survives and nothing carries into the
  // bits above.
  EXPECT_EQ(column_word(*ppu, 2), 0x4000);
}

TEST(PictureUnitFrame, ScrollTablesAreCapturedFromTheSnapshot) {
  auto ppu = std::make_unique<simulation::TaviPpuState>();
  // Registers are captured as unsigned 16-bit values, so -2 is read back as 0xFFFE.
  ppu->bg1_hofs = -2;
  ppu->bg3_vofs = 7;
  ppu->bg2_horizontal_offsets[223] = 300;
  // Bytes 62 and 63 of the column table are word 31, low byte first, hence 0x4134.
  ppu->vram[0x5F40 + 62] = 0x34;
  ppu->vram[0x5F40 + 63] = 0x41;
  const ScrollTables t = capture_scroll_tables(*ppu);
  EXPECT_EQ(t.registers, (std::array<uint16_t, 4>{0xFFFE, 0, 0, 7}));
  EXPECT_EQ(t.lines[223], 300);
  EXPECT_EQ(t.columns[31], 0x4134);
}

}  // namespace
}  // namespace zorvane::app
