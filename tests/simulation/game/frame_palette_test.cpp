// Colour memory of one game frame: the random step and the flash decision as pure functions,
// then the rebuilt colour memory, the OV palette cycles as the simulation steps them, and the
// OV palette-fade schedule.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "simulation/game/palette_flashes.h"
#include "tests/simulation/game/console_ram.h"

namespace zorvane::simulation::game_test {
namespace {

using Bytes = std::array<uint8_t, 4>;

// One step of the generator, with the four bytes in the order r0 to r3. The expected state is used
// twice: its r0 against the returned value and all four bytes against the array changed in place,
// so the result and the stored r0 have to agree.
struct RandomCase {
  Bytes before;
  Bytes after;  // r0, r1, r2, r3
};

TEST(PaletteRandomStep, SubtractsWithBorrowAcrossTheFourBytes) {
  // The rows fit a chain that starts with a borrow: r1 = r0 - r1 - 1, then r2 = r1 - r2, r3 = r2 -
  // r3 and r0 = r3 - r0, each taking the byte just made and the borrow left by the step before.
  // {$10, 1, 2, 3} gives $10 - 1 - 1 = $0E, $0E - 2 = $0C, $0C - 3 = 9 and 9 - $10 = $F9.
  const RandomCase cases[] = {
      {.before = {0x00, 0x00, 0x00, 0x00}, .after = {0xFE, 0xFF, 0xFE, 0xFE}},
      {.before = {0x10, 0x01, 0x02, 0x03}, .after = {0xF9, 0x0E, 0x0C, 0x09}},
      {.before = {0x00, 0xFF, 0xFF, 0xFF}, .after = {0xFF, 0x00, 0x00, 0x00}},  // borrow chain
      {.before = {0x05, 0x00, 0x00, 0x00}, .after = {0xFF, 0x04, 0x04, 0x04}},
  };
  for (const RandomCase& c : cases) {
    // The step works in place, so it gets a copy and the row stays usable for the comparison.
    Bytes random = c.before;
    EXPECT_EQ(palette_random_step(random), c.after[0]);
    EXPECT_EQ(random, c.after);
  }
}

// A row names only what differs from a frame that asks for nothing: a missing `flashes` expects no
// flash at all. `after` has no default of its own, so a row that left it out would expect four
// zero bytes.
struct FlashCase {
  const char* name;
  Bytes before;
  bool tunnel = false;
  bool background = false;
  // True draws a new number for each flash that is asked for; false compares the r0 already there
  // and leaves all four bytes alone.
  bool step = true;
  int flashes = 0;
  Bytes after;
};

TEST(IrqPaletteFlashes, DrawForTheTunnelThenForTheBackground) {
  // With both flashes asked, the background draws from the state the tunnel's draw left. {$F5,
  // $9C, $88, $FB} first gives r0 = $DE, too high for the tunnel, then 1, which is below 5, so
  // thunder shows alone. The tunnel's limit lies between $32 and $33. Swapping the two draws would
  // hand each number to the other flash.
  const FlashCase cases[] = {
      {.name = "a draw of $FE shows no tunnel flash",
       .before = {0, 0, 0, 0},
       .tunnel = true,
       .after = {0xFE, 0xFF, 0xFE, 0xFE}},
      {.name = "a low draw flashes the tunnel",
       .before = {0x27, 0x2F, 0x34, 0x99},
       .tunnel = true,
       .flashes = kRedTunnelFlash,
       .after = {0x02, 0xF7, 0xC2, 0x29}},
      {.name = "two draws, both low",
       .before = {0xF9, 0x27, 0xCE, 0xD9},
       .tunnel = true,
       .background = true,
       .flashes = kRedTunnelFlash | kThunderFlash,
       .after = {0x00, 0x5E, 0x5A, 0x30}},
      {.name = "the second draw alone below 5",
       .before = {0xF5, 0x9C, 0x88, 0xFB},
       .tunnel = true,
       .background = true,
       .flashes = kThunderFlash,
       .after = {0x01, 0x85, 0xB5, 0xE0}},
      {.name = "nothing asked, nothing drawn",
       .before = {0xF9, 0x27, 0xCE, 0xD9},
       .after = {0xF9, 0x27, 0xCE, 0xD9}},
      {.name = "without step r0 is read as it is: $32 flashes",
       .before = {0x32, 1, 2, 3},
       .tunnel = true,
       .step = false,
       .flashes = kRedTunnelFlash,
       .after = {0x32, 1, 2, 3}},
      {.name = "without step r0 is read as it is: $33 does not",
       .before = {0x33, 1, 2, 3},
       .tunnel = true,
       .step = false,
       .after = {0x33, 1, 2, 3}},
      {.name = "without step one r0 of 4 serves both draws",
       .before = {4, 1, 2, 3},
       .tunnel = true,
       .background = true,
       .step = false,
       .flashes = kRedTunnelFlash | kThunderFlash,
       .after = {4, 1, 2, 3}},
      {.name = "without step thunder needs r0 below 5",
       .before = {5, 1, 2, 3},
       .background = true,
       .step = false,
       .after = {5, 1, 2, 3}},
  };
  for (const FlashCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes random = c.before;
    EXPECT_EQ(irq_palette_flashes(random, c.tunnel, c.background, c.step), c.flashes);
    EXPECT_EQ(random, c.after);
  }
}

// Colour tables moved to free work RAM so that each has room for its whole palette.
constexpr uint32_t kBasePalette = 0x7EE000;
// The tables lie end to end: 128 base colours take 256 bytes up to $7EE0FF, and the 32 tunnel
// colours take 64 bytes up to $7EE13F. A longer table needs the ones behind it moved, or filling
// them would overwrite its end.
constexpr uint32_t kRedTunnel = 0x7EE100;
constexpr uint32_t kThunder = 0x7EE140;

// The three colour functions use separate ranges, so a word in colour memory tells both its table
// and its place there: $2005 can only be tunnel colour 5. This holds while the indexes stay below
// $1000.
uint16_t base_colour(size_t i) {
  return static_cast<uint16_t>(0x1000 + i);
}
uint16_t red_colour(size_t i) {
  return static_cast<uint16_t>(0x2000 + i);
}
uint16_t thunder_colour(size_t i) {
  return static_cast<uint16_t>(0x3000 + i);
}

// Binds the three colour symbols to the work RAM addresses above. The tables have no contents yet;
// each test fills them once its rig exists.
testing::GameCartridge palette_cartridge(bool ov) {
  testing::GameCartridge cartridge = edition_cartridge(ov);
  cartridge.addresses("PAL0PALETTE", {kBasePalette})
      .addresses("REDTUNNEL", {kRedTunnel})
      .addresses("THUNDERCOL", {kThunder});
  return cartridge;
}

// Writes into the memory of a running rig, so it has to come after the rig is built and before the
// first palette pass. Colours are 16-bit words, hence the step of two bytes per index.
void fill_colour_tables(GameRig& rig) {
  MapVm& vm = rig.game.map_vm;
  for (uint32_t i = 0; i < 128; ++i) vm.write_native_word(kBasePalette + 2 * i, base_colour(i));
  for (uint32_t i = 0; i < 32; ++i) vm.write_native_word(kRedTunnel + 2 * i, red_colour(i));
  for (uint32_t i = 0; i < 16; ++i) vm.write_native_word(kThunder + 2 * i, thunder_colour(i));
}

Bytes random_bytes(const GameRig& rig) {
  Bytes bytes{};
  for (uint32_t i = 0; i < 4; ++i)
    bytes[i] = rig.game.map_vm.read_native_byte(rig.address("RAND") + i);
  return bytes;
}

// One palette pass over the filled tables. `red` and `thunder` say which tables must show in
// colour memory, and `random_after` tells whether a number was drawn, which the colours alone
// can't show when the draw is too high to flash.
struct FramePaletteCase {
  const char* name;
  bool use_rand = true;
  uint8_t tunnel_flag = 0;
  uint8_t background_flag = 0;
  Bytes random;
  // Symbol to remove from the cartridge, or null to keep them all.
  const char* unbound = nullptr;
  bool red = false;
  bool thunder = false;
  Bytes random_after;
};

TEST(FramePalette, BasePaletteThenTheFlashes) {
  const FramePaletteCase cases[] = {
      {.name = "no flash asked: the base palette, RAND untouched",
       .random = {0xF9, 0x27, 0xCE, 0xD9},
       .random_after = {0xF9, 0x27, 0xCE, 0xD9}},
      {.name = "tunnel flash drawn from RAND, which is written back",
       .tunnel_flag = 1,
       .random = {0x27, 0x2F, 0x34, 0x99},
       .red = true,
       .random_after = {0x02, 0xF7, 0xC2, 0x29}},
      {.name = "both flashes",
       .tunnel_flag = 1,
       .background_flag = 1,
       .random = {0xF9, 0x27, 0xCE, 0xD9},
       .red = true,
       .thunder = true,
       .random_after = {0x00, 0x5E, 0x5A, 0x30}},
      {.name = "a draw of $FE: no tunnel flash",
       .tunnel_flag = 1,
       .random = {0, 0, 0, 0},
       .random_after = {0xFE, 0xFF, 0xFE, 0xFE}},
      {.name = "without the generator RAND is read as it is and never written",
       .use_rand = false,
       .tunnel_flag = 1,
       .background_flag = 1,
       .random = {4, 9, 9, 9},
       .red = true,
       .thunder = true,
       .random_after = {4, 9, 9, 9}},
      {.name = "without REDTUNNEL the tunnel never flashes",
       .tunnel_flag = 1,
       .random = {0x27, 0x2F, 0x34, 0x99},
       .unbound = "REDTUNNEL",
       .random_after = {0x27, 0x2F, 0x34, 0x99}},
      {.name = "without THUNDERCOL the background never flashes",
       .background_flag = 1,
       .random = {0, 0, 0, 0},
       .unbound = "THUNDERCOL",
       .random_after = {0, 0, 0, 0}},
  };
  for (const FramePaletteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, because removing a symbol changes the cartridge and would carry
    // over into the rows after it.
    testing::GameCartridge cartridge = palette_cartridge(false);
    // A missing table has to prevent the draw as well as the flash. {$27, $2F, $34, $99} would
    // draw 2 and flash the tunnel, yet without REDTUNNEL the four bytes must stay as they were.
    if (c.unbound != nullptr) cartridge.without(c.unbound);
    GameRig rig(cartridge);
    fill_colour_tables(rig);
    rig.game.palette_flashes_use_rand = c.use_rand;
    rig.set_byte("FLASHTUNNELON", c.tunnel_flag);
    rig.set_byte("FLASHBG", c.background_flag);
    for (uint32_t i = 0; i < 4; ++i) set_byte_at(rig, "RAND", i, c.random[i]);

    rig.game.apply_frame_palette();

    const auto& cgram = rig.game.map_vm.bridge().ppu_state().cgram;
    for (size_t i = 0; i < 128; ++i) {
      uint16_t expected = base_colour(i);
      // The tunnel table replaces colours 0 to 31 and the thunder table colours 80 to 95, so the
      // ranges never meet and both can show in one frame. Thunder counts from its own start:
      // colour 85 has to be $3005. Everything else keeps its base colour.
      if (c.red && i < 32) expected = red_colour(i);
      if (c.thunder && i >= 80 && i < 96) expected = thunder_colour(i - 80);
      ASSERT_EQ(cgram[i], expected) << "colour " << i;
    }
    EXPECT_EQ(random_bytes(rig), c.random_after);
  }
}

// OV palette cycles, stepped by the simulation through the console bridge's templates. The
// tables hold distinct colours so that the colour memory tells which one was shown.
uint16_t table_colour(const std::string& name) {
  // A rolling hash of the name, cut to 16 bits at each letter. Names that differ only in their
  // last digit get neighbouring values, so WATER1 and WATER2 are one apart and a table shown one
  // step early or late is noticed.
  uint16_t colour = 0;
  for (const char ch : name) colour = static_cast<uint16_t>(colour * 31 + ch);
  return colour;
}

testing::GameCartridge cycle_cartridge() {
  testing::GameCartridge cartridge = palette_cartridge(true);
  std::vector<std::string> names;
  // Eight tables for each of these cycles, while the title has nine pairs, one half named TITL1 to
  // TITL9 and the other TITL01 to TITL09.
  for (const char* prefix : {"WATER", "SECTORK", "SUN"}) {
    for (int n = 1; n <= 8; ++n) names.push_back(prefix + std::to_string(n));
  }
  for (int n = 1; n <= 9; ++n) {
    names.push_back("TITL" + std::to_string(n));
    names.push_back("TITL0" + std::to_string(n));
  }
  for (const std::string& name : names) {
    const uint16_t colour = table_colour(name);
    // All sixteen words of a table hold the same colour, so any one entry in colour memory
    // identifies the table, and the first and last entry together show that the whole row was
    // copied.
    for (uint32_t i = 0; i < 16; ++i)
      cartridge.kit().word(cartridge.address_of(name) + 2 * i, colour);
  }
  return cartridge;
}

// A counter byte before the pass, the table shown during it and the byte left behind. The table
// follows from the counter before it is advanced.
struct CycleCase {
  uint8_t counter;
  int table;  // 1-based, as the symbols are numbered
  uint8_t next;
};

TEST(FramePalette, OvInterruptCyclesShowTheTableOfTheirCounter) {
  GameRig rig(cycle_cartridge());
  fill_colour_tables(rig);
  rig.set_byte("SECTORKFADE", 1);  // three frames per table, from colour 64
  // Counters 0 to 23 show table counter / 3 + 1: 21 / 3 + 1 is 8. At 24 the cycle starts over
  // within the same pass, showing table 1 and leaving 1, not 0. 200 is not reset: 200 - 24 is $B0,
  // negative as a signed byte, so it counts on to 201.
  const CycleCase cases[] = {
      {.counter = 0, .table = 1, .next = 1},     {.counter = 2, .table = 1, .next = 3},
      {.counter = 3, .table = 2, .next = 4},     {.counter = 21, .table = 8, .next = 22},
      {.counter = 23, .table = 8, .next = 24},   {.counter = 24, .table = 1, .next = 1},
      {.counter = 200, .table = 1, .next = 201},
  };
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.counter));
    // One rig serves all rows, so the counter is set before each pass and no row depends on what
    // the last one left.
    rig.set_byte("SECTORKFRAME", c.counter);
    rig.game.apply_frame_palette();
    const auto& cgram = rig.game.map_vm.bridge().ppu_state().cgram;
    EXPECT_EQ(cgram[64], table_colour("SECTORK" + std::to_string(c.table)));
    EXPECT_EQ(cgram[79], table_colour("SECTORK" + std::to_string(c.table)));
    // The first colour behind the row must still be the base colour, which catches a copy that
    // runs past sixteen words.
    EXPECT_EQ(cgram[80], base_colour(80));
    EXPECT_EQ(rig.byte("SECTORKFRAME"), c.next);
  }
  // The water and sun cycles are off: their counters never move.
  EXPECT_EQ(rig.byte("WATERFRAME"), 0);
  EXPECT_EQ(rig.byte("SUNFRAME"), 0);
}

