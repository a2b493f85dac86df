/*
 * Checks the transfer work the bridge does when a request code is posted in work RAM: bitmap
 * copies to VRAM, buffer swaps, graphics and palette uploads, display resets and palette cycles. A
 * test fills memory, writes the code byte, calls serve and then looks at the PPU state and the
 * code left behind, which is either the next step of a sequence or 0. Sources and descriptors must
 * be in place before the code is written, since serving may start at once. The last tests run the
 * palette cycle functions alone, over a small fake memory that records each table load.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "simulation/console/ov_palette_cycles.h"
#include "tests/simulation/console/vblank_rig.h"

namespace zorvane::simulation::bridge_test {
namespace {

constexpr uint32_t kCode = 0x7E0000;
constexpr uint32_t kVmap1 = 0x7E1000;
constexpr uint32_t kVmap2 = 0x7E1002;
constexpr uint32_t kProgress = 0x7E1004;
constexpr uint32_t kNoIrqBit3 = 0x7E1005;
constexpr uint32_t kColorTrip = 0x7E1006;
constexpr uint32_t kSpriteBlock = 0x7E1100;
constexpr uint32_t kBitmap = 0x702000;
constexpr uint32_t kWaterFade = 0x7E1300;
constexpr uint32_t kWaterFrame = 0x7E1301;
constexpr uint32_t kTitleFade = 0x7E1302;
constexpr uint32_t kTitleFrame = 0x7E1303;
constexpr uint32_t kWaterTables = 0x018000;  // 8 tables of 32 bytes
constexpr uint32_t kTitleTables = 0x018200;  // 9 tables for colours 16-31
constexpr uint32_t kTitleAlternates = 0x018400;
constexpr uint32_t kBitmapBytes = 0x5400;
// Half of kBitmapBytes: the stepped copy moves the bitmap in two equal parts, while code 2 moves
// it in one.
constexpr uint32_t kHalf = 0x2A00;

// The address is shifted by 5 because tables are 32 bytes apart, so neighbouring tables start with
// neighbouring values: WATER1 with 0, WATER2 with 1. Loading the wrong table therefore changes the
// colours.
uint8_t table_byte(uint32_t table_address, uint32_t i) {
  return static_cast<uint8_t>((table_address >> 5) + i * 3);
}

// Colours are stored low byte first. Colour 1 of WATER1 comes from bytes 2 and 3, which are 6 and
// 9, giving 0x0906.
uint16_t table_colour(uint32_t table_address, uint32_t colour) {
  return static_cast<uint16_t>(table_byte(table_address, 2 * colour) |
                               (table_byte(table_address, 2 * colour + 1) << 8));
}

void add_table(testing::CartridgeKit& kit, const std::string& name, uint32_t address) {
  std::vector<uint8_t> bytes(32);
  for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = table_byte(address, i);
  kit.bytes(address, bytes).symbol(name, address);
}

// The bitmap and map-swap symbols, the WATER cycle and the title cycle.
testing::CartridgeKit transfer_kit() {
  // Starts from the sled kit, which leaves these symbols undefined; tests that need the default
  // addresses or a shorter symbol list build on sled_kit directly.
  testing::CartridgeKit kit = sled_kit();
  kit.symbol("VMAP1", kVmap1)
      .symbol("VMAP2", kVmap2)
      .symbol("TRANSBMP1", kProgress)
      .symbol("NOIRQBIT3", kNoIrqBit3)
      .symbol("COLORTRIP", kColorTrip)
      .symbol("SPRITEBLK", kSpriteBlock)
      .symbol("BITMAP1", kBitmap)
      .symbol("WATERFADE", kWaterFade)
      .symbol("WATERFRAME", kWaterFrame)
      .symbol("TITLFADE", kTitleFade)
      .symbol("TITLFRAME", kTitleFrame);
  for (uint32_t k = 0; k < 8; ++k) {
    add_table(kit, "WATER" + std::to_string(k + 1), kWaterTables + 32 * k);
  }
  for (uint32_t k = 0; k < 9; ++k) {
    // The title has two sets of nine tables that are shown together: one for colours 16 to 31 and
    // the alternates for colours 0 to 15.
    add_table(kit, "TITL" + std::to_string(k + 1), kTitleTables + 32 * k);
    add_table(kit, "TITL0" + std::to_string(k + 1), kTitleAlternates + 32 * k);
  }
  return kit;
}

// The i >> 8 term keeps the pattern from repeating every 256 bytes, so a copy that is off by a
// whole page is noticed too. Byte 0 is 1 and byte 256 is 2.
uint8_t bitmap_byte(uint32_t i) {
  return static_cast<uint8_t>(i * 7 + 1 + (i >> 8));
}

void fill_bitmap(Wdc65816& bridge, uint32_t source) {
  for (uint32_t i = 0; i < kBitmapBytes; ++i) {
    // The offset is kept to 16 bits, so a bitmap starting at 0xF000 continues at 0x700000 after
    // its first 0x1000 bytes, just as the copy is expected to read it.
    bridge.write8(0x700000 | ((source + i) & 0xFFFF), bitmap_byte(i));
  }
}

void fill_sprite_block(Wdc65816& bridge) {
  for (uint32_t i = 0; i < 300; ++i) bridge.write8(kSpriteBlock + i, static_cast<uint8_t>(i + 5));
}

// A finished bitmap and sprite table, the buffers at VRAM words $6000 and $4000, WATER on.
void prepare_frame(Wdc65816& bridge) {
  fill_bitmap(bridge, kBitmap);
  fill_sprite_block(bridge);
  // VMAP1 names the buffer to fill and VMAP2 the one on display. Both are word addresses, so
  // 0x6000 is byte 0xC000 of VRAM.
  bridge.write16(kVmap1, 0x6000);
  bridge.write16(kVmap2, 0x4000);
  bridge.write8(kWaterFade, 1);
}

TEST(BridgeTransfer, CodeTenCopiesHalvesThenSwapsAndCyclesOnce) {
  BridgeRig rig(transfer_kit());
  Wdc65816& bridge = rig.bridge;
  prepare_frame(bridge);
  bridge.write8(kCode, 10);
  const TaviPpuState& ppu = bridge.ppu_state();

  // The first step copies the first half only and posts 12 for the next one; the buffers are not
  // swapped yet.
  serve(bridge, 1);
  EXPECT_EQ(bridge.read8(kCode), 12);
  EXPECT_EQ(bridge.read8(kProgress), 1);
  for (uint32_t i = 0; i < kHalf; ++i) ASSERT_EQ(ppu.vram[0xC000 + i], bitmap_byte(i)) << i;
  // The first byte of the second half is 0x2B in the pattern, so a 0 here proves that the copy
  // stopped at the half.
  EXPECT_EQ(ppu.vram[0xC000 + kHalf], 0);
  EXPECT_EQ(bridge.read16(kVmap1), 0x6000);

  serve(bridge, 5);  // 12, then 14, then nothing left to serve
  EXPECT_EQ(bridge.read8(kCode), 0);
  EXPECT_EQ(bridge.read8(kProgress), 2);
  for (uint32_t i = kHalf; i < kBitmapBytes; ++i) {
    // The mask matters: 0xC000 + 0x5400 passes 0x10000, so from byte 0x4000 on the bitmap lands at
    // the start of VRAM.
    ASSERT_EQ(ppu.vram[(0xC000 + i) & 0xFFFF], bitmap_byte(i)) << i;
  }
  // Only the last step runs the cycle. A counter of 0 shows the first table and becomes 1; a run
  // in each step would have left a higher count.
  EXPECT_EQ(bridge.read8(kWaterFrame), 1) << "the cycle ran once";
  for (uint32_t c = 0; c < 16; ++c) EXPECT_EQ(ppu.cgram[64 + c], table_colour(kWaterTables, c));
  for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(ppu.oam[i], static_cast<uint8_t>(i + 5)) << i;
  EXPECT_EQ(ppu.oam[300], 0);
  // The swap comes after both halves, so BG1 shows a complete bitmap and the next copy goes to the
  // buffer that was on display.
  EXPECT_EQ(bridge.read16(kVmap1), 0x4000);
  EXPECT_EQ(bridge.read16(kVmap2), 0x6000);
  EXPECT_EQ(ppu.bg1_char_base, 0x6000);
}

// The game's own code posts the request; the call loop serves it between instructions.
TEST(BridgeTransfer, RequestPostedByRomCodeIsServedDuringTheCall) {
  testing::CartridgeKit kit = transfer_kit();
  // Posts code 26 and then idles for three instructions, giving the service one chance per NOP
  // before the code is read back. The immediate is one byte, so the accumulator must be 8 bits
  // wide.
  place(kit, 0x009000, "LDA #$1A\nSTA $7E0000\nNOP\nNOP\nNOP\nLDA $7E0000\nRTL");
  BridgeRig rig(kit);
  Wdc65816& bridge = rig.bridge;
  // Without this flag code 30 would wait, and the sequence would not reach 32.
  bridge.write8(kNoIrqBit3, 1);
  Wdc65816Registers registers = small_registers();
  // Seven instructions are counted, from the first LDA to the RTL; the served steps do not add to
  // the number.
  EXPECT_EQ(bridge.call_long(0x009000, registers, 100, true), 7u);
  EXPECT_EQ(registers.a & 0xFF, 32) << "26, 28, 30 served before the three NOPs";
  EXPECT_EQ(bridge.read8(kProgress), 2);

  BridgeRig idle(kit);
  // The registers were changed by the first call, so they are set up again before the second one.
  registers = small_registers();
  idle.bridge.call_long(0x009000, registers, 100, false);
  EXPECT_EQ(registers.a & 0xFF, 26) << "without the service the request stays posted";
}

TEST(BridgeTransfer, FullCopyWrapsBothOffsets) {
  BridgeRig rig(transfer_kit());
  Wdc65816& bridge = rig.bridge;
  fill_bitmap(bridge, kBitmap);
  // Only 0x200 bytes fit between 0xFE00 and the end of VRAM; the rest continues at byte 0.
  bridge.write16(kVmap1, 0x7F00);  // byte $FE00: the copy wraps into the start of VRAM
  bridge.write8(kCode, 2);
  serve(bridge, 1);
  const TaviPpuState& ppu = bridge.ppu_state();
  for (uint32_t i = 0; i < kBitmapBytes; ++i) {
    ASSERT_EQ(ppu.vram[(0xFE00 + i) & 0xFFFF], bitmap_byte(i)) << i;
  }
  EXPECT_EQ(bridge.read8(kCode), 0);
  EXPECT_EQ(bridge.read8(kProgress), 2);

  // A source near the top of coprocessor RAM wraps to its start.
  testing::CartridgeKit high = sled_kit();
  // TRANSBMP1 is not defined in this kit, so the copy also has to work without a progress byte.
  high.symbol("VMAP1", kVmap1).symbol("VMAP2", kVmap2).symbol("BITMAP1", 0x70F000);
  BridgeRig wrapped(high);
  // 0x1000 bytes lie below the top of the coprocessor RAM and the other 0x4400 at its start. VMAP1
  // is 0 here, so the destination does not wrap and only the source side is tested.
  fill_bitmap(wrapped.bridge, 0xF000);
  wrapped.bridge.write16(kVmap1, 0x0000);
  wrapped.bridge.write8(kCode, 2);
  serve(wrapped.bridge, 1);
  for (uint32_t i = 0; i < kBitmapBytes; ++i) {
    ASSERT_EQ(wrapped.bridge.ppu_state().vram[i], bitmap_byte(i)) << i;
  }
}

TEST(BridgeTransfer, MapSwapPointsBg1AtTheFilledBuffer) {
  BridgeRig rig(transfer_kit());
  Wdc65816& bridge = rig.bridge;
  bridge.write16(kVmap1, 0x6000);
  bridge.write16(kVmap2, 0x4000);
  bridge.write8(kCode, 2);
  serve(bridge, 1);
  const TaviPpuState& ppu = bridge.ppu_state();
  EXPECT_EQ(ppu.bg1_char_base, 0x6000);
  EXPECT_EQ(ppu.bg2_char_base, 0x5000);
  // Each half of the register counts steps of 0x1000 words: the low 6 puts the BG1 characters at
  // 0x6000, the high 5 those of BG2 at 0x5000.
  EXPECT_EQ(bridge.read8(0x00210B), 0x56) << "the register shadow";
  EXPECT_EQ(bridge.read16(kVmap1), 0x4000);
  EXPECT_EQ(bridge.read16(kVmap2), 0x6000);
}

TEST(BridgeTransfer, EndingWaitsForNoIrqBit3AndThenHoldsAtThirtyTwo) {
  BridgeRig rig(transfer_kit());
  Wdc65816& bridge = rig.bridge;
  bridge.write16(kVmap1, 0x6000);
  bridge.write16(kVmap2, 0x4000);
  bridge.write8(kCode, 30);
  // Serving many times shows that code 30 really waits for the flag and does not run on after some
  // number of attempts.
  serve(bridge, 17);
  EXPECT_EQ(bridge.read8(kCode), 30);
  EXPECT_EQ(bridge.read16(kVmap1), 0x6000) << "no swap while waiting";
  EXPECT_EQ(bridge.ppu_state().bg1_char_base, 0);

  bridge.write8(kNoIrqBit3, 1);
  serve(bridge, 1);
  EXPECT_EQ(bridge.read8(kCode), 32);
  EXPECT_EQ(bridge.read16(kVmap1), 0x4000);
  // Code 32 is neither cleared nor run again; a second swap would have put 0x6000 back into VMAP1.
  serve(bridge, 17);
  EXPECT_EQ(bridge.read8(kCode), 32);
  EXPECT_EQ(bridge.read16(kVmap1), 0x4000) << "32 is left to the game";
}

TEST(BridgeTransfer, CodesWithoutAStepAreClearedWithNoOtherEffect) {
  // The list mixes odd codes, even codes between the known ones, and codes above the highest known
  // one, 40.
  for (const uint8_t code : {7, 42, 4, 6, 8, 24, 34, 41, 255}) {
    SCOPED_TRACE(static_cast<int>(code));
    BridgeRig rig(transfer_kit());
    Wdc65816& bridge = rig.bridge;
    // With a bitmap, sprites, buffers and an active cycle ready, a step that ran by mistake would
    // have something to change.
    prepare_frame(bridge);
    std::vector<uint8_t> before(0x2000);
    // Reading starts at 0x7E0001 because byte 0 holds the code itself, which is expected to
    // change.
    bridge.read_bytes(0x7E0001, before);
    bridge.write8(kCode, code);
    serve(bridge, 1);
    EXPECT_EQ(bridge.read8(kCode), 0);
    std::vector<uint8_t> after(0x2000);
    bridge.read_bytes(0x7E0001, after);
    // The sled's return address lands on the stack at the top of the low work RAM.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 0x1F00, after.begin()));
    const TaviPpuState& ppu = bridge.ppu_state();
    // An empty value of the same type is all zeros, so these three comparisons show that nothing
    // at all was uploaded.
    EXPECT_EQ(ppu.vram, decltype(ppu.vram){});
    EXPECT_EQ(ppu.cgram, decltype(ppu.cgram){});
    EXPECT_EQ(ppu.oam, decltype(ppu.oam){});
  }
}

// Upload descriptors at their default work RAM offsets, graphics blocks at the default
// "DEC_BASE", the game palette at the default "GAMEPALBUFF".
struct UploadCase {
  uint8_t code;
  bool palette;
  bool graphics1;
  bool graphics2;
  bool game_palette;
  uint8_t next;
};

TEST(BridgeTransfer, UploadCodes) {
  // Code 16 uploads the palette and the first block and hands over to 18, which uploads the second
  // block and the game palette. Codes 20 and 22 are single steps without any palette.
  const UploadCase cases[] = {
      {16, true, true, false, false, 18},
      {18, false, false, true, true, 0},
      {20, false, true, false, false, 0},
      {22, false, true, true, false, 0},
  };
  for (const UploadCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    testing::CartridgeKit kit = sled_kit();
    kit.bytes(0x018000, {1, 2, 3, 4, 5, 6});
    BridgeRig rig(kit);
    Wdc65816& bridge = rig.bridge;
    // Fills 32 bytes of each block, more than the descriptors ask for, so a copy that ignores the
    // length would run into the bytes checked just after the end. The blocks are 0x1800 apart, and
    // the game palette bytes count up from 0x40.
    for (uint32_t i = 0; i < 0x20; ++i) {
      bridge.write8(0x707800 + i, 0x11);
      bridge.write8(0x709000 + i, 0x22);
      bridge.write8(0x7E81EF + i, static_cast<uint8_t>(0x40 + i));
    }
    // A descriptor is a VRAM word address followed by a length in bytes. Word 0x1000 is byte
    // 0x2000, so 16 bytes end at 0x200F.
    bridge.write16(0x7E190F, 0x1000);  // upload 1: VRAM word $1000, 16 bytes
    bridge.write16(0x7E1911, 16);
    bridge.write16(0x7E1913, 0x2000);  // upload 2: VRAM word $2000, 8 bytes
    bridge.write16(0x7E1915, 8);
    bridge.write16(0x7E1917, 0x8000);  // palette: $01:8000, 5 bytes
    bridge.write8(0x7E1919, 0x01);
    bridge.write16(0x7E191A, 5);
    const std::array<uint16_t, 1> colour2 = {0xAB00};
    // Colour 2 gets a known high byte first. The 5-byte palette fills two colours and then only
    // the low byte of this one, giving 0xAB05 from 0xAB00 and 5.
    bridge.write_cgram(2, colour2);
    bridge.write8(kCode, c.code);
    serve(bridge, 1);
    EXPECT_EQ(bridge.read8(kCode), c.next);
    const TaviPpuState& ppu = bridge.ppu_state();
    EXPECT_EQ(ppu.cgram[0], c.palette ? 0x0201 : 0);
    EXPECT_EQ(ppu.cgram[1], c.palette ? 0x0403 : 0);
    EXPECT_EQ(ppu.cgram[2], c.palette ? 0xAB05 : 0xAB00) << "an odd length sets a low byte";
    EXPECT_EQ(ppu.vram[0x2000], c.graphics1 ? 0x11 : 0);
    EXPECT_EQ(ppu.vram[0x200F], c.graphics1 ? 0x11 : 0);
    EXPECT_EQ(ppu.vram[0x2010], 0);
    EXPECT_EQ(ppu.vram[0x4000], c.graphics2 ? 0x22 : 0);
    EXPECT_EQ(ppu.vram[0x4007], c.graphics2 ? 0x22 : 0);
    EXPECT_EQ(ppu.vram[0x4008], 0);
    // The 32 palette bytes fill colours 112 to 127: the first two bytes, 0x40 and 0x41, give
    // 0x4140, and the last two, 0x5E and 0x5F, give 0x5F5E.
    EXPECT_EQ(ppu.cgram[112], c.game_palette ? 0x4140 : 0);
    EXPECT_EQ(ppu.cgram[127], c.game_palette ? 0x5F5E : 0);
    EXPECT_EQ(ppu.cgram[128], 0);
  }
}

TEST(BridgeTransfer, UploadsFollowTheNamedDescriptorsAndBlocks) {
  testing::CartridgeKit kit = sled_kit();
  // Once these symbols exist the default addresses no longer apply. The second block follows from
  // the base: 0x704000 + 0x1800 = 0x705800.
  kit.symbol("DEC_BASE", 0x704000)
      .symbol("VRAM1ADDR", 0x7E0300)
      .symbol("VRAM1LEN", 0x7E0302)
      .symbol("VRAM2ADDR", 0x7E0304)
      .symbol("VRAM2LEN", 0x7E0306)
      .symbol("GAMEPALBUFF", 0x018000);
  kit.bytes(0x018000, {0x34, 0x12});
  BridgeRig rig(kit);
  Wdc65816& bridge = rig.bridge;
  bridge.write8(0x704000, 0x33);
  bridge.write8(0x705800, 0x44);
  bridge.write16(0x7E0300, 0x0100);
  bridge.write16(0x7E0302, 1);
  bridge.write16(0x7E0304, 0x7FFF);  // byte $FFFE: two bytes reach the top of VRAM
  bridge.write16(0x7E0306, 3);
  bridge.write8(0x705801, 0x45);
  bridge.write8(0x705802, 0x46);
  bridge.write8(kCode, 22);
  serve(bridge, 1);
  const TaviPpuState& ppu = bridge.ppu_state();
  EXPECT_EQ(ppu.vram[0x0200], 0x33);
  EXPECT_EQ(ppu.vram[0xFFFE], 0x44);
  EXPECT_EQ(ppu.vram[0xFFFF], 0x45);
  EXPECT_EQ(ppu.vram[0x0000], 0x46) << "the destination wraps";
  // Code 18 uploads the second block again and then the game palette, read here from ROM instead
  // of work RAM.
  bridge.write8(kCode, 18);
  serve(bridge, 1);
  EXPECT_EQ(ppu.cgram[112], 0x1234);
}

struct ResetCase {
  uint8_t code;
  uint8_t mode_register;
  uint8_t bg_mode;
  bool bg2_large;
  int16_t bg3_hofs;
};

TEST(BridgeTransfer, DisplayResets) {
  // The mode register value explains the flags: the low three bits are the mode, and bit 5 in 0x22
  // turns on large tiles for BG2.
  const ResetCase cases[] = {
      {36, 0x01, 1, false, 0x155}, {38, 0x02, 2, false, 224}, {40, 0x22, 2, true, 224}};
  const char* const bytes[] = {"GAMEMODE",  "BG3SCROLLFLAG", "FLASHTUNNELON", "FLASHBG",
                               "DOSPACESC", "NOXROT",        "FADEPAL",       "TUNNELSCROLL"};
  const char* const words[] = {"LASTPALFADE", "DEFAULTID", "BG2XSCROLL", "BHOLESCALEVAL"};
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    testing::CartridgeKit kit = sled_kit();
    // Gives the variables consecutive addresses: eight bytes up to 0x7E1407, four words up to
    // 0x7E140F, then HDMAEN_GC at 0x7E1410. Adding a name moves the ones after it and the limits
    // of the loops below.
    uint32_t address = 0x7E1400;
    for (const char* name : bytes) kit.symbol(name, address++);
    for (const char* name : words) {
      kit.symbol(name, address);
      address += 2;
    }
    kit.symbol("HDMAEN_GC", address).symbol("M_SCROLLXOFF", 0x700100);
    BridgeRig rig(kit);
    Wdc65816& bridge = rig.bridge;
    // Everything starts as 0xFF so that a variable the reset misses stays visible. The fill goes
    // one byte past HDMAEN_GC, and that byte must survive, which shows that a single byte is
    // written there.
    for (uint32_t a = 0x7E1400; a < 0x7E1412; ++a) bridge.write8(a, 0xFF);
    bridge.write16(0x700100, 0xFFFF);
    // A list of pairs keeps the order and the repeated registers. The scroll registers take two
    // writes, low byte first: 0x55 and then 0x01 give 0x155.
    for (const auto& [reg, value] : std::vector<std::pair<uint32_t, uint8_t>>{{0x2105, 0xFF},
                                                                              {0x212C, 0x1F},
                                                                              {0x2108, 0x11},
                                                                              {0x2109, 0x22},
                                                                              {0x210B, 0x33},
                                                                              {0x2110, 0x34},
                                                                              {0x2110, 0x12},
                                                                              {0x2111, 0x55},
                                                                              {0x2111, 0x01},
                                                                              {0x2112, 0x66},
                                                                              {0x2112, 0x00}}) {
      bridge.write8(reg, value);
    }
    bridge.write8(kCode, c.code);
    serve(bridge, 1);
    EXPECT_EQ(bridge.read8(kCode), 0);
    for (uint32_t a = 0x7E1400; a < 0x7E1410; ++a) EXPECT_EQ(bridge.read8(a), 0) << a;
    EXPECT_EQ(bridge.read8(0x7E1410), 10) << "HDMAEN_GC";
    EXPECT_EQ(bridge.read8(0x7E1411), 0xFF);
    EXPECT_EQ(bridge.read16(0x700100), 0x0080);
    const TaviPpuState& ppu = bridge.ppu_state();
    EXPECT_EQ(bridge.read8(0x2105), c.mode_register);
    EXPECT_EQ(ppu.bg_mode, c.bg_mode);
    EXPECT_EQ(ppu.bg2_large_tiles, c.bg2_large);
    EXPECT_FALSE(ppu.bg1_large_tiles);
    EXPECT_FALSE(ppu.bg3_large_tiles);
    EXPECT_FALSE(ppu.bg4_large_tiles);
    EXPECT_FALSE(ppu.bg3_priority);
    // Code 36 leaves the BG3 scroll as it was written above, 0x155 and 0x66, while 38 and 40
    // replace it with 224 and 0.
    EXPECT_EQ(ppu.bg3_hofs, c.bg3_hofs);
    EXPECT_EQ(ppu.bg3_vofs, c.code == 36 ? 0x66 : 0);
    EXPECT_EQ(ppu.bg2_vofs, 0);
    EXPECT_FALSE(ppu.bg2_line_vofs_enabled);
    EXPECT_EQ(ppu.main_screen_layers, 0x13);
    EXPECT_EQ(ppu.bg2_char_base, 0x5000);
    EXPECT_EQ(ppu.bg2_map_base, 0x7000);
    EXPECT_EQ(ppu.bg2_map_size, 3);
    EXPECT_EQ(ppu.bg3_map_base, 0x2C00);
    EXPECT_EQ(ppu.bg3_map_size, 3);
  }
}

TEST(BridgeTransfer, CodeFourteenCyclesUnlessColorTrip) {
  for (const bool trip : {false, true}) {
    SCOPED_TRACE(trip);
    BridgeRig rig(transfer_kit());
    Wdc65816& bridge = rig.bridge;
    bridge.write8(kWaterFade, 1);
    // Counter 3 is in the second WATER table, as 3 / 2 = 1, and title counter 20 is in the long
    // stretch that shows the ninth table.
    bridge.write8(kWaterFrame, 3);
    bridge.write8(kTitleFade, 1);
    bridge.write8(kTitleFrame, 20);
    // With COLORTRIP set both cycles stand still: no colours are loaded and neither counter moves,
    // so they can resume where they stopped.
    bridge.write8(kColorTrip, trip ? 1 : 0);
    bridge.write8(kCode, 14);
    serve(bridge, 1);
    const TaviPpuState& ppu = bridge.ppu_state();
    EXPECT_EQ(bridge.read8(kWaterFrame), trip ? 3 : 4);
    EXPECT_EQ(bridge.read8(kTitleFrame), trip ? 20 : 21);
    for (uint32_t c = 0; c < 16; ++c) {
      EXPECT_EQ(ppu.cgram[64 + c], trip ? 0 : table_colour(kWaterTables + 32, c));
      EXPECT_EQ(ppu.cgram[16 + c], trip ? 0 : table_colour(kTitleTables + 8 * 32, c));
      EXPECT_EQ(ppu.cgram[c], trip ? 0 : table_colour(kTitleAlternates + 8 * 32, c));
    }
  }
}

// The cycles over a plain memory: which table each counter shows and the next counter value.
struct FakeMemory {
  std::map<uint32_t, uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> loads;  // first colour, table

  auto reader() {
    return [this](uint32_t address) { return bytes[address]; };
  }
  auto writer() {
    return [this](uint32_t address, uint8_t value) { bytes[address] = value; };
  }
  auto loader() {
    return [this](uint32_t first, uint32_t table) { loads.emplace_back(first, table); };
  }
};

struct CycleCase {
  uint8_t frame;
  uint32_t table;
  uint8_t next;
};

IrqPaletteCycle irq_cycle(uint32_t frames_per_table) {
  IrqPaletteCycle cycle;
  cycle.fade_address = 0x10;
  cycle.frame_address = 0x11;
  // The table addresses are only labels and are not read, but they must not be 0, because 0 means
  // that a table is absent.
  for (uint32_t k = 0; k < 8; ++k) cycle.tables[k] = 0x1000 + k;
  cycle.frames_per_table = frames_per_table;
  cycle.palette_start = 0x40;
  return cycle;
}

TEST(OvPaletteCycles, IrqCycleTablesByCounter) {
  struct Run {
    uint32_t frames_per_table;
    std::vector<CycleCase> cases;
  };
  // At two frames a table, counters 0 to 15 walk through the eight tables and 16 restarts, showing
  // table 0 and storing 1. Larger counters such as 200 show table 0 too but go on counting, and
  // 255 wraps to 0. At three frames a table the restart comes at 24.
  const Run runs[] = {
      {2,
       {{0, 0, 1},
        {1, 0, 2},
        {2, 1, 3},
        {3, 1, 4},
        {14, 7, 15},
        {15, 7, 16},
        {16, 0, 1},
        {200, 0, 201},
        {255, 0, 0}}},
      {3, {{2, 0, 3}, {3, 1, 4}, {23, 7, 24}, {24, 0, 1}}},
      {0x102, {{2, 1, 3}}},  // only the low 8 bits count
  };
  for (const Run& run : runs) {
    for (const CycleCase& c : run.cases) {
      SCOPED_TRACE(::testing::Message() << run.frames_per_table << " frame " << int{c.frame});
      FakeMemory memory;
      memory.bytes[0x10] = 1;
      memory.bytes[0x11] = c.frame;
      // The other two cycles are left empty; the single load expected below shows that they are
      // skipped.
      const std::array<IrqPaletteCycle, 3> cycles = {irq_cycle(run.frames_per_table), {}, {}};
      apply_ov_irq_palette_cycles(cycles, false, memory.reader(), memory.writer(), memory.loader());
      ASSERT_EQ(memory.loads.size(), 1u);
      EXPECT_EQ(memory.loads[0].first, 0x40u);
      EXPECT_EQ(memory.loads[0].second, 0x1000 + c.table);
      EXPECT_EQ(memory.bytes[0x11], c.next);
    }
  }
}

TEST(OvPaletteCycles, IrqCycleSkips) {
  struct Skip {
    const char* name;
    bool suppressed;
    uint8_t fade;
    int missing_table;  // -1: all present
    bool no_frame_address;
  };
  // Each row breaks one condition only. One absent table is enough to stop the whole cycle, even
  // though counter 5 would show table 2 and not the missing one.
  const Skip skips[] = {{"suppressed", true, 1, -1, false},
                        {"fade off", false, 0, -1, false},
                        {"table 8 absent", false, 1, 7, false},
                        {"no frame counter", false, 1, -1, true}};
  for (const Skip& s : skips) {
    SCOPED_TRACE(s.name);
    FakeMemory memory;
    memory.bytes[0x10] = s.fade;
    memory.bytes[0x11] = 5;
    IrqPaletteCycle cycle = irq_cycle(2);
    if (s.missing_table >= 0) cycle.tables[static_cast<std::size_t>(s.missing_table)] = 0;
    if (s.no_frame_address) cycle.frame_address = 0;
    const std::array<IrqPaletteCycle, 3> cycles = {cycle, {}, {}};
    apply_ov_irq_palette_cycles(cycles, s.suppressed, memory.reader(), memory.writer(),
                                memory.loader());
    EXPECT_TRUE(memory.loads.empty());
    // A skipped cycle must leave its counter alone as well, or it would later resume at the wrong
    // table.
    EXPECT_EQ(memory.bytes[0x11], 5);
  }
}

TEST(OvPaletteCycles, TitleCycleTablesByCounter) {
  std::vector<CycleCase> cases;
  // The first eight tables last two frames each: counters 6 and 7 both show table 3.
  for (uint32_t f = 0; f < 16; ++f)
    cases.push_back({static_cast<uint8_t>(f), f / 2, static_cast<uint8_t>(f + 1)});
  // The ninth table is held for 47 frames, counters 16 to 62.
  for (uint32_t f = 16; f < 63; ++f)
    cases.push_back({static_cast<uint8_t>(f), 8, static_cast<uint8_t>(f + 1)});
  // From 63 the cycle restarts at table 0 with 1 as the next counter, and 100 does the same.
  cases.push_back({63, 0, 1});
  cases.push_back({100, 0, 1});
  cases.push_back({130, 0, 131});  // a negative 8-bit difference, as the cartridge compares
  TitlePaletteCycle cycle;
  cycle.fade_address = 0x10;
  cycle.frame_address = 0x11;
  for (uint32_t k = 0; k < 9; ++k) {
    cycle.tables[k] = 0x2000 + k;
    cycle.alternate_tables[k] = 0x3000 + k;
  }
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.frame));
    FakeMemory memory;
    memory.bytes[0x10] = 1;
    memory.bytes[0x11] = c.frame;
    apply_ov_title_palette_cycle(cycle, false, memory.reader(), memory.writer(), memory.loader());
    // The order of the loads is checked too: colours 16 to 31 first, then colours 0 to 15 from the
    // alternate table of the same number.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{16, 0x2000 + c.table},
                                                                 {0, 0x3000 + c.table}};
    EXPECT_EQ(memory.loads, expected);
    EXPECT_EQ(memory.bytes[0x11], c.next);
  }
  TitlePaletteCycle missing = cycle;
  // Counter 0 would need only the first tables, yet a missing ninth alternate stops both loads.
  missing.alternate_tables[8] = 0;
  FakeMemory memory;
  memory.bytes[0x10] = 1;
  apply_ov_title_palette_cycle(missing, false, memory.reader(), memory.writer(), memory.loader());
  apply_ov_title_palette_cycle(cycle, true, memory.reader(), memory.writer(), memory.loader());
  EXPECT_TRUE(memory.loads.empty());
  // Neither call may count: the first had an absent table and the second was suppressed, and a
  // cycle that ran would have stored 1.
  EXPECT_EQ(memory.bytes[0x11], 0);
}

}  // namespace
}  // namespace zorvane::simulation::bridge_test
