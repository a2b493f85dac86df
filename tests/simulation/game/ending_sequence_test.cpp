// The end of the game: the credits with and without the cartridge's ending, the ending and
// score tasks across ticks, the ending's painter order, circle and palette, the retail music
// pack's fade and the clearing of the radio messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "simulation/game/joypad_buttons.h"
#include "tests/simulation/game/routine_log.h"
#include "tests/simulation/game/traced_game.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Flow = GameFlowState;

// Checks the steps that close the game by calling them directly through Access on a freshly built
// rig. Where a scene needs its own ROM code, the cartridge is edited first (routines replaced,
// labels taken out) and the rig is built from the result. Inputs then go into console RAM by
// symbol name, the step runs, and the outcome is read from the simulation's flags, console RAM or
// the bridge. The ending and the score count are tasks that stop at a video transfer and go on at
// the next tick, so their tests walk through them one call at a time.
constexpr uint8_t kStaffMusic = 1;
constexpr uint8_t kSecondCampaignMusic = 2;
// The replaced score routine stores the pad byte it read here with a long store, and the test
// reads it back once that tick is over.
constexpr uint32_t kTaskNote = 0x7E1D00;  // where the test tasks note what they saw

// One cartridge variant: `missing` lists the labels taken out before boot, `route` is put into RAM
// after it, and `music` is the exact call log expected, where an empty list means that no music
// routine ran.
struct CreditsCase {
  const char* name;
  std::vector<const char*> missing;
  uint8_t route = 0;  // "WHICHROUTE"
  std::vector<LoggedCall> music = {};
};

// The first three cases take out one label each, so the lack of a single one is enough to skip the
// ending. Route 4 picks the second campaign's music while its routine exists and otherwise falls
// back to the staff music.
TEST(EndingSequence, WithoutTheCartridgesEndingTheCreditsFollowAtOnce) {
  const CreditsCase cases[] = {
      {.name = "no END_GAME_SEQ", .missing = {"END_GAME_SEQ"}, .music = {T(kStaffMusic)}},
      {.name = "no TRANSFER_L", .missing = {"TRANSFER_L"}, .music = {T(kStaffMusic)}},
      {.name = "no ENDTRANS", .missing = {"ENDTRANS"}, .music = {T(kStaffMusic)}},
      {.name = "the second campaign's staff music",
       .missing = {"END_GAME_SEQ"},
       .route = 4,
       .music = {T(kSecondCampaignMusic)}},
      {.name = "without it, the staff music",
       .missing = {"END_GAME_SEQ", "DO_BGM_QU4RLE"},
       .route = 4,
       .music = {T(kStaffMusic)}},
      {.name = "no staff music at all", .missing = {"END_GAME_SEQ", "DO_BGM_STAFF"}, .music = {}},
  };
  for (const CreditsCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge = testing::GameCartridge::retail();
    // The loggers go in before the labels are taken out, so a case that lists a music routine as
    // missing ends up without it instead of with its logging version.
    log_calls(cartridge, "DO_BGM_STAFF", kStaffMusic);
    log_calls(cartridge, "DO_BGM_QU4RLE", kSecondCampaignMusic);
    for (const char* name : c.missing) cartridge.without(name);
    GameRig rig(cartridge, "LEVEL1_1");
    GameSimulation& game = rig.game;
    // Drops whatever was logged while the rig booted; the list compared below then holds just the
    // calls made by begin_end_game_sequence.
    clear_routine_log(game);
    // This flag and LEVELFINISHED start out set, so finding them cleared afterwards proves that
    // the step reset them.
    game.final_stage_cleared = true;
    game.map_vm.write_native_byte(rig.address("WHICHROUTE"), c.route);
    game.map_vm.write_native_word(rig.address("LEVELFINISHED"), 6);
    Access::begin_end_game_sequence(game);
    EXPECT_EQ(game.flow_state, Flow::kCredits);
    EXPECT_EQ(game.frontend_phase, GameSimulation::FrontendPhase::kNormal);
    EXPECT_FALSE(game.end_sequence_running || game.final_stage_cleared || game.ending_reached);
    EXPECT_EQ(logged_calls(game), c.music);
    // The map address is split: MAPPTR takes the low 15 bits and MAPBANK the bits from 16 up. A
    // map at $128123 would give the pointer $0123 and the bank $12.
    const uint32_t credits = rig.address("CREDITSMAP");
    EXPECT_EQ(rig.word("MAPPTR"), credits & 0x7FFF) << "the credits map was prepared";
    EXPECT_EQ(rig.byte("MAPBANK"), credits >> 16);
    EXPECT_EQ(rig.word("LEVELFINISHED"), 0);
  }
}