// The title cycle for every counter: the table pair of the index, and the counter after. Counter
// bytes from 130 on compare as negative 8-bit differences, so they show table 1 and count on;
// no counter asks for a table outside 1-9.
TEST(FramePalette, OvTitleCycleKeepsEveryIndexInRange) {
  GameRig rig(cycle_cartridge());
  fill_colour_tables(rig);
  rig.set_byte("TITLFADE", 1);
  // Tables 1 to 8 get two counts each, 15 / 2 + 1 being 8, and table 9 stays from 16 to 62. 63
  // starts over and leaves 1. 129 starts over too, since 129 - 63 is 66, but 191 - 63 is $80,
  // negative as a signed byte, so 191 counts on. 255 wraps to 0.
  const CycleCase cases[] = {
      {.counter = 0, .table = 1, .next = 1},     {.counter = 15, .table = 8, .next = 16},
      {.counter = 16, .table = 9, .next = 17},   {.counter = 62, .table = 9, .next = 63},
      {.counter = 63, .table = 1, .next = 1},    {.counter = 129, .table = 1, .next = 1},
      {.counter = 191, .table = 1, .next = 192}, {.counter = 200, .table = 1, .next = 201},
      {.counter = 255, .table = 1, .next = 0},
  };
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.counter));
    rig.set_byte("TITLFRAME", c.counter);
    rig.game.apply_frame_palette();
    const auto& cgram = rig.game.map_vm.bridge().ppu_state().cgram;
    // Both halves of a pair must come from the same index: TITLn starts at colour 16 and TITL0n at
    // colour 0.
    EXPECT_EQ(cgram[16], table_colour("TITL" + std::to_string(c.table)));
    EXPECT_EQ(cgram[0], table_colour("TITL0" + std::to_string(c.table)));
    EXPECT_EQ(rig.byte("TITLFRAME"), c.next);
  }
  // The rows above check chosen counters exactly. This sweep takes every byte value and asks only
  // that the row at colour 16 comes from one of the nine tables, so an index of 0 or 10 would
  // fail.
  for (int counter = 0; counter < 256; ++counter) {
    rig.set_byte("TITLFRAME", static_cast<uint8_t>(counter));
    rig.game.apply_frame_palette();
    const uint16_t shown = rig.game.map_vm.bridge().ppu_state().cgram[16];
    bool known = false;
    for (int n = 1; n <= 9; ++n) known = known || shown == table_colour("TITL" + std::to_string(n));
    EXPECT_TRUE(known) << "counter " << counter;
  }
}

