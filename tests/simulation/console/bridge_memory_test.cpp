/*
 * Checks how the bridge decodes 24-bit addresses into cartridge ROM, work RAM, cartridge RAM,
 * registers and unmapped space. A test usually fills a CartridgeKit, builds a BridgeRig from it
 * and then drives the rig's bridge with byte, word and block accesses. Reads and writes share one
 * open-bus byte, so a test that expects a known value from unmapped space first puts it on the
 * bus, often by a write to $001000. Later tests cover construction, moves, the crosshair patch and
 * symbol lookup.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "diagnostics/trace.h"
#include "simulation/console/symbols.h"
#include "simulation/console/traces.h"
#include "tests/simulation/console/bridge_rig.h"
#include "tests/support/forced_trace.h"

namespace zorvane::simulation::bridge_test {
namespace {

// One bank holds 32 KiB of ROM, seen at $8000-$FFFF, so 64 banks make a 2 MiB image.
constexpr std::size_t kMemoryBank = testing::CartridgeKit::kBankSize;

TEST(BridgeMemory, RomAndWorkRamMirrors) {
  testing::CartridgeKit kit;
  kit.bytes(0x018123, {0x5A, 0xA5});
  BridgeRig rig(kit);
  Wdc65816& bridge = rig.bridge;
  EXPECT_EQ(bridge.read8(0x018123), 0x5A);
  EXPECT_EQ(bridge.read8(0x818123), 0x5A);
  // The word is little-endian: $5A at $8123 is the low byte and $A5 at $8124 the high byte.
  EXPECT_EQ(bridge.read16(0x818123), 0xA55A);

  bridge.write8(0x7E0123, 0x77);
  // Banks $00-$3F and $80-$BF show the start of work RAM, so the one write to $7E0123 is read back
  // at both ends of each range.
  for (const uint32_t address : {0x7E0123u, 0x000123u, 0x3F0123u, 0x800123u, 0xBF0123u}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(bridge.read8(address), 0x77);
  }
  bridge.write8(0x001000, 0x11);  // leaves the open-bus byte at $11
  EXPECT_EQ(bridge.read8(0x400123), 0x11) << "bank $40 below $8000 is open bus";

  bridge.write8(0x000010, 0x5A);
  EXPECT_EQ(bridge.peek_ram8(0x7E0010), 0x5A);
  // The second 64 KiB of work RAM is not mirrored into the low banks.
  bridge.write8(0x7F0040, 0x99);
  EXPECT_EQ(bridge.read8(0x000040), 0);
}

TEST(BridgeMemory, OpenBusFollowsTheLastByteOnTheBus) {
  testing::CartridgeKit kit;
  kit.byte(0x008000, 0x42);
  BridgeRig rig(kit);
  Wdc65816& bridge = rig.bridge;
  bridge.write8(0x008000, 1);  // ROM: dropped, but the byte crossed the bus
  EXPECT_EQ(bridge.read8(0x008000), 0x42);
  // The ROM read above left $42 on the bus, so the dropped write is repeated to put 1 there again
  // before the unmapped read.
  bridge.write8(0x008000, 1);
  EXPECT_EQ(bridge.read8(0x005000), 1) << "unmapped read after a dropped ROM write";
  EXPECT_EQ(bridge.read8(0x008000), 0x42);
  EXPECT_EQ(bridge.read8(0x002200), 0x42) << "$2200-$2FFF is open bus";
  EXPECT_EQ(bridge.read8(0xC00000), 0x42) << "banks $C0-$FF below $8000 are open bus";
  bridge.write8(0x001000, 0x33);
  EXPECT_EQ(bridge.read8(0x4200), 0x33) << "an unanswered register gives the open bus";
  EXPECT_EQ(bridge.read8(0x2141), 0xBB) << "an answered register";
  EXPECT_EQ(bridge.read8(0x2200), 0xBB) << "its answer is the open-bus byte";
}

TEST(BridgeMemory, RomBankCountFollowsTheImage) {
  struct Case {
    std::size_t banks;
    uint32_t last_mapped;
    uint32_t first_unmapped;
  };
  const Case cases[] = {
      {64, 0x3F8000, 0x408000},  // the 2 MiB runtime images
      {32, 0x1F8000, 0x208000},  // the 1 MiB canonical image
      {1, 0x008000, 0x018000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.banks);
    testing::CartridgeKit kit(c.banks * kMemoryBank);
    kit.byte(c.last_mapped, 0xC3).byte(c.last_mapped | 0x800000, 0xC3);
    BridgeRig rig(kit);
    rig.bridge.write8(0x001000, 0x19);
    EXPECT_EQ(rig.bridge.read8(c.last_mapped), 0xC3);
    EXPECT_EQ(rig.bridge.read8(c.last_mapped | 0x800000), 0xC3);
    // The ROM reads left $C3 on the bus. Without this second write an unmapped read would return
    // $C3 as well and look just like a mirrored ROM bank.
    rig.bridge.write8(0x001000, 0x19);
    EXPECT_EQ(rig.bridge.read8(c.first_unmapped), 0x19);
    EXPECT_EQ(rig.bridge.read8(c.first_unmapped | 0x800000), 0x19);
  }
}

// An image of more than 112 banks would put ROM under the coprocessor and cartridge RAM
// (banks $70 and $71); the ROM mapping stops below bank $70 so both stay writable.
TEST(BridgeMemory, LargeImageLeavesCoprocessorAndCartridgeRamWritable) {
  // 120 banks run from $00 to $77, so the image has eight banks from $70 up that compete with RAM
  // for the same addresses.
  testing::CartridgeKit kit(120 * kMemoryBank);
  kit.byte(0x6F8000, 0x6F).byte(0x708000, 0x70).byte(0x778000, 0x77);
  BridgeRig rig(kit);
  Wdc65816& bridge = rig.bridge;
  EXPECT_EQ(bridge.read8(0x6F8000), 0x6F);
  bridge.write8(0x708000, 0x12);
  bridge.write8(0x71C000, 0x34);
  EXPECT_EQ(bridge.read8(0x708000), 0x12);
  EXPECT_EQ(bridge.read8(0x71C000), 0x34);
  EXPECT_EQ(bridge.peek_ram8(0x708000), 0x12);
  EXPECT_EQ(bridge.cartridge_ram()[0xC000], 0x34);
  bridge.write8(0x001000, 0x55);
  EXPECT_EQ(bridge.read8(0x778000), 0x55) << "ROM banks from $70 on are not mapped";
}

// A peek returns nullopt outside RAM instead of the open-bus byte, so a caller can tell a stored
// zero from an address that has no RAM behind it.
TEST(BridgeMemory, PeekReachesRamOnly) {
  BridgeRig rig;
  Wdc65816& bridge = rig.bridge;
  bridge.write8(0x7FFFFF, 0xAB);
  bridge.write8(0x7E0000, 0xCD);
  bridge.write8(0x701234, 0x70);
  bridge.write8(0x71ABCD, 0x71);
  EXPECT_EQ(bridge.peek_ram8(0x7FFFFF), 0xAB);
  // $7FFFFF + 1 is $800000, work RAM offset 0 through the bank $80 mirror.
  EXPECT_EQ(bridge.peek_ram16(0x7FFFFF), 0xCDAB);
  // A word peek gives no partial result: at $3FFFFF and $FFFFFF the low byte already lies outside
  // RAM, so the whole word is nullopt.
  EXPECT_EQ(bridge.peek_ram16(0x3FFFFF), std::nullopt);
  EXPECT_EQ(bridge.peek_ram16(0xFFFFFF), std::nullopt);
  EXPECT_EQ(bridge.peek_ram8(0x701234), 0x70);
  EXPECT_EQ(bridge.peek_ram8(0x71ABCD), 0x71);
  EXPECT_EQ(bridge.peek_ram8(0xBF1FFF), 0);
  EXPECT_EQ(bridge.peek_ram8(0xBF2000), std::nullopt);
  EXPECT_EQ(bridge.peek_ram8(0x008000), std::nullopt);
  EXPECT_EQ(bridge.peek_ram8(0x401000), std::nullopt);
}

TEST(BridgeMemory, CartridgeRamLoadsOnlyWhole) {
  BridgeRig rig;
  // One byte short of 64 KiB is refused, and the first byte stays 0 instead of turning into $EE.
  std::vector<uint8_t> short_image(65535, 0xEE);
  EXPECT_FALSE(rig.bridge.load_cartridge_ram(short_image));
  EXPECT_EQ(rig.bridge.cartridge_ram()[0], 0);
  std::vector<uint8_t> image(65536);
  // The factor 7 gives neighbouring offsets different bytes, so a load shifted by one would show:
  // offset $101 holds $707 cut to $07, while $100 holds $00 and $102 holds $0E.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  EXPECT_TRUE(rig.bridge.load_cartridge_ram(image));
  EXPECT_EQ(rig.bridge.read8(0x710101), static_cast<uint8_t>(0x101 * 7));
  EXPECT_EQ(rig.bridge.cartridge_ram().size(), 65536u);
}

// Block moves must agree byte for byte with one read8 or write8 per byte, I/O included.
TEST(BridgeMemory, BlockMovesMatchByteMoves) {
  testing::CartridgeKit kit;
  for (uint32_t i = 0; i < 0x20; ++i) kit.byte(0x00FFE0 + i, static_cast<uint8_t>(i));
  // Both rigs start from the same kit and get the same accesses in the same order, so a difference
  // points at the block path.
  BridgeRig block_rig(kit);
  BridgeRig byte_rig(kit);
  struct Case {
    uint32_t address;
    std::size_t length;
  };
  // Across work RAM into the register window, a ROM run, an unmapped run, a bank end.
  const Case cases[] = {{0x001FF0, 0x40}, {0x00FFF0, 0x20}, {0x404FF0, 0x30},
                        {0x7EFFF0, 0x20}, {0x002140, 4},    {0x7FFFF0, 0x20}};
  std::vector<uint8_t> pattern(0x40);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(0x80 + i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const std::span<const uint8_t> data(pattern.data(), c.length);
    // Bytes that nothing stores, as in the ROM run, still change the open bus. Runs also carry
    // into the next bank: $20 bytes from $7FFFF0 end at $80000F, in the low work RAM mirror.
    block_rig.bridge.write_bytes(c.address, data);
    for (std::size_t i = 0; i < c.length; ++i) {
      byte_rig.bridge.write8(static_cast<uint32_t>(c.address + i), data[i]);
    }
    std::vector<uint8_t> block(c.length), bytes(c.length);
    block_rig.bridge.read_bytes(c.address, block);
    for (std::size_t i = 0; i < c.length; ++i) {
      bytes[i] = byte_rig.bridge.read8(static_cast<uint32_t>(c.address + i));
    }
    EXPECT_EQ(block, bytes);
    // $005000 is unmapped, so this compares the last byte each path left on the bus, which the
    // data comparison cannot show.
    EXPECT_EQ(block_rig.bridge.read8(0x005000), byte_rig.bridge.read8(0x005000));
  }
  EXPECT_EQ(block_rig.bridge.take_apu_port_writes().size(), 4u);
  EXPECT_EQ(byte_rig.bridge.take_apu_port_writes().size(), 4u);
}

// Seeded runs of block moves over RAM, ROM, register windows and unmapped space, against one
// byte move at a time on a twin bridge.
TEST(BridgeMemory, RandomBlockMovesMatchByteMoves) {
  testing::CartridgeKit kit;
  for (uint32_t i = 0; i < 0x8000; ++i) kit.byte(0x008000 + i, static_cast<uint8_t>(i * 7));
  BridgeRig block_rig(kit);
  BridgeRig byte_rig(kit);
  const uint32_t regions[] = {0x000000, 0x7E0000, 0x7F0000, 0x400000, 0x700000, 0x710000};
  std::mt19937 random(20261216);
  std::vector<uint8_t> data(0x1800);
  for (int round = 0; round < 200; ++round) {
    const uint32_t address = regions[random() % std::size(regions)] + random() % 0x10000;
    // Lengths run from 1 to $1800, never 0, and a run may pass the end of its bank.
    const std::size_t length = 1 + random() % data.size();
    SCOPED_TRACE(std::to_string(round) + ": $" + std::to_string(address));
    for (uint8_t& byte : std::span(data).first(length)) byte = static_cast<uint8_t>(random());
    const std::span<const uint8_t> bytes(data.data(), length);
    if (random() % 2 == 0) {
      block_rig.bridge.write_bytes(address, bytes);
      for (std::size_t i = 0; i < length; ++i) {
        byte_rig.bridge.write8(static_cast<uint32_t>(address + i), bytes[i]);
      }
    }
    std::vector<uint8_t> block(length), single(length);
    block_rig.bridge.read_bytes(address, block);
    for (std::size_t i = 0; i < length; ++i) {
      single[i] = byte_rig.bridge.read8(static_cast<uint32_t>(address + i));
    }
    // ASSERT ends the test at the first mismatch, since twins that have diverged once could go on
    // failing for the same cause.
    ASSERT_EQ(block, single);
    ASSERT_EQ(block_rig.bridge.read8(0x405000), byte_rig.bridge.read8(0x405000)) << "open bus";
  }
  // The rounds read back only the addresses they touch, so the VRAM behind the register ports and
  // the whole of cartridge RAM are compared once at the end.
  EXPECT_TRUE(block_rig.bridge.ppu_state().vram == byte_rig.bridge.ppu_state().vram);
  EXPECT_TRUE(
      std::ranges::equal(block_rig.bridge.cartridge_ram(), byte_rig.bridge.cartridge_ram()));
}

TEST(BridgeMemory, ConstructionLeavesTheCoreNativeAndTheSentinelInPlace) {
  testing::CartridgeKit kit;
  // CLC; XCE; RTL: the carry comes back holding the emulation flag the core had.
  place(kit, 0x008000, "CLC\nXCE\nRTL");
  BridgeRig rig(kit);
  EXPECT_EQ(rig.bridge.read8(0x7E01F0), 0xEA);
  EXPECT_EQ(rig.bridge.read8(0x7E0100), 0x18);
  EXPECT_EQ(rig.bridge.read8(0x7E0101), 0xFB);
  for (uint32_t port = 0; port < 4; ++port) {
    EXPECT_EQ(rig.bridge.read8(0x2140 + port), (std::array<uint8_t, 4>{0xAA, 0xBB, 0, 0}[port]));
  }
  Wdc65816Registers registers = small_registers();
  // $31 enters with the carry set. CLC clears it and XCE swaps it with the emulation flag, so a
  // final carry of 0 means that flag was clear on entry.
  registers.p = 0x31;
  EXPECT_EQ(rig.bridge.call_long(0x008000, registers, 10, false), 3u);
  EXPECT_EQ(registers.p & 1, 0) << "the core was in native mode";
  const NativeModelDrawState& draw = rig.bridge.native_model_draw();
  EXPECT_EQ(draw.vanish_x, 112);
  EXPECT_EQ(draw.vanish_y, 96);
  EXPECT_FALSE(draw.active);
  EXPECT_FALSE(rig.bridge.dialogue_speaking(false).has_value());
  EXPECT_FALSE(rig.bridge.dialogue_speaking(true).has_value());
}

TEST(BridgeMemory, MovedBridgeKeepsItsState) {
  BridgeRig rig;
  rig.bridge.write8(0x7E4000, 0x4D);
  Wdc65816 moved(std::move(rig.bridge));
  EXPECT_EQ(moved.read8(0x7E4000), 0x4D);
  // This bridge starts with its own state over the same ROM, which stayed in the rig when its
  // bridge was moved out. The $4D must therefore arrive by the move assignment.
  Wdc65816 other(rig.rom, nullptr);
  other = std::move(moved);
  EXPECT_EQ(other.peek_ram8(0x7E4000), 0x4D);
}

// The enhanced edition's crosshair option removes a store and reload in the ship set-up: the
// patch lives in a copy of the bank, seen only through the bridge.
TEST(BridgeMemory, CrosshairPatchIsVisibleOnlyThroughTheBridge) {
  const std::array<uint8_t, 11> pattern = {0x95, 0x24, 0xDA, 0xC2, 0x20, 0xB5,
                                           0x24, 0x29, 0xFF, 0x00, 0xAA};
  struct Case {
    bool option_symbol;
    uint32_t match;  // 0: the pattern is not placed
  };
  // The pattern must fit in the first 64 bytes of the routine. At $028035 its 11 bytes end exactly
  // at $028040 and it is patched; at $028036 they pass the limit by one and nothing changes.
  const Case cases[] = {
      {true, 0x028010}, {false, 0x028010}, {true, 0x028035}, {true, 0x028036}, {true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.match) + (c.option_symbol ? " with the option symbol" : ""));
    testing::CartridgeKit kit;
    kit.symbol("SETSHIP", 0x028000).symbol("SETSHIP2", 0x038100);
    kit.bytes(0x038120, pattern);  // the second routine matches in every case
    if (c.match != 0) kit.bytes(c.match, pattern);
    if (c.option_symbol) kit.symbol("NOCROSSHAIRPLS", 0x7E1234);
    BridgeRig rig(kit);
    const bool patched = c.option_symbol && c.match != 0 && c.match + 11 <= 0x028000 + 64;
    for (uint32_t i = 0; i < pattern.size() && c.match != 0; ++i) {
      const bool nop = patched && (i == 0 || i == 1 || i == 5 || i == 6);
      EXPECT_EQ(rig.bridge.read8(c.match + i), nop ? 0xEA : pattern[i]) << i;
      EXPECT_EQ(rig.bridge.read8(0x800000 + c.match + i), nop ? 0xEA : pattern[i]) << i;
      EXPECT_EQ(rig.rom.read8(c.match + i), pattern[i]);
    }
    // The two routines are matched independently: with the option symbol present, SETSHIP2 is
    // patched even when the first routine's pattern is out of range or absent.
    EXPECT_EQ(rig.bridge.read8(0x038120), c.option_symbol ? 0xEA : 0x95);
    EXPECT_EQ(rig.bridge.read8(0x038127), 0x29);
  }
}

TEST(BridgeMemory, SymbolsNamedAbsentAreReportedAndDefaulted) {
  testing::CartridgeKit kit;
  kit.symbol("MDECRUNCH", 0x7E0010)  // not in ROM space: the ROM lookup passes it over
      .symbol("MDECRUNCH", 0x018000)
      .symbol("DMATEMP", 0x7E0022);
  const assets::SymbolMap symbols = kit.symbols();
  std::vector<std::string> missing;
  const BridgeSymbols resolved = resolve_bridge_symbols(&symbols, missing);
  EXPECT_EQ(resolved.mdecrunch, 0x018000u);
  EXPECT_EQ(resolved.dmatemp, 0x7E0022u);
  EXPECT_EQ(resolved.dec_base, 0x7800);
  EXPECT_EQ(resolved.dec_base_second, 0x9000);
  EXPECT_EQ(resolved.vram3len, 0x191A);
  EXPECT_EQ(resolved.gamepalbuff, 0x7E81EFu);
  EXPECT_EQ(std::count(missing.begin(), missing.end(), "MDECRUNCH"), 0);
  EXPECT_EQ(std::count(missing.begin(), missing.end(), "MDECCLEAR"), 1);
  // This test defines neither name, yet only the first is reported, so an undefined symbol is not
  // always listed as missing.
  EXPECT_EQ(std::count(missing.begin(), missing.end(), "_AORBPROJLX81"), 1);
  EXPECT_EQ(std::count(missing.begin(), missing.end(), "_BQAEPROJLX81"), 0);

  std::vector<std::string> all_missing;
  EXPECT_EQ(resolve_bridge_symbols(nullptr, all_missing).mdecrunch, 0u);
  EXPECT_EQ(all_missing.front(), "MDECRUNCH");
}

TEST(BridgeMemory, TraceListsTheSymbolsNotFound) {
  testing::CartridgeKit kit;
  kit.symbol("MDECRUNCH", 0x018000);
  // Tracing must be on and the capture open before the rig is built, because the line is written
  // during construction.
  const testing::ForcedTrace trace(kTraceSymbols);
  diagnostics::ScopedCapture capture;
  BridgeRig rig(kit);
  // A single matcher demands exactly one line. MDECRUNCH heads the list when it is missing, but it
  // is defined here, so the names begin with MDECCLEAR.
  EXPECT_THAT(capture.lines(), ::testing::ElementsAre(::testing::MatchesRegex(
                                   "bridge-symbols: missing=[0-9]+ names=MDECCLEAR,.*")));
}

}  // namespace
}  // namespace zorvane::simulation::bridge_test
