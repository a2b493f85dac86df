/*
 * Checks how writes to the $21xx registers, and the bridge's direct upload calls, change the
 * picture state. Tests write through the bridge and look at the result through a reference from
 * ppu_state(), which is taken once and shows later writes too. Several ports keep an address or
 * half-written value between writes, so the order of writes matters, and the table-driven port
 * tests build a fresh rig for each case to start from a known state.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/simulation/console/bridge_rig.h"

namespace zorvane::simulation::bridge_test {
namespace {

TEST(BridgePpu, StartValues) {
  BridgeRig rig;
  const TaviPpuState& ppu = rig.bridge.ppu_state();
  EXPECT_EQ(ppu.bg_mode, 2);
  EXPECT_EQ(ppu.obsel, 3);
  EXPECT_EQ(ppu.bg2_char_base, 0x5000);
  EXPECT_EQ(ppu.bg2_map_base, 0x7000);
  EXPECT_EQ(ppu.bg2_map_size, 3);
  EXPECT_EQ(ppu.bg3_map_base, 0x2C00);
  EXPECT_EQ(ppu.bg3_map_size, 3);
  EXPECT_EQ(ppu.bg3_char_base, 0x7000);
  EXPECT_EQ(ppu.main_screen_layers, 0x13);
  EXPECT_EQ(ppu.bg1_map_base, 0);
  EXPECT_FALSE(ppu.tunnel_background);
}

TEST(BridgePpu, ScrollRegistersShareOneLatch) {
  BridgeRig rig;
  Wdc65816& bridge = rig.bridge;
  const TaviPpuState& ppu = bridge.ppu_state();
  // Scroll writes work in pairs: the first byte only fills the latch, and the second supplies the
  // high byte and stores the word, so $12 then $34 gives $3412.
  bridge.write8(0x210D, 0x12);
  bridge.write8(0x210D, 0x34);
  EXPECT_EQ(ppu.bg1_hofs, 0x3412);
  bridge.write8(0x210E, 0x56);
  EXPECT_EQ(ppu.bg1_vofs, 0);
  // This completes the pair begun at $210E. The register hit by the second write takes the whole
  // word, so bg2_vofs becomes $FF56, or -170, and bg1_vofs stays 0.
  bridge.write8(0x2110, 0xFF);
  EXPECT_EQ(ppu.bg2_vofs, static_cast<int16_t>(0xFF56));
  const struct {
    uint16_t reg;
    const int16_t* field;
  } registers[] = {{0x210F, &ppu.bg2_hofs}, {0x2111, &ppu.bg3_hofs}, {0x2112, &ppu.bg3_vofs}};
  for (const auto& r : registers) {
    bridge.write8(r.reg, 0x01);
    bridge.write8(r.reg, 0x80);
    EXPECT_EQ(*r.field, static_cast<int16_t>(0x8001)) << r.reg;
  }
}

TEST(BridgePpu, VramPortAdvancesByTheIncrementBit) {
  // $AA to $2118, $BB to $2119, then $CC to $2118: where each byte lands.
  struct Case {
    uint8_t increment;
    uint16_t address;
    uint32_t aa, bb, cc;
  };
  // The byte index is twice the word address, plus one for the high port. In the second row $AA
  // goes to $1234 * 2 = $2468 and the address advances at once, so $BB lands in the high byte of
  // word $1235, at $246B, and $CC in its low byte, at $246A.
  const Case cases[] = {
      {0x80, 0x1234, 0x2468, 0x2469, 0x246A},  // advance after the high byte
      {0x00, 0x1234, 0x2468, 0x246B, 0x246A},  // advance after the low byte
      {0x80, 0x8000, 0x0000, 0x0001, 0x0002},  // word addresses wrap at $8000
      {0x8F, 0x7FFF, 0xFFFE, 0xFFFF, 0x0000},  // only bit 7 of $2115 is modelled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    BridgeRig rig;
    Wdc65816& bridge = rig.bridge;
    bridge.write8(0x2115, c.increment);
    bridge.write8(0x2116, static_cast<uint8_t>(c.address));
    bridge.write8(0x2117, static_cast<uint8_t>(c.address >> 8));
    bridge.write8(0x2118, 0xAA);
    bridge.write8(0x2119, 0xBB);
    bridge.write8(0x2118, 0xCC);
    const TaviPpuState& ppu = bridge.ppu_state();
    EXPECT_EQ(ppu.vram[c.aa], 0xAA);
    EXPECT_EQ(ppu.vram[c.bb], 0xBB);
    EXPECT_EQ(ppu.vram[c.cc], 0xCC);
    // Reading the register gives back the byte last written to it, not the address as advanced by
    // the data writes.
    EXPECT_EQ(bridge.read8(0x2116), static_cast<uint8_t>(c.address)) << "the shadow";
  }
}

TEST(BridgePpu, PalettePortWritesLowByteFirst) {
  BridgeRig rig;
  Wdc65816& bridge = rig.bridge;
  const TaviPpuState& ppu = bridge.ppu_state();
  bridge.write8(0x2121, 0x05);
  // The low byte reaches the entry at once, without waiting for its partner; only the high byte
  // moves the address on.
  bridge.write8(0x2122, 0x34);
  EXPECT_EQ(ppu.cgram[5], 0x0034);
  bridge.write8(0x2122, 0x92);
  EXPECT_EQ(ppu.cgram[5], 0x9234) << "bit 15 kept as written";
  bridge.write8(0x2122, 0x01);
  EXPECT_EQ(ppu.cgram[6], 0x0001) << "the address moved on to 6";
  // Entry 6 has only its low byte so far. Setting the address also restarts the pair, otherwise
  // $11 would be taken as a high byte.
  bridge.write8(0x2121, 0xFF);
  for (const uint8_t value : {0x11, 0x22, 0x33, 0x44}) bridge.write8(0x2122, value);
  EXPECT_EQ(ppu.cgram[255], 0x2211);
  EXPECT_EQ(ppu.cgram[0], 0x4433) << "after entry 255 the address wraps to 0";
}

TEST(BridgePpu, SpritePortAddressing) {
  struct Case {
    uint8_t high;
    uint8_t low;
    uint32_t first_index;
  };
  // The index is twice the 9-bit address, wrapped at 544 bytes: $110 * 2 = 544 gives 0. From $10F
  // the three bytes land at 542, 543 and 0.
  const Case cases[] = {{1, 0x00, 512}, {1, 0x10, 0}, {0, 0x03, 6}, {1, 0x0F, 542}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_index);
    BridgeRig rig;
    Wdc65816& bridge = rig.bridge;
    bridge.write8(0x2103, c.high);
    bridge.write8(0x2102, c.low);
    bridge.write8(0x2104, 0x5A);
    bridge.write8(0x2104, 0xA5);
    bridge.write8(0x2104, 0x3C);
    const auto& oam = bridge.ppu_state().oam;
    EXPECT_EQ(oam[c.first_index], 0x5A);
    EXPECT_EQ(oam[(c.first_index + 1) % 544], 0xA5);
    EXPECT_EQ(oam[(c.first_index + 2) % 544], 0x3C);
  }
}

TEST(BridgePpu, ModeMapsAndCharacterRegisters) {
  BridgeRig rig;
  Wdc65816& bridge = rig.bridge;
  const TaviPpuState& ppu = bridge.ppu_state();
  bridge.write8(0x2105, 0xF1);
  EXPECT_TRUE(ppu.bg1_large_tiles && ppu.bg2_large_tiles && ppu.bg3_large_tiles &&
              ppu.bg4_large_tiles);
  bridge.write8(0x2105, 0x09);
  EXPECT_EQ(ppu.bg_mode, 1);
  EXPECT_TRUE(ppu.bg3_priority);
  EXPECT_FALSE(ppu.bg1_large_tiles || ppu.bg2_large_tiles || ppu.bg3_large_tiles ||
               ppu.bg4_large_tiles);
  // A map register holds the size in its low two bits and the base in the rest: $7D gives size 1
  // and base $7C00. The base is not cut to 15 bits, as $FF gives $FC00.
  bridge.write8(0x2107, 0x7D);
  bridge.write8(0x2108, 0x42);
  bridge.write8(0x2109, 0xFF);
  // Each nibble is a character base in steps of $1000, the low one for the lower-numbered
  // background: $6A gives BG1 $A000 and BG2 $6000.
  bridge.write8(0x210B, 0x6A);
  bridge.write8(0x210C, 0xF3);
  bridge.write8(0x2101, 0x63);
  bridge.write8(0x2106, 0x1F);
  bridge.write8(0x212C, 0x17);
  EXPECT_EQ(ppu.bg1_map_base, 0x7C00);
  EXPECT_EQ(ppu.bg1_map_size, 1);
  EXPECT_EQ(ppu.bg2_map_base, 0x4000);
  EXPECT_EQ(ppu.bg2_map_size, 2);
  EXPECT_EQ(ppu.bg3_map_base, 0xFC00);
  EXPECT_EQ(ppu.bg3_map_size, 3);
  EXPECT_EQ(ppu.bg1_char_base, 0xA000);
  EXPECT_EQ(ppu.bg2_char_base, 0x6000);
  EXPECT_EQ(ppu.bg3_char_base, 0x3000);
  EXPECT_EQ(ppu.obsel, 0x63);
  EXPECT_EQ(ppu.mosaic, 0x1F);
  EXPECT_EQ(ppu.main_screen_layers, 0x17);
  bridge.write8(0x2130, 0x02);  // colour math: shadow only
  EXPECT_EQ(bridge.read8(0x2130), 0x02);
}

TEST(BridgePpu, DirectUploads) {
  BridgeRig rig;
  Wdc65816& bridge = rig.bridge;
  const TaviPpuState& ppu = bridge.ppu_state();
  const std::vector<uint16_t> colours(10, 0x7FFF);
  // Ten colours from entry 250 fill 250 to 255 and the last four are dropped, unlike the palette
  // port, which wraps.
  bridge.write_cgram(250, colours);
  EXPECT_EQ(ppu.cgram[249], 0);
  EXPECT_EQ(ppu.cgram[250], 0x7FFF);
  EXPECT_EQ(ppu.cgram[255], 0x7FFF);
  EXPECT_EQ(ppu.cgram[0], 0) << "nothing wraps";
  bridge.write_cgram(300, colours);
  EXPECT_EQ(ppu.cgram[0], 0);

  // The address here counts bytes, not words as at the VRAM port, and it does wrap: the second
  // byte lands at 0.
  bridge.write_vram(0xFFFF, std::array<uint8_t, 2>{0x12, 0x34});
  EXPECT_EQ(ppu.vram[0xFFFF], 0x12);
  EXPECT_EQ(ppu.vram[0], 0x34);

  std::vector<uint8_t> sprites(600);
  for (std::size_t i = 0; i < sprites.size(); ++i) sprites[i] = static_cast<uint8_t>(i + 1);
  bridge.write_bytes(0x7E5000, sprites);
  // Sprite memory holds 544 bytes, so the last 56 of the 600 are ignored.
  bridge.upload_oam(0x7E5000, 600);
  EXPECT_EQ(ppu.oam[0], 1);
  EXPECT_EQ(ppu.oam[543], static_cast<uint8_t>(544));
  bridge.upload_oam(0x7E5100, 2);
  EXPECT_EQ(ppu.oam[0], static_cast<uint8_t>(0x101));
  EXPECT_EQ(ppu.oam[2], 3);

  bridge.set_bg1_scroll(-3, 7);
  bridge.set_bg2_scroll(100, -200);
  bridge.set_bg2_vertical_offsets_enabled(true);
  EXPECT_EQ(ppu.bg1_hofs, -3);
  EXPECT_EQ(ppu.bg1_vofs, 7);
  EXPECT_EQ(ppu.bg2_hofs, 100);
  EXPECT_EQ(ppu.bg2_vofs, -200);
  EXPECT_TRUE(ppu.bg2_vertical_offsets_enabled);
}

TEST(BridgePpu, CapturedLineOffsets) {
  BridgeRig rig;
  Wdc65816& bridge = rig.bridge;
  const TaviPpuState& ppu = bridge.ppu_state();
  // The table starts 6 bytes before the end of the first 64 KiB, so it wraps to offset 0.
  std::vector<uint8_t> table(3 * 224);
  for (std::size_t line = 0; line < 224; ++line) {
    table[3 * line + 1] = static_cast<uint8_t>(line);
    table[3 * line + 2] = static_cast<uint8_t>(0x80 | (line & 1));
  }
  bridge.write_bytes(0x7EFFFA, std::span<const uint8_t>(table).first(6));
  bridge.write_bytes(0x7E0000, std::span<const uint8_t>(table).subspan(6));
  bridge.capture_bg2_horizontal_offsets(0xFFFA, true);
  EXPECT_TRUE(ppu.bg2_horizontal_offsets_enabled);
  EXPECT_EQ(ppu.bg2_horizontal_offsets[0], static_cast<int16_t>(0x8000));
  EXPECT_EQ(ppu.bg2_horizontal_offsets[1], static_cast<int16_t>(0x8101));
  EXPECT_EQ(ppu.bg2_horizontal_offsets[223], static_cast<int16_t>(0x81DF));
  bridge.write8(0x7E0000, 0xEE);
  // Passing false clears the enable flag but leaves the earlier capture in place.
  bridge.capture_bg2_horizontal_offsets(0xFFFA, false);
  EXPECT_FALSE(ppu.bg2_horizontal_offsets_enabled);
  EXPECT_EQ(ppu.bg2_horizontal_offsets[223], static_cast<int16_t>(0x81DF)) << "kept";
}

}  // namespace
}  // namespace zorvane::simulation::bridge_test