TEST(FramePalette, ColourTripStopsEveryCycle) {
  GameRig rig(cycle_cartridge());
  fill_colour_tables(rig);
  for (const char* fade : {"WATERFADE", "SECTORKFADE", "SUNFADE", "TITLFADE"})
    rig.set_byte(fade, 1);
  // The four cycles are switched on first, so it is this flag alone that holds them back. The base
  // palette is still copied, and a cycle that ran would have moved its counter from 0 to 1.
  rig.set_byte("COLORTRIP", 1);
  rig.game.apply_frame_palette();
  const auto& cgram = rig.game.map_vm.bridge().ppu_state().cgram;
  for (size_t i = 0; i < 128; ++i) ASSERT_EQ(cgram[i], base_colour(i)) << "colour " << i;
  for (const char* frame : {"WATERFRAME", "SECTORKFRAME", "SUNFRAME", "TITLFRAME"}) {
    EXPECT_EQ(rig.byte(frame), 0) << frame;
  }
}

// The palette-fade routines of the OV edition: five every tick, eight every fourth and four every
// eleventh tick, counted by "TEMPVAL5" and "TEMPVAL6".
constexpr const char* kEveryTick[] = {"PALFADETOPELDRA_L", "PALFADETOPELDRB_L", "PALFADETOBRELM2_L",
                                      "PALFADERANDOM_L", "PALFADETOTITLE_L"};
