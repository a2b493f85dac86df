// Booting the cartridge: the start-up routines in their order, what construction leaves in
// console RAM, the enhanced edition's own steps and its save RAM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::ElementsAreArray;

static_assert(!std::is_copy_constructible_v<GameSimulation> &&
                  !std::is_copy_assignable_v<GameSimulation> &&
                  !std::is_move_constructible_v<GameSimulation> &&
                  !std::is_move_assignable_v<GameSimulation>,
              "the scheduler and the map machine point into the simulation");

// Low work RAM the traced routines log into: a count, then one routine number per call, and
// at $1F40 + n whether the object list was empty (0) or not when call n ran.
constexpr uint32_t kLogCount = 0x7E1F00;
constexpr uint32_t kLogCalls = 0x7E1F02;
constexpr uint32_t kLogObjects = 0x7E1F40;
constexpr uint32_t kLoggedX = 0x7E1F20;

// Makes `name` log its number and whether objects exist, keep the X it was given, then run on
// into the cartridge's own routine.
void trace(testing::GameCartridge& cartridge, const std::string& name, uint8_t number) {
  const uint32_t original = cartridge.address_of(name);
  cartridge.replace(name, "PHX\nSTX $1F20\nLDX $1F00\nLDA #" + std::to_string(number) +
                              "\nSTA $1F02,X\nLDA $12AD\nORA $12AE\nSTA $1F40,X\nINC $1F00\n"
                              "PLX\nJMP " +
                              long_address(original));
}

const std::array<const char*, 9> kBootRoutines = {
    "COPY_TO_0101_L", "INITIALISE_L", "DO_BGM_INIT",       "INIT_SPRITES_L", "GAMECLIPWINDOW_L",
    "INITPELLIO3D_L", "INITMEM_L",    "INITGAME_STRATS_L", "SETGAMEPAL_L"};

std::vector<uint8_t> logged(const GameRig& rig, uint32_t from) {
  std::vector<uint8_t> bytes(rig.game.map_vm.read_native_byte(kLogCount));
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = rig.game.map_vm.read_native_byte(from + static_cast<uint32_t>(i));
  }
  return bytes;
}

struct BootOrderCase {
  const char* name;
  bool ov = false;
  std::vector<uint8_t> calls;    // routine numbers: the boot routines 1-9, 10 TRIGGERDEFAULTS
  std::vector<uint8_t> objects;  // whether the object list held anything at each call
};

TEST(GameBoot, RunsTheStartUpRoutinesInOrderAroundThePlayerMap) {
  const BootOrderCase cases[] = {
      {.name = "retail",
       .calls = {1, 2, 3, 4, 5, 6, 7, 8, 9},
       .objects = {0, 0, 0, 0, 0, 0, 0, 1, 1}},
      {.name = "enhanced edition",
       .ov = true,
       .calls = {1, 10, 2, 3, 4, 5, 6, 7, 8, 9},
       .objects = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
  };
  for (const BootOrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge =
        c.ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
    for (size_t i = 0; i < kBootRoutines.size(); ++i) {
      trace(cartridge, kBootRoutines[i], static_cast<uint8_t>(i + 1));
    }
    if (c.ov) trace(cartridge, "TRIGGERDEFAULTS", 10);
    const GameRig rig(cartridge);

    EXPECT_THAT(logged(rig, kLogCalls), ElementsAreArray(c.calls));
    // The player map ran between "INITMEM_L" and "INITGAME_STRATS_L", which got the player's
    // record pointer in X (SETGAMEPAL_L, the last call, got X = 0).
    std::vector<uint8_t> objects = logged(rig, kLogObjects);
    for (uint8_t& seen : objects) seen = seen != 0 ? 1 : 0;
    EXPECT_THAT(objects, ElementsAreArray(c.objects));
    const GameSimulation& game = rig.game;
    EXPECT_EQ(game.pool.active_count(), 5U);
    EXPECT_EQ(game.player_handle, game.pool.active_handles().front());
    const uint16_t player = game.map_vm.original_object_pointer(game.player_handle);
    EXPECT_NE(player, 0);
    EXPECT_EQ(rig.word("PLAYPT"), player);
    EXPECT_EQ(rig.word("INTERNALPLAYPT"), player);
    EXPECT_NE(rig.word("DUMMYOBJ"), 0);
    // The pre-game menu's entry starts a scene of its own: nothing is tracked from the boot.
    EXPECT_TRUE(game.tracked_handles.empty());
  }
}

TEST(GameBoot, InitGameStrategiesGetsThePlayerRecordInX) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  trace(cartridge, "INITGAME_STRATS_L", 8);
  const GameRig rig(cartridge);
  EXPECT_EQ(rig.game.map_vm.read_native_word(kLoggedX),
            rig.game.map_vm.original_object_pointer(rig.game.player_handle));
}