// The ending yields at each video transfer and hands over to the credits at "CREDSTUFF", or,
// without that label, once the map it prepares is the credits map.
TEST(EndingSequence, TheEndingRunsAcrossTicksUntilTheCredits) {
  // Both ways of handing over run through the same sequence of calls and must look the same from
  // outside.
  for (const bool label : {true, false}) {
    SCOPED_TRACE(label ? "hand-over at CREDSTUFF" : "hand-over at the credits map");
    testing::GameCartridge cartridge = testing::GameCartridge::retail();
    const std::string transfer = "JSR " + long_address(cartridge.address_of("TRANSFER_L")) + "\n";
    const uint32_t credits = cartridge.address_of("CREDITSMAP");
    // Without the label the ending prepares the credits map ("MAPBANK", "MAPPTR") itself.
    char prepare[160];
    // The assembly text stores the bank, then the pointer's low byte, then its high byte without
    // bit 7. For a map at $128123 it stores $12, $23 and $01, which reads back as the word $0123.
    const uint32_t pointer = cartridge.address_of("MAPPTR");
    std::snprintf(
        prepare, sizeof prepare, "LDA #$%02X\nSTA %s\nLDA #$%02X\nSTA %s\nLDA #$%02X\nSTA %s\n",
        credits >> 16, long_address(cartridge.address_of("MAPBANK")).c_str(), credits & 0xFF,
        long_address(pointer).c_str(), (credits >> 8) & 0x7F, long_address(pointer + 1).c_str());
    // Without the label the map writes are followed by one more transfer, so the routine yields
    // with the credits map already in place.
    const std::string hand_over =
        label ? "JSR " + long_address(cartridge.address_of("CREDSTUFF")) + "\n"
              : prepare + transfer;
    // The begin call runs to the first transfer, the first tick to the second, and the second tick
    // into the hand-over. The transfer after it catches a missed hand-over: the routine would stop
    // there with end_sequence_running still set.
    cartridge.replace("END_GAME_SEQ", transfer + transfer + hand_over + transfer + "RTS");
    if (!label) cartridge.without("CREDSTUFF");
    GameRig rig(cartridge, "LEVEL1_1");
    GameSimulation& game = rig.game;
    Access::begin_end_game_sequence(game);
    EXPECT_TRUE(game.end_sequence_running) << "stopped at the first transfer";
    EXPECT_EQ(game.flow_state, Flow::kCredits);
    // This flag tells the two tasks apart: it stays clear for the ending and is set for the score
    // count in the next test.
    EXPECT_FALSE(game.ending_task_active);

    // A count above zero shows that the tick really resumed the ROM routine and did not merely
    // leave the flag standing.
    const GameTickResult second = Access::tick_end_game_sequence(game, {});
    EXPECT_GT(second.rom_instructions, 0U);
    EXPECT_TRUE(game.end_sequence_running);
    Access::tick_end_game_sequence(game, {});
    EXPECT_FALSE(game.end_sequence_running) << "handed over";
    EXPECT_EQ(game.flow_state, Flow::kCredits);
    EXPECT_EQ(rig.word("MAPPTR"), credits & 0x7FFF);
  }
}

// After the credits the retail edition counts the total score in a task of its own, which never
// sees Start; when it returns the game has ended and waits for Start.
TEST(EndingSequence, TheRetailScoreTaskHidesStartAndEndsTheGame) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  const std::string transfer = "JSR " + long_address(cartridge.address_of("TRANSFER_L")) + "\n";
  // The pad is read between two transfers. Starting the task stops before the read, the first tick
  // performs it with that tick's buttons, and the second tick reaches the RTS.
  cartridge.replace("MAKETOTALSCORE2", transfer + "LDA " +
                                           long_address(cartridge.address_of("CONT0")) + "\nSTA " +
                                           long_address(kTaskNote) + "\n" + transfer + "RTS");
  GameRig rig(cartridge, "CREDITSMAP");
  GameSimulation& game = rig.game;
  // With this value on the credits map, service_level_exit starts the score task.
  game.map_vm.write_native_word(rig.address("LEVELFINISHED"), 8);
  Access::service_level_exit(game);
  EXPECT_TRUE(game.ending_task_active);
  EXPECT_TRUE(game.end_sequence_running);
  EXPECT_EQ(game.flow_state, Flow::kCredits);

  // Start and B go in together as held and pressed. The note is compared as a whole byte, so a
  // further button bit showing up beside B's fails the check too.
  const uint16_t buttons = input::kButtonStart | input::kButtonB;
  Access::tick_end_game_sequence(game, {.held = buttons, .pressed = buttons});
  EXPECT_EQ(game.map_vm.read_native_byte(kTaskNote), 0x80) << "B seen, Start not";
  // The rig already runs the credits map, which is what ends the ending task when CREDSTUFF is
  // absent; the score task has to carry on regardless.
  EXPECT_TRUE(game.end_sequence_running) << "no hand-over for the score task";

  Access::tick_end_game_sequence(game, {});
  EXPECT_FALSE(game.end_sequence_running || game.ending_task_active);
  EXPECT_TRUE(game.ending_reached);
  EXPECT_EQ(game.flow_state, Flow::kGameEnded);
}

