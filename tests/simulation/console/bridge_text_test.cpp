/*
 * Checks what the bridge's launched routines draw or store for text, divisions, decimal figures,
 * bars, meters and screen wipes. A typical test builds a cartridge kit, wraps it in a BridgeRig,
 * writes the M_ variables, launches a routine by name, then reads pixels or variables back. The
 * variables have to be written before the launch, because they are the routine's only arguments.
 * Counting all coloured pixels alongside a few single probes catches stray drawing that the probes
 * would miss. The last test skips the launch and calls the box drawing on the implementation
 * itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "simulation/console/bridge_impl.h"
#include "tests/simulation/console/coprocessor_rig.h"
#include "tests/simulation/console/launch_rig.h"

namespace zorvane::simulation::bridge_test {
namespace {

// These addresses keep bit 15 set, because a text pointer without it draws nothing. They hold only
// the low 16 bits; wipe_kit adds bank 3 for the wipe frame.
constexpr uint16_t kShortText = 0x8100;    // "ABCDE", colour 3
constexpr uint16_t kWrappedText = 0x8200;  // "AB CDEFG", colour 4
constexpr uint16_t kWideText = 0x8300;     // one 50-pixel glyph
constexpr uint16_t kWipeFrame = 0x9000;

// Adds the three texts to the common launch kit, so a test picks one just by writing its address
// to M_TXTDATA. The colour given here is the text's own; some routines use it and others replace
// it.
testing::CartridgeKit text_kit() {
  testing::CartridgeKit kit = launch_kit();
  place_text(kit, kShortText, 3, "ABCDE");
  place_text(kit, kWrappedText, 4, "AB CDEFG");
  place_text(kit, kWideText, 4, "#");
  return kit;
}

void set_cursor(Wdc65816& bridge, int16_t x, int16_t y) {
  // The cast keeps the two's complement bits, so a cursor of -10 is stored as 0xFFF6 and the
  // routine can still read it as negative.
  set_voxtel_word(bridge, "M_X1", static_cast<uint16_t>(x));
  set_voxtel_word(bridge, "M_Y1", static_cast<uint16_t>(y));
}

// Whether the 6-pixel letter cell at (x, y) is drawn (its top-left and bottom-right pixels).
bool letter_at(const Wdc65816& bridge, int x, int y) {
  // Two opposite corners are enough to show the cell's place and its 6 by 12 size; whether the
  // cell is solid is left to the pixel counts.
  return pixel(bridge, x, y) != 0 && pixel(bridge, x + 5, y + 11) != 0;
}

// The digits drawn from (x, y): digit d has its full row d one line below the cursor; column 7
// of each 8-pixel cell belongs to that cell's digit alone.
std::string digits_at(const Wdc65816& bridge, int x, int y, int count) {
  // A digit's full row is 15 pixels wide but the cells are 8 apart, so it runs on through column 6
  // of the next cell. Column 7 is the first one a left neighbour cannot reach, which is why only
  // that column is probed.
  std::string digits;
  for (int k = 0; k < count; ++k) {
    // A cell with no matching row yields '?', so a missing digit shows up in the compared string
    // instead of shortening it.
    char found = '?';
    for (int d = 0; d < 10; ++d) {
      if (pixel(bridge, x + 8 * k + 7, y + 1 + d) == 14) found = static_cast<char>('0' + d);
    }
    digits += found;
  }
  return digits;
}

TEST(BridgeText, PointerWithoutBit15DrawsNothing) {
  BridgeRig rig(text_kit());
  set_voxtel_word(rig.bridge, "M_TXTDATA", 0x0100);
  // 0x1234 is a marker: finding it unchanged after the launch shows that the routine also left the
  // last character alone, not just the bitmap.
  set_voxtel_word(rig.bridge, "M_LASTCHAR", 0x1234);
  launch(rig.bridge, "MPRINTSTR");
  EXPECT_EQ(coloured_pixels(rig.bridge), 0);
  EXPECT_EQ(voxtel_word(rig.bridge, "M_LASTCHAR"), 0x1234);
}

TEST(BridgeText, WordWrapBreaksAtTheLastSpace) {
  BridgeRig rig(text_kit());
  Wdc65816& bridge = rig.bridge;
  set_cursor(bridge, 20, 30);
  set_voxtel_word(bridge, "M_TXTDATA", kWrappedText);
  // The seven letters alone need 7 * 6 = 42 pixels, more than the 40 allowed, so the text has to
  // break. "CDEFG" takes 30 and fits on the second line.
  set_voxtel_word(bridge, "M_TEXTRIGHTCLIP", 40);
  launch(bridge, "MPRINTCLIPPEDSTR");
  EXPECT_TRUE(letter_at(bridge, 20, 30));
  EXPECT_TRUE(letter_at(bridge, 26, 30));
  EXPECT_EQ(pixel(bridge, 32, 30), 0) << "the space ends the first line";
  // The second line starts again at the cursor's x, 20, and 13 lines lower: 30 + 13 = 43, one line
  // more than the 12-line letters.
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(letter_at(bridge, 20 + 6 * k, 43)) << "C to G, " << k;
  EXPECT_EQ(pixel(bridge, 50, 43), 0);
  // Seven solid letters of 6 by 12 pixels make 504; a letter drawn twice in different places or a
  // visible space would change the count.
  EXPECT_EQ(coloured_pixels(bridge), 7 * 6 * 12);
  EXPECT_EQ(pixel(bridge, 20, 30), 4) << "the text's own colour";
}

TEST(BridgeText, GlyphWiderThanTheLineIsDropped) {
  BridgeRig rig(text_kit());
  set_cursor(rig.bridge, 0, 0);
  set_voxtel_word(rig.bridge, "M_TXTDATA", kWideText);
  set_voxtel_word(rig.bridge, "M_TEXTRIGHTCLIP", 40);
  launch(rig.bridge, "MPRINTCLIPPEDSTR");
  EXPECT_EQ(coloured_pixels(rig.bridge), 0);
  // The clip is inclusive: the 50-pixel glyph is dropped at 40 but accepted at exactly 50.
  set_voxtel_word(rig.bridge, "M_TEXTRIGHTCLIP", 50);
  launch(rig.bridge, "MPRINTCLIPPEDSTR");
  EXPECT_EQ(coloured_pixels(rig.bridge), 12 * 16) << "columns 16 and beyond stay empty";
}

TEST(BridgeText, ProgressiveTextTypesUpToTheLimit) {
  struct Case {
    uint16_t total;
    int letters;
    uint16_t last_char;
  };
  // The last character is the next one still to be typed, or 0 once the text has ended. With a
  // total of 3, "ABC" is drawn and 'D' is reported; a total of 0 draws nothing and reports 'A'.
  const Case cases[] = {{3, 3, glyph_of('D')}, {10, 5, 0}, {0xFFFF, 5, 0}, {0, 0, glyph_of('A')}};
  for (const Case& c : cases) {
    BridgeRig rig(text_kit());
    Wdc65816& bridge = rig.bridge;
    set_cursor(bridge, 10, 0);
    set_voxtel_word(bridge, "M_TXTDATA", kShortText);
    set_voxtel_word(bridge, "M_TEXTRIGHTCLIP", 224);
    set_voxtel_word(bridge, "M_TEXTCOLOUR", 6);
    set_voxtel_word(bridge, "M_TOTALCHARS", c.total);
    // No case expects 0x7777, so a routine that failed to store the last character would be
    // noticed.
    set_voxtel_word(bridge, "M_LASTCHAR", 0x7777);
    launch(bridge, "MGPRINTSTR");
    EXPECT_EQ(coloured_pixels(bridge), c.letters * 6 * 12) << c.total;
    EXPECT_EQ(voxtel_word(bridge, "M_LASTCHAR"), c.last_char) << c.total;
    // The right clip goes in as a screen column and comes back as a width from the cursor: 224 -
    // 10 = 214. A second launch would therefore need it set again.
    EXPECT_EQ(voxtel_word(bridge, "M_TEXTRIGHTCLIP"), 214) << "clip from the cursor, stored";
    if (c.letters > 0) {
      EXPECT_EQ(pixel(bridge, 10, 0), 6);
    }
  }
}

TEST(BridgeText, ProgressiveColourZeroIgnoresTheTextColour) {
  BridgeRig rig(text_kit());
  set_cursor(rig.bridge, 0, 0);
  set_voxtel_word(rig.bridge, "M_TXTDATA", kShortText);
  set_voxtel_word(rig.bridge, "M_TEXTRIGHTCLIP", 224);
  // The text's own colour is 3, so any coloured pixel here would mean that a colour of 0 had
  // fallen back to it.
  set_voxtel_word(rig.bridge, "M_TEXTCOLOUR", 0);
  set_voxtel_word(rig.bridge, "M_TOTALCHARS", 0xFFFF);
  launch(rig.bridge, "MGPRINTSTR");
  EXPECT_EQ(coloured_pixels(rig.bridge), 0);
}

TEST(BridgeText, ProgressiveNeedsItsVariables) {
  // The kit leaves out M_TOTALCHARS. The routine must then give up before its first write, so the
  // clip stays 224 instead of becoming a width and the last character keeps its marker.
  BridgeRig rig(launch_kit({"M_TOTALCHARS"}));
  set_cursor(rig.bridge, 10, 0);
  set_voxtel_word(rig.bridge, "M_TEXTRIGHTCLIP", 224);
  set_voxtel_word(rig.bridge, "M_LASTCHAR", 0x7777);
  launch(rig.bridge, "MGPRINTSTR");
  EXPECT_EQ(voxtel_word(rig.bridge, "M_TEXTRIGHTCLIP"), 224);
  EXPECT_EQ(voxtel_word(rig.bridge, "M_LASTCHAR"), 0x7777);
}

TEST(BridgeText, ClipFromTheCursor) {
  struct Case {
    const char* routine;
    int16_t x;
    uint16_t clip;
    uint8_t colour;
  };
  // The expected clip is a fixed right edge minus the cursor, held at 0 when negative. For
  // MFPRINTSTR the edge is 174: 174 - 200 gives 0 and 174 + 10 gives 184. For MSPRINTSTR it is
  // 175, and colour 9 replaces the text's own 3.
  const Case cases[] = {{"MFPRINTSTR", 200, 0, 3},
                        {"MFPRINTSTR", -10, 184, 3},
                        {"MFPRINTSTR", 174, 0, 3},
                        {"MSPRINTSTR", 170, 5, 9},
                        {"MSPRINTSTR", 0, 175, 9}};
  for (const Case& c : cases) {
    BridgeRig rig(text_kit());
    set_cursor(rig.bridge, c.x, 0);
    set_voxtel_word(rig.bridge, "M_TXTDATA", kShortText);
    launch(rig.bridge, c.routine);
    EXPECT_EQ(voxtel_word(rig.bridge, "M_TEXTRIGHTCLIP"), c.clip) << c.routine << " " << c.x;
    // From 30 pixels up all five letters fit, so column 10 is covered in both such cases: by "D"
    // with the cursor at -10 and by "B" with it at 0.
    if (c.clip >= 30) {
      EXPECT_EQ(pixel(rig.bridge, 10, 0), c.colour) << c.routine;
    }
    // Less than 6 pixels cannot hold even one letter, and a letter that does not fit is dropped
    // whole, not cut.
    if (c.clip < 6) {
      EXPECT_EQ(coloured_pixels(rig.bridge), 0) << c.routine << " " << c.x;
    }
  }
}

TEST(BridgeText, GlyphsClipAtTheBitmapEdges) {
  BridgeRig rig(text_kit());
  // The bitmap is 224 by 192, so from (220, 185) only columns 220 to 223 and rows 185 to 191
  // remain.
  set_cursor(rig.bridge, 220, 185);
  set_voxtel_word(rig.bridge, "M_TXTDATA", kShortText);
  launch(rig.bridge, "MPRINTSTR");
  // "A" keeps 4 columns and 7 rows; the other letters lie past the right edge.
  EXPECT_EQ(coloured_pixels(rig.bridge), 4 * 7);
}

TEST(BridgeText, DivisionAndPercentage) {
  struct Case {
    const char* routine;
    uint16_t x;
    uint16_t y;
    uint16_t result;
  };
  // Quotients round down, as in 1000 / 7 = 142, and a zero divisor gives 0xFFFF. A percentage is x
  // * 100 / y kept to 16 bits: 700 * 100 / 1 = 70000 wraps to 70000 - 65536 = 4464.
  const Case cases[] = {
      {"MDORLDIVU3115", 1000, 7, 142},      {"MDORLDIVU3115", 5, 0, 0xFFFF},
      {"MDORLDIVU3115", 0xFFFF, 2, 0x7FFF}, {"MCALCPERC", 1, 3, 33},
      {"MCALCPERC", 700, 1, 4464},          {"MCALCPERC", 9, 0, 0xFFFF},
  };
  for (const Case& c : cases) {
    BridgeRig rig(text_kit());
    set_voxtel_word(rig.bridge, "M_X1", c.x);
    set_voxtel_word(rig.bridge, "M_Y1", c.y);
    launch(rig.bridge, c.routine);
    EXPECT_EQ(voxtel_word(rig.bridge, "M_X1"), c.result) << c.routine << " " << c.x << "/" << c.y;
  }
}

TEST(BridgeText, DecimalFigures) {
  struct Case {
    const char* routine;
    uint16_t value;
    std::string digits;
    int16_t first_x;  // where the first digit starts (cursor at 40)
    uint16_t z_after;
  };
  // MPRTDECSTOP starts at the cursor, drops leading zeros and shows at most three digits, so 1234
  // prints "234". MPRTPERC lines up on the right: its units digit stays at x 48, so the first
  // digit starts at 48, 40 or 32. M_Z1 is left holding the units digit, such as 7 for 907.
  const Case cases[] = {
      {"MPRTDECSTOP", 5, "5", 40, 5},     {"MPRTDECSTOP", 40, "40", 40, 0},
      {"MPRTDECSTOP", 100, "100", 40, 0}, {"MPRTDECSTOP", 907, "907", 40, 7},
      {"MPRTDECSTOP", 0, "0", 40, 0},     {"MPRTDECSTOP", 1234, "234", 40, 4},
      {"MPRTPERC", 7, "7", 48, 7},        {"MPRTPERC", 42, "42", 40, 2},
      {"MPRTPERC", 100, "100", 32, 0},
  };
  for (const Case& c : cases) {
    BridgeRig rig(text_kit());
    set_cursor(rig.bridge, 40, 20);
    set_voxtel_word(rig.bridge, "M_Z1", c.value);
    launch(rig.bridge, c.routine);
    const int count = static_cast<int>(c.digits.size());
    EXPECT_EQ(digits_at(rig.bridge, c.first_x, 20, count), c.digits) << c.routine << " " << c.value;
    // The cursor ends just after the last digit, so a following launch continues the line. For
    // MPRTPERC that is x 56 whatever the number of digits.
    EXPECT_EQ(voxtel_word(rig.bridge, "M_X1"), c.first_x + 8 * count) << c.value;
    EXPECT_EQ(voxtel_word(rig.bridge, "M_Z1"), c.z_after) << c.value;
    EXPECT_EQ(pixel(rig.bridge, c.first_x, 20), 0) << "digits start one line down";
    // This is column 7 of the cell before the first digit, on the row where a zero is full, so a
    // leading zero would colour it.
    EXPECT_EQ(pixel(rig.bridge, c.first_x - 1, 21), 0);
  }
}

TEST(BridgeText, DigitsSkipTheLastLines) {
  BridgeRig rig(text_kit());
  // Digits start one line below the cursor, on 186, which leaves six rows before the bitmap ends
  // at 191.
  set_cursor(rig.bridge, 0, 185);
  launch(rig.bridge, "MPRT2ZEROS");
  // Rows 0-5 (screen 186-191) are drawn: each zero has its full row 0 and a left column.
  EXPECT_EQ(pixel(rig.bridge, 0, 191), 14);
  EXPECT_EQ(pixel(rig.bridge, 14, 186), 14);
  EXPECT_EQ(voxtel_word(rig.bridge, "M_X1"), 16);
  // The top row is 15 pixels for the first zero and 8 more for the second, which overlaps it by 7.
  // The five rows below add one left-column pixel for each zero: 23 + 10 = 33.
  EXPECT_EQ(coloured_pixels(rig.bridge), 15 + 8 + 5 * 2);
}

TEST(BridgeText, PercentageBar) {
  struct Case {
    uint16_t fill;
    int filled_pixels;
  };
  const Case cases[] = {{0, 0}, {1, 8}, {50, 400}};
  for (const Case& c : cases) {
    BridgeRig rig(text_kit());
    set_cursor(rig.bridge, 10, 10);
    set_voxtel_word(rig.bridge, "M_XP2", c.fill);
    launch(rig.bridge, "MSHOWPERCGRAPH");
    // The outline is 104 by 12 pixels, 2 * 104 + 2 * 10 = 228, and each unit of fill adds a column
    // of 8.
    EXPECT_EQ(coloured_pixels(rig.bridge), 2 * 104 + 2 * 10 + c.filled_pixels) << c.fill;
    if (c.fill == 1) {
      for (int y = 12; y < 20; ++y) EXPECT_EQ(pixel(rig.bridge, 12, y), 7) << "a vertical line";
      EXPECT_EQ(pixel(rig.bridge, 13, 12), 0);
    }
    EXPECT_EQ(pixel(rig.bridge, 113, 15), 14) << "the right edge of the outline";
    // The fill starts at column 12, two pixels inside the outline, so a fill of 50 covers columns
    // 12 to 61 and the smaller cases stop short of 50.
    EXPECT_EQ(pixel(rig.bridge, 50, 15), c.fill > 40 ? 7 : 0);
  }
}

TEST(BridgeText, TeammateMeters) {
  struct Case {
    const char* routine;
    uint8_t amount;
    int pixels;
  };
  // At an amount of 0 the first routine draws nothing at all, while the second still draws its 44
  // by 12 outline. Each unit of the amount adds 8 pixels, so 40 units add 320.
  const Case cases[] = {{"MSHOWTEAMMATE", 0, 0},
                        {"MSHOWTEAMMATE", 5, 2 * 44 + 2 * 10 + 40},
                        {"MSHOWTEAMMATE2", 0, 2 * 44 + 2 * 10},
                        {"MSHOWTEAMMATE2", 40, 2 * 44 + 2 * 10 + 320}};
  for (const Case& c : cases) {
    BridgeRig rig(text_kit());
    set_cursor(rig.bridge, 100, 170);
    rig.bridge.write8(variable("M_Z1"), c.amount);
    rig.bridge.write8(variable("M_Z1") + 1, 0xEE);  // only the low byte counts
    launch(rig.bridge, c.routine);
    EXPECT_EQ(coloured_pixels(rig.bridge), c.pixels) << c.routine << " " << int(c.amount);
    if (c.amount != 0) {
      EXPECT_EQ(pixel(rig.bridge, 102, 172), 2);
    }
  }
}

// Wipe frames in the text bank: the colour log byte, 5-byte segments, the end byte.
testing::CartridgeKit wipe_kit(const std::vector<uint8_t>& frame) {
  testing::CartridgeKit kit = text_kit();
  kit.bytes(0x030000 | kWipeFrame, frame);
  return kit;
}

uint16_t table_word(const Wdc65816& bridge, const char* table, int line) {
  // A failed read turns into 0xDEAD, which no test expects, so it fails the comparison instead of
  // passing as 0.
  return bridge.peek_ram16(variable(table) + 2u * line).value_or(0xDEAD);
}

TEST(BridgeText, WipeSegmentAndMerge) {
  const std::vector<uint8_t> frame = {0x21, 10, 0, 10, 5, 0, 0xFF, 0x34, 0x12};
  BridgeRig rig(wipe_kit(frame));
  Wdc65816& bridge = rig.bridge;
  for (int line = 0; line < 224; ++line) {
    bridge.write16(variable("M_WINBUF2") + 2u * line, line < 6 ? 26 : 200);
    bridge.write16(variable("M_WINBUF") + 2u * line, line == 100 ? 300 : 50);
  }
  set_voxtel_word(bridge, "M_WINTABPTR", kWipeFrame);
  launch(bridge, "MBUMWIPE");
  EXPECT_EQ(voxtel_word(bridge, "M_WINWBGLOG"), 0x21);
  for (int line = 0; line < 6; ++line) {
    // Table values are the segment's x plus 16, so 10 becomes 26. That equals the right edge, and
    // the left one is then moved to 25 to stay below it.
    EXPECT_EQ(table_word(bridge, "M_WINBUF", line), 25) << line;
    EXPECT_EQ(table_word(bridge, "M_WINBUF2", line), 26) << line;
  }
  EXPECT_EQ(table_word(bridge, "M_WINBUF", 6), 50);
  EXPECT_EQ(table_word(bridge, "M_WINBUF", 100), 200) << "ordered: left below right";
  EXPECT_EQ(table_word(bridge, "M_WINBUF2", 100), 300);
  // One colour byte, five segment bytes and one end byte make 7.
  EXPECT_EQ(voxtel_word(bridge, "M_WINTABPTR"), kWipeFrame + 7) << "the next frame";
}

TEST(BridgeText, WipeDiagonalEdgesAndTheLastFrame) {
  // A diagonal into the right table, a falling edge below line 224 into the left one.
  const std::vector<uint8_t> frame = {0, 0, 10, 3, 13, 1, 50, 220, 40, 230, 0, 0xFF, 0xFF, 0xFF};
  BridgeRig rig(wipe_kit(frame));
  Wdc65816& bridge = rig.bridge;
  set_voxtel_word(bridge, "M_WINTABPTR", kWipeFrame);
  launch(bridge, "MBUMWIPE");
  // Merged with the zeroed other table: max goes right, min left.
  for (int line = 10; line <= 13; ++line) {
    EXPECT_EQ(table_word(bridge, "M_WINBUF2", line), 16 + line - 10) << line;
    EXPECT_EQ(table_word(bridge, "M_WINBUF", line), 0) << line;
  }
  EXPECT_EQ(table_word(bridge, "M_WINBUF2", 220), 66);
  EXPECT_EQ(table_word(bridge, "M_WINBUF2", 223), 63);
  EXPECT_EQ(bridge.peek_ram16(variable("M_WINBUF") + 2u * 224), 0) << "no line 224 and beyond";
  EXPECT_EQ(voxtel_word(bridge, "M_WINTABPTR"), 1) << "the wipe is over";
  // A pointer of 1 means no wipe is running, so a further launch has to leave it as it is.
  launch(bridge, "MBUMWIPE");
  EXPECT_EQ(voxtel_word(bridge, "M_WINTABPTR"), 1);
  EXPECT_EQ(voxtel_word(bridge, "M_WINWBGLOG"), 0);
}

TEST(BridgeText, UnterminatedWipeFrameThrowsOutOfTheLaunch) {
  std::vector<uint8_t> frame = {0x07};
  for (int segment = 0; segment < 1024; ++segment) {
    frame.insert(frame.end(), {20, 7, 20, 7, 1});
  }
  frame.push_back(0xFF);  // the end byte comes too late
  BridgeRig rig(wipe_kit(frame));
  Wdc65816& bridge = rig.bridge;
  set_voxtel_word(bridge, "M_WINTABPTR", kWipeFrame);
  try {
    launch(bridge, "MBUMWIPE");
    FAIL() << "expected the launch to throw";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "unterminated Voxtel wipe frame");
  }
  // The pointer moves on only when a frame is complete, so after the exception it still names the
  // failing one, although the table already holds 20 + 16 = 36.
  EXPECT_EQ(voxtel_word(bridge, "M_WINTABPTR"), kWipeFrame);
  EXPECT_EQ(table_word(bridge, "M_WINBUF2", 7), 36) << "drawn segments stay";
}

TEST(BridgeText, TextReadBeyondTheImageThrows) {
  // The font symbol is left out of the kit so that the next line can define it at an address
  // outside the image.
  testing::CartridgeKit kit = launch_kit({"FONT0TRN"});
  kit.symbol("FONT0TRN", 0x3FFF00);  // far past the 4-bank image
  place_text(kit, kShortText, 3, "ABCDE");
  BridgeRig rig(kit);
  set_voxtel_word(rig.bridge, "M_TXTDATA", kShortText);
  EXPECT_THROW(launch(rig.bridge, "MPRINTSTR"), std::out_of_range);
}

// Boxes straight on the bridge's implementation: the launches only draw fixed heights.
TEST(BridgeText, Boxes) {
  struct Case {
    const char* name;
    int x, y, width, height;
    uint8_t colour;
    bool filled;
    std::vector<std::pair<int, int>> drawn;  // every pixel coloured, in x-major order
  };
  const Case cases[] = {
      {"width 1", 5, 5, 1, 3, 4, false, {{5, 5}, {5, 6}, {5, 7}}},
      {"unfilled height 2", 5, 5, 3, 2, 4, false, {{5, 5}, {5, 6}, {6, 5}, {6, 6}, {7, 5}, {7, 6}}},
      {"unfilled 3 by 3",
       5,
       5,
       3,
       3,
       4,
       false,
       {{5, 5}, {5, 6}, {5, 7}, {6, 5}, {6, 7}, {7, 5}, {7, 6}, {7, 7}}},
      {"filled 2 by 2", 5, 5, 2, 2, 4, true, {{5, 5}, {5, 6}, {6, 5}, {6, 6}}},
      {"rows below the bitmap", 5, 190, 1, 5, 4, true, {{5, 190}, {5, 191}}},
      {"colour 0", 5, 5, 3, 3, 0, true, {}},
      {"width 0", 5, 5, 0, 3, 4, true, {}},
      {"height -1", 5, 5, 3, -1, 4, true, {}},
  };
  for (const Case& c : cases) {
    // A new rig for each case gives an empty bitmap, so any pixel found was drawn by this one box.
    CoprocessorRig rig(launch_kit());
    rig.impl->draw_game_box(c.x, c.y, c.width, c.height, c.colour, c.filled);
    const auto read = [&rig](uint32_t offset) {
      return rig.impl->coprocessor_ram[offset & 0xFFFF];
    };
    std::vector<std::pair<int, int>> drawn;
    // Columns are the outer loop so that the pixels are collected in the same order as the
    // expected lists; the vectors are compared element by element.
    for (int x = 0; x < 224; ++x) {
      for (int y = 0; y < 192; ++y) {
        const uint8_t colour = pixel_with(read, x, y);
        if (colour == 0) continue;
        EXPECT_EQ(colour, c.colour) << c.name;
        drawn.emplace_back(x, y);
      }
    }
    EXPECT_EQ(drawn, c.drawn) << c.name;
  }
}

}  // namespace
}  // namespace zorvane::simulation::bridge_test