// The last start-up routine spoils what the start-map step must set afterwards.
TEST(GameBoot, LeavesTheVariablesItSetsAfterTheStartUpRoutines) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  const auto at = [&](const char* name) { return long_address(cartridge.address_of(name)); };
  cartridge.replace("SETGAMEPAL_L", "LDA #$FF\nSTA " + at("LEVELFINISHED") + "\nSTA " +
                                        at("FRAMEC") + "\nSTA " + at("FRAMERATE") + "\nSTA " +
                                        at("HDMABG2HOFS1") + "\nRTL");
  std::vector<uint8_t> palette(256);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7 + 1);
  cartridge.data("SPRITEPAL", palette);
  const GameRig rig(cartridge);

  EXPECT_EQ(rig.byte("FIRSTDNLD"), 1);
  EXPECT_EQ(rig.byte("OBJSEL"), 3);
  EXPECT_EQ(rig.word("LEVELFINISHED"), 0);
  EXPECT_EQ(rig.byte("FRAMEC"), 3);
  EXPECT_EQ(rig.byte("FRAMERATE"), 3);
  EXPECT_EQ(rig.word("HDMABG2HOFS1"), static_cast<uint16_t>(rig.address("XHDMA_BG2HOFS1")));
  EXPECT_EQ(rig.word("HDMABG2HOFS2"), static_cast<uint16_t>(rig.address("XHDMA_BG2HOFS2")));
  EXPECT_EQ(rig.word("M_DEPTHTABLE"), static_cast<uint16_t>(rig.address("DEPTHTABLES") + 0x10));
  const TaviPpuState& ppu = rig.game.map_vm.bridge().ppu_state();
  for (size_t i = 0; i < 128; ++i) {
    ASSERT_EQ(ppu.cgram[128 + i], palette[2 * i] | (palette[2 * i + 1] << 8)) << "colour " << i;
  }
}

TEST(GameBoot, EnhancedEditionSetsItsOwnVariablesAndTheSecondCampaign) {
  const testing::GameCartridge cartridge = testing::GameCartridge::ov();
  const GameRig rig(cartridge);
  const GameSimulation& game = rig.game;

  EXPECT_TRUE(game.ov_rom);
  EXPECT_EQ(rig.word("RAND"), 0xE528);
  EXPECT_EQ(rig.byte("MACHINETYPE"), 10);
  EXPECT_EQ(rig.byte("PLAYERB_HP"), 100);
  EXPECT_EQ(rig.byte("PLAYERW_HP"), 100);
  for (const char* lives : {"LIVES", "LIVESTWO", "LIVESTHREE", "LIVESFOUR", "LIVESFIVE"}) {
    EXPECT_EQ(rig.byte(lives), 4) << lives;
  }
  EXPECT_EQ(game.planet_count, 31);
  EXPECT_EQ(game.do_bgm_intro_address, rig.address("DO_BGM_FITUNL"));
  EXPECT_EQ(game.title_background_offset, 0x40);

  // The second campaign is active: its routines stand in the active fields.
  EXPECT_TRUE(game.planet_map2_active);
  EXPECT_EQ(rig.byte("MAP2"), 1);
  EXPECT_EQ(game.planet_map1_routines.initplanets_l, rig.address("INITPLANETS_L"));
  EXPECT_EQ(game.planet_map1_routines.planetpos, rig.address("PLANETPOS"));
  EXPECT_EQ(game.planet_map2_routines.switchbuffer_fast, rig.address("SWITCHBUFFER2_FAST2"));
  EXPECT_EQ(game.planet_map2_routines.startplanetpos, rig.address("STARTPLANETPOS22"));
  EXPECT_EQ(game.initplanets_l_address, rig.address("INITPLANETS_LL"));
  EXPECT_EQ(game.moveshipalongpath_address, rig.address("MOVESHIPALONGPATH2"));
  EXPECT_EQ(game.planetsprs_address, rig.address("PLANETSPRS2"));

  // The palette cycles are built from the same names as the console's.
  const std::array<const char*, 3> prefixes = {"WATER", "SECTORK", "SUN"};
  const std::array<uint32_t, 3> frames = {2, 3, 2};
  const std::array<uint32_t, 3> first_colour = {64, 64, 48};
  for (size_t i = 0; i < prefixes.size(); ++i) {
    const std::string prefix = prefixes[i];
    const IrqPaletteCycle& cycle = game.irq_palette_cycles[i];
    EXPECT_EQ(cycle.fade_address, rig.address(prefix + "FADE")) << prefix;
    EXPECT_EQ(cycle.frame_address, rig.address(prefix + "FRAME")) << prefix;
    EXPECT_EQ(cycle.tables[0], rig.address(prefix + "1")) << prefix;
    EXPECT_EQ(cycle.tables[7], rig.address(prefix + "8")) << prefix;
    EXPECT_EQ(cycle.frames_per_table, frames[i]) << prefix;
    EXPECT_EQ(cycle.palette_start, first_colour[i]) << prefix;
  }
  EXPECT_EQ(game.title_palette_cycle.fade_address, rig.address("TITLFADE"));
  EXPECT_EQ(game.title_palette_cycle.tables[8], rig.address("TITL9"));
  EXPECT_EQ(game.title_palette_cycle.alternate_tables[0], rig.address("TITL01"));
}

