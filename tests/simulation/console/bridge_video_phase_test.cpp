/*
 * Exercises the console bridge's video phase routines for ending scroll easing, ending text, play
 * scroll overrides and background metadata. A test places symbols and tables in a synthetic
 * cartridge, builds a rig over it, writes work RAM through the bus, then runs a phase routine.
 * Results are read back from the work RAM variables, the bridge's PPU state and the shadows of the
 * write-only registers. The request code in work RAM gates most of these routines, so it has to be
 * written before the tick. Table cases build their own rig, which keeps one case's state from
 * reaching the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/simulation/console/vblank_rig.h"
#include "tests/simulation/failure.h"

namespace zorvane::simulation::bridge_test {
namespace {

// Easing acts on codes 26, 28, 30 and 32, a text step starts at 30, and the scroll overrides and
// chequered floor need a code below 15.
constexpr uint32_t kPhaseCode = 0x7E0000;

// ---- Ending scroll easing ----

struct EasedPair {
  const char* current;
  const char* target;
  // Member pointer to the scroll field this pair drives, so one loop can check six different
  // fields.
  int16_t TaviPpuState::*field;
  uint16_t step;
};

// The first entry is also used alone by later tests whose expected numbers assume BG1 horizontal
// and a step of 2, so reordering the table breaks them.
constexpr EasedPair kPairs[] = {
    {"BG1HOFSBAK", "BG1HOFSREQ", &TaviPpuState::bg1_hofs, 2},
    {"BG1VOFSBAK", "BG1VOFSREQ", &TaviPpuState::bg1_vofs, 1},
    {"BG2HOFSBAK", "BG2HOFSREQ", &TaviPpuState::bg2_hofs, 2},
    {"BG2VOFSBAK", "BG2VOFSREQ", &TaviPpuState::bg2_vofs, 1},
    {"BG3HOFSBAK", "BG3HOFSREQ", &TaviPpuState::bg3_hofs, 4},
    {"BG3VOFSBAK", "BG3VOFSREQ", &TaviPpuState::bg3_vofs, 2},
};

// Both are 16-bit words, so the target starts two bytes after the current value.
constexpr uint32_t kCurrent = 0x7E0400;
constexpr uint32_t kTarget = 0x7E0402;

// Registers a single pair. The other pairs have no symbols and are skipped, so one pair's result
// cannot be disturbed by another.
testing::CartridgeKit easing_kit(const EasedPair& pair) {
  testing::CartridgeKit kit;
  kit.symbol(pair.current, kCurrent).symbol(pair.target, kTarget);
  return kit;
}

TEST(BridgeVideoPhase, EasingStepsEachPairTowardItsTarget) {
  for (const EasedPair& pair : kPairs) {
    SCOPED_TRACE(pair.current);
    BridgeRig rig(easing_kit(pair));
    Wdc65816& bridge = rig.bridge;
    // Three whole steps away, so the fourth tick shows that a value on its target stays there.
    // With step 2 the current word runs 2, 4, 6, 6 while the PPU field runs 0, 2, 4, 6.
    const uint16_t target = static_cast<uint16_t>(3 * pair.step);
    bridge.write16(kTarget, target);
    bridge.write8(kPhaseCode, 28);
    std::vector<uint16_t> values;
    std::vector<int16_t> shown;
    for (int phase = 0; phase < 4; ++phase) {
      bridge.tick_ending_video_phase();
      values.push_back(bridge.read16(kCurrent));
      shown.push_back(bridge.ppu_state().*pair.field);
    }
    const uint16_t s = pair.step;
    // Arithmetic on uint16_t promotes to int, so the products need casts to avoid narrowing inside
    // the braces.
    EXPECT_EQ(values, (std::vector<uint16_t>{s, uint16_t(2 * s), target, target}));
    EXPECT_EQ(shown, (std::vector<int16_t>{0, int16_t(s), int16_t(2 * s), int16_t(target)}))
        << "the register keeps the value before the step";
  }
}

// The step is not shortened near the target, so only an exact match stops the movement. The
// direction comes from the sign of current minus target: $FFFE - 2 is $FFFC, or -4, so the value
// climbs through the wrap to 0 and then 2.
TEST(BridgeVideoPhase, EasingWithFixedStepsCircles) {
  struct Case {
    uint16_t start;
    uint16_t target;
    // Expected current word after each tick; the length of the list also sets how many ticks run.
    std::vector<uint16_t> values;
  };
  const Case cases[] = {
      {0, 1, {2, 0, 2, 0}},            // overshoots around the target
      {10, 4, {8, 6, 4, 4}},           // downward
      {0xFFFE, 2, {0x0000, 2, 2, 2}},  // the difference is taken as a signed word
      {0x8000, 0x0000, {0x8002, 0x8004, 0x8006, 0x8008}},  // $8000 - 0 counts as negative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    BridgeRig rig(easing_kit(kPairs[0]));
    Wdc65816& bridge = rig.bridge;
    bridge.write16(kCurrent, c.start);
    bridge.write16(kTarget, c.target);
    bridge.write8(kPhaseCode, 32);
    std::vector<uint16_t> values;
    for (std::size_t phase = 0; phase < c.values.size(); ++phase) {
      bridge.tick_ending_video_phase();
      values.push_back(bridge.read16(kCurrent));
    }
    EXPECT_EQ(values, c.values);
  }
}

// The odd neighbours 25 and 27, and 34 just past the range, show that the accepted codes are
// matched exactly rather than by a lower bound. An accepted code moves $0123 up by 2 to $0125, and
// the PPU field takes the old $0123.
TEST(BridgeVideoPhase, EasingRunsOnlyForTheEndingRequests) {
  struct Case {
    uint8_t code;
    bool acts;
  };
  const Case cases[] = {{0, false}, {14, false}, {25, false}, {26, true}, {27, false},
                        {28, true}, {30, true},  {32, true},  {34, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    BridgeRig rig(easing_kit(kPairs[0]));
    Wdc65816& bridge = rig.bridge;
    bridge.write16(kCurrent, 0x0123);
    bridge.write16(kTarget, 0x0200);
    bridge.write8(kPhaseCode, c.code);
    bridge.tick_ending_video_phase();
    EXPECT_EQ(bridge.read16(kCurrent), c.acts ? 0x0125 : 0x0123);
    EXPECT_EQ(bridge.ppu_state().bg1_hofs, c.acts ? 0x0123 : 0);
    // $210D is a write-twice register, low byte first, so the last byte written is the $01 of
    // $0123.
    EXPECT_EQ(bridge.read8(0x210D), c.acts ? 0x01 : 0) << "the shadow holds the high byte";
  }
}

// BG1 has a current symbol but no target symbol, so its 5 must stay. BG2 is complete and still
// steps from 0 to 2, which shows that a gap skips one pair and does not end the loop.
TEST(BridgeVideoPhase, EasingSkipsAPairWithAnAbsentSymbol) {
  testing::CartridgeKit kit;
  kit.symbol("BG1HOFSBAK", kCurrent).symbol("BG2HOFSBAK", 0x7E0410).symbol("BG2HOFSREQ", 0x7E0412);
  BridgeRig rig(kit);
  Wdc65816& bridge = rig.bridge;
  bridge.write16(kCurrent, 5);
  bridge.write16(0x7E0412, 8);
  bridge.write8(kPhaseCode, 26);
  bridge.tick_ending_video_phase();
  EXPECT_EQ(bridge.read16(kCurrent), 5);
  EXPECT_EQ(bridge.read16(0x7E0410), 2);
}

// ---- Ending text ----

constexpr uint32_t kFlags = 0x7E0500;
// Index in bytes from kText of the next character to read, kept as a word.
constexpr uint32_t kTextIndex = 0x7E0502;
// VRAM word address of the next character; the tests double it to index the byte array, so $7040
// is byte $E080.
constexpr uint32_t kTextVram = 0x7E0504;
constexpr uint32_t kText = 0x7E0600;
constexpr uint32_t kTranslation = 0x018000;  // tile of character code c at c - 32

// Maps 'A' (65) to $A1, which differs from the character code, so a routine that skipped the
// translation table would fail. Codes from 160 up wrap within the byte.
uint8_t tile_of(uint8_t character) {
  return static_cast<uint8_t>(0x80 + character - 32);
}

testing::CartridgeKit phase_text_kit() {
  testing::CartridgeKit kit = sled_kit();
  kit.symbol("BGFLAGS", kFlags)
      .symbol("SEQ_TPTR", kTextIndex)
      .symbol("SEQ_VM", kTextVram)
      .symbol("SEQ_BUFFER", kText)
      .symbol("ETESTTRANS", kTranslation);
  // One entry for each character code from 32 to 255, hence 224.
  std::vector<uint8_t> table(224);
  for (uint32_t i = 0; i < table.size(); ++i) table[i] = tile_of(static_cast<uint8_t>(i + 32));
  kit.bytes(kTranslation, table);
  return kit;
}

// One text step, run as the transfer service's code 30 would (no "NOIRQBIT3" here).
void text_step(Wdc65816& bridge) {
  // A step leaves the code at 32, so 30 has to be written again before each one.
  bridge.write8(kPhaseCode, 30);
  serve(bridge, 1);
  // A failed ASSERT here returns from this helper only; the calling test carries on with its own
  // checks.
  ASSERT_EQ(bridge.read8(kPhaseCode), 32);
}

// Bit 7 of $2115 decides whether the VRAM address advances after the low or the high data byte.
// The typed character must advance the index and address by one under both settings.
TEST(BridgeVideoPhase, EndingTextTypesOneCharacter) {
  for (const uint8_t increment : {0x00, 0x80}) {
    SCOPED_TRACE(static_cast<int>(increment));
    BridgeRig rig(phase_text_kit());
    Wdc65816& bridge = rig.bridge;
    bridge.write8(0x2115, increment);
    // Bit 4 enables typing. Bit 0 is set as well to show that the step leaves the other flag
    // alone.
    bridge.write8(kFlags, 0x11);
    bridge.write16(kTextIndex, 2);
    bridge.write16(kTextVram, 0x7040);
    bridge.write_bytes(kText, std::vector<uint8_t>{'x', 'y', 'A', 'B'});
    text_step(bridge);
    const TaviPpuState& ppu = bridge.ppu_state();
    EXPECT_EQ(ppu.vram[2 * 0x7040], tile_of('A'));
    // With $80 the tile and attribute share word $7040. With $00 the address advances after the
    // tile, so the attribute goes to the high byte of word $7041.
    const uint32_t attribute = increment != 0 ? 2 * 0x7040 + 1 : 2 * 0x7041 + 1;
    EXPECT_EQ(ppu.vram[attribute], 0x21);
    EXPECT_EQ(ppu.vram[2 * 0x7041], 0);
    EXPECT_EQ(bridge.read16(kTextIndex), 3);
    EXPECT_EQ(bridge.read16(kTextVram), 0x7041);
    EXPECT_EQ(bridge.read8(kFlags), 0x11);
    // The address port shadows keep the start address $7040, not the advanced one.
    EXPECT_EQ(bridge.read8(0x2116), 0x40);
    EXPECT_EQ(bridge.read8(0x2117), 0x70);
    EXPECT_EQ(bridge.read8(0x2118), tile_of('A'));
    EXPECT_EQ(bridge.read8(0x2119), 0x21);
    // Under both settings the port now stands at word $7041, so a further low byte must land
    // there.
    bridge.write8(0x2118, 0x99);  // the port continues after the character
    EXPECT_EQ(ppu.vram[2 * 0x7041], 0x99);
  }
}

// Byte 1 introduces a position: the next two bytes, low then high, give $0100, which places 'B' at
// word $7100. The index passes three position bytes and one character to reach 4, where the 0 ends
// the text.
TEST(BridgeVideoPhase, EndingTextPositionsAndEnd) {
  BridgeRig rig(phase_text_kit());
  Wdc65816& bridge = rig.bridge;
  bridge.write8(kFlags, 0x10);
  bridge.write_bytes(kText, std::vector<uint8_t>{1, 0x00, 0x01, 'B', 0});
  text_step(bridge);
  const TaviPpuState& ppu = bridge.ppu_state();
  EXPECT_EQ(ppu.vram[2 * 0x7100], tile_of('B'));
  EXPECT_EQ(bridge.read16(kTextIndex), 4);
  EXPECT_EQ(bridge.read16(kTextVram), 0x7101);

  // ppu refers to the live state, so a copy is needed to prove that the end byte writes nothing to
  // VRAM.
  const std::vector<uint8_t> vram_before(ppu.vram.begin(), ppu.vram.end());
  text_step(bridge);
  EXPECT_EQ(bridge.read8(kFlags), 0x00) << "the end clears bit 4";
  EXPECT_EQ(bridge.read16(kTextIndex), 4);
  EXPECT_EQ(bridge.read16(kTextVram), 0x7101);
  EXPECT_TRUE(std::equal(vram_before.begin(), vram_before.end(), ppu.vram.begin()));

  // The index still points at byte 4, so a character placed there would be typed if the cleared
  // bit 4 did not stop it.
  bridge.write8(kText + 4, 'C');  // bit 4 clear: nothing more is typed
  text_step(bridge);
  EXPECT_EQ(bridge.read16(kTextIndex), 4);
}

// Position entries are followed within one step, up to a limit. After 255 of them the 'A' is typed
// and the index is 3 * 255 + 1 = 766. With 256 the step stops and leaves the index and address at
// 0, with bit 4 still set.
TEST(BridgeVideoPhase, EndingTextGivesUpAfter256Positions) {
  struct Case {
    uint32_t positions;
    bool typed;
  };
  for (const Case c : {Case{255, true}, Case{256, false}}) {
    SCOPED_TRACE(c.positions);
    BridgeRig rig(phase_text_kit());
    Wdc65816& bridge = rig.bridge;
    bridge.write8(kFlags, 0x10);
    std::vector<uint8_t> text;
    for (uint32_t i = 0; i < c.positions; ++i) text.insert(text.end(), {1, 0x20, 0x00});
    text.push_back('A');
    bridge.write_bytes(kText, text);
    text_step(bridge);
    EXPECT_EQ(bridge.read16(kTextIndex), c.typed ? 3 * c.positions + 1 : 0);
    EXPECT_EQ(bridge.read16(kTextVram), c.typed ? 0x7021 : 0);
    EXPECT_EQ(bridge.ppu_state().vram[2 * 0x7020], c.typed ? tile_of('A') : 0);
    EXPECT_EQ(bridge.read8(kFlags), 0x10);
  }
}

// ---- Play scroll overrides ----

constexpr uint32_t kBg2Override = 0x7E0700;
constexpr uint32_t kBg2HorizontalTarget = 0x7E0702;
constexpr uint32_t kBg2VerticalTarget = 0x7E0704;
constexpr uint32_t kBg3Flag = 0x7E0706;
constexpr uint32_t kBg3Scroll = 0x7E0708;

// Codes 14 and 15 mark the boundary. The two flags work independently, and the BG2 flag covers
// both the horizontal and vertical scroll.
TEST(BridgeVideoPhase, ScrollOverridesWhileTheRequestIsSmall) {
  struct Case {
    uint8_t code;
    uint8_t bg2_flag;
    uint8_t bg3_flag;
    bool bg2;
    bool bg3;
  };
  const Case cases[] = {{0, 1, 1, true, true},    {14, 1, 0, true, false},
                        {14, 0, 1, false, true},  {15, 1, 1, false, false},
                        {26, 1, 1, false, false}, {0, 0, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.code} << " " << int{c.bg2_flag} << int{c.bg3_flag});
    testing::CartridgeKit kit;
    kit.symbol("BG2VOFSOVERRIDE", kBg2Override)
        .symbol("BG2HOFSREQ", kBg2HorizontalTarget)
        .symbol("BG2VOFSREQ", kBg2VerticalTarget)
        .symbol("BG3SCROLLFLAG", kBg3Flag)
        .symbol("BG3SCROLL", kBg3Scroll);
    BridgeRig rig(kit);
    Wdc65816& bridge = rig.bridge;
    bridge.write8(kPhaseCode, c.code);
    bridge.write8(kBg2Override, c.bg2_flag);
    bridge.write8(kBg3Flag, c.bg3_flag);
    bridge.write16(kBg2HorizontalTarget, 0x1234);
    bridge.write16(kBg2VerticalTarget, 0x0156);
    // $FF80 shows that the word is taken as signed: the field must read -128.
    bridge.write16(kBg3Scroll, 0xFF80);
    bridge.tick_background_video_phase();
    const TaviPpuState& ppu = bridge.ppu_state();
    EXPECT_EQ(ppu.bg2_hofs, c.bg2 ? 0x1234 : 0);
    EXPECT_EQ(ppu.bg2_vofs, c.bg2 ? 0x0156 : 0);
    EXPECT_EQ(bridge.read8(0x210F), c.bg2 ? 0x12 : 0);
    EXPECT_EQ(ppu.bg3_hofs, c.bg3 ? int16_t{-128} : 0);
  }
}

// ---- Background metadata ----

constexpr uint32_t kInTunnel = 0x7E0800;
// Compared with the low byte of ROTATE_HOF, $C3 in this kit; a match turns the tunnel flag off but
// leaves the floor on.
constexpr uint32_t kHorizontalJump = 0x7E0801;
constexpr uint32_t kViewDepth = 0x7E0802;
// Bit 4 stands for the floor channel: $10 turns the floor on, and $EF, with the other seven bits
// set, leaves it off.
constexpr uint32_t kHdmaCopy = 0x7E0803;
constexpr uint32_t kBg2OverrideFlag = 0x7E0804;
// Holds an offset from BGLISTS, not an address, so BG_5_1I is matched by $10 and BG_5_1E by $20.
constexpr uint32_t kCurrentBackground = 0x7E0806;
constexpr uint32_t kBackgroundLists = 0x028000;
constexpr uint32_t kChequeredTables = 0x028100;
// The pointer table stores just the low word, $9000, so the runs must sit in the same bank as the
// table, $02.
constexpr uint32_t kRuns = 0x029000;

testing::CartridgeKit background_kit(uint32_t chequered_tables = kChequeredTables) {
  testing::CartridgeKit kit;
  kit.symbol("INATUNNEL", kInTunnel)
      .symbol("HPOSJMP", kHorizontalJump)
      .symbol("ROTATE_HOF", 0x0080C3)
      .symbol("OLDVIEWPOSZ", kViewDepth)
      .symbol("HDMAEN_GC", kHdmaCopy)
      .symbol("BG2VOFSOVERRIDE", kBg2OverrideFlag)
      .symbol("CURRENTBG", kCurrentBackground)
      .symbol("BGLISTS", kBackgroundLists)
      .symbol("BG_5_1I", kBackgroundLists + 0x10)
      .symbol("BG_5_1E", kBackgroundLists + 0x20)
      .symbol("CHEQUERED_TABLES", chequered_tables);
  // Depth byte $14 picks pointer 2 ((($14 >> 2) AND $3E) = 4 bytes in).
  kit.word(kChequeredTables + 4, kRuns & 0xFFFF);
  kit.bytes(kRuns, {5, 0x83, 0});
  return kit;
}

// The state of a tunnel with the chequered floor on; each case changes one thing.
void set_floor_scene(Wdc65816& bridge) {
  bridge.write8(kInTunnel, 1);
  bridge.write8(kViewDepth, 0x14);
  bridge.write8(kHdmaCopy, 0x10);
}

using Refresh = std::function<void(Wdc65816&)>;
// Two ways into the same refresh. The scene and run table tests go through both, so a change to
// one that is not matched in the other fails.
const std::pair<const char*, Refresh> kForms[] = {
    {"video phase", [](Wdc65816& bridge) { bridge.tick_background_video_phase(); }},
    {"public", [](Wdc65816& bridge) { bridge.refresh_background_metadata(); }},
};

std::array<int16_t, 224> floor_lines(int16_t first_run, int16_t rest) {
  std::array<int16_t, 224> lines{};
  for (int line = 10; line < 15; ++line) lines[line] = first_run;
  for (int line = 15; line < 224; ++line) lines[line] = rest;
  return lines;
}

// The tunnel and floor flags are decided separately. INATUNNEL must be exactly 1 for the tunnel
// flag, while 2 still allows the floor. A rig in which $2105 was not written gives the same result
// as mode 1, but writing 0 there turns both flags off.
TEST(BridgeBackgroundMetadata, FlagsByScene) {
  struct Case {
    const char* name;
    std::function<void(Wdc65816&)> change;
    bool tunnel;
    bool floor;
  };
  const Case cases[] = {
      {"tunnel with floor", [](Wdc65816&) {}, true, true},
      {"mode 1", [](Wdc65816& b) { b.write8(0x2105, 1); }, true, true},
      {"mode 3", [](Wdc65816& b) { b.write8(0x2105, 3); }, false, false},
      {"mode 0", [](Wdc65816& b) { b.write8(0x2105, 0); }, false, false},
      {"rotating jump", [](Wdc65816& b) { b.write8(kHorizontalJump, 0xC3); }, false, true},
      {"other jump", [](Wdc65816& b) { b.write8(kHorizontalJump, 0xC2); }, true, true},
      {"tunnel byte 2", [](Wdc65816& b) { b.write8(kInTunnel, 2); }, false, true},
      {"no tunnel", [](Wdc65816& b) { b.write8(kInTunnel, 0); }, false, false},
      {"floor channel off", [](Wdc65816& b) { b.write8(kHdmaCopy, 0xEF); }, true, false},
      {"override", [](Wdc65816& b) { b.write8(kBg2OverrideFlag, 1); }, true, false},
      {"special BG_5_1I", [](Wdc65816& b) { b.write16(kCurrentBackground, 0x10); }, true, false},
      {"special BG_5_1E", [](Wdc65816& b) { b.write16(kCurrentBackground, 0x20); }, true, false},
      {"plain background", [](Wdc65816& b) { b.write16(kCurrentBackground, 0x30); }, true, true},
      {"request 14", [](Wdc65816& b) { b.write8(kPhaseCode, 14); }, true, true},
      {"request 15", [](Wdc65816& b) { b.write8(kPhaseCode, 15); }, true, false},
  };
  for (const auto& [form, refresh] : kForms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(form) + ": " + c.name);
      BridgeRig rig(background_kit());
      Wdc65816& bridge = rig.bridge;
      set_floor_scene(bridge);
      c.change(bridge);
      refresh(bridge);
      const TaviPpuState& ppu = bridge.ppu_state();
      EXPECT_EQ(ppu.tunnel_background, c.tunnel);
      EXPECT_EQ(ppu.bg2_line_vofs_enabled, c.floor);
      // The line values are compared only with the floor on; nothing is promised about them while
      // it is off.
      if (c.floor) {
        EXPECT_EQ(ppu.bg2_line_vofs, floor_lines(0x18, 0x0118));
      }
    }
  }
}

TEST(BridgeBackgroundMetadata, RunTables) {
  struct Case {
    std::vector<uint8_t> runs;
    std::function<int16_t(int)> line_value;
  };
  const Case cases[] = {
      {{5, 0x83, 0}, [](int line) -> int16_t { return line < 10   ? 0
                                                      : line < 15 ? 0x18
                                                                  : 0x118; }},
      {{0}, [](int) -> int16_t { return 0; }},
      {{0x80}, [](int) -> int16_t { return 0; }},  // length 0 with bit 7 still ends the runs
      {{0x7F, 0x7F, 0x7F},
       [](int line) -> int16_t { return line < 10 ? 0 : 0x18; }},  // clipped at line 224
      {{0xFF, 2, 0x81, 0},
       [](int line) -> int16_t {
         return line < 10 ? 0 : line < 137 ? 0x118 : line < 139 ? 0x18 : 0x118;
       }},
  };
  for (const auto& [form, refresh] : kForms) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(std::string(form) + " case " + std::to_string(i));
      testing::CartridgeKit kit = background_kit();
      // Written over the default runs. The shorter tables leave old bytes behind them, so they
      // also show that reading stops at the end byte, while the three $7F runs have no end byte
      // and stop at the last line.
      kit.bytes(kRuns, cases[i].runs);
      BridgeRig rig(kit);
      Wdc65816& bridge = rig.bridge;
      set_floor_scene(bridge);
      refresh(bridge);
      const TaviPpuState& ppu = bridge.ppu_state();
      ASSERT_TRUE(ppu.bg2_line_vofs_enabled);
      for (int line = 0; line < 224; ++line) {
        // ASSERT stops at the first wrong line instead of reporting up to 224 failures.
        ASSERT_EQ(ppu.bg2_line_vofs[line], cases[i].line_value(line)) << line;
      }
    }
  }
}

TEST(BridgeBackgroundMetadata, DepthPicksTheRunTable) {
  testing::CartridgeKit kit = background_kit();
  // $FF >> 2 is $3F, and the mask clears bit 0 to give byte offset $3E, the start of a whole
  // pointer. By the same rule depths $10 to $17 share offset 4. The run $90 is 16 lines with bit 7
  // set.
  kit.word(kChequeredTables + 0x3E, 0x9100).bytes(0x029100, {0x90, 0});
  BridgeRig rig(kit);
  Wdc65816& bridge = rig.bridge;
  set_floor_scene(bridge);
  bridge.write8(kViewDepth, 0xFF);  // ($FF >> 2) AND $3E: the last pointer
  bridge.refresh_background_metadata();
  EXPECT_EQ(bridge.ppu_state().bg2_line_vofs[10], 0x118);
  EXPECT_EQ(bridge.ppu_state().bg2_line_vofs[223], 0x118);
}

TEST(BridgeBackgroundMetadata, AbsentSymbolsLeaveTheFloorOff) {
  for (const char* dropped : {"INATUNNEL", "CHEQUERED_TABLES", "OLDVIEWPOSZ", "HDMAEN_GC"}) {
    SCOPED_TRACE(dropped);
    testing::CartridgeKit kit;
    for (const auto& [name, address] :
         std::vector<std::pair<std::string, uint32_t>>{{"INATUNNEL", kInTunnel},
                                                       {"CHEQUERED_TABLES", kChequeredTables},
                                                       {"OLDVIEWPOSZ", kViewDepth},
                                                       {"HDMAEN_GC", kHdmaCopy}}) {
      // name is a std::string, so this compares text and not pointers.
      if (name != dropped) kit.symbol(name, address);
    }
    kit.word(kChequeredTables + 4, kRuns & 0xFFFF).bytes(kRuns, {5, 0x83, 0});
    BridgeRig rig(kit);
    // Writes the same scene whichever symbol is dropped, so only the missing symbol can account
    // for the floor being off.
    set_floor_scene(rig.bridge);
    rig.bridge.refresh_background_metadata();
    EXPECT_FALSE(rig.bridge.ppu_state().bg2_line_vofs_enabled);
    EXPECT_EQ(rig.bridge.ppu_state().tunnel_background, std::string(dropped) != "INATUNNEL");
  }
}

TEST(BridgeBackgroundMetadata, PublicFormRefusesUnmappedMemoryAndIo) {
  const std::string message = "Background metadata referenced unmapped memory or I/O";
  // Pointer table in the I/O page of bank $00, and in bank $40, where nothing is mapped.
  for (const uint32_t tables : {0x002100u, 0x404000u}) {
    SCOPED_TRACE(tables);
    // The tunnel and floor conditions hold, so the refresh gets as far as the pointer read at
    // offset 4 of the table, and that read is the one refused.
    BridgeRig rig(background_kit(tables));
    Wdc65816& bridge = rig.bridge;
    set_floor_scene(bridge);
    EXPECT_EQ(test::failure_of<std::runtime_error>([&] { bridge.refresh_background_metadata(); }),
              message);
    EXPECT_TRUE(bridge.ppu_state().tunnel_background) << "fields set before the read stay";
    EXPECT_TRUE(bridge.ppu_state().bg2_line_vofs_enabled);
    bridge.tick_background_video_phase();  // the bus form reads the open bus instead
  }
  testing::CartridgeKit unmapped;
  // No tunnel scene is set up here, yet the call must still fail, so CURRENTBG is read even when
  // there is no floor to build.
  unmapped.symbol("CURRENTBG", 0x402000);
  BridgeRig first_read(unmapped);
  EXPECT_EQ(test::failure_of<std::runtime_error>(
                [&] { first_read.bridge.refresh_background_metadata(); }),
            message);
}

TEST(BridgeBackgroundMetadata, PublicFormHasNoIoEffects) {
  // "INATUNNEL" on the multiply result register: the bus form reads it, the public form throws.
  testing::CartridgeKit kit;
  kit.symbol("INATUNNEL", 0x004216);
  BridgeRig rig(kit);
  Wdc65816& bridge = rig.bridge;
  bridge.write8(0x4202, 1);
  // Writing the second factor starts the multiplication, and $4216 then reads 1, the value
  // INATUNNEL needs for the tunnel flag.
  bridge.write8(0x4203, 1);  // product 1
  bridge.tick_background_video_phase();
  EXPECT_TRUE(bridge.ppu_state().tunnel_background);
  EXPECT_EQ(test::failure_of<std::runtime_error>([&] { bridge.refresh_background_metadata(); }),
            "Background metadata referenced unmapped memory or I/O");
}

}  // namespace
}  // namespace zorvane::simulation::bridge_test