// The order comes back farthest first, with hidden objects left out. Objects 1 and 2 share the
// depth 300 and must keep their pool order.
TEST(EndingSequence, PainterOrderFromFarToNear) {
  GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
  GameSimulation& game = rig.game;
  MapVm& vm = game.map_vm;
  // No view offset, an identity matrix: the depth is the object's z (less the Q15 rounding).
  for (uint32_t i = 0; i < 3; ++i) vm.write_native_word(rig.address("VIEWPOSX") + 2 * i, 0);
  // Entries 0, 4 and 8 are the diagonal of the 3 x 3 matrix. 0x7FFF stands for 32767/32768, the
  // closest a Q15 word gets to 1, so a z of 300 scales to just under 300.
  for (uint32_t i = 0; i < 9; ++i) {
    vm.write_native_word(rig.address("WMAT11") + 2 * i, i % 4 == 0 ? 0x7FFF : 0);
  }
  const std::vector<uint16_t> handles = game.pool.active_handles();
  ASSERT_EQ(handles.size(), 5U);
  const std::array<int16_t, 5> z = {100, 300, 300, -200, 50};
  for (size_t i = 0; i < handles.size(); ++i) {
    game.pool.at(handles[i]).world_x = 0;
    game.pool.at(handles[i]).world_y = 0;
    game.pool.at(handles[i]).world_z = z[i];
  }
  // Object 3 has z -200 and would come last; the added 15,000 puts it at about 14,800, ahead of
  // the two at 300 and the one at 100.
  game.pool.write_base_byte(handles[3], 0x09, 0x01);  // behind everything: +15,000
  game.pool.write_base_byte(handles[4], 0x20, 0x08);  // hidden
  EXPECT_THAT(Access::ending_painter_order(game),
              ElementsAre(handles[3], handles[1], handles[2], handles[0]));

  // Depths compare by the sign of their 16-bit difference: -30,000 lies "beyond" 30,000.
  game.pool.write_base_byte(handles[2], 0x20, 0x08);
  // Object 4 is still hidden from above, which leaves objects 0 and 1 for the comparison.
  game.pool.write_base_byte(handles[3], 0x20, 0x08);
  game.pool.at(handles[0]).world_z = 30000;
  // The difference -30,000 - 30,000 = -60,000 wraps to 5,536 in 16 bits. Being positive, it makes
  // object 1 the farther one, so it is listed first.
  game.pool.at(handles[1]).world_z = -30000;
  EXPECT_THAT(Access::ending_painter_order(game), ElementsAre(handles[1], handles[0]));
}

// The byte at $7E0000 selects the scene: with 28 the circle variables are shown, with 25 and 33
// the palette is loaded instead.
TEST(EndingSequence, IrisScenesShowTheCircleOthersThePalette) {
  GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
  GameSimulation& game = rig.game;
  MapVm& vm = game.map_vm;
  vm.write_native_word(rig.address("CIRCLEANIM"), 1);
  vm.write_native_word(rig.address("CIRCLERAD"), 77);
  vm.write_native_byte(rig.address("CIRCLESRCRED"), 1);
  vm.write_native_byte(rig.address("CIRCLESRCGREEN"), 2);
  vm.write_native_byte(rig.address("CIRCLESRCBLUE"), 3);
  vm.write_native_byte(rig.address("CIRCLEAFF"), 0x13);
  vm.write_native_byte(rig.address("M_WINWBGLOG"), 5);
  // Colour i gets the value 0x200 + i, so a colour read back also tells which entry it came from:
  // 5 gives 0x205 and 127 gives 0x27F.
  for (uint32_t i = 0; i < 128; ++i) {
    vm.write_native_word(rig.address("PAL0PALETTE") + 2 * i, static_cast<uint16_t>(0x200 + i));
  }
  // No sequence was begun here, so the flag is set by hand.
  game.end_sequence_running = true;
  vm.write_native_byte(0x7E0000, 28);
  Access::update_ending_circle_and_palette(game);
  // The centre is not among the values written above; (128, 112) is the middle of the console's
  // 256 x 224 picture.
  EXPECT_EQ(game.circle_effect, (CircleEffectState{.active = true,
                                                   .x = 128,
                                                   .y = 112,
                                                   .radius = 77,
                                                   .red = 1,
                                                   .green = 2,
                                                   .blue = 3,
                                                   .affect_mask = 0x13}));
  EXPECT_NE(vm.bridge().ppu_state().cgram[5], 0x205) << "the palette is the circle's scene's";

  // The circle variables stay as they were, so the wipe flag alone switches the circle off. The
  // wipe's kind is the 5 written to M_WINWBGLOG.
  vm.write_native_byte(rig.address("DOAWIPE"), 1);
  Access::update_ending_circle_and_palette(game);
  EXPECT_FALSE(game.circle_effect.active) << "a window wipe instead";
  EXPECT_EQ(game.window_wipe_kind, 5);

  // CIRCLEANIM and DOAWIPE are still set from the steps above, yet the circle must return to its
  // default state in every field, not just turn inactive.
  for (const uint8_t code : {25, 33}) {
    vm.write_native_byte(0x7E0000, code);
    Access::update_ending_circle_and_palette(game);
    EXPECT_EQ(game.circle_effect, CircleEffectState{});
    EXPECT_EQ(vm.bridge().ppu_state().cgram[5], 0x205);
    EXPECT_EQ(vm.bridge().ppu_state().cgram[127], 0x27F);
  }
}