TEST(GameBoot, DepthTableFollowsTheEnhancedEditionsDarkMode) {
  struct Case {
    const char* name;
    bool ov;
    uint8_t darkmode;
    uint16_t offset;
  };
  const Case cases[] = {{"retail", false, 0, 0x10},
                        {"enhanced, dark", true, 1, 0x1C},
                        {"enhanced, bit 0 clear", true, 2, 0x10}};
  for (const Case& c : cases) {
    testing::GameCartridge cartridge =
        c.ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
    if (c.ov) {
      cartridge.replace("INITPELLIO3D_L", "LDA #" + std::to_string(c.darkmode) + "\nSTA " +
                                              long_address(cartridge.address_of("DARKMODE")) +
                                              "\nRTL");
    }
    const GameRig rig(cartridge);
    EXPECT_EQ(rig.word("M_DEPTHTABLE"),
              static_cast<uint16_t>(rig.address("DEPTHTABLES") + c.offset))
        << c.name;
  }
}

// Which save routine ran: TRIGGERDEFAULTS writes 1, LOADDATA 2.
constexpr uint32_t kSaveMarker = 0x7E1F60;

struct SaveRamCase {
  const char* name;
  std::vector<uint8_t> image;
  uint8_t routine;
  bool kept;  // the image's bytes before the cleared area stay
};

std::vector<uint8_t> save_image(bool signed_image) {
  std::vector<uint8_t> image(65536, 0xAA);
  if (signed_image) {
    image[0xFFFC] = 'Z';
    image[0xFFFD] = 'K';
    image[0xFFFE] = 'O';
    image[0xFFFF] = 'V';
  }
  return image;
}

TEST(GameBoot, PreparesTheEnhancedEditionsSaveRam) {
  const SaveRamCase cases[] = {
      {.name = "fresh start", .image = {}, .routine = 1, .kept = false},
      {.name = "unsigned image", .image = save_image(false), .routine = 1, .kept = true},
      {.name = "signed image", .image = save_image(true), .routine = 2, .kept = true},
  };
  for (const SaveRamCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge = testing::GameCartridge::ov();
    const std::string memi = long_address(cartridge.address_of("MEMI"));
    cartridge.replace("COPY_TO_0101_L", "LDA #$FF\nSTA " + memi + "\nSTA " +
                                            long_address(cartridge.address_of("MEMI") + 1) +
                                            "\nRTL");
    cartridge.replace("TRIGGERDEFAULTS", "LDA #$01\nSTA $1F60\nRTL");
    cartridge.replace("LOADDATA", "LDA #$02\nSTA $1F60\nRTL");
    const GameRig rig(cartridge, "BOOT", c.image);

    EXPECT_EQ(rig.game.map_vm.read_native_byte(kSaveMarker), c.routine);
    const std::span<const uint8_t> ram = rig.game.map_vm.bridge().cartridge_ram();
    EXPECT_THAT(ram.subspan(0xFFFC), ElementsAreArray({'Z', 'K', 'O', 'V'}));
    EXPECT_EQ(ram[0xEFFC], c.kept ? 0xAA : 0x00);
    if (c.routine == 1) {
      // A new save RAM is cleared from $EFFD up to its signature.
      for (size_t offset = 0xEFFD; offset < 0xFFFC; ++offset) ASSERT_EQ(ram[offset], 0) << offset;
      EXPECT_EQ(rig.word("MEMI"), 0xFFFF);
    } else {
      EXPECT_EQ(ram[0xEFFD], 0xAA);  // saved data is loaded, not cleared
      EXPECT_EQ(rig.word("MEMI"), 0);
    }
  }
}

}  // namespace
}  // namespace zorvane::simulation::game_test