constexpr const char* kEveryFourth[] = {
    "PALFADETOBRELMNITE_L", "PALFADETONEWSPACE1_L", "PALFADETONEWSPACE2_L", "PALFADETONEWSPACE3_L",
    "PALFADETONEWSPACE4_L", "PALFADETONEWSPACE5_L", "PALFADETOBLACK_L",     "PALFADETOVRAQ_L"};
constexpr const char* kEveryEleventh[] = {"PALFADETOFXGREEN_L", "PALFADETOFXDES_L",
                                          "PALFADETOFXPINK_L", "PALFADETOFXBLUE_L"};

struct FadeScheduleCase {
  const char* name;
  uint8_t tempval5;
  uint8_t tempval6;
  bool fourth = false;
  bool eleventh = false;
  uint8_t tempval5_after;
  uint8_t tempval6_after;
};

TEST(OvPaletteFades, RunOnTheirSchedules) {
  testing::GameCartridge cartridge = testing::GameCartridge::ov();
  // The three groups are joined in schedule order, and a routine's place in the list is also the
  // number its counting code reports under. Entries 0 to 4 run every tick, 5 to 12 every fourth
  // and 13 to 16 every eleventh.
  std::vector<const char*> routines;
  routines.insert(routines.end(), std::begin(kEveryTick), std::end(kEveryTick));
  routines.insert(routines.end(), std::begin(kEveryFourth), std::end(kEveryFourth));
  routines.insert(routines.end(), std::begin(kEveryEleventh), std::end(kEveryEleventh));
  for (uint32_t k = 0; k < routines.size(); ++k)
    cartridge.replace(routines[k], counting_routine(k));

  // Each counter is raised first and then compared with 4 or 11. $82 becomes $83, and $83 - 4 is
  // $7F, still positive, so it is due and resets; $89 gives $8A - $0B = $7F likewise. $90 becomes
  // $91, and both differences are negative, so nothing is due and the raised value stays.
  const FadeScheduleCase cases[] = {
      {.name = "counters running",
       .tempval5 = 0,
       .tempval6 = 0,
       .tempval5_after = 1,
       .tempval6_after = 1},
      {.name = "fourth tick",
       .tempval5 = 3,
       .tempval6 = 4,
       .fourth = true,
       .tempval5_after = 0,
       .tempval6_after = 5},
      {.name = "eleventh tick",
       .tempval5 = 1,
       .tempval6 = 10,
       .eleventh = true,
       .tempval5_after = 2,
       .tempval6_after = 0},
      {.name = "counters compare by the sign of their difference: $82 and $89 are past the end",
       .tempval5 = 0x82,
       .tempval6 = 0x89,
       .fourth = true,
       .eleventh = true,
       .tempval5_after = 0,
       .tempval6_after = 0},
      {.name = "and $90 is before it",
       .tempval5 = 0x90,
       .tempval6 = 0x90,
       .tempval5_after = 0x91,
       .tempval6_after = 0x91},
  };
  for (const FadeScheduleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each row starts the run counts from nothing, so the expected count is 1 and
    // not a running total.
    GameRig rig(cartridge);
    rig.set_byte("TEMPVAL5", c.tempval5);
    rig.set_byte("TEMPVAL6", c.tempval6);
    const uint64_t instructions = rig.game.run_ov_palette_fade_schedule();

    size_t ran = 0;
    for (uint32_t k = 0; k < routines.size(); ++k) {
      // The limits 5 and 13 are the sizes of the first group and of the first two together. A
      // routine added to a group has to move them too.
      const bool expected = k < 5 || (k < 13 ? c.fourth : c.eleventh);
      EXPECT_EQ(runs(rig, k), expected ? 1 : 0) << routines[k];
      // Counts the routines due, which the instruction total is checked against: 5 on a plain tick
      // make 20, 13 on a fourth tick 52, 9 on an eleventh 36, and all 17 together 68.
      ran += expected ? 1 : 0;
    }
    // Every stand-in runs the same four instructions.
    EXPECT_EQ(instructions, 4 * ran);
    EXPECT_EQ(rig.byte("TEMPVAL5"), c.tempval5_after);
    EXPECT_EQ(rig.byte("TEMPVAL6"), c.tempval6_after);
  }
}

TEST(OvPaletteFades, RetailRunsNone) {
  GameRig rig(testing::GameCartridge::retail());
  EXPECT_EQ(rig.game.run_ov_palette_fade_schedule(), 0u);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