// One call of the fade: the state before it, the state after it and the register writes in order.
// The defaults describe a fade that ends with the volume at 0, the flag cleared and nothing
// written.
struct FadeCase {
  const char* name;
  bool ov = false;
  uint8_t flag = 1;
  uint8_t volume = 0;
  uint8_t volume_after = 0;
  uint8_t flag_after = 0;
  std::vector<std::pair<uint16_t, uint8_t>> writes = {};  // MSU-1 register writes
};

// A call takes 3 off the volume, 10 becoming 7, and writes the result to $2006. On reaching 0 it
// also writes 0 to $2007 and clears the flag. With the flag clear, or on the OV edition, nothing
// changes and nothing is written.
TEST(EndingSequence, TheRetailMusicPackFadesThreeStepsAPhase) {
  const FadeCase cases[] = {
      {.name = "fading", .volume = 10, .volume_after = 7, .flag_after = 1, .writes = {{0x2006, 7}}},
      {.name = "the last step stops the track",
       .volume = 3,
       .volume_after = 0,
       .writes = {{0x2006, 0}, {0x2007, 0}}},
      {.name = "not fading", .flag = 0, .volume = 10, .volume_after = 10},
      {.name = "the OV edition has no fade",
       .ov = true,
       .volume = 10,
       .volume_after = 10,
       .flag_after = 1},
  };
  for (const FadeCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(c.ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail());
    GameSimulation& game = rig.game;
    game.map_vm.write_native_byte(rig.address("MSUFADEFLAG"), c.flag);
    game.map_vm.write_native_byte(rig.address("CURMSUVOLUME"), c.volume);
    // Taking the writes empties the list, so those made during boot do not mix with the fade's
    // own.
    game.map_vm.bridge().take_msu_register_writes();
    Access::advance_msu_fade(game);
    EXPECT_EQ(rig.byte("CURMSUVOLUME"), c.volume_after);
    EXPECT_EQ(rig.byte("MSUFADEFLAG"), c.flag_after);
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    for (const MsuRegisterWrite& write : game.map_vm.bridge().take_msu_register_writes()) {
      writes.emplace_back(write.address, write.value);
    }
    EXPECT_EQ(writes, c.writes);
  }
}

TEST(EndingSequence, ClearingTheRadioMessages) {
  for (const bool ov : {false, true}) {
    SCOPED_TRACE(ov ? "enhanced edition" : "retail");
    GameRig rig(ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail());
    MapVm& vm = rig.game.map_vm;
    std::vector<const char*> names = {"FRIENDS_MSG", "MSG_COUNT1", "MSG_COUNT2", "WHICHFRIEND",
                                      "M_FACEPTR"};
    if (ov)
      names.insert(names.end(), {"FRIENDS_MSG2", "MSG_COUNT12", "MSG_COUNT22", "WHICHFRIEND2"});
    // Every variable is filled as a word, even those that are one byte wide, so the byte after
    // them holds a known 0x09.
    for (const char* name : names) vm.write_native_word(rig.address(name), 0x0909);
    vm.write_native_word(rig.address("M_CLRBITMAPS"), 0);
    Access::clear_communications(rig.game);
    for (const char* name : names) {
      // Word variables must read 0. For a byte variable the low byte is cleared and the neighbour
      // above it keeps its 0x09, giving 0x0900; a clear that is too wide would read 0. The names
      // are turned into std::string because comparing the char pointers would compare addresses.
      const bool word = std::string(name) == "FRIENDS_MSG" || std::string(name) == "M_FACEPTR" ||
                        std::string(name) == "FRIENDS_MSG2";
      EXPECT_EQ(rig.word(name), word ? 0 : 0x0900) << name;
    }
    // It was 0 before the call, so a value set for the clearing and left behind would show here.
    EXPECT_EQ(rig.word("M_CLRBITMAPS"), 0) << "put back";
  }
}

}  // namespace
}  // namespace zorvane::simulation::game_test
