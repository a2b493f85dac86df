#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "tests/simulation/console/coprocessor_rig.h"

namespace zorvane::simulation::bridge_test {
namespace {

constexpr uint32_t kScrollBuffer = 0x701000;
constexpr uint32_t kViewPosX = 0x700020;
constexpr uint32_t kScrollXOff = 0x700022;
constexpr uint32_t kRasterY1 = 0x700024;
constexpr uint32_t kSineOffset = 0x700026;
constexpr uint32_t kTestK = 0x700028;
constexpr uint32_t kTestK2 = 0x70002A;
constexpr uint32_t kTestK3 = 0x70002C;
constexpr uint32_t kTestK4 = 0x70002E;
constexpr uint32_t kWaterSine = 0x018000;
constexpr uint32_t kWaterSineEnd = 0x018010;
constexpr uint32_t kWaterShifts = 0x018100;
constexpr uint32_t kHoleTable = 0x018200;
constexpr uint32_t kHoleTableEnd = 0x018300;
constexpr uint32_t kAnimated = 0x018400;

// Binds the symbols the generators look up: variables in coprocessor RAM, sample tables in the
// image. The gap between a start and an end symbol is the table's length, 16 bytes for the water
// sine and 256 for the hole table, and M_SINEOFFSET wraps at it.
testing::CartridgeKit raster_kit(uint32_t scroll_buffer = kScrollBuffer) {
  testing::CartridgeKit kit;
  kit.symbol("BG_SCROLLBUFFER", scroll_buffer)
      .symbol("M_VIEWPOSX", kViewPosX)
      .symbol("M_SCROLLXOFF", kScrollXOff)
      .symbol("M_Y1", kRasterY1)
      .symbol("M_SINEOFFSET", kSineOffset)
      .symbol("TESTK", kTestK)
      .symbol("TESTK2", kTestK2)
      .symbol("TESTK3", kTestK3)
      .symbol("TESTK4", kTestK4)
      .symbol("WATERSINETAB", kWaterSine)
      .symbol("WATERSINETABEND", kWaterSineEnd)
      .symbol("WSCTAB", kWaterShifts)
      .symbol("BHOLETAB", kHoleTable)
      .symbol("BHOLETABEND", kHoleTableEnd);
  return kit;
}

// The scroll value of line n, after checking its HDMA line count.
uint16_t line(const CoprocessorRig& rig, uint32_t n, uint32_t buffer = kScrollBuffer) {
  // An entry is a count byte and a little-endian scroll word, hence the step of three. A wrong
  // count is reported, but the word is still returned.
  EXPECT_EQ(rig.byte(buffer + 3 * n), 1) << "line count of line " << n;
  return rig.word(buffer + 3 * n + 1);
}

struct LineCase {
  uint32_t line;
  uint16_t value;
};

void expect_lines(const CoprocessorRig& rig, const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    EXPECT_EQ(line(rig, c.line), c.value) << "line " << c.line;
  }
}

TEST(BridgeRaster, RotatingTableLeansTheHalvesApart) {
  struct Case {
    const char* name;
    uint16_t view, scroll, y1;
    std::vector<LineCase> lines;
  };
  const Case cases[] = {
      // Slope NOT 0 = -1: T(k) = -1 for every line.
      {"level", 0, 100, 0xFFF0, {{111, 97}, {112, 98}, {0, 97}, {223, 98}}},
      // Slope NOT asr(16256, 7) = -128 (-0.5 per line): T = -1, -1, -2, -2, ...
      {"half",
       16256,
       0,
       0,
       {{111, 0xFFFF},
        {110, 0xFFFF},
        {109, 0xFFFE},
        {108, 0xFFFE},
        {112, 0},
        {113, 0},
        {114, 1},
        {115, 1},
        {0, 0xFFC8},
        {223, 55}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoprocessorRig rig(raster_kit());
    rig.set_word(kViewPosX, c.view);
    rig.set_word(kScrollXOff, c.scroll);
    rig.set_word(kRasterY1, c.y1);
    rig.impl->generate_rotating_horizontal_offsets();
    expect_lines(rig, c.lines);
  }
}

// A view position of $FFFF counts as negative and takes one off the base of 128, so all 224 lines
// hold 127. A zero count ends an HDMA table, which is why the byte after the last entry is checked
// too.
TEST(BridgeRaster, ConstantTableFillsEveryLine) {
  CoprocessorRig rig(raster_kit());
  rig.set_word(kViewPosX, 0xFFFF);
  rig.impl->generate_constant_horizontal_offsets();
  for (uint32_t n = 0; n < 224; ++n) EXPECT_EQ(line(rig, n), 127) << "line " << n;
  EXPECT_EQ(rig.byte(kScrollBuffer + 3 * 224), 0) << "nothing past line 223";
}

TEST(BridgeRaster, TableOffsetsWrapInCoprocessorRam) {
  CoprocessorRig rig(raster_kit(0x70FFFE));
  rig.set_word(kScrollXOff, 0x1234 - 128);
  rig.impl->generate_constant_horizontal_offsets();
  EXPECT_EQ(rig.byte(0x70FFFE), 1);
  EXPECT_EQ(rig.byte(0x70FFFF), 0x34);
  EXPECT_EQ(rig.byte(0x700000), 0x12);
  EXPECT_EQ(rig.byte(0x700001), 1) << "line 1 follows at offset 1";
  EXPECT_EQ(rig.word(0x700002), 0x1234);
}

TEST(BridgeRaster, TunnelSlopeAccumulatesInEighthsOfAPixel) {
  struct Case {
    uint16_t view;
    std::vector<LineCase> lines;
  };
  const Case cases[] = {
      // s4(96) = 408 ($0198): T = 1, 3, 4, 6, ...
      {96, {{111, 129}, {110, 131}, {109, 132}, {108, 134}, {112, 129}, {115, 134}}},
      // s4(-1) = -5: T(k) = -1 until (k + 1) x 5 passes 256.
      {0xFFFF, {{111, 127}, {61, 127}, {60, 126}, {112, 127}, {162, 127}, {163, 126}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    CoprocessorRig rig(raster_kit());
    rig.set_word(kViewPosX, c.view);
    rig.impl->generate_tunnel_horizontal_offsets();
    expect_lines(rig, c.lines);
  }
}

TEST(BridgeRaster, SineOffsetStepsBackAndWraps) {
  struct Case {
    uint16_t before, after;
  };
  for (const Case c : {Case{0, 15}, Case{5, 4}, Case{1, 0}}) {
    CoprocessorRig rig(raster_kit());
    rig.set_word(kSineOffset, c.before);
    rig.impl->generate_flat_water_horizontal_offsets();
    EXPECT_EQ(rig.word(kSineOffset), c.after) << "from " << c.before;
  }
}

// Samples from the table's last byte on: the sample of lower line k is the byte at this offset
// from the table's start (each sample holds for k >> 3 further lines).
constexpr uint32_t kSampleOffsets[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 24, 25, 25,
                                       26, 26, 27, 27, 28, 28, 28, 29, 29, 29, 30, 30};

// No two of the first 256 offsets share a value, as 7 is odd, so reading a neighbouring sample
// shows up. The arithmetic is unsigned until the cast: offset 8 gives 56 - 100 = -44.
int8_t sample_value(uint32_t offset) {
  return static_cast<int8_t>(offset * 7 - 100);
}

// Fills 160 bytes although the table is 16 long, because the lower half reads on past
// WATERSINETABEND. The fill stops short of WSCTAB, 256 bytes in.
testing::CartridgeKit water_kit() {
  testing::CartridgeKit kit = raster_kit();
  for (uint32_t i = 0; i < 160; ++i) {
    kit.byte(kWaterSine + i, static_cast<uint8_t>(sample_value(i)));
  }
  return kit;
}

// The offset steps back from 0 to 15 and the first lower line takes the byte after it, offset 16.
// Upper lines get no sample and stay at 128.
TEST(BridgeRaster, FlatWaterAddsEachSampleToTheLowerHalf) {
  CoprocessorRig rig(water_kit());
  rig.impl->generate_flat_water_horizontal_offsets();
  for (uint32_t k = 0; k < std::size(kSampleOffsets); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(line(rig, 111 - k), 128);
    EXPECT_EQ(line(rig, 112 + k), static_cast<uint16_t>(128 + sample_value(kSampleOffsets[k])));
  }
}

TEST(BridgeRaster, WaterShiftsEachSampleByItsLine) {
  testing::CartridgeKit kit = water_kit();
  // Shift counts for k = 0, 1, 2, 3 at "WSCTAB" + 112 - k.
  kit.bytes(kWaterShifts + 109, {31, 20, 2, 0});
  CoprocessorRig rig(kit);
  rig.set_word(kViewPosX, 96);  // T = 1, 3, 4, 6
  rig.impl->generate_water_horizontal_offsets();
  // Samples: offset 16 is 12, 17 is 19, 18 is 26, 19 is 33.
  expect_lines(
      rig,
      {{111, 129}, {112, 129 + 12}, {110, 131}, {113, 131 + 4}, {114, 132 + 0}, {115, 134 + 0}});
  // Negative samples round down: offset 8 is -44, shifted by 0..31 (no slope here).
  CoprocessorRig negative(kit);
  negative.set_word(kSineOffset, 8);  // steps back to 7; the first lower sample is at 8
  negative.impl->generate_water_horizontal_offsets();
  EXPECT_EQ(line(negative, 112), static_cast<uint16_t>(128 - 44));
  // Offset 9 is -37, and -37 >> 2 is -10, giving 118; a division would round to -9.
  EXPECT_EQ(line(negative, 113), static_cast<uint16_t>(128 + (-37 >> 2)));
  EXPECT_EQ(line(negative, 114), static_cast<uint16_t>(128 - 1)) << "a large shift leaves -1";
  EXPECT_EQ(line(negative, 115), static_cast<uint16_t>(128 - 1));
}

TEST(BridgeRaster, AnimatedTableSwaysAndMirrors) {
  testing::CartridgeKit kit = raster_kit();
  for (uint32_t i = 0; i < 120; ++i) kit.byte(kAnimated + i, static_cast<uint8_t>(i * 3 - 60));
  CoprocessorRig rig(kit);
  // The state words move before the table is built. TESTK3 counts from 1 to 0, which reloads it
  // and negates TESTK4 to -2; TESTK2 then goes from 10 to 8, and the slope is taken from that 8.
  rig.set_word(kTestK, 5);
  rig.set_word(kTestK2, 10);
  rig.set_word(kTestK3, 1);
  rig.set_word(kTestK4, 2);
  rig.set_word(kScrollXOff, 0x0100);
  rig.impl->generate_animated_table_horizontal_offsets(kAnimated, kAnimated + 8);
  EXPECT_EQ(rig.word(kTestK3), 0x0140) << "the countdown restarts";
  EXPECT_EQ(rig.word(kTestK4), 0xFFFE) << "the sway turns";
  EXPECT_EQ(rig.word(kTestK2), 8);
  EXPECT_EQ(rig.word(kTestK), 0) << "5 + 3 reaches the table length 8";
  // Slope s4(8) = 34: T(0) = 0, T(7) = 1, T(111) = 14. Samples from the table's start.
  const auto value = [](uint32_t k, int32_t t) {
    // The base is 512 here, plus the scroll of $100. For k = 111 the sample 273 wraps to 17, so
    // the outermost lines hold 256 + 512 + 14 + 17 = 799.
    return static_cast<uint16_t>(0x100 + 512 + t + static_cast<int8_t>(k * 3 - 60));
  };
  expect_lines(rig, {{112, value(0, 0)},
                     {111, value(0, 0)},
                     {119, value(7, 1)},
                     {104, value(7, 1)},
                     {223, value(111, 14)},
                     {0, value(111, 14)}});
}

TEST(BridgeRaster, AnimatedTableTurnsEveryCountdown) {
  CoprocessorRig rig(raster_kit());
  rig.set_word(kTestK3, 1);
  rig.set_word(kTestK4, 1);
  rig.set_word(kTestK, 2);
  // A countdown of 1 turns on the first launch, and each reload of $140 puts the next turn 320
  // launches later, at 321 and 641. A fourth would come at 961, beyond the 768 launches run here.
  std::vector<uint32_t> turns;
  for (uint32_t launch = 1; launch <= 0x300; ++launch) {
    const uint16_t before = rig.word(kTestK4);
    rig.impl->generate_animated_table_horizontal_offsets(kAnimated, kAnimated + 8);
    if (rig.word(kTestK4) != before) turns.push_back(launch);
    if (launch == 1) {
      EXPECT_EQ(rig.word(kTestK), 5) << "below the length: no wrap";
    }
  }
  EXPECT_EQ(turns, (std::vector<uint32_t>{1, 1 + 0x140, 1 + 2 * 0x140}));
}

// An entry holds the sample plus $80 twice, then a zero byte. Distance k fills entries 126 - k and
// 127 + k, so k = 0..126 makes 254 entries.
TEST(BridgeRaster, OscillationWritesMirroredTriples) {
  testing::CartridgeKit kit = raster_kit();
  kit.byte(kHoleTable + 0xFF - 1, 0x80).byte(kHoleTable + 0xFF, 0x7F);
  CoprocessorRig rig(kit);
  rig.set_word(kSineOffset, 0);  // steps back to $FF: the samples start at the table's end
  rig.set_word(kScrollBuffer + 3 * 254, 0xBEEF);
  rig.impl->generate_oscillation_horizontal_offsets();
  struct Entry {
    uint32_t entry;
    uint8_t value;
  };
  // k = 0 reads $7F (entries 126 and 127), k = 1 reads the zero after it, k = 126 too.
  for (const Entry e : {Entry{126, 0xFF}, Entry{127, 0xFF}, Entry{125, 0x80}, Entry{128, 0x80},
                        Entry{0, 0x80}, Entry{253, 0x80}}) {
    SCOPED_TRACE(e.entry);
    const uint32_t at = kScrollBuffer + 3 * e.entry;
    EXPECT_EQ(rig.byte(at), e.value);
    EXPECT_EQ(rig.byte(at + 1), e.value);
    EXPECT_EQ(rig.byte(at + 2), 0);
  }
  EXPECT_EQ(rig.word(kScrollBuffer + 3 * 254), 0xBEEF) << "254 entries only";

  CoprocessorRig low(kit);
  low.set_word(kSineOffset, 0xFF);  // steps back to $FE: the $80 byte comes first
  low.impl->generate_oscillation_horizontal_offsets();
  // $80 + $80 is $100, of which the low byte is kept: both scroll bytes are 0 and no carry reaches
  // the third.
  EXPECT_EQ(low.word(kScrollBuffer + 3 * 126), 0);
  EXPECT_EQ(low.byte(kScrollBuffer + 3 * 126 + 2), 0);
  EXPECT_EQ(low.byte(kScrollBuffer + 3 * 125), 0xFF);
}

TEST(BridgeRaster, SamplesBeyondTheImageThrow) {
  // The hole table is bound to an address past the end of the image, so the exception comes from
  // reading a sample.
  testing::CartridgeKit kit;
  kit.symbol("BHOLETAB", 0x048000).symbol("BHOLETABEND", 0x048010);
  CoprocessorRig rig(kit);
  EXPECT_THROW(rig.impl->generate_oscillation_horizontal_offsets(), std::out_of_range);
}

TEST(BridgeRaster, AbsentSymbolsUseOffsetZero) {
  // Three bytes per entry: 224 lines, or the oscillation's 254 entries.
  constexpr uint32_t kLineTable = 224 * 3;
  // The last field is the table's size in bytes. The animated generator takes its bounds as
  // arguments, so it is passed 0 for both.
  const AbsentSymbolsCase cases[] = {
      {"rotating", [](Wdc65816::Impl& i) { i.generate_rotating_horizontal_offsets(); }, kLineTable},
      {"constant", [](Wdc65816::Impl& i) { i.generate_constant_horizontal_offsets(); }, kLineTable},
      {"tunnel", [](Wdc65816::Impl& i) { i.generate_tunnel_horizontal_offsets(); }, kLineTable},
      {"water", [](Wdc65816::Impl& i) { i.generate_water_horizontal_offsets(); }, kLineTable},
      {"flat water", [](Wdc65816::Impl& i) { i.generate_flat_water_horizontal_offsets(); },
       kLineTable},
      {"animated table",
       [](Wdc65816::Impl& i) { i.generate_animated_table_horizontal_offsets(0, 0); }, kLineTable},
      {"oscillation", [](Wdc65816::Impl& i) { i.generate_oscillation_horizontal_offsets(); },
       254 * 3},
  };
  for (const AbsentSymbolsCase& c : cases) expect_offset_zero_use(c);
}

}  // namespace
}  // namespace zorvane::simulation::bridge_test
